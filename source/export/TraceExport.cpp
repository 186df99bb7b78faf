#include "TraceExport.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QWidget>
#include <cmath>
#include <vector>

#include "FileWriting.h"
#include "platform/Assertions.h"

namespace {

// QSvgGenerator gives the drawing's size in millimetres at its resolution, which viewers turn back into
// pixels at resolutions of their own; in pixels, every viewer shows the chart at its size on screen.
void SetSvgSizeInPixels(QByteArray& svg, QSize size) {
    const qsizetype tagEnd = svg.indexOf('>', svg.indexOf("<svg"));
    QString tag = QString::fromUtf8(svg.left(tagEnd));
    tag.replace(QRegularExpression(QStringLiteral(R"(width="[^"]*" height="[^"]*")")),
                QStringLiteral(R"(width="%1" height="%2")").arg(size.width()).arg(size.height()));
    svg.replace(0, tagEnd, tag.toUtf8());
}

}  // namespace

int TimeDecimals(double sampleRateHz) {
    const double periodMs = 1000.0 / sampleRateHz;
    int decimals = 2;
    for (double scaled = periodMs * 100; decimals < 4; scaled *= 10, ++decimals)
        if (std::fabs(scaled - std::round(scaled)) < 1e-9) break;
    return decimals;
}

QByteArray TraceToCsv(std::span<const std::span<const float>> channels, double sampleRateHz,
                      std::span<const std::optional<double>> voltsPerUnit) {
    if (channels.empty()) return QByteArray("time_ms\n");
    // A channel's volts per unit, when it is written in volts.
    const auto volts = [voltsPerUnit](size_t c) {
        return c < voltsPerUnit.size() ? voltsPerUnit[c] : std::nullopt;
    };
    QByteArray text("time_ms");
    if (channels.size() == 1)
        text += volts(0) ? ",volts" : ",sample";
    else
        for (size_t c = 0; c < channels.size(); ++c)
            text += ",ch" + QByteArray::number(c + 1) + (volts(c) ? "_V" : "");
    text += '\n';
    const int decimals = TimeDecimals(sampleRateHz);
    const size_t length = channels[0].size();
    text.reserve(text.size() + static_cast<qsizetype>(length * channels.size()) * 14);
    for (size_t i = 0; i < length; ++i) {
        text += QByteArray::number(static_cast<double>(i) * 1000.0 / sampleRateHz, 'f', decimals);
        // Every sample is a whole number of 1/256: eleven significant digits give it exactly, and its volts
        // far finer than a step, without the last bits of the product's rounding.
        for (size_t c = 0; c < channels.size(); ++c) {
            const double sample = i < channels[c].size() ? channels[c][i] : 0.0;
            text += ',' + QByteArray::number(sample * volts(c).value_or(1.0), 'g', 11);
        }
        text += '\n';
    }
    return text;
}

void SaveTraceToCsvFile(std::span<const std::span<const float>> channels, double sampleRateHz,
                        const QString& fileName, std::span<const std::optional<double>> voltsPerUnit) {
    WriteWholeFile(fileName, TraceToCsv(channels, sampleRateHz, voltsPerUnit));
}

QImage RenderChart(QWidget* chart, qreal devicePixelRatio) {
    QImage image(chart->size() * devicePixelRatio, QImage::Format_RGB32);
    // Drawn in the view's own coordinates, scaled to the device pixels, as the screen draws it.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    chart->render(&image);
    return image;
}

void SaveChartToPngFile(QWidget* chart, const QString& fileName, qreal devicePixelRatio) {
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!QImageWriter(&png, "png").write(RenderChart(chart, devicePixelRatio)))
        throw platform::Exception("Stream write error");
    WriteWholeFile(fileName, png.data());
}

void SaveChartToSvgFile(QWidget* chart, const QString& fileName) {
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    {
        QSvgGenerator drawing;
        drawing.setOutputDevice(&svg);
        drawing.setSize(chart->size());
        drawing.setViewBox(QRect(QPoint(0, 0), chart->size()));
        drawing.setTitle(QStringLiteral("Oscilloscope chart"));
        QPainter painter(&drawing);
        painter.fillRect(QRect(QPoint(0, 0), chart->size()), Qt::white);
        // The view's painting, recorded as drawing commands: the trace stays lines between its points.
        chart->render(&painter);
    }
    QByteArray contents = svg.data();
    SetSvgSizeInPixels(contents, chart->size());
    WriteWholeFile(fileName, contents);
}

void CopyChartToClipboard(QWidget* chart, qreal devicePixelRatio) {
    QGuiApplication::clipboard()->setImage(RenderChart(chart, devicePixelRatio));
}
