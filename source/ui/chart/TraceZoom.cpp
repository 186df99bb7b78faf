/*
 * Turns wheel, mouse and key input over the chart into a new time window for the trace view. Input
 * reaches it through menu actions and one event filter, and ends in Zoom or Pan, which work out
 * the window and hand it to SetTimeWindow; a reset goes to the view directly. This object keeps no
 * window of its own: the range is read back from the view or its axis at each step, and only the
 * state of a running drag is stored here. Zoom and pan do nothing before the first sweep or in X-Y
 * mode.
 */
#include "TraceZoom.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>

#include "ChartView.h"
#include "MenuActions.h"
#include "PlotFrame.h"
#include "Trace.h"
#include "TraceView.h"

// The casts also match subclasses, and a null or non-widget object gives false. Up and Down count
// too, although only Left and Right are pan shortcuts here.
bool TakesArrowKeys(const QObject* widget, int key) {
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) return false;
    return qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

TTraceZoom::TTraceZoom(const TTrace& sweepTrace, TTraceView& traceView, TChartView& shownOn, QObject* owner)
    : QObject(owner),
      resetAction(NewMenuAction(this, QStringLiteral("Reset zoom"), QKeySequence(Qt::Key_Escape))),
      zoomInAction(NewMenuAction(this, QStringLiteral("Zoom in"), QKeySequence(Qt::Key_Plus))),
      zoomOutAction(NewMenuAction(this, QStringLiteral("Zoom out"), QKeySequence(Qt::Key_Minus))),
      panLeftAction(NewMenuAction(this, QStringLiteral("Pan left"), QKeySequence(Qt::Key_Left))),
      panRightAction(NewMenuAction(this, QStringLiteral("Pan right"), QKeySequence(Qt::Key_Right))),
      trace(sweepTrace),
      view(traceView),
      chartView(shownOn),
      viewport(shownOn.viewport()) {
    // Events for the viewport pass the application's filter, installed below, before this one.
    // Returning true there ends them, so a wheel step or drag that is used is handled once.
    viewport->installEventFilter(this);
    // Asked first whether a key is a shortcut's, a control that takes the arrows keeps them.
    qApp->installEventFilter(this);
    connect(resetAction, &QAction::triggered, this, [this] { view.ResetTimeWindow(); });
    // Read from the axis at each key press, so that repeated zooms use the range then shown.
    // Zooming in multiplies the width by 1 / 1.25: 10 ms becomes 8 ms, and zooming out makes it 10
    // ms again.
    const auto middle = [this] {
        const QValueAxis* axis = view.BottomAxis();
        return (axis->min() + axis->max()) / 2;
    };
    OnTriggered(zoomInAction, [this, middle] { Zoom(1 / kStepFactor, middle()); });
    OnTriggered(zoomOutAction, [this, middle] { Zoom(kStepFactor, middle()); });
    OnTriggered(panLeftAction, [this] { Pan(-view.BottomAxis()->tickInterval()); });
    OnTriggered(panRightAction, [this] { Pan(view.BottomAxis()->tickInterval()); });
    // A trace that is no longer held shows its whole sweep.
    connect(&trace, &TTrace::holdChanged, this, [this] {
        // Only the return to live resets the view; entering a hold leaves the zoom as it is.
        if (trace.HoldMode() == TSweepHold::Mode::Live) view.ResetTimeWindow();
    });
}

QList<QAction*> TTraceZoom::Actions() const {
    return {zoomInAction, zoomOutAction, panLeftAction, panRightAction};
}

// Until this is called both functions are empty, which Running and Zoom test before calling them;
// zooms then keep to the anchor they are given.
void TTraceZoom::FollowAcquisition(std::function<bool()> isRunning, std::function<double()> triggerPointMs) {
    running = std::move(isRunning);
    triggerPoint = std::move(triggerPointMs);
}

// In X-Y mode the bottom axis no longer shows the sweep's time, so moving its range would be
// meaningless.
bool TTraceZoom::HasTrace() const { return !trace.LastSweep().empty() && !view.XY(); }

bool TTraceZoom::Running() const {
    return running && running() && trace.HoldMode() != TSweepHold::Mode::Held;
}

void TTraceZoom::Zoom(double factor, double anchorMs) {
    if (!HasTrace()) return;
    const QValueAxis* axis = view.BottomAxis();
    const double anchor = Running() && triggerPoint ? triggerPoint() : anchorMs;
    const TTimeWindow zoomed = ZoomedAbout({axis->min(), axis->max()}, anchor, factor);
    view.SetTimeWindow(zoomed.fromMs, zoomed.toMs);
}

void TTraceZoom::Pan(double byMs) {
    if (!HasTrace()) return;
    const TTimeWindow panned = Panned(view.TimeWindow(), byMs);
    view.SetTimeWindow(panned.fromMs, panned.toMs);
}

// Goes from viewport to scene to chart coordinates, then through the plot frame to the axis value.
// The point is rounded to a whole pixel first, as mapToScene takes integer points.
double TTraceZoom::TimeAt(QPointF viewportPoint) const {
    const QChart* chart = chartView.chart();
    const QPointF inChart = chart->mapFromScene(chartView.mapToScene(viewportPoint.toPoint()));
    // The axis' minimum on a plot area without width.
    return view.Frame().FromPixel(inChart).x();
}

bool TTraceZoom::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of firing
        // the shortcut. False is returned so that the control still receives the event.
        auto* key = static_cast<QKeyEvent*>(event);
        if (TakesArrowKeys(watched, key->key())) key->accept();
        return false;
    }
    // Compared, never followed: while the window goes, the chart view may be gone before this object.
    if (!viewport || watched != viewport) return false;
    switch (event->type()) {
        case QEvent::Wheel:
            return Wheel(static_cast<QWheelEvent*>(event));
        case QEvent::MouseButtonPress:
            return Press(static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return Move(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease: {
            // Whichever button is released ends the drag, but the release is kept from the chart
            // view only if a drag was running.
            const bool wasPanning = panning;
            panning = false;
            return wasPanning;
        }
        default:
            return false;
    }
}

bool TTraceZoom::Wheel(QWheelEvent* event) {
    // A purely horizontal wheel is passed on. One step of 120 gives the exponent -1 and so the
    // factor 0.8; a fine wheel's 60 gives about 0.89.
    if (!HasTrace() || event->angleDelta().y() == 0) return false;
    // Up (away from the user) zooms in; the time under the pointer stays where it is.
    Zoom(std::pow(kStepFactor, -event->angleDelta().y() / 120.0), TimeAt(event->position()));
    return true;
}

bool TTraceZoom::Press(QMouseEvent* event) {
    const bool panButton = event->button() == Qt::MiddleButton ||
                           (event->button() == Qt::LeftButton && event->modifiers() & Qt::ShiftModifier);
    if (!panButton || !HasTrace()) return false;
    panning = true;
    panFrom = event->position();
    return true;
}

bool TTraceZoom::Move(QMouseEvent* event) {
    if (!panning) return false;
    // Dragged to the right, the trace follows the pointer: earlier times come into view.
    const double shift = TimeAt(panFrom) - TimeAt(event->position());
    // Pan moves the axis, so the next shift is measured from here. Kept at the press point, each
    // move would add the whole distance again.
    panFrom = event->position();
    Pan(shift);
    return true;
}
