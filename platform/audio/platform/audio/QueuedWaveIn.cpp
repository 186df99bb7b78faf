/*
 * Keeps the queue of caller-owned headers behind each open handle and moves recorded bytes from a
 * back end into them. A header enters through AddBuffer, is filled from the front of the queue by
 * Deliver, and leaves through HandBackLocked, which posts it to the callback thread. devicesMutex_
 * guards the device table and the watch's settings. It is released around StartSource, StopSource
 * and CloseSource, because a source's own thread may be waiting for it inside Deliver, so the
 * handle is looked up again afterwards. An optional watch thread marks started devices as failed
 * once they fall silent.
 */
#include "platform/audio/QueuedWaveIn.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/ThreadName.h"

namespace platform::audio {

namespace {

// Handles count up across every driver of the process, so that a notification of an earlier open can never be
// mistaken for one of a later open.
std::atomic<WaveInHandle> lastHandle{0};

// Limits under 20 ms divide down to a tick of 0 in whole milliseconds, and the watch would then
// spin without waiting.
constexpr std::chrono::milliseconds kShortestTick{1};

}  // namespace

// Stopping twice is harmless: if the back end's destructor has already joined the watch, nothing
// is left to join here.
QueuedWaveIn::~QueuedWaveIn() { StopWatchingSilence(); }

// The pointer is good only while devicesMutex_ stays held, since Close erases the entry. Callers
// that let go of the lock must look the handle up again.
QueuedWaveIn::Device* QueuedWaveIn::FindLocked(WaveInHandle handle) {
    const auto found = devices_.find(handle);
    return found == devices_.end() ? nullptr : &found->second;
}

uint32_t QueuedWaveIn::CheckHeader(const WaveHeader* header, uint32_t headerSize) {
    return header == nullptr || headerSize != sizeof(WaveHeader) ? WAVE_INVALID_PARAM : WAVE_OK;
}

// The message carries the header's address, not a copy, so the header has to outlive the message.
void QueuedWaveIn::Notify(ThreadId callbackThread, uint32_t message, WaveInHandle handle,
                          WaveHeader* header) {
    PostToThread(callbackThread, message, handle, reinterpret_cast<intptr_t>(header));
}

// The source is opened before the device is entered in the table, so a refused open leaves no
// entry and does not touch *handle; it only uses up a number. On success *handle is written before
// WAVE_IN_OPENED is posted, so the number is in place when the message arrives.
uint32_t QueuedWaveIn::Open(WaveInHandle* handle, const WaveFormat* format, ThreadId callbackThread) {
    if (handle == nullptr || format == nullptr) return WAVE_INVALID_PARAM;
    const WaveInHandle opened = ++lastHandle;
    if (const uint32_t result = OpenSource(opened, *format); result != WAVE_OK) return result;
    *handle = opened;
    std::lock_guard lock(devicesMutex_);
    devices_[opened].callbackThread = callbackThread;
    // At least 1, because GetDroppedFrames divides by it.
    devices_[opened].bytesPerFrame = std::max<uint16_t>(1, format->nBlockAlign);
    Notify(callbackThread, WAVE_IN_OPENED, opened, nullptr);
    return WAVE_OK;
}

// The handle is judged before the header, so a bad handle is reported even when the header is bad
// too. The queued flag lives in the header itself, so a header queued on another handle is refused
// as well.
uint32_t QueuedWaveIn::CheckIdleHeaderLocked(WaveInHandle handle, const WaveHeader* header,
                                             uint32_t headerSize) {
    if (!FindLocked(handle)) return WAVE_INVALID_HANDLE;
    if (const uint32_t result = CheckHeader(header, headerSize); result != WAVE_OK) return result;
    return header->dwFlags & WAVE_HEADER_QUEUED ? WAVE_STILL_QUEUED : WAVE_OK;
}

uint32_t QueuedWaveIn::PrepareHeader(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) {
    std::lock_guard lock(devicesMutex_);
    const uint32_t result = CheckIdleHeaderLocked(handle, header, headerSize);
    if (result == WAVE_OK) header->dwFlags |= WAVE_HEADER_PREPARED;
    return result;
}

uint32_t QueuedWaveIn::UnprepareHeader(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) {
    std::lock_guard lock(devicesMutex_);
    const uint32_t result = CheckIdleHeaderLocked(handle, header, headerSize);
    if (result == WAVE_OK) header->dwFlags &= ~WAVE_HEADER_PREPARED;  // an unprepared header is left as it is
    return result;
}

// The header's flags carry its state: prepared, then queued, then done. The driver keeps only the
// pointer, so the caller must leave header and data in place until the header is handed back.
uint32_t QueuedWaveIn::AddBuffer(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) {
    std::lock_guard lock(devicesMutex_);
    Device* device = FindLocked(handle);
    if (!device) return WAVE_INVALID_HANDLE;
    if (const uint32_t result = CheckHeader(header, headerSize); result != WAVE_OK) return result;
    if (device->failed) return WAVE_NO_DRIVER;
    if (!(header->dwFlags & WAVE_HEADER_PREPARED)) return WAVE_UNPREPARED;
    if (header->dwFlags & WAVE_HEADER_QUEUED) return WAVE_STILL_QUEUED;
    // A buffer of length 0 would have no room from the start, and RoomInFront would answer 0 as
    // though nothing were queued.
    if (header->lpData == nullptr || header->dwBufferLength == 0) return WAVE_INVALID_PARAM;
    header->dwFlags = (header->dwFlags & ~WAVE_HEADER_DONE) | WAVE_HEADER_QUEUED;
    header->dwBytesRecorded = 0;
    device->queue.push_back(header);
    return WAVE_OK;
}

// Starting a started device succeeds without touching the source. The started flag is set only
// after StartSource has succeeded; bytes that arrive before that are turned away by Deliver and
// not counted as dropped.
uint32_t QueuedWaveIn::Start(WaveInHandle handle) {
    {
        std::lock_guard lock(devicesMutex_);
        Device* device = FindLocked(handle);
        if (!device) return WAVE_INVALID_HANDLE;
        if (device->failed) return WAVE_NO_DRIVER;
        if (device->started) return WAVE_OK;
    }
    if (const uint32_t result = StartSource(handle); result != WAVE_OK) return result;
    std::lock_guard lock(devicesMutex_);
    if (Device* device = FindLocked(handle)) {
        device->started = true;
        device->lastDelivery = std::chrono::steady_clock::now();
        watchWake_.notify_all();  // the watch rests while no device is started
    }
    return WAVE_OK;
}

// The source is stopped first, so that no Deliver fills a buffer while the queue is emptied.
// Buffers go back in queue order, the first with whatever it holds and the untouched ones with 0
// bytes recorded. The failed flag stays set: only closing the handle and opening a new one gets
// rid of it.
uint32_t QueuedWaveIn::Reset(WaveInHandle handle) {
    {
        std::lock_guard lock(devicesMutex_);
        if (!FindLocked(handle)) return WAVE_INVALID_HANDLE;
    }
    StopSource(handle);
    std::lock_guard lock(devicesMutex_);
    Device* device = FindLocked(handle);
    if (!device) return WAVE_INVALID_HANDLE;
    device->started = false;
    while (!device->queue.empty()) HandBackLocked(handle, *device);
    return WAVE_OK;
}

// Refuses while buffers are queued, before the source is touched, so the caller resets first and
// can then close.
uint32_t QueuedWaveIn::Close(WaveInHandle handle) {
    {
        std::lock_guard lock(devicesMutex_);
        Device* device = FindLocked(handle);
        if (!device) return WAVE_INVALID_HANDLE;
        if (!device->queue.empty()) return WAVE_STILL_QUEUED;
    }
    StopSource(handle);
    CloseSource(handle);
    std::lock_guard lock(devicesMutex_);
    // Copied out because the entry is gone by the time the notification is posted.
    const ThreadId callbackThread = devices_[handle].callbackThread;
    devices_.erase(handle);
    Notify(callbackThread, WAVE_IN_CLOSED, handle, nullptr);
    return WAVE_OK;
}

// The header leaves the queue and its flags are settled before the message is posted, as the
// receiver may read or requeue it as soon as the message arrives.
void QueuedWaveIn::HandBackLocked(WaveInHandle handle, Device& device) {
    WaveHeader* header = device.queue.front();
    device.queue.pop_front();
    header->dwFlags = (header->dwFlags & ~WAVE_HEADER_QUEUED) | WAVE_HEADER_DONE;
    Notify(device.callbackThread, WAVE_IN_DATA, handle, header);
}

// One call may span several buffers. With 1000 bytes arriving, 400 bytes of room in the first
// buffer and an empty second one of 1000, the first takes 400 and is handed back, and the second
// keeps 600 and stays in front for the next call.
size_t QueuedWaveIn::Deliver(WaveInHandle handle, const uint8_t* bytes, size_t count) {
    std::lock_guard lock(devicesMutex_);
    Device* device = FindLocked(handle);
    if (!device || !device->started || device->failed) return count;
    // Bytes that find no buffer still count as a sign of life; an empty delivery does not.
    if (count > 0) device->lastDelivery = std::chrono::steady_clock::now();
    while (count > 0 && !device->queue.empty()) {
        WaveHeader* header = device->queue.front();
        // Cannot go below zero: a copy never exceeds the room, and a full buffer leaves the queue
        // at once.
        const size_t room = header->dwBufferLength - header->dwBytesRecorded;
        const size_t taken = std::min(room, count);
        std::memcpy(header->lpData + header->dwBytesRecorded, bytes, taken);
        header->dwBytesRecorded += static_cast<uint32_t>(taken);
        bytes += taken;
        count -= taken;
        if (header->dwBytesRecorded == header->dwBufferLength) HandBackLocked(handle, *device);
    }
    device->droppedBytes += count;
    return count;
}

// The answer holds only for the moment, since another thread may deliver or reset as soon as the
// lock is released.
size_t QueuedWaveIn::RoomInFront(WaveInHandle handle) {
    std::lock_guard lock(devicesMutex_);
    const Device* device = FindLocked(handle);
    if (!device || !device->started || device->failed || device->queue.empty()) return 0;
    const WaveHeader* header = device->queue.front();
    return header->dwBufferLength - header->dwBytesRecorded;
}

void QueuedWaveIn::CountDropped(WaveInHandle handle, uint64_t frames) {
    std::lock_guard lock(devicesMutex_);
    if (Device* device = FindLocked(handle)) device->droppedFrames += frames;
}

// Bytes are summed before the division. With 4 bytes per frame, losses of 6 and then 2 bytes give
// 1 and then 2 frames, where dividing each loss alone would give 1 in all.
uint32_t QueuedWaveIn::GetDroppedFrames(WaveInHandle handle, uint64_t* frames) {
    std::lock_guard lock(devicesMutex_);
    const Device* device = FindLocked(handle);
    if (!device) return WAVE_INVALID_HANDLE;
    if (frames == nullptr) return WAVE_INVALID_PARAM;
    // A frame split by a full buffer counts once it is whole.
    *frames = device->droppedFrames + device->droppedBytes / device->bytesPerFrame;
    return WAVE_OK;
}

void QueuedWaveIn::HandBackFront(WaveInHandle handle) {
    std::lock_guard lock(devicesMutex_);
    Device* device = FindLocked(handle);
    if (device && !device->queue.empty()) HandBackLocked(handle, *device);
}

void QueuedWaveIn::MarkFailed(WaveInHandle handle) {
    std::lock_guard lock(devicesMutex_);
    if (Device* device = FindLocked(handle)) MarkFailedLocked(handle, *device);
}

// Only the front buffer goes back, and only the first time. The others stay queued until Reset,
// and with an empty queue the caller learns of the failure from its next AddBuffer or Start.
void QueuedWaveIn::MarkFailedLocked(WaveInHandle handle, Device& device) {
    if (device.failed) return;
    device.failed = true;
    if (!device.queue.empty()) HandBackLocked(handle, device);
}

// A second call while the watch runs only changes the limit and wakes it; after
// StopWatchingSilence a new thread is started.
void QueuedWaveIn::FailWhenSilentFor(std::chrono::milliseconds limit) {
    {
        std::lock_guard lock(devicesMutex_);
        silenceLimit_ = limit;
        stopWatching_ = false;
    }
    watchWake_.notify_all();
    if (!silenceWatch_.joinable())
        silenceWatch_ = std::thread([this] {
            platform::NameCurrentThread("silence watch");
            WatchSilence();
        });
}

// The join happens without the lock, because the watch needs devicesMutex_ to see the request and
// leave.
void QueuedWaveIn::StopWatchingSilence() {
    {
        std::lock_guard lock(devicesMutex_);
        stopWatching_ = true;
    }
    watchWake_.notify_all();
    if (silenceWatch_.joinable()) silenceWatch_.join();
}

void QueuedWaveIn::WatchSilence() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(devicesMutex_);
    auto lastTick = Clock::now();
    while (!stopWatching_) {
        // The watch ticks twenty times per limit while a device is started. A tick that comes far later than
        // that means that the whole process was held (stopped by SIGSTOP, or not scheduled): no thread of
        // ours could take what the device recorded meanwhile, so that time is no silence of the device's.
        // Each started device then gets a whole limit from now for its backlog to arrive.
        const auto now = Clock::now();
        // With a limit of 2000 ms the tick is 100 ms, and a gap of more than 500 ms counts as
        // held.
        const bool processWasHeld = now - lastTick > silenceLimit_ / 4;
        bool anyStarted = false;
        for (auto& [handle, device] : devices_) {
            // A failed device no longer counts as started, so the watch rests once every started
            // device has failed.
            if (!device.started || device.failed) continue;
            anyStarted = true;
            if (processWasHeld)
                device.lastDelivery = now;
            else if (device.lastDelivery + silenceLimit_ <= now)
                MarkFailedLocked(handle, device);
        }
        if (anyStarted) {
            lastTick = now;
            // Waiting releases devicesMutex_, so deliveries go on between ticks. An early wake
            // only makes the next check come sooner.
            watchWake_.wait_until(lock, now + std::max<Clock::duration>(silenceLimit_ / 20, kShortestTick));
        } else {
            watchWake_.wait(lock);  // until a start, a new limit or the end
            // Taken afresh after the rest, or the idle time would look like a held process.
            lastTick = Clock::now();
        }
    }
}

}  // namespace platform::audio
