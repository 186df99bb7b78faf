/*
 * Keeps two pairs of cursors, each a time in milliseconds and a whole level, and turns them into
 * lines on the chart and back. Drags and key moves end in SetTimeSample or SetLevel, which clamp
 * to the axes, redraw and emit moved(). A change of axis range or trace goes through Follow, which
 * clamps again first, while a new plot area just redraws. Pixel positions are not stored but
 * worked out from view.Frame() when needed. The trace and view are held by reference, so they must
 * stay alive while the cursors are in use.
 */
#include "Cursors.h"

#include <QAction>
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
#include "CursorReadings.h"
#include "MenuActions.h"
#include "PlotFrame.h"
#include "Trace.h"
#include "TraceView.h"

namespace {

// How far beside a line the mouse still takes it, in pixels.
constexpr qreal kGrabWidth = 7.0;
// Above the trace, the grid and the axes.
constexpr qreal kCursorZ = 50.0;

const QColor kTimeColour(0, 0, 200);
const QColor kLevelColour(0, 130, 0);
// The pair the keys move is drawn solid, the other dashed.
QPen CursorPen(const QColor& colour, bool chosen) {
    return QPen(colour, 1, chosen ? Qt::SolidLine : Qt::DashLine);
}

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
    // The stroke is 7 pixels wide in all, so the mouse takes the line up to 3.5 pixels to either
    // side.
    QPainterPath shape() const override {
        QPainterPath path(line().p1());
        path.lineTo(line().p2());
        QPainterPathStroker stroker;
        stroker.setWidth(kGrabWidth);
        return stroker.createStroke(path);
    }
    // Taken from the shape, so that the area the scene searches for the mouse holds the whole grab
    // strip and not just the thin line.
    QRectF boundingRect() const override { return shape().controlPointRect(); }

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            event->accept();  // the line grabs the mouse until the button is released
        else
            event->ignore();
    }
    // The event's position is in the line's own coordinates; mapped to the parent, it is in the
    // chart's, which the drag handlers expect.
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override { dragTo(mapToParent(event->pos())); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override { dragTo(mapToParent(event->pos())); }

  private:
    std::function<void(QPointF)> dragTo;
};

// The series must already belong to a chart, since the lines are made as that chart's children.
TCursors::TCursors(const TTrace& sweepTrace, const TTraceView& traceView)
    : trace(sweepTrace),
      view(traceView),
      chart(traceView.Series()->chart()),
      nextAction(NewMenuAction(this, QStringLiteral("Next cursor"),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K))) {
    for (int c = 0; c < 2; ++c) {
        timeLines[c] = new Line(chart, CursorPen(kTimeColour, c == chosen), Qt::SizeHorCursor,
                                [this, c](QPointF at) { DragTime(c, at); });
        levelLines[c] = new Line(chart, CursorPen(kLevelColour, c == chosen), Qt::SizeVerCursor,
                                 [this, c](QPointF at) { DragLevel(c, at); });
    }
    const char* const names[] = {"Cursor left", "Cursor right", "Cursor up", "Cursor down"};
    const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
    for (int k = 0; k < 4; ++k) {
        moveActions[k] = NewMenuAction(this, QString::fromUtf8(names[k]), QKeySequence(Qt::ALT | keys[k]));
        divisionActions[k] = NewMenuAction(this, QString::fromUtf8(names[k]) + QStringLiteral(" a division"),
                                           QKeySequence(Qt::ALT | Qt::SHIFT | keys[k]));
        // Left and down move back, right and up on.
        const double sign = k == 0 || k == 3 ? -1 : 1;
        const bool time = k < 2;
        OnTriggered(moveActions[k], [this, sign, time] { time ? MoveTime(sign) : MoveLevel(sign); });
        OnTriggered(divisionActions[k], [this, sign, time] {
            // The tick interval is read at each key press, so the step follows a zoom. An interval
            // of 1 ms at a sample period of 0.05 ms moves the cursor 20 samples.
            if (time)
                MoveTime(sign * view.BottomAxis()->tickInterval() / trace.SamplePeriodMs());
            else
                MoveLevel(sign * view.LeftAxis()->tickInterval());
        });
    }
    // Just the line styles change here; no cursor changes place, so moved() is not emitted.
    OnTriggered(nextAction, [this] {
        chosen = 1 - chosen;
        Redraw();
    });
    for (QAction* action : Actions() + DivisionActions()) action->setEnabled(false);
    // A cursor's place on screen follows from the plot area and the axes' ranges (PlotFrame.h); what it
    // reads follows the sweep's rate too.
    connect(chart, &QChart::plotAreaChanged, this, [this] { Redraw(); });
    for (QValueAxis* axis : {view.BottomAxis(), view.LeftAxis()})
        connect(axis, &QValueAxis::rangeChanged, this, [this] { Follow(); });
    connect(&trace, &TTrace::changed, this, [this] { Follow(); });
}

QList<QAction*> TCursors::Actions() const {
    return {nextAction, moveActions[0], moveActions[1], moveActions[2], moveActions[3]};
}

QList<QAction*> TCursors::DivisionActions() const { return {divisionActions.begin(), divisionActions.end()}; }

TCursors::~TCursors() {
    if (!chart) return;  // the lines went with the chart
    for (Line* line : timeLines) delete line;
    for (Line* line : levelLines) delete line;
}

void TCursors::Show(bool on) {
    if (!chart) return;
    // Set before the rest, because Redraw does nothing while this is false.
    shown = on;
    if (on) {
        const std::span<const float> sweep(trace.LastSweep());
        const TTraceView::Shown onScreen = view.ShownSamples();
        // Both the start and the count are cut to the sweep's length, as subspan must not reach
        // past its end. With 100 samples and a start of 120, the part is empty and starts at 100.
        const size_t first = std::min(onScreen.first, sweep.size());
        const std::span<const float> part =
            sweep.subspan(first, std::min(onScreen.count, sweep.size() - first));
        const TCursorPlaces places =
            PlaceCursors(part, first, view.LeftAxis()->min(), view.LeftAxis()->max());
        // Before the first sweep, the quarters of the time axis.
        const int axisFirst = SampleAt(view.BottomAxis()->min());
        const int axisCount = SampleAt(view.BottomAxis()->max()) - axisFirst + 1;
        for (int c = 0; c < 2; ++c) {
            // For an axis from 0 to 10 ms at 0.05 ms a sample, axisCount is 201, and integer
            // division puts the cursors on samples 50 and 150, at 2.5 and 7.5 ms.
            const int sample =
                sweep.empty() ? axisFirst + axisCount * (1 + 2 * c) / 4 : places.timeSamples[c];
            timesMs[c] = sample * trace.SamplePeriodMs();
        }
        levels = places.levels;
        chosen = 0;
        KeepWithinAxes();
    }
    for (QAction* action : Actions() + DivisionActions()) action->setEnabled(on);
    for (Line* line : timeLines) line->setVisible(on);
    for (Line* line : levelLines) line->setVisible(on);
    Redraw();
    // Told on hiding too, so that listeners can drop what they show of the cursors.
    emit moved();
}

int TCursors::TimeSample(int cursor) const { return SampleAt(timesMs[cursor]); }

// The time of the nearest sample, which may differ from the time kept in timesMs. A kept time of 1
// ms reads 0.9 ms at a period of 0.3 ms, and 1 ms again once the period is back at 0.05 ms.
double TCursors::TimeMs(int cursor) const { return TimeSample(cursor) * trace.SamplePeriodMs(); }

int TCursors::SampleAt(double ms) const { return static_cast<int>(std::lround(ms / trace.SamplePeriodMs())); }

void TCursors::SetTimeSample(int cursor, int sample) {
    const QValueAxis* bottom = view.BottomAxis();
    const double period = trace.SamplePeriodMs();
    // The tolerance of 1e-9 keeps a sample that stands exactly on the axis's end. In floating
    // point 0.15 / 0.05 comes out just below 3, and a bare floor would give 2.
    sample = std::clamp(sample, static_cast<int>(std::ceil(bottom->min() / period - 1e-9)),
                        static_cast<int>(std::floor(bottom->max() / period + 1e-9)));
    // An unchanged sample ends here, without a signal, and leaves the kept time unrounded.
    if (sample == TimeSample(cursor)) return;
    timesMs[cursor] = sample * period;
    Redraw();
    emit moved();
}

void TCursors::SetLevel(int cursor, int level) {
    const QValueAxis* left = view.LeftAxis();
    // Rounded inwards, so that the level stays a whole number inside the axis: a range from -0.5
    // to 10.7 allows 0 to 10.
    level = std::clamp(level, static_cast<int>(std::ceil(left->min())),
                       static_cast<int>(std::floor(left->max())));
    if (level == levels[cursor]) return;
    levels[cursor] = level;
    Redraw();
    emit moved();
}

// Rounded to whole samples: a move of 2.4 samples goes 2, and one below half a sample leaves the
// cursor where it is.
void TCursors::MoveTime(double samples) {
    SetTimeSample(chosen, TimeSample(chosen) + static_cast<int>(std::lround(samples)));
}

void TCursors::MoveLevel(double units) {
    SetLevel(chosen, levels[chosen] + static_cast<int>(std::lround(units)));
}

QPointF TCursors::TimeLineAt(int cursor) const {
    const TPlotFrame frame = view.Frame();
    // Just x is taken from the converted point, so the level of 0 passed with it has no effect on
    // the result.
    return {frame.ToPixel(TimeMs(cursor), 0).x(), frame.area.center().y()};
}

QPointF TCursors::LevelLineAt(int cursor) const {
    const TPlotFrame frame = view.Frame();
    return {frame.area.center().x(), frame.ToPixel(0, levels[cursor]).y()};
}

void TCursors::DragTime(int cursor, QPointF at) {
    const TPlotFrame frame = view.Frame();
    // A plot area without width has no scale by which to turn a pixel into a time. A drag past the
    // area's edge needs no check here, as SetTimeSample clamps it.
    if (frame.area.width() <= 0) return;
    SetTimeSample(cursor, SampleAt(frame.FromPixel(at).x()));
}

void TCursors::DragLevel(int cursor, QPointF at) {
    const TPlotFrame frame = view.Frame();
    if (frame.area.height() <= 0) return;
    SetLevel(cursor, static_cast<int>(std::lround(frame.FromPixel(at).y())));
}

// Emits moved() even when no cursor had to move, because a new sweep can change the values read at
// the same places.
void TCursors::Follow() {
    if (!shown) return;
    KeepWithinAxes();
    Redraw();
    emit moved();
}

void TCursors::KeepWithinAxes() {
    // A time within the axis, on the sample nearest to it at the sweep's rate.
    const QValueAxis* bottom = view.BottomAxis();
    const QValueAxis* left = view.LeftAxis();
    const double period = trace.SamplePeriodMs();
    const int firstSample = static_cast<int>(std::ceil(bottom->min() / period - 1e-9));
    const int lastSample = static_cast<int>(std::floor(bottom->max() / period + 1e-9));
    for (int c = 0; c < 2; ++c) {
        // An axis narrower than a sample period may hold no sample: from 1.01 to 1.04 ms at 0.05
        // ms, firstSample is 21 and lastSample 20. The inner max keeps the bounds in the order
        // std::clamp requires, and the cursor then stands on firstSample.
        const int sample = std::clamp(TimeSample(c), firstSample, std::max(firstSample, lastSample));
        // Written just when the clamp moved the cursor, so that a change of rate alone does not
        // round the kept time.
        if (sample != TimeSample(c)) timesMs[c] = sample * period;
        levels[c] = std::clamp(levels[c], static_cast<int>(std::ceil(left->min())),
                               static_cast<int>(std::floor(left->max())));
    }
}

void TCursors::Redraw() {
    // The chart is checked first because the lines are its children and are gone once it is.
    if (!chart || !shown) return;
    const QRectF plot = view.Frame().area;
    for (int c = 0; c < 2; ++c) {
        const qreal x = TimeLineAt(c).x();
        // The pens are set again along with the positions, since choosing the other pair also
        // comes through here.
        timeLines[c]->setPen(CursorPen(kTimeColour, c == chosen));
        timeLines[c]->setLine(x, plot.top(), x, plot.bottom());
        const qreal y = LevelLineAt(c).y();
        levelLines[c]->setPen(CursorPen(kLevelColour, c == chosen));
        levelLines[c]->setLine(plot.left(), y, plot.right(), y);
    }
}
