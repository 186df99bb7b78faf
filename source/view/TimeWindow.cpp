/*
 * Zooming and panning ignore the sweep's ends, so their results can lie outside it until
 * WithinSweep pulls them back.
 */
#include "TimeWindow.h"

#include <algorithm>

TTimeWindow WithinSweep(TTimeWindow window, double endMs, double shortestMs) {
    if (!(endMs > 0)) return {0, 0};
    // The inner min keeps clamp's bounds in order: endMs 2 with shortestMs 5 gives width 2.
    const double width = std::clamp(window.WidthMs(), std::min(shortestMs, endMs), endMs);
    const double from = std::clamp(window.fromMs, 0.0, endMs - width);
    return {from, from + width};
}

TTimeWindow ZoomedAbout(const TTimeWindow& window, double anchorMs, double factor) {
    return {anchorMs - (anchorMs - window.fromMs) * factor, anchorMs + (window.toMs - anchorMs) * factor};
}

TTimeWindow Panned(const TTimeWindow& window, double byMs) {
    return {window.fromMs + byMs, window.toMs + byMs};
}

TSweepPart PartOf(const TTimeWindow& window, double endMs) {
    // Without a length, or with NaN, the part is the whole sweep, avoiding division by zero.
    if (!(endMs > 0)) return {};
    return {window.fromMs / endMs, window.toMs / endMs};
}

TTimeWindow WindowOf(const TSweepPart& part, double endMs) { return {part.from * endMs, part.to * endMs}; }
