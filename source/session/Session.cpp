#include "Session.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "FrameRing.h"
#include "FrameTap.h"
#include "Road.h"
#include "SampleRing.h"
#include "Settings.h"
#include "StreamTap.h"
#include "platform/GuiThread.h"
#include "platform/audio/WaveIn.h"

TSession::TSession(TSweepSink& sweepSink, TEvents sessionEvents)
    : sink(sweepSink),
      events(std::move(sessionEvents)),
      device(platform::audio::WaveInDriver::Current()),
      output(platform::audio::WaveOutDriver::Current()),
      frameTap(std::make_unique<TFrameTap>()),
      streamTap(std::make_shared<TStreamTap>()) {
    MakeWorkers();
    output.Play(&generatorSignal);
}

TSession::~TSession() { EndWorkers(); }

uint32_t TSession::StartGenerator() {
    output.Play(&generatorSignal);  // a signal handed over meanwhile fades out and stops first
    if (!output.On()) {
        const platform::audio::OutputFormat& format = output.Format();
        generatorSignal.Generator().SetSampleRate(format.rateHz);
        // A 16-bit output rounds to steps of 1/32,768: the generator dithers for it.
        generatorSignal.Generator().SetDitherStep(
            format.sample == platform::audio::OutputSample::Int16 ? 1.0 / 32768 : 0.0);
    }
    return output.Start();
}

void TSession::MakeWorkers() {
    workersFormat = chosenFormat;
    const auto failed = [this](const std::string& message) { WorkerFailed(message); };
    // The road is complete before the first thread that uses it starts.
    road = MakeRoad();
    waveInThread = NewWaveInThread();
    painterThread =
        std::make_unique<TPainterThread>(false, *road, sink, streamTap.get(), frameTap.get(), failed);
    painterThread->LockToGenerator(&generatorLock);
    ForgetSideBySide();
    generatorThread = std::make_unique<TGeneratorThread>(false, *road, failed);
}

// The default format's road through the sample ring; any other's through the frame ring.
std::unique_ptr<TRoad> TSession::MakeRoad() {
    if (workersFormat.IsDefault()) {
        ring = std::make_unique<SampleRing>();
        return std::make_unique<TSampleRoad>(*ring);
    }
    frameRing = std::make_unique<TFrameRing>();
    return std::make_unique<TFrameRoad>(*frameRing, workersFormat);
}

void TSession::CloseRing() { road->Close(); }

void TSession::EndWorkers() {
    // Closing the ring first releases a source blocked on a full ring even if the painter has already ended.
    // The sources end before the painter, whose plots the GUI thread serves while it waits for each worker.
    ending = true;
    CloseRing();
    waveInThread.reset();
    generatorThread.reset();
    painterThread.reset();
    road.reset();
    ring.reset();
    frameRing.reset();
    ending = false;
}

void TSession::RenewWorkers() {
    EndWorkers();
    MakeWorkers();
    workersFailed = false;
    captureEnded = false;
    // A format of a lower rate may not offer the span chosen: the shortest it offers instead.
    const int step = timeBaseStep;
    timeBaseStep = std::max(step, ShortestTimeBaseStep());
    ApplySettings();
    if (events.workersRenewed) events.workersRenewed(workersFormat);
    if (timeBaseStep != step && events.timeBaseChanged) events.timeBaseChanged(timeBaseStep);
}

void TSession::ApplySettings() {
    painterThread->SetSpanUs(settings::kTimeBase.choices[timeBaseStep].value);
    painterThread->SetTrigger(trigger);
    painterThread->SetConditioning(conditioning);
    generatorThread->waveform = waveform;
    generatorThread->SetPaced(paced);
}

// A capture thread that a failure ended (its boxes closed) leaves the session stopped; the next Start of
// "Audio Input" makes a new one, which opens the device afresh.
std::unique_ptr<TWaveInThread> TSession::NewWaveInThread() {
    auto showFailure = [this](const std::string& message) {
        if (events.showCaptureFailure) events.showCaptureFailure(message);
    };
    auto ended = [this] { CaptureEnded(); };
    return std::make_unique<TWaveInThread>(false, *road, showFailure, ended);
}

void TSession::CaptureEnded() {
    captureEnded = true;
    running = false;
    if (events.captureEnded) events.captureEnded();
}

// The painter or the generator ended on an exception: samples no longer flow from the sources to the chart.
// The ring is closed, so that no source waits on it for a slot that will never be freed, and the session
// stops. The next Start makes the workers anew. A worker that fails while the workers are being ended (its
// failure served while the GUI thread waits for it) is going anyway: nothing is told.
void TSession::WorkerFailed(const std::string& message) {
    if (ending) return;
    CloseRing();
    workersFailed = true;
    if (running) {
        running = false;
        waveInThread->RequestStop();
        generatorThread->StopGenerating();
    }
    if (events.workerFailed) events.workerFailed(message);
}

void TSession::Start(TSource source) {
    if (running) return;
    running = true;
    started = source;
    if (workersFailed || workersFormat != chosenFormat) RenewWorkers();
    if (source == TSource::AudioInput) {
        if (captureEnded) {
            waveInThread.reset();  // its end is at hand: it only had to leave the call that told us
            waveInThread = NewWaveInThread();
            captureEnded = false;
        }
        StartCapture();
    } else {
        generatorThread->StartGenerating();
    }
}

void TSession::StartCapture() {
    ForgetSideBySide();  // the painter's count no longer keeps time with the input's clock
    waveInThread->RequestStart();
}

// A stop and a start queued together would leave the device open as it is (the capture thread takes the
// last request only): a new capture thread closes the old device as the old one ends, and opens the new.
void TSession::InputDeviceChosen() {
    if (!running || started != TSource::AudioInput || workersFailed) return;
    waveInThread.reset();
    waveInThread = NewWaveInThread();
    captureEnded = false;
    StartCapture();
}

void TSession::Stop() {
    if (!running) return;
    running = false;
    if (started == TSource::AudioInput)
        waveInThread->RequestStop();
    else
        generatorThread->StopGenerating();
}

void TSession::SetFormat(const TCaptureFormat& format) {
    chosenFormat = format;
    if (!running) RenewWorkers();
}

void TSession::SetWaveform(TGeneratorThread::Waveform chosen) {
    waveform = chosen;
    generatorThread->waveform = chosen;
}

void TSession::SetTimeSpan(int code) { SetTimeBaseStep(settings::TimeBaseStepOfPanel(code)); }

void TSession::SetTimeBaseStep(int step) {
    if (!settings::kTimeBase.Has(step)) return;
    step = std::max(step, ShortestTimeBaseStep());
    const bool changed = step != timeBaseStep;
    timeBaseStep = step;
    painterThread->SetSpanUs(settings::kTimeBase.choices[step].value);
    if (changed && events.timeBaseChanged) events.timeBaseChanged(step);
}

int TSession::ShortestTimeBaseStep() const { return settings::ShortestTimeBaseStep(workersFormat.rateHz); }

bool TSession::Rolls() const {
    return trigger.type == TRIGGER_NONE &&
           settings::kTimeBase.choices[timeBaseStep].value >= settings::kLeastRollSpanUs;
}

void TSession::SetTrigger(const TTriggerSettings& settings) {
    trigger = settings;
    painterThread->SetTrigger(settings);
}

void TSession::SetConditioning(const TConditioning& settings) {
    conditioning = settings;
    painterThread->SetConditioning(settings);
}

bool TSession::AcSettling(int channel) const { return painterThread && painterThread->AcSettling(channel); }

void TSession::PaceForRecording(bool recording) {
    paced = recording;
    generatorThread->SetPaced(recording);
    // Only the default format's generator runs ahead of the clock.
    if (!workersFormat.IsDefault() || !recording || !running || started == TSource::AudioInput ||
        workersFailed)
        return;
    // What the unpaced generator left in the ring (up to half a second of signal, made in milliseconds) is
    // plotted before the recording begins, so that the file holds paced samples only.
    generatorThread->StopGenerating();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (road->FilledSlots() > 0 && std::chrono::steady_clock::now() < bound) {
        platform::GuiThread::ServePending();  // the painter's hand-overs
        std::this_thread::yield();
    }
    generatorThread->StartGenerating();
}

uint64_t TSession::LostFrames() const { return waveInThread ? waveInThread->LostFrames() : 0; }

void TSession::ForgetSideBySide() {
    generatorLock.Reset();
    generatorLock.Publish({});
    sideBySide.made = false;
}

namespace {

// How long both streams run before they are put side by side: the earliest arrival of the input's frames
// is found over that time.
constexpr double kSideBySideAfterSeconds = 0.5;

double Nanoseconds(std::chrono::steady_clock::time_point at) {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
}

}  // namespace

void TSession::FollowGenerator() {
    const TSignalPeriod period = output.Period();
    const bool following = trigger.channel == settings::kGeneratorTrigger && running &&
                           started == TSource::AudioInput && !workersFailed && period.valid;
    if (!following) {
        generatorLock.Publish({});
        return;
    }
    const uint64_t lost = LostFrames();
    const uint64_t underruns = output.Underruns();
    if (sideBySide.made && (sideBySide.outputStarts != output.Starts() || sideBySide.lost != lost ||
                            sideBySide.underruns != underruns)) {
        if (sideBySide.lost != lost) generatorLock.Reset();
        sideBySide.made = false;
    }
    const double inputRate = workersFormat.rateHz;
    const double outputRate = output.Format().rateHz;
    if (!sideBySide.made) {
        const TGeneratorLock::TInputClock input = generatorLock.InputClock();
        const platform::audio::OutputClock heard = output.Clock();
        const double inputSeconds =
            static_cast<double>(input.notes * TGeneratorLock::kNoteEveryFrames) / inputRate;
        const double outputSeconds = static_cast<double>(heard.frame) / outputRate;
        if (input.notes == 0 || !heard.known ||
            std::min(inputSeconds, outputSeconds) < kSideBySideAfterSeconds) {
            generatorLock.Publish({});
            return;
        }
        // The input's frame that came in as the output's frame was heard: both at heard.at.
        const double inputFrame =
            (Nanoseconds(heard.at) - static_cast<double>(input.earliestOffset.count())) * inputRate / 1e9;
        sideBySide = {true, inputFrame, static_cast<double>(heard.frame), output.Starts(), lost, underruns};
        roundTrip = output.Latency() + std::chrono::duration_cast<std::chrono::microseconds>(input.meanLag);
    }
    const double inputPerOutput = inputRate / outputRate;
    generatorLock.Publish({true,
                           sideBySide.inputFrame + (period.start - sideBySide.outputFrame) * inputPerOutput,
                           period.length * inputPerOutput});
}
