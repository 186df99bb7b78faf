/*
 * Converts between axis values and chart pixels by one scale per axis, where a scale of 0 marks an
 * empty range and keeps the inverse from dividing by zero.
 */
#include "PlotFrame.h"

double TPlotFrame::PixelsPerMs() const {
    const double span = timeMaxMs - timeMinMs;
    return span > 0 ? area.width() / span : 0.0;
}

double TPlotFrame::PixelsPerLevel() const {
    const double span = levelMax - levelMin;
    return span > 0 ? area.height() / span : 0.0;
}

double TPlotFrame::XInArea(double ms) const { return (ms - timeMinMs) * PixelsPerMs(); }

// Levels grow upwards, pixels downwards.
double TPlotFrame::YInArea(double level) const {
    // With levels 0 to 100 on an area 200 high, level 25 gives 25 * -2 + 200 = 150, counted down
    // from the top.
    return (level - levelMin) * -PixelsPerLevel() + area.height();
}

QPointF TPlotFrame::ToPixel(double ms, double level) const {
    return area.topLeft() + QPointF(XInArea(ms), YInArea(level));
}

QPointF TPlotFrame::FromPixel(QPointF pixel) const {
    const QPointF inArea = pixel - area.topLeft();
    const double perMs = PixelsPerMs(), perLevel = PixelsPerLevel();
    return {perMs > 0 ? inArea.x() / perMs + timeMinMs : timeMinMs,
            perLevel > 0 ? (inArea.y() - area.height()) / -perLevel + levelMin : levelMin};
}
