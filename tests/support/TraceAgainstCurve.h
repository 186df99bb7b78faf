// How far a trace drawn in red strays from the curve it should follow, column by column of the plot area in
// an image: for each pixel column, the curve's lowest and highest level across the column's width, and how
// far beyond them (less the pixel a line may take either side) the red pixels reach, in levels. The dots on
// the samples stand on the curve but are wider than the line: the pixels within a dot's reach are left out.
#pragma once

#include <QImage>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "PlotFrame.h"

namespace testing_support {

struct TTraceAgainstCurve {
    int columns = 0;              // looked at
    int columnsWithoutTrace = 0;  // with no red pixel near the curve
    double worstLevels = 0;       // the farthest a red pixel strays, in levels
    double worstPixels = 0;       // the same in pixels, before the pixel a line may take either side
    int worstColumn = -1;
};

inline bool IsTraceRedPixel(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }

// `frame` in the image's pixels (the plot area where the image shows it); `curve` gives the level at a time
// on the time axis; `dotsMs` the times of the samples drawn as dots of `dotDiameter` pixels. Only the
// columns whose whole width lies between `fromMs` and `toMs` are looked at.
inline TTraceAgainstCurve CompareTraceWithCurve(const QImage& image, const TPlotFrame& frame,
                                                const std::function<double(double)>& curve,
                                                const std::vector<double>& dotsMs, double dotDiameter,
                                                double fromMs, double toMs) {
    TTraceAgainstCurve result;
    const double perLevel = frame.PixelsPerLevel();
    const int top = static_cast<int>(std::floor(frame.area.top()));
    const int bottom = static_cast<int>(std::ceil(frame.area.bottom()));
    for (int x = static_cast<int>(std::ceil(frame.area.left())); x + 1 <= frame.area.right(); ++x) {
        const double leftMs = frame.FromPixel(QPointF(x, 0)).x();
        const double rightMs = frame.FromPixel(QPointF(x + 1, 0)).x();
        if (leftMs < fromMs || rightMs > toMs) continue;
        double low = 1e300, high = -1e300;
        for (int k = 0; k <= 16; ++k) {
            const double v = curve(leftMs + (rightMs - leftMs) * k / 16);
            low = std::min(low, v), high = std::max(high, v);
        }
        const double highRow = frame.ToPixel(0, high).y(), lowRow = frame.ToPixel(0, low).y();
        ++result.columns;
        bool near = false;
        for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y) {
            if (!IsTraceRedPixel(image.pixel(x, y))) continue;
            const bool onDot = std::any_of(dotsMs.begin(), dotsMs.end(), [&](double ms) {
                const QPointF dot = frame.ToPixel(ms, curve(ms));
                return std::hypot(x + 0.5 - dot.x(), y + 0.5 - dot.y()) <= dotDiameter / 2 + 1.5;
            });
            // A pixel row covers y to y + 1; a line may spill a pixel either side of where it runs.
            const double beyond = std::max({0.0, highRow - (y + 1) - 1, y - lowRow - 1});
            if (beyond == 0) near = true;
            if (onDot) continue;
            result.worstPixels = std::max(result.worstPixels, std::max({0.0, highRow - (y + 1), y - lowRow}));
            const double levels = beyond / perLevel;
            if (levels > result.worstLevels) result.worstLevels = levels, result.worstColumn = x;
        }
        if (!near) ++result.columnsWithoutTrace;
    }
    return result;
}

}  // namespace testing_support
