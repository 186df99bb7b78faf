/*
 * Paints sweeps by turning samples into lines or points relative to the plot area's corner, then
 * drawing them under the origin, clip and pen that PreparePlotPainter sets. DrawTrace picks
 * between a line through the samples and one vertical line per device column, while the
 * reconstructed and X-Y traces have their own entry points. Each drawing function returns before
 * saving the painter when there is nothing to draw, so every save meets its restore.
 */
#include "TraceRenderer.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "Constants.h"
#include "Reconstruction.h"

namespace {

template <typename Sample>
QPolygonF EverySample(std::span<const Sample> sweep, const TPlotFrame& frame) {
    QPolygonF line(static_cast<qsizetype>(sweep.size()));
    for (size_t i = 0; i < sweep.size(); ++i)
        line[static_cast<qsizetype>(i)] =
            QPointF(frame.XInArea(static_cast<double>(i) * frame.samplePeriodMs), frame.YInArea(sweep[i]));
    return line;
}

// The samples of each device pixel column are a run of consecutive ones, found from the column's edges; each
// run is scanned once for its extremes, which the compiler does many samples at a time. Each column becomes
// one vertical line from its lowest to its highest sample, stretched to reach the column before's last
// sample, which joins the two as a line through the samples would.
template <typename Sample>
std::vector<QLineF> ByColumns(std::span<const Sample> sweep, const TPlotFrame& frame, qreal ratio) {
    const double columnsPerSample = frame.samplePeriodMs * frame.PixelsPerMs() * ratio;
    // Negative when the range starts after sample 0, whose column then lies left of the area.
    // Flooring, unlike a plain cast, keeps column -1 apart from column 0.
    const double columnOfFirst = -frame.timeMinMs * frame.PixelsPerMs() * ratio;
    const auto columnOf = [&](size_t i) {
        return static_cast<int64_t>(std::floor(columnOfFirst + static_cast<double>(i) * columnsPerSample));
    };
    // The first sample at or after a column's left edge.
    const auto firstOf = [&](int64_t column) {
        // At 0.1 columns per sample and a range from 0, column 3 starts at sample 30. An empty
        // time range puts all samples in one column, which is also the last, so this division is
        // not reached.
        const double at = std::ceil((static_cast<double>(column) - columnOfFirst) / columnsPerSample);
        size_t i = static_cast<size_t>(std::clamp(at, 0.0, static_cast<double>(sweep.size())));
        // Rounding may put the edge a sample off: the column of each side decides.
        while (i > 0 && columnOf(i - 1) >= column) --i;
        while (i < sweep.size() && columnOf(i) < column) ++i;
        return i;
    };
    std::vector<QLineF> lines;
    const int64_t lastColumn = columnOf(sweep.size() - 1);
    lines.reserve(static_cast<size_t>(lastColumn - columnOf(0) + 1));
    size_t begin = 0;
    // Starting from the first sample leaves the first column's line unstretched.
    double ended = sweep[0];
    for (int64_t column = columnOf(0); column <= lastColumn; ++column) {
        // The last column takes whatever remains, so no sample is dropped at the end.
        const size_t end = column == lastColumn ? sweep.size() : firstOf(column + 1);
        // A column without samples gets no line; the next one that has some still reaches back to
        // the last sample before the gap.
        if (end == begin) continue;
        const auto [low, high] = std::minmax_element(sweep.begin() + begin, sweep.begin() + end);
        const double x = (column + 0.5) / ratio;
        // If the column before ended at 10 and this one spans 20 to 30, the line runs from 30 down
        // to 10.
        lines.emplace_back(x, frame.YInArea(std::max<double>(*high, ended)), x,
                           frame.YInArea(std::min<double>(*low, ended)));
        ended = sweep[end - 1];
        begin = end;
    }
    return lines;
}

}  // namespace

bool DrawnByColumns(size_t samples, int columns) {
    // Both limits must be passed: 5,000 samples on 3,000 columns still make a line through every
    // sample. A negative width counts as 0, since the cast would make it huge.
    return samples > static_cast<size_t>(SWEEP_BUFFER_SIZE) &&
           samples > 2 * static_cast<size_t>(std::max(columns, 0));
}

int ColumnsOf(const TPlotFrame& frame, qreal devicePixelRatio) {
    // A partly covered column counts: 300.2 logical pixels at a ratio of 2 are 601 columns.
    return static_cast<int>(std::ceil(frame.area.width() * devicePixelRatio));
}

void PreparePlotPainter(QPainter& painter, const TPlotFrame& frame, const QColor& colour) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(frame.area.topLeft());
    // The plot area, widened by less than a pixel so that a line along its edges still shows, as the chart's
    // series is clipped.
    QRectF clip(QPointF(0, 0), frame.area.size());
    const QPointF at = frame.area.topLeft();
    // An area at x = 10.3 is clipped from 10.0, and a width of 100 is extended to 100.5.
    clip.adjust(-(at.x() - std::floor(at.x())), -(at.y() - std::floor(at.y())),
                std::max(0.0, clip.width() + 0.5 - std::floor(clip.width() + 0.5)),
                std::max(0.0, clip.height() + 0.5 - std::floor(clip.height() + 0.5)));
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.setPen(QPen(colour, 1));
}

std::vector<QLineF> TraceColumns(std::span<const float> sweep, const TPlotFrame& frame,
                                 qreal devicePixelRatio) {
    if (sweep.empty()) return {};
    return ByColumns(sweep, frame, devicePixelRatio);
}

void DrawTrace(QPainter& painter, std::span<const float> sweep, const TPlotFrame& frame, bool everySample,
               const QColor& colour) {
    if (sweep.empty() || frame.area.isEmpty()) return;
    // The horizontal scale from logical to device pixels, with 1 standing in when it is not
    // positive, as the column arithmetic divides by it.
    const qreal ratio = painter.deviceTransform().m11() > 0 ? painter.deviceTransform().m11() : 1.0;
    painter.save();
    PreparePlotPainter(painter, frame, colour);
    if (!everySample && DrawnByColumns(sweep.size(), ColumnsOf(frame, ratio))) {
        const std::vector<QLineF> lines = TraceColumns(sweep, frame, ratio);
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    } else {
        painter.drawPolyline(EverySample(sweep, frame));
    }
    painter.restore();
}

bool DrawnReconstructed(size_t samples, int columns) {
    return samples > 0 && samples < static_cast<size_t>(std::max(columns, 0));
}

QPolygonF ReconstructedCurve(std::span<const float> sweep, const TPlotFrame& frame, qreal ratio) {
    QPolygonF curve;
    // Both values divide below; an empty curve is the answer when either is not positive.
    if (sweep.empty() || frame.PixelsPerMs() <= 0 || frame.samplePeriodMs <= 0) return curve;
    const TReconstruction signal(sweep);
    const int columns = ColumnsOf(frame, ratio);
    const double lastSample = static_cast<double>(sweep.size() - 1);
    curve.reserve(columns);
    for (int column = 0; column < columns; ++column) {
        const double x = (column + 0.5) / ratio;
        // The inverse of XInArea, in fractional samples: at 10 pixels per ms, a period of 0.5 ms
        // and a range from 0, x = 12.5 is 1.25 ms, or position 2.5.
        const double position = (frame.timeMinMs + x / frame.PixelsPerMs()) / frame.samplePeriodMs;
        // The curve is not extended past the sweep's ends, so it may have fewer points than
        // columns.
        if (position < 0 || position > lastSample) continue;
        curve.append(QPointF(x, frame.YInArea(signal.At(position))));
    }
    return curve;
}

void DrawReconstructedTrace(QPainter& painter, std::span<const float> sweep, const TPlotFrame& frame,
                            const QColor& colour) {
    if (sweep.empty() || frame.area.isEmpty()) return;
    const qreal ratio = painter.deviceTransform().m11() > 0 ? painter.deviceTransform().m11() : 1.0;
    painter.save();
    PreparePlotPainter(painter, frame, colour);
    painter.drawPolyline(ReconstructedCurve(sweep, frame, ratio));
    // Set after the curve is drawn, which needs the pen; an outline would make the dots wider than
    // their diameter.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal radius = kSampleDotDiameter / 2;
    for (size_t i = 0; i < sweep.size(); ++i) {
        const double x = frame.XInArea(static_cast<double>(i) * frame.samplePeriodMs);
        // A dot centred just outside is kept while part of it can reach into the area, and the
        // clip cuts the rest.
        if (x < -radius || x > frame.area.width() + radius) continue;
        painter.drawEllipse(QPointF(x, frame.YInArea(sweep[i])), radius, radius);
    }
    painter.restore();
}

void DrawXYTrace(QPainter& painter, std::span<const float> channel1, std::span<const float> channel2,
                 const TPlotFrame& frame, const QColor& colour) {
    // Points need a sample from both channels, so the longer one's surplus is left out.
    const size_t points = std::min(channel1.size(), channel2.size());
    if (points == 0 || frame.area.isEmpty() || frame.PixelsPerMs() <= 0 || frame.PixelsPerLevel() <= 0)
        return;
    QPolygonF line(static_cast<qsizetype>(points));
    for (size_t i = 0; i < points; ++i)
        line[static_cast<qsizetype>(i)] = QPointF(frame.XInArea(channel1[i]), frame.YInArea(channel2[i]));
    painter.save();
    PreparePlotPainter(painter, frame, colour);
    painter.drawPolyline(line);
    painter.restore();
}
