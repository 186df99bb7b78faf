#include "WaveInThread.h"

#include <exception>
#include <string>
#include <utility>

#include "Constants.h"
#include "Road.h"

using namespace platform::audio;

void CheckResult(int32_t expected, const char* text, int32_t actual) {
    if (actual == expected) return;
    // The call's text is appended, never used as a format.
    throw platform::Exception("Resultado " + std::to_string(actual) + " não esperado: " + text);
}

TWaveInThread::TWaveInThread(bool createSuspended, TRoad& theRoad, TShowFailure show,
                             std::function<void()> ended)
    : TWaveInThread(createSuspended, nullptr, &theRoad, std::move(show), std::move(ended)) {}

TWaveInThread::TWaveInThread(bool createSuspended, SampleRing& ring, TShowFailure show,
                             std::function<void()> ended)
    : TWaveInThread(createSuspended, std::make_unique<TSampleRoad>(ring), nullptr, std::move(show),
                    std::move(ended)) {}

TWaveInThread::TWaveInThread(bool createSuspended, TFrameRing& frames, const TCaptureFormat& captureFormat,
                             TShowFailure show, std::function<void()> ended)
    : TWaveInThread(createSuspended, std::make_unique<TFrameRoad>(frames, captureFormat), nullptr,
                    std::move(show), std::move(ended)) {}

TWaveInThread::TWaveInThread(bool createSuspended, std::unique_ptr<TRoad> madeRoad, TRoad* givenRoad,
                             TShowFailure show, std::function<void()> ended)
    : WorkerThread(createSuspended),
      ownRoad(std::move(madeRoad)),
      road(givenRoad ? *givenRoad : *ownRoad),
      format(road.Format()),
      device(WaveInDriver::Current()),
      showFailure(std::move(show)),
      endedByFailure(std::move(ended)) {
    // The default format's 2,000 bytes (0.1 s) a buffer, as ever; any other's WAVE_BUFFER_MS.
    const WaveFormat pcm = PcmFormat(format.rateHz, format.channels, format.bits);
    const size_t bufferBytes =
        format.IsDefault() ? WAVE_BUFFER_SIZE
                           : static_cast<size_t>(format.rateHz / (1000 / WAVE_BUFFER_MS)) * pcm.nBlockAlign;
    for (auto& data : waveData) data.resize(bufferBytes);
    StartThread("capture");
}

TWaveInThread::~TWaveInThread() {
    RequestQuit();
    // Serves the message box the thread may be showing, so the thread can close its device and end.
    EndThread();
}

bool TWaveInThread::RequestStart() { return platform::PostToThread(ThreadID(), WM_CAPTURE_START, 0, 0); }
bool TWaveInThread::RequestStop() { return platform::PostToThread(ThreadID(), WM_CAPTURE_STOP, 0, 0); }
bool TWaveInThread::RequestQuit() { return platform::PostToThread(ThreadID(), WM_CAPTURE_QUIT, 0, 0); }

void TWaveInThread::Execute() {
    std::exception_ptr failure;
    try {
        RunMessageLoop();
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever ended the loop, an open device is closed (a failing step shows its own box and ends Execute).
    try {
        CloseDevice();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (!failure) return;
    // Every box is closed by now: the window can show that nothing records any more.
    if (endedByFailure && !Terminated()) Synchronize(endedByFailure);
    std::rethrow_exception(failure);
}

void TWaveInThread::RunMessageLoop() {
    try {
        platform::ThreadMessage message;
        while (!Terminated()) {
            if (!platform::GetThreadMessage(message, WAVE_IN_OPENED, WM_CAPTURE_QUIT)) return;
            if (!HandleMessage(message)) return;
        }
    } catch (const platform::Exception& failure) {
        if (!failureShown) ShowFailure(failure);
        throw;
    }
}

bool TWaveInThread::HandleMessage(const platform::ThreadMessage& message) {
    // A notification counts only when it names this open's handle: one left over from an earlier open (an
    // open notification after that open was closed, buffers handed back by its reset) sets nothing up and is
    // never read through its header, which a later open may have prepared afresh and be recording into.
    const bool ofThisOpen = deviceOpen && message.wParam == hWaveIn;
    switch (message.message) {
        case WM_CAPTURE_START:
        case WM_CAPTURE_STOP:
            return HandleRequest(LatestRequest(message.message));
        case WAVE_IN_OPENED:
            if (ofThisOpen && buffersOfThisOpen == 0) {
                PrepareBuffers();
                CheckResult(0, "WaveInStart falhou!", device->Start(hWaveIn));
            }
            break;
        case WAVE_IN_DATA:
            if (ofThisOpen) {
                lastHeader = *reinterpret_cast<const WaveHeader*>(message.lParam);
                StoreSamples();
                RequeueBuffer();
            }
            break;
        case WM_CAPTURE_QUIT:
            return false;
        default:  // WAVE_IN_CLOSED and the numbers between the device's and the window's
            break;
    }
    return true;
}

static_assert(WM_CAPTURE_STOP == WM_CAPTURE_START + 1 && WM_CAPTURE_QUIT == WM_CAPTURE_STOP + 1,
              "the window's requests form one range of numbers");

uint32_t TWaveInThread::LatestRequest(uint32_t taken) {
    // Start and stop requests still queued behind the one taken override it: only the last of them counts,
    // and a quit request overrides every one. The device's notifications stay queued, in their order.
    uint32_t latest = taken;
    for (const platform::ThreadMessage& later :
         platform::TakeQueuedThreadMessages(WM_CAPTURE_START, WM_CAPTURE_QUIT))
        if (latest != WM_CAPTURE_QUIT) latest = later.message;
    return latest;
}

bool TWaveInThread::HandleRequest(uint32_t request) {
    if (request == WM_CAPTURE_QUIT) return false;
    if (request == WM_CAPTURE_START)
        OpenDevice();
    else
        CloseDevice();
    return true;
}

void TWaveInThread::OpenDevice() {
    if (deviceOpen) return;
    deviceOpen = true;
    lostFrames.store(0, std::memory_order_relaxed);
    const WaveFormat pcm = PcmFormat(format.rateHz, format.channels, format.bits);
    const uint32_t result = device->Open(&hWaveIn, &pcm, ThreadID());
    // A device that did not open is not open: the close after the box has nothing to reset.
    if (result != WAVE_OK) deviceOpen = false;
    CheckResult(0, "WaveInOpen falhou!", static_cast<int32_t>(result));
}

void TWaveInThread::PrepareBuffers() {
    for (int i = 0; i < WAVE_BUFFER_COUNT; ++i) {
        waveHeaders[i] = WaveHeader{};
        waveHeaders[i].lpData = waveData[i].data();
        waveHeaders[i].dwBufferLength = static_cast<uint32_t>(waveData[i].size());
        buffersOfThisOpen = i + 1;
        CheckResult(
            0, "WaveInPrepareHeader falhou!",
            static_cast<int32_t>(device->PrepareHeader(hWaveIn, &waveHeaders[i], sizeof(WaveHeader))));
    }
    nextBuffer = 0;
    for (WaveHeader& header : waveHeaders)
        CheckResult(0, "WaveInAddBuffer falhou!",
                    static_cast<int32_t>(device->AddBuffer(hWaveIn, &header, sizeof(WaveHeader))));
}

void TWaveInThread::StoreSamples() {
    if (uint64_t lost = 0; device->GetDroppedFrames(hWaveIn, &lost) == WAVE_OK)
        lostFrames.store(lost, std::memory_order_relaxed);
    // A full ring holds the thread here. A closed ring takes nothing more: the window is closing, and the
    // rest of the block goes nowhere.
    road.PutRecorded(lastHeader.lpData, lastHeader.dwBytesRecorded);
}

void TWaveInThread::RequeueBuffer() {
    WaveHeader& header = waveHeaders[nextBuffer];
    PLATFORM_ASSERT(header.dwFlags & WAVE_HEADER_DONE,
                    "Um buffer apontado para ser recolocado na fila não havia sido lido!");
    CheckResult(0, "WaveInAddBuffer falhou!",
                static_cast<int32_t>(device->AddBuffer(hWaveIn, &header, sizeof(WaveHeader))));
    nextBuffer = (nextBuffer + 1) % WAVE_BUFFER_COUNT;
}

void TWaveInThread::CloseDevice() {
    if (!deviceOpen) return;
    try {
        CloseDeviceSteps();
    } catch (const platform::Exception& failure) {
        ShowFailure(failure);
        failureShown = true;
        throw;
    }
}

void TWaveInThread::CloseDeviceSteps() {
    deviceOpen = false;
    // Once the reset has returned, failed or not, the device writes into none of the buffers, so the next
    // open may reuse them whichever step fails. (The steps after a failing one are skipped.)
    const int prepared = std::exchange(buffersOfThisOpen, 0);
    CheckResult(0, "WaveInReset falhou!", static_cast<int32_t>(device->Reset(hWaveIn)));
    for (int i = 0; i < prepared; ++i)
        CheckResult(
            0, "WaveInUnprepareHeader falhou!",
            static_cast<int32_t>(device->UnprepareHeader(hWaveIn, &waveHeaders[i], sizeof(WaveHeader))));
    CheckResult(0, "WaveInClose falhou!", static_cast<int32_t>(device->Close(hWaveIn)));
}

void TWaveInThread::ShowFailure(const platform::Exception& failure) {
    // Shown on the GUI thread; this thread waits until the user has closed it.
    const std::string message = failure.what();
    if (showFailure) Synchronize([&] { showFailure(message); });
}
