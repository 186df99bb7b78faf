#include "platform/audio/PortAudioWaveIn.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace platform::audio {

namespace {

// PortAudio's ALSA back end probes every device when it starts and ALSA reports each failed probe on stderr.
void SilentAlsaErrorHandler(const char*, int, const char*, int, const char*, ...) {}

bool IsRecordableFormat(const WaveFormat& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && format.nChannels == 1 && format.wBitsPerSample == 8 &&
           format.nBlockAlign == 1 && format.nSamplesPerSec > 0 &&
           format.nAvgBytesPerSec == format.nSamplesPerSec;
}

constexpr unsigned long kFramesPerRead = 200;  // 10 ms at 20,000 samples per second

// PortAudio's library-wide calls (initialise, terminate, open, close) are not safe from two threads at once:
// the device menu lists devices on the GUI thread while the capture thread may open or close a stream.
std::mutex& LibraryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Initialises PortAudio with the standard error stream sent nowhere: besides ALSA's (silenced by the
// handler), the plugins that its ALSA back end probes print their own failures there (JACK's "Cannot connect
// to server socket", among others).
PaError InitializeQuietly() {
    snd_lib_error_set_handler(SilentAlsaErrorHandler);
    std::fflush(stderr);
    const int savedStderr = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedStderr >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
    const PaError result = Pa_Initialize();
    std::fflush(stderr);
    if (savedStderr >= 0 && nowhere >= 0) ::dup2(savedStderr, STDERR_FILENO);
    if (nowhere >= 0) ::close(nowhere);
    if (savedStderr >= 0) ::close(savedStderr);
    return result;
}

// With PortAudio initialised: the devices that can record, the default input first.
std::vector<PaDeviceIndex> InputDevices() {
    std::vector<PaDeviceIndex> devices;
    const PaDeviceIndex defaultInput = Pa_GetDefaultInputDevice();
    if (defaultInput != paNoDevice) devices.push_back(defaultInput);
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
        if (i != defaultInput && Pa_GetDeviceInfo(i)->maxInputChannels > 0) devices.push_back(i);
    return devices;
}

// With PortAudio initialised: the input device named `name`, the default input for an empty name.
PaDeviceIndex FindInputDevice(const std::string& name) {
    if (name.empty()) return Pa_GetDefaultInputDevice();
    for (PaDeviceIndex device : InputDevices())
        if (name == Pa_GetDeviceInfo(device)->name) return device;
    return paNoDevice;
}

}  // namespace

struct PortAudioWaveIn::Stream {
    WaveInHandle handle = 0;
    PaStream* stream = nullptr;
    unsigned long framesPerRead = kFramesPerRead;
    std::thread reader;
    std::atomic<bool> stopRequested{false};
};

PortAudioWaveIn::PortAudioWaveIn() = default;

PortAudioWaveIn::~PortAudioWaveIn() {
    std::vector<WaveInHandle> open;
    {
        std::lock_guard lock(streamsMutex_);
        for (const auto& [handle, stream] : streams_) open.push_back(handle);
    }
    for (WaveInHandle handle : open) {
        StopSource(handle);
        CloseSource(handle);
    }
}

PortAudioWaveIn::Stream* PortAudioWaveIn::Find(WaveInHandle handle) {
    std::lock_guard lock(streamsMutex_);
    const auto found = streams_.find(handle);
    return found == streams_.end() ? nullptr : found->second.get();
}

std::vector<std::string> PortAudioWaveIn::InputDeviceNames() {
    std::lock_guard library(LibraryMutex());
    // Initialised for each look, so that a device plugged in after start-up is found.
    if (InitializeQuietly() != paNoError) return {};
    std::vector<std::string> names;
    for (PaDeviceIndex device : InputDevices()) names.emplace_back(Pa_GetDeviceInfo(device)->name);
    Pa_Terminate();
    return names;
}

void PortAudioWaveIn::ChooseInputDevice(const std::string& name) {
    std::lock_guard lock(streamsMutex_);
    chosenDevice_ = name;
}

std::string PortAudioWaveIn::ChosenInputDevice() {
    std::lock_guard lock(streamsMutex_);
    return chosenDevice_;
}

uint32_t PortAudioWaveIn::OpenSource(WaveInHandle handle, const WaveFormat& format) {
    if (!IsRecordableFormat(format)) return WAVE_BAD_FORMAT;
    std::lock_guard library(LibraryMutex());
    snd_lib_error_set_handler(SilentAlsaErrorHandler);
    // Initialised for each open, so that a device plugged in after start-up is found.
    if (Pa_Initialize() != paNoError) return WAVE_NO_DRIVER;
    const PaDeviceIndex device = FindInputDevice(ChosenInputDevice());
    if (device == paNoDevice) {
        Pa_Terminate();
        return WAVE_BAD_DEVICE;
    }
    PaStreamParameters input{};
    input.device = device;
    input.channelCount = 1;
    input.sampleFormat = paUInt8;
    input.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowInputLatency;
    const double rate = format.nSamplesPerSec;
    if (Pa_IsFormatSupported(&input, nullptr, rate) != paFormatIsSupported) {
        Pa_Terminate();
        return WAVE_BAD_FORMAT;
    }
    auto stream = std::make_unique<Stream>();
    stream->handle = handle;
    stream->framesPerRead = std::max<unsigned long>(1, format.nSamplesPerSec / 100);
    if (Pa_OpenStream(&stream->stream, &input, nullptr, rate, stream->framesPerRead, paClipOff, nullptr,
                      nullptr) != paNoError) {
        Pa_Terminate();
        return WAVE_DEVICE_BUSY;
    }
    std::lock_guard lock(streamsMutex_);
    streams_[handle] = std::move(stream);
    return WAVE_OK;
}

uint32_t PortAudioWaveIn::StartSource(WaveInHandle handle) {
    Stream* stream = Find(handle);
    if (!stream) return WAVE_INVALID_HANDLE;
    if (Pa_StartStream(stream->stream) != paNoError) return WAVE_NO_DRIVER;
    stream->stopRequested = false;
    stream->reader = std::thread([this, stream] { Record(*stream); });
    return WAVE_OK;
}

void PortAudioWaveIn::Record(Stream& stream) {
    std::vector<uint8_t> slice(stream.framesPerRead);
    while (!stream.stopRequested) {
        const PaError result = Pa_ReadStream(stream.stream, slice.data(), stream.framesPerRead);
        // An overflow means the data read is complete but some before it was lost: go on.
        if (result != paNoError && result != paInputOverflowed) {
            MarkFailed(stream.handle);
            return;
        }
        Deliver(stream.handle, slice.data(), slice.size());
    }
}

void PortAudioWaveIn::StopSource(WaveInHandle handle) {
    Stream* stream = Find(handle);
    if (!stream || !stream->reader.joinable()) return;
    stream->stopRequested = true;
    stream->reader.join();  // a blocking read returns within one slice
    Pa_StopStream(stream->stream);
}

void PortAudioWaveIn::CloseSource(WaveInHandle handle) {
    std::unique_ptr<Stream> stream;
    {
        std::lock_guard lock(streamsMutex_);
        const auto found = streams_.find(handle);
        if (found == streams_.end()) return;
        stream = std::move(found->second);
        streams_.erase(found);
    }
    std::lock_guard library(LibraryMutex());
    Pa_CloseStream(stream->stream);
    Pa_Terminate();
}

}  // namespace platform::audio
