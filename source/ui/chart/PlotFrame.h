// Where a value of the chart's axes lands on the plot area, and which value a point of it shows: the one
// mapping that the trace, X-Y mode, the cursors, the trigger's marks and the zoom all use, so that each draws
// on and reads from the pixel where the others do. The axes are linear; the arithmetic is Qt Charts' own
// (QChart::mapToPosition and mapToValue), so that a point lands where the chart's series would put it.
#pragma once

#include <QPointF>
#include <QRectF>

// The plot area (in the chart's coordinates, which are the painter's over the chart) and the axes' ranges it
// spans; sample i stands at i * samplePeriodMs on the time axis. The horizontal range is named for time, the
// vertical for levels; in X-Y mode the horizontal one holds channel 1's levels.
struct TPlotFrame {
    QRectF area;
    double timeMinMs = 0, timeMaxMs = 0;
    double levelMin = 0, levelMax = 0;
    double samplePeriodMs = 0;

    // Pixels per unit of either axis; 0 for an axis whose range is empty.
    double PixelsPerMs() const;
    double PixelsPerLevel() const;

    // From the plot area's top left corner, where the trace is drawn.
    double XInArea(double ms) const;
    double YInArea(double level) const;

    // In the chart's coordinates: the pixel of a value (an axis with an empty range puts every value on the
    // area's left or bottom edge), and the value of a pixel (the axis' minimum on an axis with an empty
    // range).
    QPointF ToPixel(double ms, double level) const;
    QPointF FromPixel(QPointF pixel) const;
};
