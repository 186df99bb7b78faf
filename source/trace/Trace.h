// The trace as data: the last sweep the painter handed over, apart from any chart. It lives on the GUI
// thread; the painter hands each full sweep to Plot through its synchronised call. Whoever shows or reads the
// sweep (the chart, the readouts, the spectrum, the exports) reads LastSweep() and follows changed(). Held
// (or armed for a single sweep), it lets the painter's sweeps pass by and keeps the one on screen.
#pragma once

#include <QObject>
#include <cstdint>
#include <span>
#include <vector>

#include "SweepHold.h"
#include "SweepSink.h"

class TTrace : public QObject, public TSweepSink {
    Q_OBJECT

  public:
    TTrace() = default;

    // On the GUI thread: keeps `sweep` as the last sweep and announces it with changed(). Held, or armed and
    // `start` not the single sweep, it changes nothing.
    void Plot(std::span<const int8_t> sweep, const TSweepStart& start) override;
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
    uint32_t Arming() const override { return hold.Arming(); }
    // Every sweep the painter has handed over, shown or not.
    uint64_t SweepsHandedOver() const { return handedOver; }

  signals:
    void changed();
    void holdChanged();

  private:
    std::vector<int8_t> lastSweep;
    TSweepHold hold;
    uint64_t handedOver = 0;
};
