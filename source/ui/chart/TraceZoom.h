// Zoom and pan of a held trace on the time axis: the mouse wheel zooms about the pointer, dragging with the
// middle button (or with Shift and the left button) pans, and Reset zoom (Escape) shows the whole sweep
// again. Only a held trace is zoomed: while sweeps come, or when the hold ends, the whole sweep is shown.
#pragma once

#include <QObject>
#include <QPointF>

QT_BEGIN_NAMESPACE
class QAction;
class QMouseEvent;
class QWheelEvent;
QT_END_NAMESPACE

class TChartView;
class TTrace;
class TTraceView;

class TTraceZoom : public QObject {
    Q_OBJECT

  public:
    // Each wheel step (120 eighths of a degree) narrows or widens the time window by this factor.
    static constexpr double kStepFactor = 1.25;

    // Watches the mouse on `chartView`, which shows `trace` through `view`; all three outlive this object.
    TTraceZoom(const TTrace& trace, TTraceView& view, TChartView& chartView, QObject* owner);

    QAction* const resetAction;  // Escape

    // The time (ms) under a point of the view's viewport.
    double TimeAt(QPointF viewportPoint) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool Held() const;
    bool Wheel(QWheelEvent* event);
    bool Press(QMouseEvent* event);
    bool Move(QMouseEvent* event);

    const TTrace& trace;
    TTraceView& view;
    TChartView& chartView;
    bool panning = false;
    QPointF panFrom;
};
