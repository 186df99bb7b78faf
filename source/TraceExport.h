// The trace and the chart leaving the program as data: the sweep as CSV numbers, the chart as a PNG picture,
// an SVG drawing or an image on the clipboard. Functions of the sweep and of a chart view, apart from the
// window.
//
// Each file is written whole or not at all: it is written beside its final name and put in place only when
// every byte was written, so a failure leaves an existing file as it was and no half-written one. (A name
// that is no regular file, such as a device, is written in place.) Failures raise platform::Exception, as
// saving the BMP does: "Cannot create file <name>" when the file cannot be made, "Stream write error" when
// its contents cannot be written.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <span>

QT_BEGIN_NAMESPACE
class QChartView;
QT_END_NAMESPACE

// The sweep as CSV: a header line "time_ms,sample", then one line per sample with its time in milliseconds
// (0.05 ms apart, two decimals) and its value, with a decimal point whatever the locale. Lines end in "\n".
QByteArray TraceToCsv(std::span<const int8_t> sweep);
void SaveTraceToCsvFile(std::span<const int8_t> sweep, const QString& fileName);

// The chart view as shown on screen, on white, at its size on screen times `devicePixelRatio` in pixels.
QImage RenderChart(QChartView* chart, qreal devicePixelRatio);
void SaveChartToPngFile(QChartView* chart, const QString& fileName, qreal devicePixelRatio);
// The chart view as a vector drawing of its size on screen: the trace is a path, the labels are text.
void SaveChartToSvgFile(QChartView* chart, const QString& fileName);
void CopyChartToClipboard(QChartView* chart, qreal devicePixelRatio);
