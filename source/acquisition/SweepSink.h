// Where the painter's sweeps go: an interface that the GUI side implements (the trace), so that the painter
// knows nothing of Qt. The painter hands each full sweep over through its synchronised call: Plot runs on the
// GUI thread while the painter waits, so the sweep's samples may be read there without a copy.
#pragma once

#include <cstdint>
#include <span>

// What the painter tells about a sweep it hands over.
struct TSweepStart {
    bool atTrigger = false;   // the sweep began at a crossing of the trigger level
    bool triggerSet = false;  // a rising or falling trigger was chosen when the sweep was handed over
    uint32_t arming = 0;      // the sink's Arming() read when the sweep began
};

class TSweepSink {
  public:
    virtual ~TSweepSink() = default;

    // On the GUI thread, while the painter waits: a full sweep.
    virtual void Plot(std::span<const int8_t> sweep, const TSweepStart& start) = 0;
    // Read by the painter, from its own thread, when a sweep begins: a count that tells sweeps begun before
    // and after a single sweep was armed.
    virtual uint32_t Arming() const = 0;
};
