#include "PainterThread.h"

#include <algorithm>
#include <climits>
#include <span>

#include "FrameRing.h"
#include "FrameTap.h"
#include "Road.h"
#include "SampleRing.h"
#include "Settings.h"
#include "StreamTap.h"
#include "SweepSink.h"

namespace {

// The painter's buffers hold the longest sweep.
static_assert(settings::kLongestTimeSpanMs * SAMPLE_RATE_HZ / 1000 == SWEEP_BUFFER_SIZE);
constexpr int kLongestTimeBase = settings::kTimeSpan.Count() - 1;
// The generator's phase, 0 to 1, falls through the middle once a period: where the period begins.
constexpr float kPhaseCrossing = 0.5f;

}  // namespace

TPainterThread::TPainterThread(bool createSuspended, TRoad& theRoad, TSweepSink& sweepTrace,
                               TStreamTap* stream, TFrameTap* tapOfFrames,
                               std::function<void(const std::string&)> failed)
    : TPainterThread(createSuspended, nullptr, &theRoad, sweepTrace, stream, tapOfFrames, std::move(failed)) {
}

TPainterThread::TPainterThread(bool createSuspended, SampleRing& sampleRing, TSweepSink& sweepTrace,
                               TStreamTap* stream, TFrameTap* tapOfFrames,
                               std::function<void(const std::string&)> failed)
    : TPainterThread(createSuspended, std::make_unique<TSampleRoad>(sampleRing), nullptr, sweepTrace, stream,
                     tapOfFrames, std::move(failed)) {}

TPainterThread::TPainterThread(bool createSuspended, TFrameRing& frames, const TCaptureFormat& captureFormat,
                               TSweepSink& sweepTrace, TStreamTap* stream, TFrameTap* tapOfFrames,
                               std::function<void(const std::string&)> failed)
    : TPainterThread(createSuspended, std::make_unique<TFrameRoad>(frames, captureFormat), nullptr,
                     sweepTrace, stream, tapOfFrames, std::move(failed)) {}

TPainterThread::TPainterThread(bool createSuspended, std::unique_ptr<TRoad> madeRoad, TRoad* givenRoad,
                               TSweepSink& sweepTrace, TStreamTap* stream, TFrameTap* tapOfFrames,
                               std::function<void(const std::string&)> failed)
    : WorkerThread(createSuspended),
      ownRoad(std::move(madeRoad)),
      road(givenRoad ? *givenRoad : *ownRoad),
      format(road.Format()),
      trace(sweepTrace),
      streamTap(stream),
      gatherer(format.channels, format.FramesIn(settings::kLongestTimeSpanMs), format.rateHz, rules),
      conditioning(format.channels, format.rateHz, settings::kAcCutoffHz),
      plotCall([this] {
          // First, so that whoever follows the trace finds the stream's latest samples published.
          if (streamTap) streamTap->Publish();
          if (waitsForEachPlot)
              trace.Plot(handedSweep, handedStart);
          else
              shownSweeps.PlotInto(trace);
      }),
      waitingCall([this] { trace.Waiting(); }),
      frameTap(tapOfFrames),
      waitsForEachPlot(road.WaitsForEachPlot()),
      rollLeastFrames(
          static_cast<int32_t>(settings::FramesInSpan(format.rateHz, settings::kLeastRollSpanUs))),
      rollWindow(format.channels) {
    OnFatalException(std::move(failed));
    SetTimeBase(kLongestTimeBase);
    StartThread("painter");
}

TPainterThread::~TPainterThread() {
    quitEvent.SetEvent();
    // Serves a plot the painter may be waiting for, so the painter reaches its next wait and sees quitEvent.
    EndThread();
}

void TPainterThread::SetTimeBase(int code) {
    if (settings::kTimeSpan.Has(code)) SetSpanUs(int64_t{settings::kTimeSpan.choices[code].value} * 1000);
}

void TPainterThread::SetSpanUs(int64_t spanUs) {
    const int64_t frames = settings::FramesInSpan(format.rateHz, spanUs);
    lastIndex.store(static_cast<int32_t>(std::clamp<int64_t>(frames, 2, INT32_MAX / 4) - 1),
                    std::memory_order_relaxed);
}

void TPainterThread::Execute() {
    // The slot of each sample (or block) is freed only after it has been fully processed (and, at the default
    // format, plotted, if it ended a sweep).
    try {
        road.Feed(quitEvent, *this);
    } catch (...) {
        // The call handed over reads this painter's buffers: it has run before the painter can go.
        try {
            EndHandOver();
        } catch (...) {
        }
        throw;
    }
    EndHandOver();
}

void TSampleRoad::Feed(platform::Event& quit, TPainterThread& painter) {
    while (ring.Take(quit, [&painter](int8_t s) { painter.AddSample(s); })) {
    }
}

void TFrameRoad::Feed(platform::Event& quit, TPainterThread& painter) {
    while (ring.Take(quit, [&painter](const TFrameRing::Block& block) {
        painter.AddBlock(block.samples.data(), block.frames, block.channels);
    })) {
    }
}

void TPainterThread::AddSample(int8_t s) {
    if (frameTap) frameTap->Offer(s);
    if (streamTap) streamTap->Add(s);
    const float frame[1] = {static_cast<float>(s)};
    Gather(frame);
    // The default format's road: the next sample, and the freeing of this one's slot, wait for the plot.
    EndHandOver();
}

void TPainterThread::AddBlock(const int16_t* frames, int32_t count, int32_t channels) {
    for (int32_t i = 0; i < count; ++i, frames += channels) GatherFrame(frames);
    HandGathered();
}

void TPainterThread::GatherFrame(const int16_t* frame) {
    // The block road: the plot handed over reads a copy of its sweep, so the painter goes on without it.
    const int channels = gatherer.Channels();
    if (frameTap) frameTap->Offer(frame, static_cast<uint32_t>(channels));
    std::array<float, 2> samples{};
    for (int c = 0; c < channels; ++c) samples[c] = static_cast<float>(frame[c] / FINE_PER_SAMPLE);
    if (streamTap) AddToStream(samples.data());
    Gather(samples.data());
}

bool TPainterThread::PlotDone(bool wait) {
    if (wait)
        EndHandOver();
    else if (!handedCall.TryEnd())
        return false;
    // The tap is the painter's again: the samples that came meanwhile go first, in order.
    // They came after the publication that ran, so its channel is theirs.
    const size_t channels = static_cast<size_t>(gatherer.Channels());
    if (streamTap) {
        const size_t channel = std::min<size_t>(static_cast<size_t>(streamTap->Channel()), channels - 1);
        for (size_t i = 0; i + channels <= heldForStream.size(); i += channels)
            streamTap->Add(heldForStream[i + channel]);
    }
    heldForStream.clear();
    return true;
}

void TPainterThread::AddToStream(const float* frame) {
    // While a plot is pending, Publish may be reading the tap (and changing its channel): the frame waits.
    if (handedCall.Begun() && !PlotDone()) {
        heldForStream.insert(heldForStream.end(), frame, frame + gatherer.Channels());
        return;
    }
    streamTap->Add(frame[std::min(streamTap->Channel(), gatherer.Channels() - 1)]);
}

void TPainterThread::Gather(const float* recorded) {
    // The channels as they are shown: AC coupled and inverted where chosen, before the trigger looks.
    std::array<float, 2> frame{recorded[0], gatherer.Channels() == 2 ? recorded[1] : 0.0f};
    conditioning.Apply(frame.data());
    // Read once for this frame: the frame that fills the sweep and its hand-over take one length even if the
    // GUI thread changes it now. The sweep in progress takes a new length from the next frame.
    const int32_t last = lastIndex.load(std::memory_order_relaxed);
    // The trigger in one load: the gatherer takes this frame's type and level and, if a sweep begins with
    // it, its rules, all of one publication.
    if (const TTriggerSettings latest = Trigger(); !(latest == frameTrigger)) {
        frameTrigger = latest;
        rules = latest.Rules();
        if (latest.channel == settings::kGeneratorTrigger) rules.hysteresis = 0;  // the phase has no noise
    }
    if (Roll(frame.data(), last)) return;
    // A longer sweep than any before: the buffers grow, here rather than on the GUI thread that asked.
    if (last >= gatherer.LongestSweep()) gatherer.Fit(last + 1);
    if (gatherer.Index() == 0) sweepTrigger = frameTrigger;
    const uint64_t index = framesGathered.load(std::memory_order_relaxed);
    framesGathered.store(index + 1, std::memory_order_relaxed);
    TGeneratorLock* lock = generatorLock.load(std::memory_order_acquire);
    if (lock && index % TGeneratorLock::kNoteEveryFrames == 0)
        lock->NoteArrival(index, format.rateHz, std::chrono::steady_clock::now());
    TSweepGatherer::Step step;
    if (frameTrigger.channel == settings::kGeneratorTrigger) {
        // The sweep begins where the phase wraps, whichever way the trigger's type asks for.
        const float phase = lock ? static_cast<float>(TGeneratorLock::PhaseOf(lock->Periods(), index)) : 0.0f;
        const TTriggerType type = frameTrigger.type == TRIGGER_NONE ? TRIGGER_NONE : TRIGGER_FALLING;
        step = gatherer.Add(frame.data(), last, type, kPhaseCrossing, 0, &phase);
    } else {
        step = gatherer.Add(frame.data(), last, frameTrigger.type, frameTrigger.level, frameTrigger.channel);
    }
    if (step.began) sweepArming = trace.Arming();
    if (step.outcome == TSweepGatherer::Outcome::Full)
        HandOver(last);
    else if (step.outcome == TSweepGatherer::Outcome::Dropped)
        TellWaiting();
}

// A full sweep goes to the GUI thread (Hand), at the default format read there in place.
void TPainterThread::HandOver(int32_t last) {
    TSweep gathered;
    for (int c = 0; c < gatherer.Channels(); ++c) gathered.channels[c] = gatherer.Sweep(c, last + 1);
    gathered.sampleRateHz = format.rateHz;
    const TriggerType type = frameTrigger.type;
    Hand(gathered,
         {gatherer.FilledAtTrigger(), type == TRIGGER_RISING || type == TRIGGER_FALLING, sweepArming});
}

void TPainterThread::Hand(const TSweep& sweep, const TSweepStart& start) {
    if (waitsForEachPlot) {
        EndHandOver();
        handedSweep = sweep;
        handedStart = start;
        toldWaiting = false;
        handedCall.Begin(plotCall);
        return;
    }
    gatheredSweeps.Add(sweep, start);
    toldWaiting = false;
    if (gatheredSweeps.Count() == kMostSweepsInAHandOver) HandGathered();
}

void TPainterThread::HandGathered() {
    if (gatheredSweeps.Empty()) return;
    // While the screen is still drawing the sweeps before, the painter waits for them only as long as the
    // road has room; else these sweeps pass.
    if (!PlotDone(road.FilledSlots() < kMostBlocksBehindAPlot)) {
        sweepsPassed.store(sweepsPassed.load(std::memory_order_relaxed) + gatheredSweeps.Count(),
                           std::memory_order_relaxed);
        gatheredSweeps.Clear();
        return;
    }
    std::swap(gatheredSweeps, shownSweeps);
    gatheredSweeps.Clear();
    handedCall.Begin(plotCall);
}

void TPainterThread::TSweepCopies::Add(const TSweep& sweep, const TSweepStart& start) {
    if (count == static_cast<int>(copies.size())) copies.emplace_back();
    TCopy& copy = copies[static_cast<size_t>(count++)];
    copy.channels = sweep.ChannelCount();
    for (int c = 0; c < copy.channels; ++c)
        copy.samples[c].assign(sweep.channels[c].begin(), sweep.channels[c].end());
    copy.sampleRateHz = sweep.sampleRateHz;
    copy.spanFrames = sweep.spanFrames;
    copy.start = start;
}

void TPainterThread::TSweepCopies::PlotInto(TSweepSink& sink) const {
    for (int i = 0; i < count; ++i) {
        const TCopy& copy = copies[static_cast<size_t>(i)];
        TSweep sweep;
        for (int c = 0; c < copy.channels; ++c) sweep.channels[c] = copy.samples[c];
        sweep.sampleRateHz = copy.sampleRateHz;
        sweep.spanFrames = copy.spanFrames;
        sink.Plot(sweep, copy.start);
    }
}

// Once for each wait: a sweep passed unseen in Normal mode, and none has been handed over since.
void TPainterThread::TellWaiting() {
    if (toldWaiting) return;
    if (waitsForEachPlot)
        EndHandOver();
    else if (!gatheredSweeps.Empty() || !PlotDone())
        return;  // told at a later sweep that passes, after the sweeps before and once the screen is free
    toldWaiting = true;
    handedCall.Begin(waitingCall);
}

bool TPainterThread::Roll(const float* frame, int32_t last) {
    const bool roll = frameTrigger.type == TRIGGER_NONE && last + 1 >= rollLeastFrames;
    if (!roll) {
        rolling = false;
        return false;
    }
    // Entering roll mode, or another span: the window starts empty and fills from the right.
    if (!rolling || rollWindow.SpanFrames() != last + 1) {
        rollWindow.Begin(last + 1);
        rollStep = std::max({int32_t{1}, static_cast<int32_t>(format.rateHz / kRollHandOversPerSecond),
                             (last + 1) / kRollHandOversPerSpan});
        rolledSinceHandOver = 0;
        rolling = true;
    }
    rollWindow.Add(frame);
    if (++rolledSinceHandOver >= rollStep) {
        rolledSinceHandOver = 0;
        HandOverRoll();
    }
    return true;
}

void TPainterThread::HandOverRoll() {
    TSweep latest;
    for (int c = 0; c < rollWindow.Channels(); ++c) latest.channels[c] = rollWindow.Latest(c);
    // A long roll's points are pairs of extremes, two for each run of frames: their own rate.
    latest.sampleRateHz = rollWindow.PointRate(format.rateHz);
    latest.spanFrames = static_cast<size_t>(rollWindow.Length());
    // Each hand-over begins now: an armed single sweep takes the next one and holds it.
    // Read in place at the default format, like a sweep: the window stays as it is until EndHandOver.
    Hand(latest, {false, false, trace.Arming()});
}
