/*
 * Plays a stream without sound hardware: frames pulled from the renderer wait in a bounded buffer,
 * and each tick moves some of them to the heard record, then tops the buffer up. Ticks come from a
 * thread launched by Start or from calls to Advance, and both run the same Tick under one mutex.
 * That mutex stays locked while the renderer and the listener run, so neither may call back into
 * this object.
 */
#include "platform/audio/ScriptedWaveOut.h"

#include <algorithm>

#include "platform/ThreadName.h"

namespace platform::audio {

ScriptedWaveOut::ScriptedWaveOut(Timing clockTiming) : timing(clockTiming) {}

ScriptedWaveOut::~ScriptedWaveOut() { Stop(); }

uint32_t ScriptedWaveOut::Start(const OutputFormat& streamFormat, OutputRenderer& streamRenderer) {
    std::unique_lock lock(mutex);
    // Tested before the scripted failure, so a Start refused as busy leaves that failure in place
    // for the next attempt.
    if (playing) return WAVE_DEVICE_BUSY;
    if (failNextStart) {
        const uint32_t result = *failNextStart;
        failNextStart.reset();
        return result;
    }
    if (!IsOutputFormat(streamFormat)) return WAVE_BAD_FORMAT;
    // With no name chosen, any listed device will do; an empty list then fails just as an unknown
    // name does.
    const bool known = chosen.empty()
                           ? !devices.empty()
                           : std::any_of(devices.begin(), devices.end(),
                                         [&](const OutputDevice& device) { return device.name == chosen; });
    if (!known) return WAVE_BAD_DEVICE;
    ++starts;
    format = streamFormat;
    renderer = &streamRenderer;
    buffer.clear();
    // Sized for the largest request Fill can make, an empty buffer: 1920 frames of 2 channels take
    // 3840 floats.
    scratch.assign(size_t{timing.bufferFrames} * format.channels, 0.0f);
    rendered.clear();
    heard.clear();
    framesRendered = framesHeard = underruns = 0;
    dry = false;
    playing = true;
    lastTick = std::chrono::steady_clock::now();
    // Needs renderer, format and scratch set above. Filling before the clock starts gives the
    // first tick a full buffer, unless the renderer is held.
    Fill();
    if (timing.pace == Pace::RealTime) clock = std::thread([this] { RunClock(); });
    return WAVE_OK;
}

void ScriptedWaveOut::Stop() {
    // The thread is moved out under the lock but joined after its release: RunClock must take the
    // mutex again to see that playing is false, so joining with it locked would deadlock.
    std::thread ending;
    {
        std::lock_guard lock(mutex);
        if (!playing && !clock.joinable()) return;
        playing = false;
        renderer = nullptr;
        ending = std::move(clock);
        stopping.notify_all();
    }
    if (ending.joinable()) ending.join();
}

void ScriptedWaveOut::RunClock() {
    platform::NameCurrentThread("scripted output");
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(timing.periodFrames) / format.rateHz));
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex);
    while (playing) {
        // Counted from the previous deadline, not from now, so delays don't add up: after a late
        // wake-up the overdue ticks follow at once. At 48000 Hz, 480 frames give a period of 10
        // ms.
        next += period;
        if (stopping.wait_until(lock, next, [this] { return !playing; })) return;
        Tick(timing.periodFrames);
    }
}

void ScriptedWaveOut::Advance(uint64_t frames) {
    std::lock_guard lock(mutex);
    while (playing && frames > 0) {
        // The last tick may be shorter than a period: 1000 frames with a period of 480 play as
        // 480, 480 and 40.
        const auto tick = static_cast<uint32_t>(std::min<uint64_t>(frames, timing.periodFrames));
        Tick(tick);
        frames -= tick;
    }
}

// With a full buffer of 1920 frames and the renderer held, four ticks of 480 drain it; the fifth
// finds nothing and counts an underrun, and the sixth adds none because dry is already set.
void ScriptedWaveOut::Tick(uint32_t frames) {
    const size_t channels = format.channels;
    const size_t available = std::min<size_t>(frames, buffer.size() / channels);
    const size_t start = heard.size();
    heard.insert(heard.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(available * channels));
    heard.resize(start + size_t{frames} * channels, 0.0f);  // silence where the buffer ran dry
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(available * channels));
    const bool shortTick = available < frames;
    if (shortTick && !dry) ++underruns;
    dry = shortTick;
    framesHeard += frames;
    lastTick = std::chrono::steady_clock::now();
    // The pointer leads into heard, which may reallocate when the next tick appends, so a listener
    // must copy what it wants to keep.
    if (heardListener) heardListener(heard.data() + start, frames);
    Fill();
}

void ScriptedWaveOut::Fill() {
    if (held || !renderer) return;
    const size_t channels = format.channels;
    // Cannot wrap below zero, as the buffer is only ever filled up to bufferFrames.
    const size_t room = timing.bufferFrames - buffer.size() / channels;
    if (room == 0) return;
    renderer->Render(scratch.data(), room, format.channels);
    buffer.insert(buffer.end(), scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(room * channels));
    rendered.insert(rendered.end(), scratch.begin(),
                    scratch.begin() + static_cast<ptrdiff_t>(room * channels));
    framesRendered += room;
}

bool ScriptedWaveOut::Playing() {
    std::lock_guard lock(mutex);
    return playing;
}

uint64_t ScriptedWaveOut::Underruns() {
    std::lock_guard lock(mutex);
    return underruns;
}

uint64_t ScriptedWaveOut::FramesRendered() {
    std::lock_guard lock(mutex);
    return framesRendered;
}

std::chrono::microseconds ScriptedWaveOut::Latency() {
    std::lock_guard lock(mutex);
    // Widened to 64 bits before multiplying, since 32 bits would overflow from 4295 frames on.
    // 1920 frames at 48000 Hz give 40000 microseconds.
    return std::chrono::microseconds(uint64_t{timing.bufferFrames} * 1000000 / format.rateHz);
}

OutputClock ScriptedWaveOut::Clock() {
    std::lock_guard lock(mutex);
    // Silence counts as heard too, so the frame number keeps advancing through an underrun.
    return {framesHeard > 0, framesHeard, lastTick};
}

OutputDeviceListing ScriptedWaveOut::ListOutputDevices() {
    std::lock_guard lock(mutex);
    return {OutputDeviceListing::Outcome::Listed, devices, 0};
}

void ScriptedWaveOut::ChooseOutputDevice(const std::string& name) {
    std::lock_guard lock(mutex);
    chosen = name;
}

std::string ScriptedWaveOut::ChosenOutputDevice() {
    std::lock_guard lock(mutex);
    return chosen;
}

void ScriptedWaveOut::SetDevices(std::vector<OutputDevice> listed) {
    std::lock_guard lock(mutex);
    devices = std::move(listed);
}

void ScriptedWaveOut::FailNextStart(uint32_t result) {
    std::lock_guard lock(mutex);
    failNextStart = result;
}

void ScriptedWaveOut::HoldRenderer(bool hold) {
    std::lock_guard lock(mutex);
    // Releasing the hold renders nothing by itself: the next tick plays what is left first, and
    // only then refills.
    held = hold;
}

std::vector<float> ScriptedWaveOut::Rendered() {
    std::lock_guard lock(mutex);
    return rendered;
}

std::vector<float> ScriptedWaveOut::Heard() {
    std::lock_guard lock(mutex);
    return heard;
}

void ScriptedWaveOut::OnHeard(std::function<void(const float*, size_t)> listener) {
    std::lock_guard lock(mutex);
    heardListener = std::move(listener);
}

OutputFormat ScriptedWaveOut::Format() {
    std::lock_guard lock(mutex);
    return format;
}

int ScriptedWaveOut::Starts() {
    std::lock_guard lock(mutex);
    return starts;
}

}  // namespace platform::audio
