// The sound-card capture thread: on request it opens the chosen input at its road's format (Road.h), by
// default 8-bit mono PCM at 20,000 samples/s into 20 rotating buffers of 2,000 bytes, at any other format
// into 20 buffers of 20 ms (WAVE_BUFFER_MS), and puts every recorded buffer
// into the road. It works only from its message queue: the window's requests and the device's
// notifications. A failing device call is shown to the user (in a message box on the GUI thread, while this
// thread waits for it to be closed) and ends the thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CaptureFormat.h"
#include "Constants.h"
#include "platform/Assertions.h"
#include "platform/WorkerThread.h"
#include "platform/audio/WaveIn.h"

class SampleRing;
class TFrameRing;
class TRoad;

// Shows a failure's message to the user; runs on the GUI thread and returns once the user has seen it.
using TShowFailure = std::function<void(const std::string& message)>;

constexpr uint32_t WM_CAPTURE_START = platform::USER_MESSAGE + 1;
constexpr uint32_t WM_CAPTURE_STOP = platform::USER_MESSAGE + 2;
constexpr uint32_t WM_CAPTURE_QUIT = platform::USER_MESSAGE + 3;

constexpr int WAVE_BUFFER_COUNT = 20;
constexpr int WAVE_BUFFER_SIZE = SAMPLE_RATE_HZ / 10;  // 0.1 s
static_assert(WAVE_BUFFER_SIZE == 2000);
// At any other format: short, so that the trace follows the sound closely, but not so short that each
// buffer's wake-ups (of the device's thread, this one, the painter and the GUI thread) outweigh the drawing:
// at 48,000 Hz and 10 ms sweeps, buffers of 10 ms cost a sixth more of the process's CPU for about 8 ms less
// from sound to screen.
constexpr int WAVE_BUFFER_MS = 20;
static_assert(1000 % WAVE_BUFFER_MS == 0);

// Raises an Exception "Resultado <actual> não esperado: <text>" when `actual` differs from `expected`.
void CheckResult(int32_t expected, const char* text, int32_t actual);

class TWaveInThread : public platform::WorkerThread {
  public:
    // Records from the installed waveform-audio device into `road`, at its format; the road outlives the
    // thread. A failing device call is shown through `showFailure`. When a failure ends the thread (after its
    // boxes were closed), `ended` runs on the GUI thread while this thread waits; not when the thread is
    // being ended by its destructor.
    TWaveInThread(bool createSuspended, TRoad& road, TShowFailure showFailure,
                  std::function<void()> ended = {});
    // The same into the default format's road through `ring`, or another format's through `frames`; the
    // ring outlives the thread.
    TWaveInThread(bool createSuspended, SampleRing& ring, TShowFailure showFailure,
                  std::function<void()> ended = {});
    TWaveInThread(bool createSuspended, TFrameRing& frames, const TCaptureFormat& format,
                  TShowFailure showFailure, std::function<void()> ended = {});
    ~TWaveInThread() override;

    // Each posts a request and returns at once; false when the thread has ended and the request is lost.
    bool RequestStart();
    bool RequestStop();
    bool RequestQuit();

    // Frames the device recorded since the last open but had to drop, because the program did not take them
    // in time. From any thread.
    uint64_t LostFrames() const { return lostFrames.load(std::memory_order_relaxed); }

  protected:
    void Execute() override;

  private:
    void RunMessageLoop();
    bool HandleMessage(const platform::ThreadMessage& message);  // false: leave the loop
    uint32_t LatestRequest(uint32_t taken);
    bool HandleRequest(uint32_t request);  // false: leave the loop
    void OpenDevice();
    void PrepareBuffers();
    TWaveInThread(bool createSuspended, std::unique_ptr<TRoad> ownRoad, TRoad* road, TShowFailure showFailure,
                  std::function<void()> ended);
    void StoreSamples();
    void RequeueBuffer();
    void CloseDevice();
    void CloseDeviceSteps();
    void ShowFailure(const platform::Exception& failure);

    platform::audio::WaveInHandle hWaveIn = 0;
    int32_t nextBuffer = 0;
    const std::unique_ptr<TRoad> ownRoad;  // the road this thread made over a ring it was given
    TRoad& road;
    const TCaptureFormat format;
    // Reused by every open: a notification of an earlier open names that open's handle and is dropped before
    // its header is read, and once the device is reset it writes into none of the buffers.
    std::array<platform::audio::WaveHeader, WAVE_BUFFER_COUNT> waveHeaders{};
    std::array<std::vector<uint8_t>, WAVE_BUFFER_COUNT> waveData{};
    std::atomic<uint64_t> lostFrames{0};
    platform::audio::WaveHeader lastHeader{};
    bool deviceOpen = false;

    // How many headers this open has prepared; the close unprepares only these.
    int buffersOfThisOpen = 0;
    // A failed close step has shown its box; the loop's guard then shows no second one for the same failure.
    bool failureShown = false;
    const std::shared_ptr<platform::audio::WaveInDriver> device;
    const TShowFailure showFailure;
    const std::function<void()> endedByFailure;
};
