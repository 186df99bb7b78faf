#include "TraceZoom.h"

#include <QAction>
#include <QChart>
#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>

#include "ChartView.h"
#include "MenuActions.h"
#include "PlotFrame.h"
#include "Trace.h"
#include "TraceView.h"

TTraceZoom::TTraceZoom(const TTrace& sweepTrace, TTraceView& traceView, TChartView& shownOn, QObject* owner)
    : QObject(owner),
      resetAction(NewMenuAction(this, QStringLiteral("Reset zoom"), QKeySequence(Qt::Key_Escape))),
      trace(sweepTrace),
      view(traceView),
      chartView(shownOn) {
    chartView.viewport()->installEventFilter(this);
    connect(resetAction, &QAction::triggered, this, [this] { view.ResetTimeWindow(); });
    // A trace that is no longer held shows its whole sweep.
    connect(&trace, &TTrace::holdChanged, this, [this] {
        if (!Held()) view.ResetTimeWindow();
    });
}

bool TTraceZoom::Held() const {
    return trace.HoldMode() == TSweepHold::Mode::Held && !trace.LastSweep().empty();
}

double TTraceZoom::TimeAt(QPointF viewportPoint) const {
    const QChart* chart = chartView.chart();
    const QPointF inChart = chart->mapFromScene(chartView.mapToScene(viewportPoint.toPoint()));
    // The axis' minimum on a plot area without width.
    return view.Frame().FromPixel(inChart).x();
}

bool TTraceZoom::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::Wheel:
            return Wheel(static_cast<QWheelEvent*>(event));
        case QEvent::MouseButtonPress:
            return Press(static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove:
            return Move(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease: {
            const bool wasPanning = panning;
            panning = false;
            return wasPanning;
        }
        default:
            return false;
    }
}

bool TTraceZoom::Wheel(QWheelEvent* event) {
    if (!Held() || event->angleDelta().y() == 0) return false;
    const QValueAxis* axis = view.BottomAxis();
    // Up (away from the user) zooms in; the time under the pointer stays where it is.
    const double factor = std::pow(kStepFactor, -event->angleDelta().y() / 120.0);
    const double at = TimeAt(event->position());
    view.SetTimeWindow(at - (at - axis->min()) * factor, at + (axis->max() - at) * factor);
    return true;
}

bool TTraceZoom::Press(QMouseEvent* event) {
    const bool panButton = event->button() == Qt::MiddleButton ||
                           (event->button() == Qt::LeftButton && event->modifiers() & Qt::ShiftModifier);
    if (!panButton || !Held()) return false;
    panning = true;
    panFrom = event->position();
    return true;
}

bool TTraceZoom::Move(QMouseEvent* event) {
    if (!panning) return false;
    const QValueAxis* axis = view.BottomAxis();
    // Dragged to the right, the trace follows the pointer: earlier times come into view.
    const double shift = TimeAt(panFrom) - TimeAt(event->position());
    panFrom = event->position();
    view.SetTimeWindow(axis->min() + shift, axis->max() + shift);
    return true;
}
