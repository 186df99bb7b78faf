#include "WaveInThread.h"

#include <exception>
#include <string>
#include <utility>

#include "Constants.h"
#include "FrameRing.h"
#include "SampleRing.h"

using namespace platform::audio;

void CheckResult(int32_t expected, const char* text, int32_t actual) {
    if (actual == expected) return;
    // The call's text is appended, never used as a format.
    throw platform::Exception("Resultado " + std::to_string(actual) + " não esperado: " + text);
}

TWaveInThread::TWaveInThread(bool createSuspended, SampleRing& sampleRing, TShowFailure show,
                             std::function<void()> ended)
    : WorkerThread(createSuspended),
      ring(&sampleRing),
      device(WaveInDriver::Current()),
      showFailure(std::move(show)),
      endedByFailure(std::move(ended)) {
    for (auto& data : waveData) data.resize(WAVE_BUFFER_SIZE);
    StartThread("capture");
}

TWaveInThread::TWaveInThread(bool createSuspended, TFrameRing& frames, const TCaptureFormat& captureFormat,
                             TShowFailure show, std::function<void()> ended)
    : WorkerThread(createSuspended),
      frameRing(&frames),
      format(captureFormat),
      device(WaveInDriver::Current()),
      showFailure(std::move(show)),
      endedByFailure(std::move(ended)) {
    // 10 ms a buffer.
    const WaveFormat pcm = PcmFormat(format.rateHz, format.channels, format.bits);
    for (auto& data : waveData) data.resize(static_cast<size_t>(format.rateHz / 100) * pcm.nBlockAlign);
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
    if (frameRing) return StoreFrames();
    const auto count = static_cast<int32_t>(lastHeader.dwBytesRecorded);
    // Read in place from the recorded block; a full ring holds the thread here, sample by sample. A closed
    // ring takes nothing more: the window is closing, and the rest of the block goes nowhere.
    for (int32_t i = 0; i < count; ++i)
        if (!ring->Put(static_cast<int8_t>(lastHeader.lpData[i] ^ 0x80))) return;
}

// The sound card's samples as the frame ring's 16-bit ones. Each returns where it stopped in the buffer: a
// 16-bit sample takes two of its bytes.
namespace {

// Little-endian 16-bit samples, read bytewise: the buffer need not be aligned for int16_t.
const uint8_t* FromPcm16(const uint8_t* from, int16_t* to, int32_t count) {
    for (int32_t i = 0; i < count; ++i, from += 2)
        to[i] = static_cast<int16_t>(static_cast<uint16_t>(from[0] | from[1] << 8));
    return from;
}

// Unsigned 8-bit samples, made signed and shifted up to 16 bits.
const uint8_t* FromPcm8(const uint8_t* from, int16_t* to, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        to[i] = static_cast<int16_t>(static_cast<int8_t>(from[i] ^ 0x80) * 256);
    return from + count;
}

}  // namespace

void TWaveInThread::StoreFrames() {
    const int32_t channels = format.channels;
    const auto frames = static_cast<int32_t>(lastHeader.dwBytesRecorded / (format.bits / 8 * channels));
    // A closed ring takes nothing more, as above.
    frameRing->Put(lastHeader.lpData, frames, channels, format.bits == 16 ? FromPcm16 : FromPcm8);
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
