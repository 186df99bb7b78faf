#include "TraceExport.h"

#include <QBuffer>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgGenerator>

#include "platform/Assertions.h"

namespace {

[[noreturn]] void CannotCreate(const QString& fileName) {
    throw platform::Exception("Cannot create file " + fileName.toStdString());
}

// Writes and flushes; QFileDevice::close forgets an error that an earlier unbuffered write met.
bool WriteAndFlush(QFileDevice& file, const QByteArray& contents) {
    return file.write(contents) == contents.size() && file.flush() && file.error() == QFileDevice::NoError;
}

// For names that are no regular file (a device), and for names too long to leave room for the temporary
// file's: written in place. `removeOnFailure` for a file that did not exist before.
void WriteInPlace(const QString& fileName, const QByteArray& contents, bool removeOnFailure) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) CannotCreate(fileName);
    const bool written = WriteAndFlush(file, contents);
    file.close();
    if (written) return;
    if (removeOnFailure) file.remove();
    throw platform::Exception("Stream write error");
}

void WriteWholeFile(const QString& fileName, const QByteArray& contents) {
    const QFileInfo target(fileName);
    if (target.isDir()) CannotCreate(fileName);
    const bool existed = target.exists();
    if (existed && !target.isFile()) return WriteInPlace(fileName, contents, false);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return WriteInPlace(fileName, contents, !existed);
    const bool written = WriteAndFlush(file, contents);
    if (!written) file.cancelWriting();
    // Puts the finished file in place of the final name, or removes it after any failure.
    if (file.commit()) return;
    if (!written) throw platform::Exception("Stream write error");
    // Written whole, but not put in place: a name too long to leave room for the temporary one beside it,
    // or one that cannot be made at all (then the same failure comes again here).
    WriteInPlace(fileName, contents, !existed);
}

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

QByteArray TraceToCsv(std::span<const int8_t> sweep) {
    QByteArray text("time_ms,sample\n");
    text.reserve(text.size() + static_cast<qsizetype>(sweep.size()) * 12);
    for (size_t i = 0; i < sweep.size(); ++i) {
        // Sample i is at i * 0.05 ms: whole hundredths, so integers give the time exactly, with no locale.
        const size_t hundredths = i * 5;
        text += QByteArray::number(static_cast<qulonglong>(hundredths / 100));
        text += '.';
        text += static_cast<char>('0' + hundredths % 100 / 10);
        text += static_cast<char>('0' + hundredths % 10);
        text += ',';
        text += QByteArray::number(sweep[i]);
        text += '\n';
    }
    return text;
}

void SaveTraceToCsvFile(std::span<const int8_t> sweep, const QString& fileName) {
    WriteWholeFile(fileName, TraceToCsv(sweep));
}

QImage RenderChart(QChartView* chart, qreal devicePixelRatio) {
    QImage image(chart->size() * devicePixelRatio, QImage::Format_RGB32);
    // Drawn in the view's own coordinates, scaled to the device pixels, as the screen draws it.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    static_cast<QWidget*>(chart)->render(&image);
    return image;
}

void SaveChartToPngFile(QChartView* chart, const QString& fileName, qreal devicePixelRatio) {
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!QImageWriter(&png, "png").write(RenderChart(chart, devicePixelRatio)))
        throw platform::Exception("Stream write error");
    WriteWholeFile(fileName, png.data());
}

void SaveChartToSvgFile(QChartView* chart, const QString& fileName) {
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
        static_cast<QWidget*>(chart)->render(&painter);
    }
    QByteArray contents = svg.data();
    SetSvgSizeInPixels(contents, chart->size());
    WriteWholeFile(fileName, contents);
}

void CopyChartToClipboard(QChartView* chart, qreal devicePixelRatio) {
    QGuiApplication::clipboard()->setImage(RenderChart(chart, devicePixelRatio));
}
