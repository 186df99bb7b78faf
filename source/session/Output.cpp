#include "Output.h"

#include "platform/ThreadName.h"

namespace {

// How long a fade and the frames behind it may take before the stream is stopped anyway: far beyond any fade
// and any output's latency, so that only a signal or a device that no longer answers meets it.
constexpr std::chrono::seconds kFadeBound{2};
constexpr std::chrono::milliseconds kPoll{2};

}  // namespace

TOutput::TOutput(std::shared_ptr<platform::audio::WaveOutDriver> outputDevice)
    : device(std::move(outputDevice)) {}

TOutput::~TOutput() {
    Stop();
    EndStopping();
}

void TOutput::Play(TPlayedSignal* signal) {
    if (signal == next) return;
    // The signal playing fades out and its stream stops before the call returns: its owner may free it.
    if (playing) {
        Stop();
        EndStopping();
    }
    if (signal) signal->SetOutputOn(false);  // silent until a Start turns it on
    next = signal;
}

uint32_t TOutput::Start() {
    if (On()) return platform::audio::WAVE_OK;
    EndStopping();
    device->Stop();  // a stream that failed by itself
    if (!next) return platform::audio::WAVE_INVALID_PARAM;
    next->SetOutputOn(false);
    signalFramesBefore = next->Period().rendered;
    const uint32_t result = device->Start(format, *next);
    if (result != platform::audio::WAVE_OK) return result;
    ++starts;
    playing = next;
    playing->SetOutputOn(true);
    on = true;
    return result;
}

void TOutput::Stop() {
    if (!on) return;
    on = false;
    playing->SetOutputOn(false);
    stopper = std::thread([outputDevice = device, signal = playing] {
        platform::NameCurrentThread("output stopper");
        StopAfterFade(*outputDevice, *signal);
    });
}

TSignalPeriod TOutput::Period() const {
    if (!on || !playing) return {};
    TSignalPeriod period = playing->Period();
    period.start -= static_cast<double>(signalFramesBefore);
    period.rendered -= signalFramesBefore;
    return period;
}

bool TOutput::On() {
    if (on && !device->Playing()) on = false;  // the stream failed
    return on;
}

void TOutput::EndStopping() {
    if (stopper.joinable()) stopper.join();
    if (!on) playing = nullptr;
}

void TOutput::StopAfterFade(platform::audio::WaveOutDriver& device, TPlayedSignal& signal) {
    const auto bound = std::chrono::steady_clock::now() + kFadeBound;
    while (!signal.FadedOut() && device.Playing() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(kPoll);
    // Every frame rendered by now holds the fade or the silence after it: once the last is heard, the whole
    // fade has been.
    const uint64_t rendered = device.FramesRendered();
    while (device.Playing() && std::chrono::steady_clock::now() < bound) {
        const platform::audio::OutputClock clock = device.Clock();
        if (clock.known && clock.frame >= rendered) break;
        std::this_thread::sleep_for(kPoll);
    }
    device.Stop();
}
