// Hold and single sweep: which of the sweeps the painter hands over reach the screen. Live, every sweep does;
// held, none does; armed, none does until the first sweep that began after the arming at a trigger crossing
// (or, with no trigger chosen, the first sweep that began after the arming), which is shown and then held.
// Plain logic without Qt; the trace owns one and asks it at each plot.
#pragma once

#include <atomic>
#include <cstdint>

#include "SweepSink.h"

class TSweepHold {
  public:
    enum class Mode : uint8_t { Live, Held, Armed };

    Mode Current() const { return mode; }
    void Resume() { mode = Mode::Live; }
    void Hold() { mode = Mode::Held; }
    // Arms (again): only a sweep that begins from now on can be the single sweep.
    void Arm();

    // Counts the armings; the painter reads it, without a lock, whenever a sweep begins.
    uint32_t Arming() const { return arming.load(std::memory_order_relaxed); }

    // Whether the sweep goes on screen. An armed hold that lets one through is held from then on.
    bool Admit(const TSweepStart& start);

  private:
    Mode mode = Mode::Live;
    std::atomic<uint32_t> arming{0};  // written on the GUI thread, read by the painter
};
