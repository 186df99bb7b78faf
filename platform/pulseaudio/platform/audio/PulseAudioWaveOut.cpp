#include "platform/audio/PulseAudioWaveOut.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform::audio {

namespace {

constexpr const char* kClientName = "Oscilloscope";
constexpr std::chrono::microseconds kTargetLatency{100000};
constexpr std::chrono::microseconds kRefill{20000};

pa_sample_spec SampleFormatOf(const OutputFormat& format) {
    return {format.sample == OutputSample::Int16 ? PA_SAMPLE_S16LE : PA_SAMPLE_FLOAT32LE, format.rateHz,
            static_cast<uint8_t>(format.channels)};
}

uint32_t ResultOfFailedStart(int error) {
    switch (error) {
        case PA_ERR_NOTSUPPORTED:
            return WAVE_BAD_FORMAT;
        case PA_ERR_BUSY:
            return WAVE_DEVICE_BUSY;
        default:  // no such sink, or no server behind it
            return WAVE_BAD_DEVICE;
    }
}

class LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

}  // namespace

class PulseAudioWaveOut::Impl {
  public:
    Impl() : loop_(pa_threaded_mainloop_new()) {
        if (!loop_) return;
        pa_threaded_mainloop_set_name(loop_, "pulse output");
        pa_threaded_mainloop_start(loop_);
    }
    ~Impl() {
        if (!loop_) return;
        Stop();
        {
            LoopLock lock(loop_);
            DropContext();
        }
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    uint32_t Start(const OutputFormat& format, OutputRenderer& renderer) {
        if (!IsOutputFormat(format)) return WAVE_BAD_FORMAT;
        std::lock_guard startLock(startMutex_);
        if (playing_.load()) return WAVE_DEVICE_BUSY;
        Stop();  // a stream that failed by itself is closed first
        switch (Connect()) {
            case Connection::NoServer:
                return WAVE_BAD_DEVICE;
            case Connection::NoAnswer:
                return WAVE_NO_DRIVER;
            case Connection::Ready:
                break;
        }
        format_ = format;
        renderer_ = &renderer;
        // A piece of the buffer as floats, for a 16-bit stream to render into before converting.
        scratch_.assign(
            format.sample == OutputSample::Int16 ? size_t{format.rateHz} * format.channels / 10 : 0, 0);
        underruns_ = 0;
        rendered_ = 0;
        {
            std::lock_guard lock(mutex_);
            streamState_ = PA_STREAM_CREATING;
        }
        const std::string device = Chosen();
        {
            LoopLock lock(loop_);
            if (!context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return WAVE_BAD_DEVICE;
            const pa_sample_spec sampleFormat = SampleFormatOf(format);
            stream_ = pa_stream_new(context_, kClientName, &sampleFormat, nullptr);
            if (!stream_) return ResultOfFailedStart(pa_context_errno(context_));
            pa_stream_set_state_callback(stream_, &Impl::OnStreamState, this);
            pa_stream_set_write_callback(stream_, &Impl::OnWritable, this);
            pa_stream_set_underflow_callback(stream_, &Impl::OnUnderflow, this);
            const pa_buffer_attr attributes{
                static_cast<uint32_t>(-1),
                static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatency.count(), &sampleFormat)),
                static_cast<uint32_t>(-1),
                static_cast<uint32_t>(pa_usec_to_bytes(kRefill.count(), &sampleFormat)),
                static_cast<uint32_t>(-1)};
            const auto flags = static_cast<pa_stream_flags_t>(
                PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
            if (pa_stream_connect_playback(stream_, device.empty() ? nullptr : device.c_str(), &attributes,
                                           flags, nullptr, nullptr) < 0) {
                const int error = pa_context_errno(context_);
                DropStream();
                return ResultOfFailedStart(error);
            }
        }
        std::unique_lock lock(mutex_);
        const bool settled = changed_.wait_for(lock, SILENT_DEVICE_LIMIT,
                                               [this] { return streamState_ != PA_STREAM_CREATING; });
        const pa_stream_state_t state = streamState_;
        const int error = streamError_;
        lock.unlock();
        if (!settled || state != PA_STREAM_READY) {
            LoopLock loopLock(loop_);
            DropStream();
            return settled ? ResultOfFailedStart(error) : WAVE_NO_DRIVER;
        }
        playing_ = true;
        return WAVE_OK;
    }

    void Stop() {
        playing_ = false;
        LoopLock lock(loop_);
        DropStream();
    }

    bool Playing() const { return playing_.load(); }
    uint64_t Underruns() const { return underruns_.load(); }
    uint64_t FramesRendered() const { return rendered_.load(); }

    std::chrono::microseconds Latency() {
        LoopLock lock(loop_);
        pa_usec_t latency = 0;
        int negative = 0;
        if (!stream_ || pa_stream_get_latency(stream_, &latency, &negative) < 0) return kTargetLatency;
        return std::chrono::microseconds(negative ? 0 : latency);
    }

    OutputClock Clock() {
        LoopLock lock(loop_);
        pa_usec_t played = 0;
        if (!stream_ || pa_stream_get_time(stream_, &played) < 0 || played == 0) return {};
        const auto now = std::chrono::steady_clock::now();
        return {true, played * format_.rateHz / 1000000, now};
    }

    OutputDeviceListing List() {
        using Outcome = OutputDeviceListing::Outcome;
        switch (Connect()) {
            case Connection::NoServer:
                return {};
            case Connection::NoAnswer:
                return {Outcome::NoAnswer, {}, 0};
            case Connection::Ready:
                break;
        }
        {
            std::lock_guard lock(mutex_);
            sinks_.clear();
            defaultSink_.clear();
            answersDue_ = 2;
        }
        pa_operation* operations[2];
        {
            LoopLock lock(loop_);
            operations[0] = pa_context_get_server_info(context_, &Impl::OnServerInfo, this);
            operations[1] = pa_context_get_sink_info_list(context_, &Impl::OnSink, this);
        }
        std::unique_lock lock(mutex_);
        const bool answered =
            operations[0] && operations[1] &&
            changed_.wait_for(lock, SILENT_DEVICE_LIMIT, [this] { return answersDue_ == 0; });
        lock.unlock();
        {
            LoopLock loopLock(loop_);
            for (pa_operation* operation : operations) {
                if (!operation) continue;
                if (!answered) pa_operation_cancel(operation);
                pa_operation_unref(operation);
            }
        }
        if (!answered) return {Outcome::NoAnswer, {}, 0};
        lock.lock();
        std::vector<OutputDevice> devices;
        for (const OutputDevice& sink : sinks_) {
            if (sink.name == defaultSink_)
                devices.insert(devices.begin(), sink);
            else
                devices.push_back(sink);
        }
        return {Outcome::Listed, std::move(devices), 0};
    }

    void Choose(const std::string& name) {
        std::lock_guard lock(mutex_);
        chosen_ = name;
    }
    std::string Chosen() {
        std::lock_guard lock(mutex_);
        return chosen_;
    }

  private:
    enum class Connection { Ready, NoAnswer, NoServer };

    Connection Connect() {
        if (!loop_) return Connection::NoServer;
        {
            LoopLock lock(loop_);
            if (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) DropContext();
            if (!context_ && !NewContext()) return Connection::NoServer;
        }
        std::unique_lock lock(mutex_);
        const bool settled = changed_.wait_for(lock, SILENT_DEVICE_LIMIT, [this] {
            return contextState_ == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(contextState_);
        });
        if (!settled) return Connection::NoAnswer;
        return contextState_ == PA_CONTEXT_READY ? Connection::Ready : Connection::NoServer;
    }

    // With the loop's lock held, as the next two.
    bool NewContext() {
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), kClientName);
        if (!context_) return false;
        {
            std::lock_guard lock(mutex_);
            contextState_ = PA_CONTEXT_UNCONNECTED;
        }
        pa_context_set_state_callback(context_, &Impl::OnContextState, this);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            DropContext();
            return false;
        }
        return true;
    }
    void DropContext() {
        DropStream();
        if (!context_) return;
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    // No callback comes with the stream from now on: the loop calls back with its lock held.
    void DropStream() {
        if (!stream_) return;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        renderer_ = nullptr;
    }

    // The library's thread, asking for `wanted` bytes: no lock, no allocation.
    static void OnWritable(pa_stream* stream, size_t wanted, void* self) {
        auto& me = *static_cast<Impl*>(self);
        const size_t bytesPerFrame = me.format_.BytesPerFrame();
        const unsigned channels = me.format_.channels;
        while (wanted >= bytesPerFrame) {
            void* data = nullptr;
            size_t bytes = wanted;
            if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data) return;
            size_t frames = std::min(bytes, wanted) / bytesPerFrame;
            if (me.format_.sample == OutputSample::Int16)
                frames = std::min(frames, me.scratch_.size() / channels);
            if (frames == 0) {
                pa_stream_cancel_write(stream);
                return;
            }
            if (me.format_.sample == OutputSample::Float32) {
                me.renderer_->Render(static_cast<float*>(data), frames, channels);
            } else {
                me.renderer_->Render(me.scratch_.data(), frames, channels);
                auto* samples = static_cast<int16_t*>(data);
                for (size_t i = 0; i < frames * channels; ++i) samples[i] = ToInt16(me.scratch_[i]);
            }
            pa_stream_write(stream, data, frames * bytesPerFrame, nullptr, 0, PA_SEEK_RELATIVE);
            me.rendered_.fetch_add(frames, std::memory_order_relaxed);
            wanted -= frames * bytesPerFrame;
        }
    }
    static void OnUnderflow(pa_stream*, void* self) {
        static_cast<Impl*>(self)->underruns_.fetch_add(1, std::memory_order_relaxed);
    }
    static void OnStreamState(pa_stream* stream, void* self) {
        auto& me = *static_cast<Impl*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (!PA_STREAM_IS_GOOD(state)) me.playing_ = false;  // the server went away or dropped the stream
        std::lock_guard lock(me.mutex_);
        me.streamState_ = state;
        me.streamError_ = pa_context_errno(pa_stream_get_context(stream));
        me.changed_.notify_all();
    }
    static void OnContextState(pa_context* context, void* self) {
        auto& me = *static_cast<Impl*>(self);
        std::lock_guard lock(me.mutex_);
        me.contextState_ = pa_context_get_state(context);
        me.changed_.notify_all();
    }
    static void OnServerInfo(pa_context*, const pa_server_info* info, void* self) {
        auto& me = *static_cast<Impl*>(self);
        std::lock_guard lock(me.mutex_);
        if (info && info->default_sink_name) me.defaultSink_ = info->default_sink_name;
        --me.answersDue_;
        me.changed_.notify_all();
    }
    static void OnSink(pa_context*, const pa_sink_info* info, int last, void* self) {
        auto& me = *static_cast<Impl*>(self);
        std::lock_guard lock(me.mutex_);
        if (last) {
            --me.answersDue_;
            me.changed_.notify_all();
        } else if (info) {
            me.sinks_.push_back({info->name, info->description ? info->description : info->name});
        }
    }

    pa_threaded_mainloop* const loop_;
    std::mutex startMutex_;  // one Start at a time
    // Touched with the loop's lock held, or before the stream exists.
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    OutputFormat format_;
    OutputRenderer* renderer_ = nullptr;
    std::vector<float> scratch_;

    std::atomic<bool> playing_{false};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> rendered_{0};

    std::mutex mutex_;  // guards what follows: what the callbacks tell, and the choice
    std::condition_variable changed_;
    pa_context_state_t contextState_ = PA_CONTEXT_UNCONNECTED;
    pa_stream_state_t streamState_ = PA_STREAM_UNCONNECTED;
    int streamError_ = PA_OK;
    std::vector<OutputDevice> sinks_;
    std::string defaultSink_;
    int answersDue_ = 0;
    std::string chosen_;
};

PulseAudioWaveOut::PulseAudioWaveOut() : impl(std::make_unique<Impl>()) {}
PulseAudioWaveOut::~PulseAudioWaveOut() = default;

uint32_t PulseAudioWaveOut::Start(const OutputFormat& format, OutputRenderer& renderer) {
    return impl->Start(format, renderer);
}
void PulseAudioWaveOut::Stop() { impl->Stop(); }
bool PulseAudioWaveOut::Playing() { return impl->Playing(); }
uint64_t PulseAudioWaveOut::Underruns() { return impl->Underruns(); }
uint64_t PulseAudioWaveOut::FramesRendered() { return impl->FramesRendered(); }
std::chrono::microseconds PulseAudioWaveOut::Latency() { return impl->Latency(); }
OutputClock PulseAudioWaveOut::Clock() { return impl->Clock(); }
OutputDeviceListing PulseAudioWaveOut::ListOutputDevices() { return impl->List(); }
void PulseAudioWaveOut::ChooseOutputDevice(const std::string& name) { impl->Choose(name); }
std::string PulseAudioWaveOut::ChosenOutputDevice() { return impl->Chosen(); }

}  // namespace platform::audio
