// The trace and the chart leaving the program as data: the sweep as CSV numbers, the chart as a PNG picture,
// an SVG drawing or an image on the clipboard. Functions of the sweep and of a chart view, apart from the
// window.
//
// Each file is written whole or not at all (WriteWholeFile), as a saved bitmap is.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

#include "Constants.h"

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// The sweep as CSV: a header line "time_ms,sample" with one channel, "time_ms,ch1,ch2" with two, then one
// line per sample with its time in milliseconds and its values, with a decimal point whatever the locale.
// Lines end in "\n". The time has the decimals the rate needs (two at 20,000 Hz, up to four), each sample
// those that give it exactly (none at 8 bits).
// A channel with volts per unit in `voltsPerUnit` (one entry per channel, or none) is written in volts, to
// eleven significant digits, under "volts" alone or "ch1_V" and "ch2_V" with two.
QByteArray TraceToCsv(std::span<const std::span<const float>> channels, double sampleRateHz,
                      std::span<const std::optional<double>> voltsPerUnit = {});
void SaveTraceToCsvFile(std::span<const std::span<const float>> channels, double sampleRateHz,
                        const QString& fileName, std::span<const std::optional<double>> voltsPerUnit = {});
// The decimals of the CSV's times at `sampleRateHz`.
int TimeDecimals(double sampleRateHz);

// The chart as shown on screen, on white, at its size on screen times `devicePixelRatio` in pixels: the one
// picture of it that every output (BMP, PNG, clipboard) takes.
QImage RenderChart(QWidget* chart, qreal devicePixelRatio);
void SaveChartToPngFile(QWidget* chart, const QString& fileName, qreal devicePixelRatio);
// The chart as a vector drawing of its size on screen: the trace is a path, the labels are text.
void SaveChartToSvgFile(QWidget* chart, const QString& fileName);
void CopyChartToClipboard(QWidget* chart, qreal devicePixelRatio);
