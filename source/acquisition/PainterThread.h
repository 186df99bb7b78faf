// The painter thread: the single consumer of the sources' samples. It gathers them into sweeps of 10 to
// 200 ms, restarts a sweep at a rising or falling crossing of the trigger level on the trigger's channel
// (with the pre-trigger, hysteresis, mode and hold-off of SweepGatherer.h), and hands each full sweep to the
// trace (a TSweepSink) on the GUI thread, waiting until it is drawn, together with how the sweep began (for
// the single sweep). In Normal mode it tells the trace, once for each wait, that sweeps pass for want of a
// crossing.
//
// It takes them from its road (Road.h): at the default format sample after sample (AddSample), at any other
// frame after frame of each block the road hands over (AddFrame). At the default format the painter waits for
// each plot before it takes the next sample, so that the slot of a sweep's last sample is freed only once the
// sweep is drawn. On the block road it never waits long for the screen, as a bench scope's acquisition never
// does: at short spans there are thousands of sweeps a second, more than any screen draws, and a painter that
// waited for each would fill the ring and lose frames. It hands over copies of the full sweeps of each block
// together, in one call on the GUI thread (up to kMostSweepsInAHandOver), waits for the plot before only
// while the road has room (kMostBlocksBehindAPlot), and lets the other sweeps pass undrawn; every frame still
// reaches the frame tap, and the stream tap gets the frames that come while a plot is pending once that plot
// has run.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CaptureFormat.h"
#include "ChannelConditioning.h"
#include "Constants.h"
#include "GeneratorLock.h"
#include "RollWindow.h"
#include "SweepGatherer.h"
#include "SweepSink.h"
#include "platform/GuiThread.h"
#include "platform/SyncObjects.h"
#include "platform/WorkerThread.h"

class SampleRing;
class TFrameRing;
class TRoad;
class TFrameTap;
class TStreamTap;

class TPainterThread : public platform::WorkerThread {
  public:
    using TriggerType = TTriggerType;
    static constexpr TriggerType TRIGGER_NONE = ::TRIGGER_NONE;
    static constexpr TriggerType TRIGGER_RISING = ::TRIGGER_RISING;
    static constexpr TriggerType TRIGGER_FALLING = ::TRIGGER_FALLING;

    // Takes samples from `road`, at its format, and hands full sweeps to `trace`; both outlive the painter. A
    // `streamTap`, if given, sees every sample and publishes at every plot (see StreamTap.h); a `frameTap`,
    // if given, gets a copy of every frame (at the default format, of every sample as a frame of one channel)
    // for whoever opens it (the WAV recorder); the taps outlive the painter too. An exception that ends the
    // painter is handed to `failed` on the GUI thread.
    TPainterThread(bool createSuspended, TRoad& road, TSweepSink& trace, TStreamTap* streamTap,
                   TFrameTap* frameTap, std::function<void(const std::string&)> failed);
    // The same from the default format's road through `ring`, which outlives the painter.
    TPainterThread(bool createSuspended, SampleRing& ring, TSweepSink& trace, TStreamTap* streamTap = nullptr,
                   TFrameTap* frameTap = nullptr, std::function<void(const std::string&)> failed = {});
    // At `format` (not the default), from the blocks of `frames` instead; `frames` outlives the painter.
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
    // of signal, or each 1/kRollHandOversPerSpan of the span where that is longer (a 10 s span: each 39 ms,
    // about two pixels' worth, which halves the display's work), the newest frame last: the trace scrolls in
    // from the right. Until a whole span has come,
    // the frames so far go, their span told (TSweep::spanFrames). A span longer than the longest sweep at
    // the fastest rate goes as the extremes of each run of frames, at their own rate (RollWindow.h).
    static constexpr int kRollHandOversPerSecond = 50;
    static constexpr int kRollHandOversPerSpan = 256;
    // The block road's screen: the painter waits for a plot only while fewer blocks than this wait behind
    // it on the road, three quarters of the frame ring; past that the sweeps pass undrawn.
    static constexpr int kMostBlocksBehindAPlot = 96;
    // The block road's sweeps handed over in one call at most: the sweeps of a block go together, so that a
    // block of two 10 ms sweeps wakes the GUI thread once, but a block of a hundred short ones holds the GUI
    // thread no longer than a few plots at a time.
    static constexpr int kMostSweepsInAHandOver = 8;
    // Whether the frames are rolling, read while the painter waits.
    bool Rolling() const { return rolling; }

    // The step for one sample, on the painter thread (or, in tests, on the GUI thread, where the plot runs at
    // once).
    void AddSample(int8_t s);
    // The same for the frames of one block of the block road, `channels` interleaved 16-bit samples a frame
    // (8-bit samples shifted up): the sweeps they fill are handed over together once the block is gathered.
    void AddBlock(const int16_t* frames, int32_t count, int32_t channels);
    // One frame of the block road, as a block of its own.
    void AddFrame(const int16_t* frame) { AddBlock(frame, 1, gatherer.Channels()); }

    // The whole trigger, published by the GUI thread in one store and taken by the painter in one load at
    // every frame: the type, level and channel (a channel beyond the format's is channel 1) at once, the
    // position, hysteresis, mode and hold-off when a sweep begins (SweepGatherer.h). Every sweep's rules are
    // those of one publication.
    void SetTrigger(const TTriggerSettings& settings) { trigger.store(settings, std::memory_order_relaxed); }
    TTriggerSettings Trigger() const { return trigger.load(std::memory_order_relaxed); }

    // Where the generator's periods begin, for a trigger on the generator (settings::kGeneratorTrigger); the
    // painter notes its input's clock there. Set before the frames come; `lock` outlives the painter.
    void LockToGenerator(TGeneratorLock* lock) { generatorLock.store(lock, std::memory_order_release); }
    // Full sweeps (and roll hand-overs) left undrawn on the block road because the screen was busy.
    uint64_t SweepsPassed() const { return sweepsPassed.load(std::memory_order_relaxed); }
    // Frames gathered since the painter began.
    uint64_t FramesGathered() const { return framesGathered.load(std::memory_order_relaxed); }
    // Each channel's AC coupling and inversion (ChannelConditioning.h), taken at the next frame; and whether
    // a channel's AC coupling is still settling.
    void SetConditioning(const TConditioning& settings) { conditioning.Set(settings); }
    TConditioning Conditioning() const { return conditioning.Get(); }
    bool AcSettling(int channel) const { return conditioning.Settling(channel); }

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
                   TStreamTap* streamTap, TFrameTap* frameTap,
                   std::function<void(const std::string&)> failed);
    // One frame, in sample units: the gathering common to both roads.
    void Gather(const float* frame);
    void GatherFrame(const int16_t* frame);
    void HandOver(int32_t last);
    void TellWaiting();
    // Roll mode's part of Gather: whether the frame went to the roll window.
    bool Roll(const float* frame, int32_t last);
    void HandOverRoll();
    // Hands `sweep` to the GUI thread: at the default format read in place after waiting for the plot
    // before; on the block road as a copy, with the other sweeps of its block (HandGathered).
    void Hand(const TSweep& sweep, const TSweepStart& start);
    // The block road's sweeps gathered since the last hand-over, to the GUI thread in one call, once the plot
    // before has run (else they pass).
    void HandGathered();
    // The block road's stream samples come to the tap only while no plot is pending (Publish reads it): a
    // frame of the gatherer's channels, the tap's channel taken from it.
    void AddToStream(const float* frame);
    // The block road's End, with the wait or without: whether the plot before has run; if so the stream
    // samples held meanwhile have gone to the tap.
    bool PlotDone(bool wait = false);
    // Waits until the call handed to the GUI thread last (a plot, or the news of sweeps passing) has run
    // there; nothing when it has, or none was handed.
    void EndHandOver() { handedCall.End(); }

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
    TChannelConditioning conditioning;
    std::atomic<int32_t> lastIndex{SWEEP_BUFFER_SIZE - 1};
    uint32_t sweepArming = 0;  // the trace's arming count when the sweep in progress began
    bool toldWaiting = false;  // the sink knows that Normal mode lets sweeps pass unseen
    // The call on the GUI thread, and what it reads there until it has ended.
    platform::GuiThread::HandedCall handedCall;
    TSweep handedSweep;
    TSweepStart handedStart;
    const std::function<void()> plotCall;
    const std::function<void()> waitingCall;
    TFrameTap* const frameTap;
    const bool waitsForEachPlot;
    // The block road's copies of sweeps: those gathered since the last hand-over, and those being drawn.
    class TSweepCopies {
      public:
        void Add(const TSweep& sweep, const TSweepStart& start);
        void Clear() { count = 0; }
        bool Empty() const { return count == 0; }
        int Count() const { return count; }
        void PlotInto(TSweepSink& sink) const;

      private:
        struct TCopy {
            std::array<std::vector<float>, 2> samples;
            int channels = 1;
            double sampleRateHz = 0;
            size_t spanFrames = 0;
            TSweepStart start;
        };
        std::vector<TCopy> copies;  // kept, with their samples' storage, from one hand-over to the next
        int count = 0;
    };
    TSweepCopies gatheredSweeps, shownSweeps;
    std::vector<float> heldForStream;       // the stream samples held back while a plot is pending
    std::atomic<uint64_t> sweepsPassed{0};  // written by the painter alone
    // Roll mode, on the painter thread: the frames of the latest span, and those come since the last
    // hand-over.
    const int32_t rollLeastFrames;
    int32_t rollStep = 1;  // frames between hand-overs
    TRollWindow rollWindow;
    bool rolling = false;
    int32_t rolledSinceHandOver = 0;
};
