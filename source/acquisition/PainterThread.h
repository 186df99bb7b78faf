// The painter thread: the single consumer of the sample ring. It gathers samples into sweeps of 200 to 4,000,
// restarts a sweep at a rising or falling crossing of the trigger level, and hands each full sweep to the
// trace (a TSweepSink) on the GUI thread, waiting until it is drawn, together with how the sweep began (for
// the single sweep).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "Constants.h"
#include "platform/SyncObjects.h"
#include "platform/WorkerThread.h"

class SampleRing;
class TSampleTap;
class TStreamTap;
class TSweepSink;

class TPainterThread : public platform::WorkerThread {
  public:
    enum TriggerType : uint8_t { TRIGGER_NONE = 0, TRIGGER_RISING = 1, TRIGGER_FALLING = 2 };

    // Takes samples from `ring` and hands full sweeps to `trace`; both outlive the painter. A `streamTap`, if
    // given, sees every sample and publishes at every plot (see StreamTap.h); a `sampleTap`, if given, gets a
    // copy of every sample for whoever opens it (the WAV recorder); both outlive the painter too. An
    // exception that ends the painter is handed to `failed` on the GUI thread.
    TPainterThread(bool createSuspended, SampleRing& ring, TSweepSink& trace, TStreamTap* streamTap = nullptr,
                   TSampleTap* sampleTap = nullptr, std::function<void(const std::string&)> failed = {});
    ~TPainterThread() override;

    // Time-span code 0..4: sweeps of 200, 400, 1,000, 2,000 or 4,000 samples. Another code changes nothing.
    // The sweep in progress goes on; the new length applies from the next sample.
    void SetTimeBase(int code);

    // The trigger rule: does `sample`, after `previous`, cross `level` in the direction of `type`?
    // All comparisons are between signed 8-bit values.
    static bool TriggerFires(TriggerType type, int8_t level, int8_t previous, int8_t sample);

    // The step for one sample, on the painter thread (or, in tests, on the GUI thread, where the plot runs at
    // once).
    void AddSample(int8_t s);

    // Written by the GUI thread, read by the painter at every sample.
    std::atomic<TriggerType> triggerType{TRIGGER_NONE};
    std::atomic<int8_t> triggerLevel{0};

    // For tests: the sweep position and trigger state, read while the painter waits.
    int32_t SweepIndex() const { return sweepIndex; }
    int32_t LastIndex() const { return lastIndex.load(std::memory_order_relaxed); }
    bool Triggered() const { return triggered; }

  protected:
    void Execute() override;

  private:
    platform::Event quitEvent{platform::EventReset::Manual, false};
    SampleRing& ring;
    TSweepSink& trace;
    TStreamTap* const streamTap;
    std::array<int8_t, SWEEP_BUFFER_SIZE> sweep{};
    int32_t sweepIndex = 0;
    std::atomic<int32_t> lastIndex{SWEEP_BUFFER_SIZE - 1};
    bool triggered = false;
    int8_t previousSample = 0;
    uint32_t sweepArming = 0;  // the trace's arming count when the sweep in progress began
    TSampleTap* const sampleTap;
};
