#include "platform/audio/PulseAudioWaveIn.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <optional>
#include <vector>

#include "platform/audio/CallbackBridge.h"
#include "platform/audio/PulseAudioServer.h"

namespace platform::audio {

using pulse::kClientName;
using pulse::LoopLock;
using pulse::ResultOfFailedStream;

namespace {

pa_sample_spec SampleFormatOf(const WaveFormat& format) {
    return {format.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE, format.nSamplesPerSec,
            static_cast<uint8_t>(format.nChannels)};
}

bool IsRecordableFormat(const WaveFormat& format) {
    return IsPcmFormat(format) && format.nSamplesPerSec <= PA_RATE_MAX;
}

// The period asked of the server: short at 16 bits, so that the trace follows the sound closely; at 8 bits
// as the device has always recorded.
std::chrono::milliseconds PeriodOf(const WaveFormat& format) {
    return std::chrono::milliseconds(format.wBitsPerSample == 16 ? 10 : 40);
}

// The stream's ring holds half a second, and never less than 64 KiB: the filler thread empties it whenever a
// queued buffer can be filled, so it fills only while that thread is held up for far longer than a buffer.
size_t RingBytesOf(const WaveFormat& format) { return std::max<size_t>(65536, format.nAvgBytesPerSec / 2); }

}  // namespace

// One open: the server's record stream, and the bridge from its callback to the queued buffers.
class PulseAudioWaveIn::Stream {
  public:
    Stream(PulseAudioWaveIn& driver, WaveInHandle handle, const WaveFormat& format)
        : driver_(driver),
          handle_(handle),
          bridge_(RingBytesOf(format), format.nBlockAlign, format.nSamplesPerSec,
                  {[this](const uint8_t* bytes, size_t count) {
                       driver_.Deliver(handle_, bytes, count);
                       return driver_.RoomInFront(handle_);
                   },
                   [this](uint64_t frames) { driver_.CountDropped(handle_, frames); }}) {}
    ~Stream() { Disconnect(); }  // then the bridge ends its filler
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    uint32_t Open(const WaveFormat& format, const std::string& device) {
        pulse::Server& server = *driver_.server_;
        pa_threaded_mainloop* loop = server.Loop();
        {
            LoopLock lock(loop);
            loop_ = loop;
            // The server may have gone since the connection was found ready (another thread then drops it).
            pa_context* context = server.Context();
            if (!context || pa_context_get_state(context) != PA_CONTEXT_READY) return WAVE_BAD_DEVICE;
            const pa_sample_spec sampleFormat = SampleFormatOf(format);
            stream_ = pa_stream_new(context, kClientName, &sampleFormat, nullptr);
            if (!stream_) return ResultOfFailedStream(pa_context_errno(context));
            pa_stream_set_state_callback(stream_, &Stream::OnState, this);
            pa_stream_set_read_callback(stream_, &Stream::OnReadable, this);
            const auto period = static_cast<uint32_t>(pa_usec_to_bytes(
                std::chrono::duration_cast<std::chrono::microseconds>(PeriodOf(format)).count(),
                &sampleFormat));
            const pa_buffer_attr attributes{static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                            static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), period};
            // Recording from the open on, and taking what comes only once started: a stream opened corked and
            // uncorked at once may hand over its first period only after seconds (a null sink's monitor
            // does).
            const auto flags = PA_STREAM_ADJUST_LATENCY;
            if (pa_stream_connect_record(stream_, device.empty() ? nullptr : device.c_str(), &attributes,
                                         flags) < 0)
                return ResultOfFailedStream(pa_context_errno(context));
        }
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, SILENT_DEVICE_LIMIT, [this] { return state_ != PA_STREAM_CREATING; }))
            return WAVE_NO_DRIVER;  // the sound server does not answer
        if (state_ != PA_STREAM_READY) return ResultOfFailedStream(error_);
        lock.unlock();
        bridge_.StartFiller("pulse filler");
        return WAVE_OK;
    }

    uint32_t Start() {
        LoopLock lock(loop_);
        if (pa_stream_get_state(stream_) != PA_STREAM_READY) return WAVE_NO_DRIVER;
        bridge_.Start();  // before the callback takes the start's first frames
        recording_ = true;
        return WAVE_OK;
    }

    // Nothing more is taken from now on, without waiting for the server.
    void Stop() {
        recording_ = false;
        bridge_.Flush();  // what came before the stop reaches the buffers, however little
    }

  private:
    void Disconnect() {
        if (!stream_) return;
        LoopLock lock(loop_);
        // No callback comes with this stream from now on, since the loop calls back with its lock held.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    static void OnState(pa_stream* stream, void* self) {
        auto& me = *static_cast<Stream*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        {
            std::lock_guard lock(me.mutex_);
            me.state_ = state;
            me.error_ = pa_context_errno(pa_stream_get_context(stream));
            me.changed_.notify_all();
        }
        // The server has gone away or dropped the stream (before the open has ended, the handle is no open's
        // yet, and the open fails by itself).
        if (!PA_STREAM_IS_GOOD(state)) me.driver_.MarkFailed(me.handle_);
    }

    // The library's thread, with what the server has recorded: no lock, no allocation.
    static void OnReadable(pa_stream* stream, size_t, void* self) {
        auto& me = *static_cast<Stream*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            if (me.recording_.load(std::memory_order_acquire))
                me.bridge_.Push(static_cast<const uint8_t*>(data), bytes);  // a null `data` is a hole
            pa_stream_drop(stream);
        }
    }

    PulseAudioWaveIn& driver_;
    const WaveInHandle handle_;
    std::atomic<bool> recording_{false};
    CallbackBridge bridge_;

    pa_threaded_mainloop* loop_ = nullptr;
    pa_stream* stream_ = nullptr;  // touched with the loop's lock held
    std::mutex mutex_;             // guards what the state callback tells, below
    std::condition_variable changed_;
    pa_stream_state_t state_ = PA_STREAM_CREATING;
    int error_ = PA_OK;
};

PulseAudioWaveIn::PulseAudioWaveIn() : server_(std::make_unique<pulse::Server>("pulse loop")) {
    FailWhenSilentFor(SILENT_RECORDING_LIMIT);
}

PulseAudioWaveIn::~PulseAudioWaveIn() {
    StopWatchingSilence();
    std::map<WaveInHandle, std::shared_ptr<Stream>> open;
    {
        std::lock_guard lock(stateMutex_);
        open.swap(streams_);
    }
    open.clear();  // each stream disconnects and ends its filler before the server goes
}

std::shared_ptr<PulseAudioWaveIn::Stream> PulseAudioWaveIn::Find(WaveInHandle handle) {
    std::lock_guard lock(stateMutex_);
    const auto found = streams_.find(handle);
    return found == streams_.end() ? nullptr : found->second;
}

InputDeviceListing PulseAudioWaveIn::ListInputDevices() {
    using Outcome = InputDeviceListing::Outcome;
    std::lock_guard listingLock(listingMutex_);
    const auto deadline = std::chrono::steady_clock::now() + SILENT_DEVICE_LIMIT;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                     std::chrono::steady_clock::now());
    };
    switch (server_->Connect(left())) {
        case pulse::Server::Connection::NoServer:
            return InputDeviceListing::Listed({});
        case pulse::Server::Connection::NoAnswer:
            return {Outcome::NoAnswer, {}, {}, 0};
        case pulse::Server::Connection::Ready:
            break;
    }
    const std::optional<pulse::Server::Listing> listing = server_->List(pulse::Server::Side::Sources, left());
    if (!listing) return {Outcome::NoAnswer, {}, {}, 0};
    std::vector<InputDevice> devices;
    std::map<std::string, uint8_t> channels;
    for (const pulse::Server::Device& source : listing->devices) {
        const InputDevice device{source.name, source.description};
        if (source.name == listing->defaultDevice)
            devices.insert(devices.begin(), device);
        else
            devices.push_back(device);
        channels[source.name] = source.channels;
    }
    std::lock_guard lock(stateMutex_);
    sourceChannels_ = std::move(channels);
    defaultSource_ = listing->defaultDevice;
    return InputDeviceListing::Listed(std::move(devices));
}

void PulseAudioWaveIn::ChooseInputDevice(const std::string& name) {
    std::lock_guard lock(stateMutex_);
    chosenDevice_ = name;
}

std::string PulseAudioWaveIn::ChosenInputDevice() {
    std::lock_guard lock(stateMutex_);
    return chosenDevice_;
}

RecordableFormats PulseAudioWaveIn::FormatsOf(const std::string& name) {
    RecordableFormats formats{1, PA_RATE_MAX, {}, 2};
    std::lock_guard lock(stateMutex_);
    const auto found = sourceChannels_.find(name.empty() ? defaultSource_ : name);
    // A source the last listing did not find is left to the open to judge.
    if (found != sourceChannels_.end()) formats.channels = found->second;
    return formats;
}

uint32_t PulseAudioWaveIn::OpenSource(WaveInHandle handle, const WaveFormat& format) {
    if (!IsRecordableFormat(format)) return WAVE_BAD_FORMAT;
    switch (server_->Connect(SILENT_DEVICE_LIMIT)) {
        case pulse::Server::Connection::NoServer:
            return WAVE_BAD_DEVICE;
        case pulse::Server::Connection::NoAnswer:
            return WAVE_NO_DRIVER;
        case pulse::Server::Connection::Ready:
            break;
    }
    auto stream = std::make_shared<Stream>(*this, handle, format);
    if (const uint32_t result = stream->Open(format, ChosenInputDevice()); result != WAVE_OK) return result;
    std::lock_guard lock(stateMutex_);
    streams_[handle] = std::move(stream);
    return WAVE_OK;
}

uint32_t PulseAudioWaveIn::StartSource(WaveInHandle handle) {
    const std::shared_ptr<Stream> stream = Find(handle);
    return stream ? stream->Start() : WAVE_INVALID_HANDLE;
}

void PulseAudioWaveIn::StopSource(WaveInHandle handle) {
    if (const std::shared_ptr<Stream> stream = Find(handle)) stream->Stop();
}

void PulseAudioWaveIn::CloseSource(WaveInHandle handle) {
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(stateMutex_);
        const auto found = streams_.find(handle);
        if (found == streams_.end()) return;
        stream = std::move(found->second);
        streams_.erase(found);
    }
    stream.reset();  // disconnected, its filler ended
}

}  // namespace platform::audio
