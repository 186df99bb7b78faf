// What every back end of the waveform-audio input device shares: the handles, the prepared and queued
// headers, filling the queued buffers in order, handing them back, the notifications, and (when the back end
// asks for it) the rule that a recording device that delivers nothing for a while has stopped working. A back
// end only supplies the recorded bytes (Deliver) and starts and stops its source.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/audio/WaveIn.h"

namespace platform::audio {

class QueuedWaveIn : public WaveInDriver {
  public:
    ~QueuedWaveIn() override;

    uint32_t Open(WaveInHandle* handle, const WaveFormat* format, ThreadId callbackThread) override;
    uint32_t PrepareHeader(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) override;
    uint32_t UnprepareHeader(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) override;
    uint32_t AddBuffer(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) override;
    uint32_t Start(WaveInHandle handle) override;
    uint32_t Reset(WaveInHandle handle) override;
    uint32_t Close(WaveInHandle handle) override;
    uint32_t GetDroppedFrames(WaveInHandle handle, uint64_t* frames) override;

  protected:
    // The back end's source, called without devicesMutex_ held. StopSource returns only when the source will
    // deliver nothing more for the handle; it is called by Reset and by Close and may find the source
    // stopped.
    virtual uint32_t OpenSource(WaveInHandle handle, const WaveFormat& format) = 0;
    virtual uint32_t StartSource(WaveInHandle handle) = 0;
    virtual void StopSource(WaveInHandle handle) = 0;
    virtual void CloseSource(WaveInHandle handle) = 0;
    // Posts a notification to the callback thread. Called with devicesMutex_ held, so notifications of
    // one handle keep their order.
    virtual void Notify(ThreadId callbackThread, uint32_t message, WaveInHandle handle, WaveHeader* header);

    // For the back end: fills the queued buffers of `handle` with recorded bytes, handing back each one that
    // is full. Returns how many bytes found no queued buffer and were lost (as a device drops what it has no
    // room for); while the device is started they count as dropped.
    size_t Deliver(WaveInHandle handle, const uint8_t* bytes, size_t count);
    // For the back end: how many more bytes the buffer being filled takes before it is handed back (0 while
    // no buffer is queued or the device is stopped).
    size_t RoomInFront(WaveInHandle handle);
    // For the back end: `frames` recorded for `handle` were dropped before they reached Deliver.
    void CountDropped(WaveInHandle handle, uint64_t frames);
    // For the back end: the source has stopped working. The buffer being filled is handed back as it is, and
    // from now on AddBuffer and Start fail with WAVE_NO_DRIVER, so that the caller learns of it.
    void MarkFailed(WaveInHandle handle);
    // For the back end: hands back the buffer being filled as it is, however little it holds.
    void HandBackFront(WaveInHandle handle);
    // For the back end: from now on a started device that delivers nothing for `limit` (counted from its
    // start or its last delivery) has stopped working, as if the back end had called MarkFailed. A thread of
    // the driver's keeps the time; when it finds that the whole process was held (it woke far later than it
    // meant to), each started device gets a whole limit from then on, for its backlog to arrive. The back
    // end's destructor calls StopWatchingSilence first, so that the watch never notifies through a back end
    // that is going away.
    void FailWhenSilentFor(std::chrono::milliseconds limit);
    void StopWatchingSilence();

  private:
    struct Device {
        ThreadId callbackThread = 0;
        std::deque<WaveHeader*> queue;
        bool started = false;
        bool failed = false;
        uint16_t bytesPerFrame = 1;
        uint64_t droppedBytes = 0;                           // by Deliver, for want of a queued buffer
        uint64_t droppedFrames = 0;                          // by the back end
        std::chrono::steady_clock::time_point lastDelivery;  // or the start, whichever came later
    };
    Device* FindLocked(WaveInHandle handle);
    void HandBackLocked(WaveInHandle handle, Device& device);
    void MarkFailedLocked(WaveInHandle handle, Device& device);
    void WatchSilence();
    static uint32_t CheckHeader(const WaveHeader* header, uint32_t headerSize);
    // A valid handle and a well-formed header that is not queued with the device.
    uint32_t CheckIdleHeaderLocked(WaveInHandle handle, const WaveHeader* header, uint32_t headerSize);

    std::mutex devicesMutex_;
    std::map<WaveInHandle, Device> devices_;

    std::chrono::milliseconds silenceLimit_{0};  // guarded by devicesMutex_, like the watch's stop request
    bool stopWatching_ = false;
    std::condition_variable watchWake_;
    std::thread silenceWatch_;
};

}  // namespace platform::audio
