// Drawing a sweep on the plot area with a bare QPainter: the trace's part of every paint, which runs up to
// once per screen frame, so it costs what the screen shows and no more. A sweep of at most two samples per
// pixel column is a line through every sample; a longer one is drawn by peak detection, each column a
// vertical line from the lowest to the highest of its samples, joined to the next column: no spike narrower
// than a column is lost, and the work of drawing follows the plot's width, not the sample count. With the
// interpolation on, a sweep of fewer samples than columns is drawn through the signal between its samples
// (Reconstruction.h), a point at each column, with a dot on each sample.
#pragma once

#include <QColor>
#include <QLineF>
#include <QPolygonF>
#include <cstdint>
#include <span>
#include <vector>

#include "PlotFrame.h"

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

// Whether a sweep of `samples` is drawn a column at a time on a plot `columns` device pixels wide: when it
// has more than two samples a column and more than the longest sweep of 20,000 samples a second (4,000),
// which is drawn as it always was, a line through every sample.
bool DrawnByColumns(size_t samples, int columns);
// The plot area's width in device pixel columns.
int ColumnsOf(const TPlotFrame& frame, qreal devicePixelRatio);

// Relative to the plot area's top left corner, in logical pixels, the trace a column at a time: for each
// device pixel column (`devicePixelRatio` of them a logical pixel) a vertical line at its centre from its
// lowest to its highest sample, reaching the last sample of the column before it.
std::vector<QLineF> TraceColumns(std::span<const float> sweep, const TPlotFrame& frame,
                                 qreal devicePixelRatio);

// Readies `painter`, between its caller's save and restore, to draw a trace as the chart's line series did:
// at the plot area's top left corner, clipped to it, in a thin line of `colour` without antialiasing.
void PreparePlotPainter(QPainter& painter, const TPlotFrame& frame, const QColor& colour);

// Draws the trace in a thin line of `colour`, clipped to the plot area, as the chart's line series did: a
// column at a time when DrawnByColumns, unless `everySample` asks for a line through every sample (a vector
// drawing keeps them all).
void DrawTrace(QPainter& painter, std::span<const float> sweep, const TPlotFrame& frame, bool everySample,
               const QColor& colour);

// Whether `samples` shown across `columns` device pixel columns are drawn through their reconstruction, with
// the interpolation on: when there are fewer samples than columns.
bool DrawnReconstructed(size_t samples, int columns);

// Relative to the plot area's top left corner, in logical pixels: the reconstruction of `sweep` at the centre
// of each device pixel column of the plot area that lies between its first and its last sample.
QPolygonF ReconstructedCurve(std::span<const float> sweep, const TPlotFrame& frame, qreal devicePixelRatio);

// Draws the reconstruction in a thin line of `colour`, clipped to the plot area, and on each sample that
// stands inside the plot area a dot of kSampleDotDiameter logical pixels. `sweep` may reach beyond the plot
// area on either side (by TReconstruction::kHalfTaps samples, say): the samples there shape the curve within.
inline constexpr qreal kSampleDotDiameter = 4;
void DrawReconstructedTrace(QPainter& painter, std::span<const float> sweep, const TPlotFrame& frame,
                            const QColor& colour);

// X-Y mode's trace (XYMode.h): the line through (channel 1, channel 2) of each sample, clipped to the plot
// area as the trace is: channel 1 runs over frame.timeMinMs..timeMaxMs (in X-Y mode the bottom axis' range,
// in levels), channel 2 over levelMin..levelMax.
void DrawXYTrace(QPainter& painter, std::span<const float> channel1, std::span<const float> channel2,
                 const TPlotFrame& frame, const QColor& colour);
