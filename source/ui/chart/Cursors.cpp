#include "Cursors.h"

#include <QChart>
#include <QCursor>
#include <QGraphicsLineItem>
#include <QGraphicsSceneMouseEvent>
#include <QLineSeries>
#include <QPainterPathStroker>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <functional>

#include "Constants.h"
#include "PlotFrame.h"
#include "Trace.h"
#include "TraceView.h"

namespace {

// How far beside a line the mouse still takes it, in pixels.
constexpr qreal kGrabWidth = 7.0;
// Above the trace, the grid and the axes.
constexpr qreal kCursorZ = 50.0;

const QPen kTimePen(QColor(0, 0, 200), 1, Qt::DashLine);
const QPen kLevelPen(QColor(0, 130, 0), 1, Qt::DashLine);

}  // namespace

// A cursor's line: drawn as a thin dashed line, taken by the mouse a few pixels either side of it. The left
// button drags it; the right button is left to the chart's context menu.
class TCursors::Line : public QGraphicsLineItem {
  public:
    Line(QGraphicsItem* parent, const QPen& pen, Qt::CursorShape shape, std::function<void(QPointF)> drag)
        : QGraphicsLineItem(parent), dragTo(std::move(drag)) {
        setPen(pen);
        setCursor(shape);
        setZValue(kCursorZ);
        setVisible(false);
    }
    QPainterPath shape() const override {
        QPainterPath path(line().p1());
        path.lineTo(line().p2());
        QPainterPathStroker stroker;
        stroker.setWidth(kGrabWidth);
        return stroker.createStroke(path);
    }
    QRectF boundingRect() const override { return shape().controlPointRect(); }

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            event->accept();  // the line grabs the mouse until the button is released
        else
            event->ignore();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override { dragTo(mapToParent(event->pos())); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override { dragTo(mapToParent(event->pos())); }

  private:
    std::function<void(QPointF)> dragTo;
};

TCursors::TCursors(const TTrace& sweepTrace, const TTraceView& traceView)
    : trace(sweepTrace), view(traceView), chart(traceView.Series()->chart()) {
    for (int c = 0; c < 2; ++c) {
        timeLines[c] =
            new Line(chart, kTimePen, Qt::SizeHorCursor, [this, c](QPointF at) { DragTime(c, at); });
        levelLines[c] =
            new Line(chart, kLevelPen, Qt::SizeVerCursor, [this, c](QPointF at) { DragLevel(c, at); });
    }
    // A cursor's place on screen follows from the plot area and the axes' ranges (PlotFrame.h).
    connect(chart, &QChart::plotAreaChanged, this, [this] { Redraw(); });
    for (QValueAxis* axis : {view.BottomAxis(), view.LeftAxis()})
        connect(axis, &QValueAxis::rangeChanged, this, [this] {
            KeepWithinAxes();
            Redraw();
        });
}

TCursors::~TCursors() {
    if (!chart) return;  // the lines went with the chart
    for (Line* line : timeLines) delete line;
    for (Line* line : levelLines) delete line;
}

void TCursors::Show(bool on) {
    if (!chart) return;
    shown = on;
    if (on) {
        const QValueAxis* bottom = view.BottomAxis();
        const QValueAxis* left = view.LeftAxis();
        // A quarter of the samples the axis spans from either end: 100 and 300 of a 400-sample sweep.
        const int first = SampleAt(bottom->min()), count = SampleAt(bottom->max()) - first + 1;
        timeSamples = {first + count / 4, first + count * 3 / 4};
        const std::vector<float>& sweep = trace.LastSweep();
        const auto [lowest, highest] = std::minmax_element(sweep.begin(), sweep.end());
        if (!sweep.empty() && std::lround(*lowest) != std::lround(*highest)) {
            levels = {static_cast<int>(std::lround(*highest)), static_cast<int>(std::lround(*lowest))};
        } else {
            const double range = left->max() - left->min();
            levels = {static_cast<int>(std::lround(left->min() + range * 3 / 4)),
                      static_cast<int>(std::lround(left->min() + range / 4))};
        }
        KeepWithinAxes();
    }
    for (Line* line : levelLines) line->setVisible(on);
    Redraw();
    emit moved();
}

void TCursors::Emphasise(int cursor) {
    if (!chart || cursor == emphasised) return;
    emphasised = cursor;
    for (int c = 0; c < 2; ++c) {
        QPen time = kTimePen, level = kLevelPen;
        const int width = c == emphasised ? 2 : 1;
        time.setWidth(width);
        level.setWidth(width);
        timeLines[c]->setPen(time);
        levelLines[c]->setPen(level);
    }
}

void TCursors::FollowView() {
    KeepWithinAxes();
    Redraw();
    emit moved();
}

double TCursors::TimeMs(int cursor) const { return timeSamples[cursor] * trace.SamplePeriodMs(); }

int TCursors::SampleAt(double ms) const { return static_cast<int>(std::lround(ms / trace.SamplePeriodMs())); }

void TCursors::SetTimeSample(int cursor, int sample) {
    if (view.XY()) return;  // the bottom axis is a level
    const QValueAxis* bottom = view.BottomAxis();
    const double period = trace.SamplePeriodMs();
    sample = std::clamp(sample, static_cast<int>(std::ceil(bottom->min() / period - 1e-9)),
                        static_cast<int>(std::floor(bottom->max() / period + 1e-9)));
    if (sample == timeSamples[cursor]) return;
    timeSamples[cursor] = sample;
    Redraw();
    emit moved();
}

void TCursors::SetLevel(int cursor, int level) {
    const QValueAxis* left = view.LeftAxis();
    level = std::clamp(level, static_cast<int>(std::ceil(left->min())),
                       static_cast<int>(std::floor(left->max())));
    if (level == levels[cursor]) return;
    levels[cursor] = level;
    Redraw();
    emit moved();
}

QPointF TCursors::TimeLineAt(int cursor) const {
    const TPlotFrame frame = view.Frame();
    return {frame.ToPixel(TimeMs(cursor), 0).x(), frame.area.center().y()};
}

QPointF TCursors::LevelLineAt(int cursor) const {
    const TPlotFrame frame = view.Frame();
    return {frame.area.center().x(), frame.ToPixel(0, levels[cursor]).y()};
}

void TCursors::DragTime(int cursor, QPointF at) {
    const TPlotFrame frame = view.Frame();
    if (frame.area.width() <= 0) return;
    SetTimeSample(cursor, SampleAt(frame.FromPixel(at).x()));
}

void TCursors::DragLevel(int cursor, QPointF at) {
    const TPlotFrame frame = view.Frame();
    if (frame.area.height() <= 0) return;
    SetLevel(cursor, static_cast<int>(std::lround(frame.FromPixel(at).y())));
}

void TCursors::KeepWithinAxes() {
    // Setting a cursor to where it is clamps it to the axes (and tells, if it moved).
    for (int c = 0; c < 2; ++c) {
        if (!view.XY()) SetTimeSample(c, timeSamples[c]);
        SetLevel(c, levels[c]);
    }
}

void TCursors::Redraw() {
    if (!chart) return;
    for (Line* line : timeLines) line->setVisible(shown && !view.XY());
    if (!shown) return;
    const QRectF plot = view.Frame().area;
    for (int c = 0; c < 2; ++c) {
        const qreal x = TimeLineAt(c).x();
        timeLines[c]->setLine(x, plot.top(), x, plot.bottom());
        const qreal y = LevelLineAt(c).y();
        levelLines[c]->setLine(plot.left(), y, plot.right(), y);
    }
}
