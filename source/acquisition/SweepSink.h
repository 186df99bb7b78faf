// Where the painter's sweeps go: an interface that the GUI side implements (the trace), so that the painter
// knows nothing of Qt. The painter hands each full sweep over through its synchronised call: Plot runs on the
// GUI thread while the painter waits, so the sweep's samples may be read there without a copy.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "Constants.h"

// A full sweep: the samples of each recorded channel, in sample units (full scale ±128; whole numbers at 8
// bits), taken at `sampleRateHz`. A one-channel sweep leaves the second channel empty.
struct TSweep {
    std::array<std::span<const float>, 2> channels;
    double sampleRateHz = SAMPLE_RATE_HZ;
    // The frames of the span the samples end: more than Length() in roll mode before a whole span has come,
    // when the samples so far stand at the span's right end; 0 for a sweep that fills its span.
    size_t spanFrames = 0;

    int ChannelCount() const { return channels[1].empty() ? 1 : 2; }
    size_t Length() const { return channels[0].size(); }
};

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
    virtual void Plot(const TSweep& sweep, const TSweepStart& start) = 0;
    // Read by the painter, from its own thread, when a sweep begins: a count that tells sweeps begun before
    // and after a single sweep was armed.
    virtual uint32_t Arming() const = 0;
    // On the GUI thread, while the painter waits: Normal mode let a whole sweep pass without a crossing, and
    // none has been handed over since. Told once for each such wait; the next Plot ends it.
    virtual void Waiting() {}
};
