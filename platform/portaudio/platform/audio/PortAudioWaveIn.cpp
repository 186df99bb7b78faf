#include "platform/audio/PortAudioWaveIn.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/audio/PortAudioStartup.h"

namespace platform::audio {

namespace {

bool IsRecordableFormat(const WaveFormat& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && format.nChannels == 1 && format.wBitsPerSample == 8 &&
           format.nBlockAlign == 1 && format.nSamplesPerSec > 0 &&
           format.nAvgBytesPerSec == format.nSamplesPerSec;
}

uint32_t ResultOfOpen(PaError error) {
    switch (error) {
        case paNoError:
            return WAVE_OK;
        case paInvalidSampleRate:
        case paSampleFormatNotSupported:
        case paInvalidChannelCount:
            return WAVE_BAD_FORMAT;
        case paDeviceUnavailable:
            return WAVE_DEVICE_BUSY;
        case paInsufficientMemory:
            return WAVE_NO_MEMORY;
        default:  // no such device, or no sound server behind it
            return WAVE_BAD_DEVICE;
    }
}

// The ALSA name of a capture device that PortAudio lists: a card's "<card>: <device> (hw:0,0)" records
// through "hw:0,0", a PCM of ALSA's configuration ("pulse", "default") through its own name.
std::string AlsaNameOf(const std::string& portAudioName) {
    const auto open = portAudioName.rfind(" (hw:");
    if (open != std::string::npos && portAudioName.back() == ')')
        return portAudioName.substr(open + 2, portAudioName.size() - open - 3);
    return portAudioName;
}

// PortAudio's ALSA back end probes every PCM of the configuration when it starts, and the plugins it loads
// print their own failures on the standard error (JACK's "Cannot connect to server socket", among others):
// for a listing, that stream is sent nowhere while PortAudio starts. The stream is the whole process's, and a
// stalled sound server can hold PortAudio's start for good, so whoever comes first gives it back: the listing
// once PortAudio has started, or its caller when it stops waiting, so that what the program says from then
// on is seen. Once given back (or given up before it was sent away), it is not sent away again.
class StderrAside {
  public:
    StderrAside() = default;
    StderrAside(const StderrAside&) = delete;
    StderrAside& operator=(const StderrAside&) = delete;

    void SendNowhere() {
        std::lock_guard lock(mutex_);
        if (over_) return;
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
        if (nowhere < 0 && saved_ >= 0) {
            ::close(saved_);
            saved_ = -1;
        }
        if (nowhere >= 0) ::close(nowhere);
    }
    void GiveBack() {
        std::lock_guard lock(mutex_);
        over_ = true;
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

  private:
    std::mutex mutex_;
    int saved_ = -1;  // the stream as it was, while it is sent nowhere
    bool over_ = false;
};

PaError InitializeForListing(StderrAside& stderrAside) {
    stderrAside.SendNowhere();
    const PaError result = Pa_Initialize();
    stderrAside.GiveBack();
    return result;
}

// With PortAudio started: the names of the devices that can record, the default input first.
std::vector<std::string> InputNames() {
    std::vector<std::string> names;
    const PaDeviceIndex defaultInput = Pa_GetDefaultInputDevice();
    if (defaultInput != paNoDevice) names.emplace_back(Pa_GetDeviceInfo(defaultInput)->name);
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
        if (i != defaultInput && Pa_GetDeviceInfo(i)->maxInputChannels > 0)
            names.emplace_back(Pa_GetDeviceInfo(i)->name);
    return names;
}

constexpr double kSuggestedLatency = 0.04;  // seconds: the device hands over what it has every few 10 ms
// How long the driver's end waits for PortAudio to close what is open and end.
constexpr std::chrono::milliseconds kEndLimit{500};

}  // namespace

// PortAudio's start and end, touched on the call thread only: it starts at the first open (and at the next
// one, if it failed) and ends with the driver, after every stream is closed.
struct PortAudioWaveIn::Library {
    bool started = false;
    std::vector<std::string> lastFullList;  // from the last listing that probed every device
    bool Start() {
        if (!started) started = InitializePortAudioForDefaultInput() == paNoError;
        return started;
    }
    void End() {
        if (started) Pa_Terminate();
        started = false;
    }
    // The capture devices. Before the first open, PortAudio starts for the listing alone, probing every
    // device, and ends again. Once started for recording it knows "default" and the cards only, so the list
    // stays as the last full probe found it (if there was none, "default" and the cards).
    InputDeviceListing ListInputs(StderrAside& stderrAside) {
        using Outcome = InputDeviceListing::Outcome;
        if (started) return {Outcome::Listed, lastFullList.empty() ? InputNames() : lastFullList};
        if (InitializeForListing(stderrAside) != paNoError) return {Outcome::Failed, {}};
        lastFullList = InputNames();
        Pa_Terminate();
        return {Outcome::Listed, lastFullList};
    }
};

// One open of PortAudio's stream. PortAudio's callbacks reach the driver through it only while it is
// attached, so that once it is detached nothing more is delivered, whatever PortAudio's threads are still
// doing. It lives until PortAudio has closed the stream, which may be after the driver has forgotten it, or
// has gone.
struct PortAudioWaveIn::Stream {
    explicit Stream(WaveInHandle handle) : handle(handle) {}
    const WaveInHandle handle;
    PaStream* pa = nullptr;  // touched on the call thread only

    uint32_t Open(Library& library, double rate, const std::string& device) {  // on the call thread
        if (!library.Start()) return WAVE_NO_DRIVER;
        const std::string pcm = device.empty() ? std::string("default") : AlsaNameOf(device);
        if (const int missing = TryAlsaCapture(pcm); missing < 0)
            return missing == -EBUSY ? WAVE_DEVICE_BUSY : WAVE_BAD_DEVICE;
        const AlsaInput input(pcm, 1, paUInt8, kSuggestedLatency);
        const PaError error = Pa_OpenStream(&pa, input.Parameters(), nullptr, rate,
                                            paFramesPerBufferUnspecified, paClipOff, &OnRecorded, this);
        if (error != paNoError) return ResultOfOpen(error);
        Pa_SetStreamFinishedCallback(pa, &OnEnded);
        return WAVE_OK;
    }
    void Attach(PortAudioWaveIn* driver) {
        std::lock_guard lock(mutex);
        receiver = driver;
    }
    void Detach() { Attach(nullptr); }

  private:
    static int OnRecorded(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                          PaStreamCallbackFlags, void* self) {
        auto& stream = *static_cast<Stream*>(self);
        std::lock_guard lock(stream.mutex);
        if (stream.receiver && input)
            stream.receiver->Deliver(stream.handle, static_cast<const uint8_t*>(input), frames);
        return paContinue;
    }
    // PortAudio has ended the stream: by a stop (then it is detached already) or because it failed.
    static void OnEnded(void* self) {
        auto& stream = *static_cast<Stream*>(self);
        std::lock_guard lock(stream.mutex);
        if (stream.receiver) stream.receiver->MarkFailed(stream.handle);
    }

    std::mutex mutex;
    PortAudioWaveIn* receiver = nullptr;
};

PortAudioWaveIn::PortAudioWaveIn() : library_(std::make_shared<Library>()), portAudio_(kEndLimit) {
    FailWhenSilentFor(SILENT_DEVICE_LIMIT);
}

PortAudioWaveIn::~PortAudioWaveIn() {
    StopWatchingSilence();
    std::vector<std::shared_ptr<Stream>> open;
    {
        std::lock_guard lock(streamsMutex_);
        for (auto& [handle, stream] : streams_) open.push_back(std::move(stream));
        streams_.clear();
    }
    for (auto& stream : open) Close(std::move(stream));
    portAudio_.Post([library = library_] { library->End(); });
}

std::shared_ptr<PortAudioWaveIn::Stream> PortAudioWaveIn::Find(WaveInHandle handle) {
    std::lock_guard lock(streamsMutex_);
    const auto found = streams_.find(handle);
    return found == streams_.end() ? nullptr : found->second;
}

InputDeviceListing PortAudioWaveIn::ListInputDevices() {
    // On the call thread, like every PortAudio call: PortAudio's library-wide calls are not safe from two
    // threads at once.
    const auto stderrAside = std::make_shared<StderrAside>();
    const auto listing = portAudio_.RunWithin<InputDeviceListing>(
        SILENT_DEVICE_LIMIT, [library = library_, stderrAside] { return library->ListInputs(*stderrAside); },
        [](const InputDeviceListing&) {});
    if (listing) return *listing;
    stderrAside->GiveBack();
    return {InputDeviceListing::Outcome::NoAnswer, {}};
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
    auto stream = std::make_shared<Stream>(handle);
    const double rate = format.nSamplesPerSec;
    const std::string device = ChosenInputDevice();
    const std::optional<uint32_t> result = portAudio_.RunWithin<uint32_t>(
        SILENT_DEVICE_LIMIT,
        [library = library_, stream, rate, device] { return stream->Open(*library, rate, device); },
        [stream](uint32_t lateResult) {  // opened after the caller gave up: nobody records from it
            if (lateResult == WAVE_OK) Pa_CloseStream(stream->pa);
        });
    if (!result) return WAVE_NO_DRIVER;  // the sound server does not answer
    if (*result != WAVE_OK) return *result;
    std::lock_guard lock(streamsMutex_);
    streams_[handle] = std::move(stream);
    return WAVE_OK;
}

uint32_t PortAudioWaveIn::StartSource(WaveInHandle handle) {
    const std::shared_ptr<Stream> stream = Find(handle);
    if (!stream) return WAVE_INVALID_HANDLE;
    stream->Attach(this);
    const std::optional<uint32_t> result = portAudio_.RunWithin<uint32_t>(
        SILENT_DEVICE_LIMIT,
        [stream] { return Pa_StartStream(stream->pa) == paNoError ? WAVE_OK : WAVE_NO_DRIVER; },
        [](uint32_t) {});  // a stream that starts late is stopped by the reset or close that follows
    return result.value_or(WAVE_NO_DRIVER);
}

void PortAudioWaveIn::StopSource(WaveInHandle handle) {
    const std::shared_ptr<Stream> stream = Find(handle);
    if (!stream) return;
    stream->Detach();
    portAudio_.Post([stream] { Pa_StopStream(stream->pa); });
}

void PortAudioWaveIn::CloseSource(WaveInHandle handle) {
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(streamsMutex_);
        const auto found = streams_.find(handle);
        if (found == streams_.end()) return;
        stream = std::move(found->second);
        streams_.erase(found);
    }
    Close(std::move(stream));
}

void PortAudioWaveIn::Close(std::shared_ptr<Stream> stream) {
    stream->Detach();
    portAudio_.Post([stream = std::move(stream)] { Pa_CloseStream(stream->pa); });
}

}  // namespace platform::audio
