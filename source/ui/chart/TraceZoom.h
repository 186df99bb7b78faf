// Zoom and pan of the trace on the time axis, like a bench scope's horizontal scale and position. The mouse
// wheel zooms, dragging with the middle button (or with Shift and the left button) pans, and so do the keys:
// "Zoom in" (+), "Zoom out" (-), "Pan left" (Left), "Pan right" (Right); "Reset zoom" (Escape) shows the
// whole sweep again. A stopped or held trace zooms about the pointer (the keys: about the middle of the
// plot); while sweeps come, about the trigger point, and each new sweep is shown at the same zoom and place.
// When a hold ends the whole sweep is shown again. The keys pan by a division of the time axis.
//
// The arrow keys are window-wide shortcuts, yet a control that takes arrows (the trigger level's slider, a
// combo box) keeps them while it has the keyboard.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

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
    // Each wheel step (120 eighths of a degree) or key narrows or widens the time window by this factor.
    static constexpr double kStepFactor = 1.25;

    // Watches the mouse on `chartView`, which shows `trace` through `view`; all three outlive this object.
    TTraceZoom(const TTrace& trace, TTraceView& view, TChartView& chartView, QObject* owner);

    QAction* const resetAction;     // Escape
    QAction* const zoomInAction;    // +
    QAction* const zoomOutAction;   // -
    QAction* const panLeftAction;   // Left: earlier times come into view
    QAction* const panRightAction;  // Right
    // For the chart's menu, in its order (the reset stands with the trigger's entries).
    QList<QAction*> Actions() const;

    // While sweeps come (`running`), zooms are about the trigger point's time (`triggerPointMs`).
    void FollowAcquisition(std::function<bool()> running, std::function<double()> triggerPointMs);

    // The time (ms) under a point of the view's viewport.
    double TimeAt(QPointF viewportPoint) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool HasTrace() const;
    bool Running() const;
    // Narrower by `factor` (below 1 in, above 1 out), about `anchorMs` when stopped or held, else about the
    // trigger point.
    void Zoom(double factor, double anchorMs);
    void Pan(double byMs);
    bool Wheel(QWheelEvent* event);
    bool Press(QMouseEvent* event);
    bool Move(QMouseEvent* event);

    const TTrace& trace;
    TTraceView& view;
    TChartView& chartView;
    QPointer<QWidget> viewport;  // the chart view's, whose mouse this object watches
    std::function<bool()> running;
    std::function<double()> triggerPoint;
    bool panning = false;
    QPointF panFrom;
};

// Whether a widget that has the keyboard takes this key itself rather than leaving it to a window-wide
// shortcut: the arrow keys, for the controls that move by them (sliders, combo boxes, spin boxes, text
// fields, lists and tables).
bool TakesArrowKeys(const QObject* widget, int key);
