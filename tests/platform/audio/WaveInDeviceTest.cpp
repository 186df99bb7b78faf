// The waveform-audio input device's contract, on the scripted back end (which shares all of its bookkeeping
// with the PortAudio one): results of misuse, the order of hand-backs, reset and close.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/WorkerThread.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/Waiting.h"

using namespace platform::audio;

namespace {

constexpr uint32_t kSize = sizeof(WaveHeader);

WaveFormat Format8BitMono20k() { return {WAVE_FORMAT_PCM, 1, 20000, 20000, 1, 8, 0}; }

// A thread with a queue, only to receive notifications; the test reads the queue through a worker of its own.
class NotificationSink : public platform::WorkerThread {
  public:
    NotificationSink() : WorkerThread(true) { StartThread(); }
    ~NotificationSink() override {
        platform::PostThreadMessage(ThreadID(), platform::QUIT_MESSAGE, 0, 0);
        EndThread();
    }
    // Runs the thread until the quit message and returns what it received before.
    std::vector<platform::ThreadMessage> Drain() {
        platform::PostThreadMessage(ThreadID(), platform::QUIT_MESSAGE, 0, 0);
        Resume();
        WaitFor();
        return received_;
    }

  protected:
    void Execute() override {
        platform::ThreadMessage message;
        while (platform::GetThreadMessage(message, WIM_OPEN, WIM_DATA)) received_.push_back(message);
    }

  private:
    std::vector<platform::ThreadMessage> received_;
};

struct Buffer {
    std::array<uint8_t, 4> data{};
    WaveHeader header{data.data(), 4, 0, 0, 0, 0, 0};
};

// A device opened for 8-bit mono at 20,000 samples/s, its notifications going to a sink.
class OpenDevice : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(device.Open(&handle, &format, sink.ThreadID()), WAVE_OK); }
    ScriptedWaveIn device;
    NotificationSink sink;
    const WaveFormat format = Format8BitMono20k();
    WaveInHandle handle = 0;
};

TEST_F(OpenDevice, MisuseIsRefusedWithItsOwnNumber) {
    Buffer buffer;
    EXPECT_EQ(device.AddBuffer(handle + 1000, &buffer.header, kSize), WAVE_INVALID_HANDLE);
    EXPECT_EQ(device.PrepareHeader(handle, nullptr, kSize), WAVE_INVALID_PARAM);
    EXPECT_EQ(device.PrepareHeader(handle, &buffer.header, kSize - 1), WAVE_INVALID_PARAM);
    EXPECT_EQ(device.AddBuffer(handle, &buffer.header, kSize), WAVE_UNPREPARED);
    ASSERT_EQ(device.PrepareHeader(handle, &buffer.header, kSize), WAVE_OK);
    ASSERT_EQ(device.AddBuffer(handle, &buffer.header, kSize), WAVE_OK);
    EXPECT_EQ(device.AddBuffer(handle, &buffer.header, kSize), WAVE_STILL_QUEUED);
    EXPECT_EQ(device.UnprepareHeader(handle, &buffer.header, kSize), WAVE_STILL_QUEUED);
    EXPECT_EQ(device.Close(handle), WAVE_STILL_QUEUED);
    EXPECT_EQ(device.Reset(handle), WAVE_OK);
    EXPECT_EQ(device.UnprepareHeader(handle, &buffer.header, kSize), WAVE_OK);
    EXPECT_EQ(device.UnprepareHeader(handle, &buffer.header, kSize), WAVE_OK)
        << "unpreparing twice is harmless";
    EXPECT_EQ(device.Close(handle), WAVE_OK);
    EXPECT_EQ(device.Close(handle), WAVE_INVALID_HANDLE);
}

TEST_F(OpenDevice, NotifiesOpenThenEachFullBufferInQueueOrderThenWhatResetReturns) {
    std::array<Buffer, 3> buffers;
    for (Buffer& b : buffers) {
        ASSERT_EQ(device.PrepareHeader(handle, &b.header, kSize), WAVE_OK);
        ASSERT_EQ(device.AddBuffer(handle, &b.header, kSize), WAVE_OK);
    }
    EXPECT_EQ(device.Play({1, 2, 3}), 3u) << "nothing is recorded before Start";
    ASSERT_EQ(device.Start(handle), WAVE_OK);
    EXPECT_EQ(device.Play({1, 2, 3, 4, 5, 6}), 0u);  // fills the first buffer and half of the second
    ASSERT_EQ(device.Reset(handle), WAVE_OK);
    ASSERT_EQ(device.Close(handle), WAVE_OK);

    const auto messages = sink.Drain();
    ASSERT_EQ(messages.size(), 5u);  // open, three buffers, close
    EXPECT_EQ(messages[0].message, WIM_OPEN);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[1 + i].message, WIM_DATA);
        EXPECT_EQ(messages[1 + i].wParam, handle);
        EXPECT_EQ(reinterpret_cast<WaveHeader*>(messages[1 + i].lParam), &buffers[i].header)
            << "in queue order";
        EXPECT_TRUE(buffers[i].header.dwFlags & WHDR_DONE);
    }
    EXPECT_EQ(messages[4].message, WIM_CLOSE);
    EXPECT_EQ(buffers[0].header.dwBytesRecorded, 4u);
    EXPECT_EQ(buffers[1].header.dwBytesRecorded, 2u) << "the reset hands back a part-filled buffer as it is";
    EXPECT_EQ(buffers[2].header.dwBytesRecorded, 0u);
    EXPECT_EQ(buffers[0].data, (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

// The silence rule, on three devices of one driver started together: the one that delivers nothing stops
// working after the limit, while the one that keeps delivering and the one that was reset go on. When the
// silent one fails, the others have had as long to fail.
TEST(WaveInDevice, OnlyAStartedDeviceThatDeliversNothingStopsWorking) {
    ScriptedWaveIn device;
    NotificationSink sink;
    const WaveFormat format = Format8BitMono20k();
    std::array<Buffer, 3> buffers;
    WaveInHandle delivering = 0, silent = 0, reset = 0;
    for (WaveInHandle* handle : {&delivering, &silent, &reset})
        ASSERT_EQ(device.Open(handle, &format, sink.ThreadID()), WAVE_OK);
    const WaveInHandle handles[] = {delivering, silent, reset};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(device.PrepareHeader(handles[i], &buffers[i].header, kSize), WAVE_OK);
        ASSERT_EQ(device.AddBuffer(handles[i], &buffers[i].header, kSize), WAVE_OK);
    }
    device.FailWhenSilentFor(SILENT_DEVICE_LIMIT);
    ASSERT_EQ(device.Start(reset), WAVE_OK);
    ASSERT_EQ(device.Reset(reset), WAVE_OK);  // (a reset stops the scripted device's paced recording)
    ASSERT_EQ(device.Start(silent), WAVE_OK);
    device.PlayPacedFromStart({1, 2, 3}, 2000);  // from the next start on
    ASSERT_EQ(device.Start(delivering), WAVE_OK);

    // Start on a started device does nothing but report a failure.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return device.Start(silent) == WAVE_NO_DRIVER; }));
    EXPECT_EQ(device.Start(delivering), WAVE_OK);
    Buffer another;
    ASSERT_EQ(device.PrepareHeader(reset, &another.header, kSize), WAVE_OK);
    EXPECT_EQ(device.AddBuffer(reset, &another.header, kSize), WAVE_OK);
    EXPECT_EQ(device.Reset(reset), WAVE_OK);
    device.StopDelivering();

    bool silentBufferBack = false;
    for (const platform::ThreadMessage& message : sink.Drain())
        if (message.message == WIM_DATA && message.wParam == silent) {
            silentBufferBack = true;
            EXPECT_EQ(reinterpret_cast<WaveHeader*>(message.lParam)->dwBytesRecorded, 0u);
        }
    EXPECT_TRUE(silentBufferBack) << "the silent device hands its buffer back as it is";
}

TEST(WaveInDevice, EveryOpenHasAHandleOfItsOwn) {
    ScriptedWaveIn first, second;
    NotificationSink sink;
    const WaveFormat format = Format8BitMono20k();
    WaveInHandle a = 0, b = 0, c = 0;
    ASSERT_EQ(first.Open(&a, &format, sink.ThreadID()), WAVE_OK);
    ASSERT_EQ(first.Close(a), WAVE_OK);
    ASSERT_EQ(first.Open(&b, &format, sink.ThreadID()), WAVE_OK);
    ASSERT_EQ(second.Open(&c, &format, sink.ThreadID()), WAVE_OK);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
}

}  // namespace
