/*
 * Plays rendered audio through a PulseAudio stream and lists the server's sinks; the public class
 * only forwards to Impl, which holds the state. Start connects, creates the stream under the loop
 * lock, then sleeps until the state callback reports it ready or failed. From then on the
 * library's thread pulls frames through OnWritable, which calls the renderer. The stream belongs
 * to the loop lock, the callbacks' reports and the chosen name to mutex_, and the flag and
 * counters are atomics. The renderer is kept by pointer, so it must outlive the stream.
 */
#include "platform/audio/PulseAudioWaveOut.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/audio/PulseAudioServer.h"

namespace platform::audio {

using pulse::kClientName;
using pulse::LoopLock;
using pulse::ResultOfFailedStream;

namespace {

// Also what Latency answers while there is no measurement.
constexpr std::chrono::microseconds kTargetLatency{100000};
constexpr std::chrono::microseconds kRefill{20000};

pa_sample_spec SampleFormatOf(const OutputFormat& format) {
    return {format.sample == OutputSample::Int16 ? PA_SAMPLE_S16LE : PA_SAMPLE_FLOAT32LE, format.rateHz,
            static_cast<uint8_t>(format.channels)};
}

}  // namespace

class PulseAudioWaveOut::Impl {
  public:
    // loop_ is read from server_, so server_ has to stay declared before it: members are
    // initialised in order of declaration.
    Impl() : server_("pulse output"), loop_(server_.Loop()) {}
    // The stream goes before the connection it was made on (server_, after this).
    ~Impl() {
        if (loop_) Stop();
    }

    uint32_t Start(const OutputFormat& format, OutputRenderer& renderer) {
        if (!IsOutputFormat(format)) return WAVE_BAD_FORMAT;
        std::lock_guard startLock(startMutex_);
        // A stream that the server dropped has already cleared playing_, so it does not count as
        // busy here.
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
        // Written without the loop lock: Stop has dropped the old stream, so no callback can be
        // reading these fields.
        format_ = format;
        renderer_ = &renderer;
        // A piece of the buffer as floats, for a 16-bit stream to render into before converting.
        scratch_.assign(
            format.sample == OutputSample::Int16 ? size_t{format.rateHz} * format.channels / 10 : 0, 0);
        underruns_ = 0;
        rendered_ = 0;
        {
            // Reset before the new stream exists; otherwise the wait below could take the previous
            // stream's last state for this one's and end at once.
            std::lock_guard lock(mutex_);
            streamState_ = PA_STREAM_CREATING;
        }
        const std::string device = Chosen();
        {
            LoopLock lock(loop_);
            pa_context* context = server_.Context();
            // The connection may have failed again between Connect and this lock.
            if (!context || pa_context_get_state(context) != PA_CONTEXT_READY) return WAVE_BAD_DEVICE;
            const pa_sample_spec sampleFormat = SampleFormatOf(format);
            stream_ = pa_stream_new(context, kClientName, &sampleFormat, nullptr);
            if (!stream_) return ResultOfFailedStream(pa_context_errno(context));
            pa_stream_set_state_callback(stream_, &Impl::OnStreamState, this);
            pa_stream_set_write_callback(stream_, &Impl::OnWritable, this);
            pa_stream_set_underflow_callback(stream_, &Impl::OnUnderflow, this);
            // In the library's order: maximum length, target length, prebuffering, minimum
            // request, and a fragment size that only recording uses. Minus one leaves the choice
            // to the server. At 48,000 Hz, 16-bit stereo, the target is 19,200 bytes and the
            // request 3,840.
            const pa_buffer_attr attributes{
                static_cast<uint32_t>(-1),
                static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatency.count(), &sampleFormat)),
                static_cast<uint32_t>(-1),
                static_cast<uint32_t>(pa_usec_to_bytes(kRefill.count(), &sampleFormat)),
                static_cast<uint32_t>(-1)};
            // The first flag makes the target cover the device's latency too, not just the
            // stream's buffer; the other two keep timing data fresh and interpolated, which
            // Latency and Clock rely on.
            const auto flags = static_cast<pa_stream_flags_t>(
                PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
            // A null name means the server's default sink.
            if (pa_stream_connect_playback(stream_, device.empty() ? nullptr : device.c_str(), &attributes,
                                           flags, nullptr, nullptr) < 0) {
                // Read before DropStream, whose own library calls may change the context's error.
                const int error = pa_context_errno(context);
                DropStream();
                return ResultOfFailedStream(error);
            }
        }
        std::unique_lock lock(mutex_);
        // The stored state is tested before sleeping, so a callback that came between releasing
        // the loop lock and this wait is not lost.
        const bool settled = changed_.wait_for(lock, SILENT_DEVICE_LIMIT,
                                               [this] { return streamState_ != PA_STREAM_CREATING; });
        const pa_stream_state_t state = streamState_;
        const int error = streamError_;
        // Released before the loop lock is taken: OnStreamState takes mutex_ while the loop lock
        // is held, so the opposite order here could deadlock.
        lock.unlock();
        if (!settled || state != PA_STREAM_READY) {
            LoopLock loopLock(loop_);
            DropStream();
            return settled ? ResultOfFailedStream(error) : WAVE_NO_DRIVER;
        }
        playing_ = true;
        return WAVE_OK;
    }

    // May be repeated, since without a stream there is nothing to drop. The loop lock waits for a
    // running callback to finish, so the renderer is no longer called for that stream afterwards.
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

    // Turns the played time into frames: 500,000 microseconds at 48,000 Hz give 24,000. Until the
    // library knows a position above zero, the answer is a default OutputClock.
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
        const std::optional<pulse::Server::Listing> listing =
            server_.List(pulse::Server::Side::Sinks, SILENT_DEVICE_LIMIT);
        if (!listing) return {Outcome::NoAnswer, {}, 0};
        std::vector<OutputDevice> devices;
        // The default sink moves to the front and the others keep their order: A, B, C with B as
        // default become B, A, C. If no name matches, the order stays as found.
        for (const pulse::Server::Device& found : listing->devices) {
            const OutputDevice sink{found.name, found.description};
            if (sink.name == listing->defaultDevice)
                devices.insert(devices.begin(), sink);
            else
                devices.push_back(sink);
        }
        return {Outcome::Listed, std::move(devices), 0};
    }

    // Read by the next Start; a stream already playing stays where it is. An empty name selects
    // the default.
    void Choose(const std::string& name) {
        std::lock_guard lock(mutex_);
        chosen_ = name;
    }
    std::string Chosen() {
        std::lock_guard lock(mutex_);
        return chosen_;
    }

  private:
    using Connection = pulse::Server::Connection;

    // A connection that has failed takes its stream with it, as it always has: the stream failed with it.
    Connection Connect() {
        if (loop_) {
            LoopLock lock(loop_);
            pa_context* context = server_.Context();
            if (context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) DropStream();
        }
        return server_.Connect(SILENT_DEVICE_LIMIT);
    }

    // No callback comes with the stream from now on: the loop calls back with its lock held.
    void DropStream() {
        // The caller holds the loop lock.
        if (!stream_) return;
        // Cleared before disconnecting, so that a deliberate end is not reported to OnStreamState.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        // Only a stream being created or ready can be disconnected; a failed one just has its
        // reference released.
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
        // The library may offer less room than asked, so this repeats until less than one frame is
        // left. For 16-bit stereo at 48,000 Hz the scratch buffer holds 9,600 floats, or 4,800
        // frames, so a request for 9,600 frames takes at least two passes.
        while (wanted >= bytesPerFrame) {
            void* data = nullptr;
            size_t bytes = wanted;
            if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data) return;
            size_t frames = std::min(bytes, wanted) / bytesPerFrame;
            if (me.format_.sample == OutputSample::Int16)
                frames = std::min(frames, me.scratch_.size() / channels);
            if (frames == 0) {
                // A begun write must be either written or cancelled.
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
            // The data lies in the library's own buffer, so no free callback is needed.
            pa_stream_write(stream, data, frames * bytesPerFrame, nullptr, 0, PA_SEEK_RELATIVE);
            // Relaxed order is enough, as the counter publishes no other data.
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
        // Saved now, because later calls on the context may overwrite its error before Start reads
        // it.
        me.streamError_ = pa_context_errno(pa_stream_get_context(stream));
        me.changed_.notify_all();
    }
    pulse::Server server_;
    pa_threaded_mainloop* const loop_;  // the server's
    std::mutex startMutex_;             // one Start at a time
    // Touched with the loop's lock held, or before the stream exists.
    pa_stream* stream_ = nullptr;
    // This and the next two fields are read by OnWritable without mutex_, so they must not change
    // while a stream can call back.
    OutputFormat format_;
    OutputRenderer* renderer_ = nullptr;
    std::vector<float> scratch_;

    std::atomic<bool> playing_{false};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<uint64_t> rendered_{0};

    std::mutex mutex_;  // guards what follows: what the stream callbacks tell, and the choice
    std::condition_variable changed_;
    pa_stream_state_t streamState_ = PA_STREAM_UNCONNECTED;
    int streamError_ = PA_OK;
    std::string chosen_;
};

PulseAudioWaveOut::PulseAudioWaveOut() : impl(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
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
