// The trace as data: the last sweep the painter handed over, kept apart from the chart, together with the
// line series that draws it and the chart's two axes. It lives on the GUI thread; the painter hands each full
// sweep to Plot through its synchronised call. The chart is its first reader; whoever else needs the sweep
// reads LastSweep() and follows changed(). Held (or armed for a single sweep), it lets the painter's sweeps
// pass by and keeps the one on screen.
#pragma once

#include <QObject>
#include <cstdint>
#include <span>
#include <vector>

#include "SweepHold.h"

QT_BEGIN_NAMESPACE
class QChart;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

class TTrace : public QObject {
    Q_OBJECT

  public:
    // Adds the axes (left -128..127, bottom in milliseconds) and the red line series to `chart`, which owns
    // them from then on.
    explicit TTrace(QChart* chart);

    // On the GUI thread: keeps `sweep` as the last sweep and draws it, one point per sample, 0.05 ms apart;
    // the bottom axis runs from 0 to the last point. Held, or armed and `start` not the single sweep, it
    // changes nothing.
    void Plot(std::span<const int8_t> sweep, const TSweepStart& start);
    // A sweep that begins now, with no trigger.
    void Plot(std::span<const int8_t> sweep) { Plot(sweep, TSweepStart{false, false, Arming()}); }

    // The sweep on screen.
    const std::vector<int8_t>& LastSweep() const { return lastSweep; }

    // Hold and single sweep; each change is followed by holdChanged().
    TSweepHold::Mode HoldMode() const { return hold.Current(); }
    void Resume();
    void Hold();
    void ArmSingleSweep();
    // Read by the painter, from its own thread, when a sweep begins.
    uint32_t Arming() const { return hold.Arming(); }
    // Every sweep the painter has handed over, shown or not.
    uint64_t SweepsHandedOver() const { return handedOver; }

    QLineSeries* Series() const { return series; }
    QValueAxis* LeftAxis() const { return leftAxis; }
    QValueAxis* BottomAxis() const { return bottomAxis; }

  signals:
    void changed();
    void holdChanged();

  private:
    std::vector<int8_t> lastSweep;
    TSweepHold hold;
    uint64_t handedOver = 0;
    QValueAxis* leftAxis;
    QValueAxis* bottomAxis;
    QLineSeries* series;
};

// Sets an axis' range and spaces its ticks at a round step, so that the labels stay readable at every range.
void SetAxisRange(QValueAxis* axis, double minimum, double maximum);
