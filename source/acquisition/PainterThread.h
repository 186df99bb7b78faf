// The painter thread: the single consumer of the sources' samples. It gathers them into sweeps of 10 to
// 200 ms, restarts a sweep at a rising or falling crossing of the trigger level on the trigger's channel
// (with the pre-trigger, hysteresis, mode and hold-off of SweepGatherer.h), and hands each full sweep to the
// trace (a TSweepSink) on the GUI thread, waiting until it is drawn, together with how the sweep began (for
// the single sweep). In Normal mode it tells the trace, once for each wait, that sweeps pass for want of a
// crossing.
//
// It takes them from its road (Road.h): at the default format sample after sample (AddSample), at any other
// frame after frame of each block the road hands over (AddFrame).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CaptureFormat.h"
#include "Constants.h"
#include "GeneratorLock.h"
#include "RollWindow.h"
#include "SweepGatherer.h"
#include "platform/SyncObjects.h"
#include "platform/WorkerThread.h"

class SampleRing;
class TFrameRing;
class TRoad;
class TFrameTap;
class TSampleTap;
class TStreamTap;
class TSweepSink;

class TPainterThread : public platform::WorkerThread {
  public:
    using TriggerType = TTriggerType;
    static constexpr TriggerType TRIGGER_NONE = ::TRIGGER_NONE;
    static constexpr TriggerType TRIGGER_RISING = ::TRIGGER_RISING;
    static constexpr TriggerType TRIGGER_FALLING = ::TRIGGER_FALLING;

    // Takes samples from `road`, at its format, and hands full sweeps to `trace`; both outlive the painter. A
    // `streamTap`, if given, sees every sample and publishes at every plot (see StreamTap.h); a `sampleTap`
    // (at the default format) or a `frameTap` (at any other), if given, gets a copy of every sample or frame
    // for whoever opens it (the WAV recorder); the taps outlive the painter too. An exception that ends the
    // painter is handed to `failed` on the GUI thread.
    TPainterThread(bool createSuspended, TRoad& road, TSweepSink& trace, TStreamTap* streamTap,
                   TSampleTap* sampleTap, TFrameTap* frameTap,
                   std::function<void(const std::string&)> failed);
    // The same from the default format's road through `ring`, which outlives the painter.
    TPainterThread(bool createSuspended, SampleRing& ring, TSweepSink& trace, TStreamTap* streamTap = nullptr,
                   TSampleTap* sampleTap = nullptr, std::function<void(const std::string&)> failed = {});
    // At `format` (not the default), from the blocks of `frames` instead, with a tap of whole frames;
    // `frames` and `frameTap` outlive the painter.
    TPainterThread(bool createSuspended, TFrameRing& frames, const TCaptureFormat& format, TSweepSink& trace,
                   TStreamTap* streamTap = nullptr, TFrameTap* frameTap = nullptr,
                   std::function<void(const std::string&)> failed = {});
    ~TPainterThread() override;

    // Time-span code: the index of an entry of the panel's settings::kTimeSpan, sweeps of 10 to 200 ms (200
    // to 4,000 samples at 20,000 Hz). Another code changes nothing. The sweep in progress goes on; the new
    // length applies from the next sample.
    void SetTimeBase(int code);
    // The sweep's span in µs, any length (a sweep of at least two frames): SetTimeBase's spans and the time
    // base's (settings::kTimeBase). The buffers grow on the painter thread when a sweep first needs them.
    void SetSpanUs(int64_t spanUs);
    int32_t SweepFrames() const { return lastIndex.load(std::memory_order_relaxed) + 1; }

    // Roll mode: with the trigger "Ausente" and a span of settings::kLeastRollSpanUs or longer, no sweeps
    // are gathered. The latest span of frames is handed over instead, kRollHandOversPerSecond times a second
    // of signal, the newest frame last: the trace scrolls in from the right. Until a whole span has come,
    // the frames so far go, their span told (TSweep::spanFrames). A span longer than the longest sweep at
    // the fastest rate goes as the extremes of each run of frames, at their own rate (RollWindow.h).
    static constexpr int kRollHandOversPerSecond = 50;
    // Whether the frames are rolling, read while the painter waits.
    bool Rolling() const { return rolling; }

    // The step for one sample, on the painter thread (or, in tests, on the GUI thread, where the plot runs at
    // once).
    void AddSample(int8_t s);
    // The same for one frame of the block road: a sample per channel, 16-bit (8-bit samples shifted up).
    void AddFrame(const int16_t* frame);

    // The whole trigger, published by the GUI thread in one store and taken by the painter in one load at
    // every frame: the type, level and channel (a channel beyond the format's is channel 1) at once, the
    // position, hysteresis, mode and hold-off when a sweep begins (SweepGatherer.h). Every sweep's rules are
    // those of one publication.
    void SetTrigger(const TTriggerSettings& settings) { trigger.store(settings, std::memory_order_relaxed); }
    TTriggerSettings Trigger() const { return trigger.load(std::memory_order_relaxed); }

    // Where the generator's periods begin, for a trigger on the generator (settings::kGeneratorTrigger); the
    // painter notes its input's clock there. Set before the frames come; `lock` outlives the painter.
    void LockToGenerator(TGeneratorLock* lock) { generatorLock.store(lock, std::memory_order_release); }
    // Frames gathered since the painter began.
    uint64_t FramesGathered() const { return framesGathered.load(std::memory_order_relaxed); }

    // For tests: the sweep position and trigger state, read while the painter waits.
    int32_t SweepIndex() const { return gatherer.Index(); }
    int32_t LastIndex() const { return lastIndex.load(std::memory_order_relaxed); }
    bool Triggered() const { return gatherer.Triggered(); }
    // The trigger the sweep in progress (or the one being handed over) began with.
    const TTriggerSettings& SweepTrigger() const { return sweepTrigger; }

  protected:
    void Execute() override;

  private:
    TPainterThread(bool createSuspended, std::unique_ptr<TRoad> ownRoad, TRoad* road, TSweepSink& trace,
                   TStreamTap* streamTap, TSampleTap* sampleTap, TFrameTap* frameTap,
                   std::function<void(const std::string&)> failed);
    // One frame, in sample units: the gathering common to both roads.
    void Gather(const float* frame);
    void HandOver(int32_t last);
    void TellWaiting();
    // Roll mode's part of Gather: whether the frame went to the roll window.
    bool Roll(const float* frame, int32_t last);
    void HandOverRoll();

    platform::Event quitEvent{platform::EventReset::Manual, false};
    const std::unique_ptr<TRoad> ownRoad;  // the road this painter made over a ring it was given
    TRoad& road;
    const TCaptureFormat format;
    TSweepSink& trace;
    TStreamTap* const streamTap;
    std::atomic<TTriggerSettings> trigger{TTriggerSettings{}};
    TTriggerSettings frameTrigger;  // the trigger of the latest frame, on the painter thread
    TTriggerRules rules;            // its rules, which the gatherer reads when a sweep begins
    TTriggerSettings sweepTrigger;  // the trigger of the sweep in progress
    std::atomic<TGeneratorLock*> generatorLock{nullptr};
    std::atomic<uint64_t> framesGathered{0};  // written by the painter alone
    TSweepGatherer gatherer;
    std::atomic<int32_t> lastIndex{SWEEP_BUFFER_SIZE - 1};
    uint32_t sweepArming = 0;  // the trace's arming count when the sweep in progress began
    bool toldWaiting = false;  // the sink knows that Normal mode lets sweeps pass unseen
    TSampleTap* const sampleTap;
    TFrameTap* const frameTap;
    // Roll mode, on the painter thread: the frames of the latest span, and those come since the last
    // hand-over.
    const int32_t rollLeastFrames;
    const int32_t rollStep;
    TRollWindow rollWindow;
    bool rolling = false;
    int32_t rolledSinceHandOver = 0;
};
