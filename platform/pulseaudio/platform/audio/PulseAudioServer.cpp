/*
 * Keeps one connection to the sound server and asks it for its sources or sinks, turning
 * PulseAudio's callbacks into calls that wait within a bound. Connect makes or replaces the
 * context, and must have returned Ready before List sends its requests on it. The callbacks run
 * with the loop's lock held, store what they learn under mutex_ and signal changed_, on which the
 * caller waits. Where both locks are held, the loop's comes first and mutex_ second.
 */
#include "platform/audio/PulseAudioServer.h"

#include "platform/audio/WaveIn.h"

namespace platform::audio::pulse {

uint32_t ResultOfFailedStream(int error) {
    switch (error) {
        case PA_ERR_NOTSUPPORTED:
            return WAVE_BAD_FORMAT;
        case PA_ERR_BUSY:
            return WAVE_DEVICE_BUSY;
        default:  // no such device, or no server behind it
            return WAVE_BAD_DEVICE;
    }
}

Server::Server(const char* loopName) : loop_(pa_threaded_mainloop_new()) {
    // Without a loop the object still stands: Connect then answers NoServer, and the destructor
    // has nothing to undo.
    if (!loop_) return;
    pa_threaded_mainloop_set_name(loop_, loopName);
    pa_threaded_mainloop_start(loop_);
}

Server::~Server() {
    if (!loop_) return;
    {
        LoopLock lock(loop_);
        DropContext();
    }
    // The loop's lock must be free here, since stopping waits for the loop's thread, which needs
    // that lock to finish.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

Server::Connection Server::Connect(std::chrono::milliseconds bound) {
    if (!loop_) return Connection::NoServer;
    {
        LoopLock lock(loop_);
        if (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) DropContext();
        if (!context_ && !NewContext()) return Connection::NoServer;
    }
    // The loop's lock is released by now; held through the wait, it would keep OnContextState from
    // ever reporting the state waited for.
    std::unique_lock lock(mutex_);
    const bool settled = changed_.wait_for(lock, bound, [this] {
        return contextState_ == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(contextState_);
    });
    // The context stays as it is, so a later Connect goes on waiting for the same attempt if it is
    // still under way.
    if (!settled) return Connection::NoAnswer;
    return contextState_ == PA_CONTEXT_READY ? Connection::Ready : Connection::NoServer;
}

std::optional<Server::Listing> Server::List(Side side, std::chrono::milliseconds bound) {
    {
        std::lock_guard lock(mutex_);
        listed_ = side;
        listing_ = {};
        // One answer is the server info, the other the end of the device list: 2, 1, 0 in
        // whichever order they come. Set before the requests go out, so that no answer is counted
        // too early.
        answersDue_ = 2;
    }
    pa_operation* serverInfo;
    pa_operation* devices;
    {
        LoopLock lock(loop_);
        serverInfo = pa_context_get_server_info(context_, &Server::OnServerInfo, this);
        devices = side == Side::Sources ? pa_context_get_source_info_list(context_, &Server::OnSource, this)
                                        : pa_context_get_sink_info_list(context_, &Server::OnSink, this);
    }
    std::unique_lock lock(mutex_);
    // A request that could not be made counts as no answer at once, without waiting out the bound.
    const bool answered =
        serverInfo && devices && changed_.wait_for(lock, bound, [this] { return answersDue_ == 0; });
    // A callback holds the loop's lock while it waits for mutex_, so taking the loop's lock with
    // mutex_ still held could deadlock.
    lock.unlock();
    LoopLock loopLock(loop_);
    for (pa_operation* operation : {serverInfo, devices}) {
        if (!operation) continue;
        if (!answered) pa_operation_cancel(operation);  // no late answer reaches a later listing
        pa_operation_unref(operation);
    }
    if (!answered) return std::nullopt;
    std::lock_guard stateLock(mutex_);
    return listing_;
}

bool Server::NewContext() {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), kClientName);
    if (!context_) return false;
    {
        std::lock_guard lock(mutex_);
        contextState_ = PA_CONTEXT_UNCONNECTED;
    }
    // Set before connecting, so that no state change is missed; mutex_ is free again because the
    // callback may run within the connect call itself.
    pa_context_set_state_callback(context_, &Server::OnContextState, this);
    // Never starts a server of its own: no server is no sound device.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        DropContext();
        return false;
    }
    return true;
}

void Server::DropContext() {
    if (!context_) return;
    // Cleared first, so that the state change of the disconnect is not reported to this object.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void Server::OnContextState(pa_context* context, void* self) {
    auto& server = *static_cast<Server*>(self);
    std::lock_guard lock(server.mutex_);
    server.contextState_ = pa_context_get_state(context);
    server.changed_.notify_all();
}

void Server::OnServerInfo(pa_context*, const pa_server_info* info, void* self) {
    auto& server = *static_cast<Server*>(self);
    std::lock_guard lock(server.mutex_);
    if (info) {
        const char* name =
            server.listed_ == Side::Sources ? info->default_source_name : info->default_sink_name;
        if (name) server.listing_.defaultDevice = name;
    }
    // A failed request comes with a null info and still counts as answered, leaving the default
    // device's name empty.
    --server.answersDue_;
    server.changed_.notify_all();
}

void Server::OnSource(pa_context*, const pa_source_info* info, int last, void* self) {
    static_cast<Server*>(self)->Add(last, info ? info->name : nullptr, info ? info->description : nullptr,
                                    info ? info->sample_spec.channels : 0);
}

void Server::OnSink(pa_context*, const pa_sink_info* info, int last, void* self) {
    static_cast<Server*>(self)->Add(last, info ? info->name : nullptr, info ? info->description : nullptr,
                                    info ? info->sample_spec.channels : 0);
}

// One device of the list the server is giving, or (`last`) the list's end.
void Server::Add(int last, const char* name, const char* description, uint8_t channels) {
    std::lock_guard lock(mutex_);
    // Two devices make three calls: two with `last` at 0, then one without a device. A negative
    // `last` reports an error and ends the list too, keeping the devices already added.
    if (last) {
        --answersDue_;
        changed_.notify_all();
    } else if (name) {
        listing_.devices.push_back({name, description ? description : name, channels});
    }
}

}  // namespace platform::audio::pulse
