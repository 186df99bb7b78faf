// The trigger's marks on the chart, while a rising or falling trigger is chosen: a small marker at the top of
// the plot area where the trigger point sits on the sweep (the trigger position), which the left mouse button
// drags along the time axis, and a dashed line across the plot area at the trigger level. With no trigger
// chosen, or the marks switched off, nothing is drawn and the chart is as without them.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include "SweepGatherer.h"

QT_BEGIN_NAMESPACE
class QChart;
class QGraphicsLineItem;
QT_END_NAMESPACE

class TTrace;
class TTraceView;

class TTriggerMarks : public QObject {
    Q_OBJECT

  public:
    TTriggerMarks(const TTrace& trace, const TTraceView& view);
    ~TTriggerMarks() override;

    void SetTrigger(TTriggerType type, int level);
    // The channel whose levels the level line stands on (its own when it has a scale of its own); set again
    // when they change, the line follows.
    void SetChannel(int channel);
    void SetPositionPercent(int percent);
    void SetSwitchedOn(bool on);
    bool Shown() const;

    // The trigger point's time on the sweep, and the position (0..90 %) of a time.
    double TriggerTimeMs() const;
    int PercentAt(double ms) const;
    // Where the marks stand, in the chart's coordinates: the marker's tip, a point on the level line.
    QPointF MarkerAt() const;
    QPointF LevelLineAt() const;

  signals:
    // The user dragged the marker to a new position.
    void positionDragged(int percent);

  private:
    class Marker;
    int SweepLength() const;
    void Drag(QPointF chartPosition);
    void Redraw();

    const TTrace& trace;
    const TTraceView& view;
    QPointer<QChart> chart;  // the chart deletes the items with itself, perhaps before this object
    Marker* marker;
    QGraphicsLineItem* levelLine;
    TTriggerType type = TRIGGER_NONE;
    int level = 0, position = 0;
    int channel = 0;
    bool switchedOn = false;  // the marks start off, as the menu's entry
};
