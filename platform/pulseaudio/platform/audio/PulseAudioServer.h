// What the PulseAudio back ends share: the connection to the sound server (its threaded main loop and
// context, made at the first need and made afresh once the server has gone away), the lock of that loop, and
// the listing of the server's sources or sinks. PulseAudioWaveIn records and PulseAudioWaveOut plays through
// one each.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::audio::pulse {

// The name the server shows for the program's connections and streams.
constexpr const char* kClientName = "Oscilloscope";

// What a stream that the server refused to make or connect fails with. The format was checked before it was
// asked for, so an argument the server finds invalid is the device's name (one that no device could have).
uint32_t ResultOfFailedStream(int error);

// Holds the main loop's lock, which the loop's thread holds while it calls back.
class LoopLock {
  public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

class Server {
  public:
    enum class Connection { Ready, NoAnswer, NoServer };
    enum class Side { Sources, Sinks };
    struct Device {
        std::string name, description;
        uint8_t channels;
    };
    struct Listing {
        std::string defaultDevice;
        std::vector<Device> devices;
    };

    // `loopName` names the main loop's thread.
    explicit Server(const char* loopName);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    pa_threaded_mainloop* Loop() const { return loop_; }
    pa_context* Context() const { return context_; }  // with the loop's lock held

    // A context ready for requests, a server that did not answer within `bound`, or none to connect to.
    Connection Connect(std::chrono::milliseconds bound);
    // The server's sources or sinks and its default one; nothing when it did not answer within `bound`.
    std::optional<Listing> List(Side side, std::chrono::milliseconds bound);

  private:
    // With the loop's lock held, as the next one.
    bool NewContext();
    void DropContext();

    static void OnContextState(pa_context* context, void* self);
    static void OnServerInfo(pa_context*, const pa_server_info* info, void* self);
    static void OnSource(pa_context*, const pa_source_info* info, int last, void* self);
    static void OnSink(pa_context*, const pa_sink_info* info, int last, void* self);
    void Add(int last, const char* name, const char* description, uint8_t channels);

    pa_threaded_mainloop* const loop_;
    pa_context* context_ = nullptr;  // touched with the loop's lock held
    std::mutex mutex_;               // guards what the callbacks tell, below
    std::condition_variable changed_;
    pa_context_state_t contextState_ = PA_CONTEXT_UNCONNECTED;
    Side listed_ = Side::Sources;  // what the listing under way is of
    Listing listing_;
    int answersDue_ = 0;
};

}  // namespace platform::audio::pulse
