#include "PainterThread.h"

#include <span>

#include "SampleRing.h"
#include "SampleTap.h"
#include "StreamTap.h"
#include "SweepSink.h"

namespace {

// Time-span code -> last slot of a sweep (10, 20, 50, 100, 200 ms).
constexpr std::array<int32_t, 5> kLastIndexOfTimeBase = {199, 399, 999, 1999, 3999};
static_assert(kLastIndexOfTimeBase.back() == SWEEP_BUFFER_SIZE - 1);

}  // namespace

TPainterThread::TPainterThread(bool createSuspended, SampleRing& sampleRing, TSweepSink& sweepTrace,
                               TStreamTap* stream, TSampleTap* samples,
                               std::function<void(const std::string&)> failed)
    : WorkerThread(createSuspended),
      ring(sampleRing),
      trace(sweepTrace),
      streamTap(stream),
      sampleTap(samples) {
    OnFatalException(std::move(failed));
    SetTimeBase(4);
    StartThread();
}

TPainterThread::~TPainterThread() {
    quitEvent.SetEvent();
    // Serves a plot the painter may be waiting for, so the painter reaches its next wait and sees quitEvent.
    EndThread();
}

void TPainterThread::SetTimeBase(int code) {
    if (code >= 0 && code < static_cast<int>(kLastIndexOfTimeBase.size()))
        lastIndex.store(kLastIndexOfTimeBase[code], std::memory_order_relaxed);
}

bool TPainterThread::TriggerFires(TriggerType type, int8_t level, int8_t previous, int8_t sample) {
    switch (type) {
        case TRIGGER_RISING:
            return sample >= level && sample > previous && previous < level;
        case TRIGGER_FALLING:
            return sample <= level && sample < previous && previous > level;
        default:
            return false;
    }
}

void TPainterThread::Execute() {
    // The slot of each sample is freed only after AddSample returns, that is after the sample has been fully
    // processed (and plotted, if it ended a sweep).
    while (ring.Take(quitEvent, [this](int8_t s) { AddSample(s); })) {
    }
}

void TPainterThread::AddSample(int8_t s) {
    if (sampleTap) sampleTap->Offer(s);
    // Read once: the sweep is gathered, and plotted, with one length even if the GUI thread changes it now.
    const int32_t last = lastIndex.load(std::memory_order_relaxed);
    if (streamTap) streamTap->Add(s);
    if (sweepIndex == 0) sweepArming = trace.Arming();  // a sweep begins with its first sample
    sweep[sweepIndex] = s;
    // sweepIndex stays below the longest sweep whatever lastIndex does, so sweep is never written outside.
    sweepIndex = (sweepIndex + 1) % (last + 1);
    if (sweepIndex == 0) {
        const std::span<const int8_t> gathered(sweep.data(), static_cast<size_t>(last) + 1);
        const TriggerType type = triggerType.load(std::memory_order_relaxed);
        const TSweepStart start{triggered, type == TRIGGER_RISING || type == TRIGGER_FALLING, sweepArming};
        Synchronize([&] {
            // First, so that whoever follows the trace finds the stream's latest samples published.
            if (streamTap) streamTap->Publish();
            trace.Plot(gathered, start);
        });
        triggered = false;
    } else if (!triggered && TriggerFires(triggerType.load(std::memory_order_relaxed),
                                          triggerLevel.load(std::memory_order_relaxed), previousSample, s)) {
        triggered = true;
        sweep[0] = s;
        sweepIndex = 1;
        sweepArming = trace.Arming();
    }
    previousSample = s;
}
