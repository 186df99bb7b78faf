// A place for the painter's sweeps that draws nothing, for benchmarks of what comes before the drawing: the
// painter still hands each sweep over and waits until the GUI thread has taken it, and the GUI thread takes
// it at once.
#pragma once

#include "SweepSink.h"

class TDiscardingSink : public TSweepSink {
  public:
    void Plot(const TSweep&, const TSweepStart&) override {}
    uint32_t Arming() const override { return 0; }
};
