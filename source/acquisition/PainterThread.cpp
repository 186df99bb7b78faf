#include "PainterThread.h"

#include <span>

#include "FrameRing.h"
#include "SampleRing.h"
#include "SampleTap.h"
#include "StreamTap.h"
#include "SweepSink.h"

namespace {

// Time-span code -> milliseconds a sweep spans.
constexpr std::array<int, 5> kSpanMsOfTimeBase = {10, 20, 50, 100, 200};
static_assert(kSpanMsOfTimeBase.back() * SAMPLE_RATE_HZ / 1000 == SWEEP_BUFFER_SIZE);

// The trigger rule, for whole 8-bit samples and for the finer ones of the block road alike.
template <typename Sample>
bool Fires(TPainterThread::TriggerType type, Sample level, Sample previous, Sample sample) {
    switch (type) {
        case TPainterThread::TRIGGER_RISING:
            return sample >= level && sample > previous && previous < level;
        case TPainterThread::TRIGGER_FALLING:
            return sample <= level && sample < previous && previous > level;
        default:
            return false;
    }
}

}  // namespace

TPainterThread::TPainterThread(bool createSuspended, SampleRing& sampleRing, TSweepSink& sweepTrace,
                               TStreamTap* stream, TSampleTap* samples,
                               std::function<void(const std::string&)> failed)
    : WorkerThread(createSuspended),
      ring(&sampleRing),
      frameRing(nullptr),
      format(),
      channels(1),
      trace(sweepTrace),
      streamTap(stream),
      sampleTap(samples),
      frameTap(nullptr) {
    sweep[0].resize(SWEEP_BUFFER_SIZE);
    OnFatalException(std::move(failed));
    SetTimeBase(4);
    StartThread();
}

TPainterThread::TPainterThread(bool createSuspended, TFrameRing& frames, const TCaptureFormat& captureFormat,
                               TSweepSink& sweepTrace, TStreamTap* stream, TFrameTap* tapOfFrames,
                               std::function<void(const std::string&)> failed)
    : WorkerThread(createSuspended),
      ring(nullptr),
      frameRing(&frames),
      format(captureFormat),
      channels(captureFormat.channels == 2 ? 2 : 1),
      trace(sweepTrace),
      streamTap(stream),
      sampleTap(nullptr),
      frameTap(tapOfFrames) {
    for (int c = 0; c < channels; ++c) sweep[c].resize(static_cast<size_t>(format.FramesIn(200)));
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
    if (code >= 0 && code < static_cast<int>(kSpanMsOfTimeBase.size()))
        lastIndex.store(format.FramesIn(kSpanMsOfTimeBase[code]) - 1, std::memory_order_relaxed);
}

bool TPainterThread::TriggerFires(TriggerType type, int8_t level, int8_t previous, int8_t sample) {
    return Fires(type, level, previous, sample);
}

void TPainterThread::Execute() {
    // The slot of each sample (or block) is freed only after it has been fully processed (and plotted, if it
    // ended a sweep).
    if (ring) {
        while (ring->Take(quitEvent, [this](int8_t s) { AddSample(s); })) {
        }
        return;
    }
    while (frameRing->Take(quitEvent, [this](const TFrameRing::Block& block) {
        const int16_t* frame = block.samples.data();
        for (int32_t i = 0; i < block.frames; ++i, frame += block.channels) AddFrame(frame);
    })) {
    }
}

void TPainterThread::AddSample(int8_t s) {
    if (sampleTap) sampleTap->Offer(s);
    if (streamTap) streamTap->Add(s);
    const float frame[1] = {static_cast<float>(s)};
    Gather(frame);
}

void TPainterThread::AddFrame(const int16_t* frame) {
    if (frameTap) frameTap->Offer(frame, static_cast<uint32_t>(channels));
    std::array<float, 2> samples{};
    for (int c = 0; c < channels; ++c) samples[c] = static_cast<float>(frame[c] / FINE_PER_SAMPLE);
    if (streamTap) streamTap->Add(samples[std::min(streamTap->Channel(), channels - 1)]);
    Gather(samples.data());
}

void TPainterThread::Gather(const float* frame) {
    // Read once: the sweep is gathered, and plotted, with one length even if the GUI thread changes it now.
    const int32_t last = lastIndex.load(std::memory_order_relaxed);
    if (sweepIndex == 0) sweepArming = trace.Arming();  // a sweep begins with its first sample
    for (int c = 0; c < channels; ++c) sweep[c][sweepIndex] = frame[c];
    // sweepIndex stays below the longest sweep whatever lastIndex does, so sweep is never written outside.
    sweepIndex = (sweepIndex + 1) % (last + 1);
    const int channel = triggerChannel.load(std::memory_order_relaxed);
    const float s = frame[channel >= 0 && channel < channels ? channel : 0];
    if (sweepIndex == 0) {
        HandOver(last);
        triggered = false;
    } else if (!triggered && Fires<float>(triggerType.load(std::memory_order_relaxed),
                                          triggerLevel.load(std::memory_order_relaxed), previousSample, s)) {
        triggered = true;
        for (int c = 0; c < channels; ++c) sweep[c][0] = frame[c];
        sweepIndex = 1;
        sweepArming = trace.Arming();
    }
    previousSample = s;
}

void TPainterThread::HandOver(int32_t last) {
    TSweep gathered;
    for (int c = 0; c < channels; ++c) gathered.channels[c] = {sweep[c].data(), static_cast<size_t>(last) + 1};
    gathered.sampleRateHz = format.rateHz;
    const TriggerType type = triggerType.load(std::memory_order_relaxed);
    const TSweepStart start{triggered, type == TRIGGER_RISING || type == TRIGGER_FALLING, sweepArming};
    Synchronize([&] {
        // First, so that whoever follows the trace finds the stream's latest samples published.
        if (streamTap) streamTap->Publish();
        trace.Plot(gathered, start);
    });
}
