// The waveform-audio input device's contract, run over both back ends and every format the program records:
// the scripted one, which records what the test plays into it, and the PulseAudio one on the system's
// default input. The PulseAudio cases run as an end-to-end test of their own, under
// with_private_pulseaudio.sh, whose tone the input records; the unit run leaves them out. Cases that need the
// recorded bytes exactly run on the scripted back end only.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "platform/WorkerThread.h"
#ifdef SCOPE_WITH_PULSEAUDIO
#include "platform/audio/PulseAudioWaveIn.h"
#endif
#include "platform/audio/NoInputDevice.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/CoreWaiting.h"

using namespace platform::audio;
using testing_support::WaitUntil;

namespace {

constexpr uint32_t kHeaderSize = sizeof(WaveHeader);
constexpr uint32_t kBufferBytes = 400;  // 20 ms at 20,000 samples/s; a whole number of frames in every format

WaveFormat Format8BitMono20k() { return {PCM_FORMAT_TAG, 1, 20000, 20000, 1, 8, 0}; }

// The formats the program records: its own, and 16-bit stereo at the sound cards' usual rates.
const std::vector<WaveFormat>& OfferedFormats() {
    static const std::vector<WaveFormat> formats = {
        Format8BitMono20k(),
        {PCM_FORMAT_TAG, 2, 44100, 176400, 4, 16, 0},
        {PCM_FORMAT_TAG, 2, 48000, 192000, 4, 16, 0},
        {PCM_FORMAT_TAG, 2, 96000, 384000, 4, 16, 0},
        {PCM_FORMAT_TAG, 2, 192000, 768000, 4, 16, 0},
    };
    return formats;
}

std::string NameOf(const WaveFormat& format) {
    return std::to_string(format.wBitsPerSample) + "Bit" + (format.nChannels == 1 ? "Mono" : "Stereo") +
           std::to_string(format.nSamplesPerSec);
}

// A thread with a queue that takes the device's notifications as they come.
class NotificationSink : public platform::WorkerThread {
  public:
    NotificationSink() : WorkerThread(false) { StartThread(); }
    ~NotificationSink() override {
        platform::PostToThread(ThreadID(), platform::QUIT_MESSAGE, 0, 0);
        EndThread();
    }
    std::vector<platform::ThreadMessage> Received() {
        std::lock_guard lock(receivedMutex_);
        return received_;
    }
    int CountOf(uint32_t message) {
        int count = 0;
        for (const platform::ThreadMessage& m : Received()) count += m.message == message;
        return count;
    }
    // Waits, with a generous bound, until `count` notifications numbered `message` have come.
    bool WaitForCount(uint32_t message, int count) {
        return WaitUntil([&] { return CountOf(message) >= count; });
    }

  protected:
    void Execute() override {
        platform::ThreadMessage message;
        while (platform::GetThreadMessage(message, WAVE_IN_OPENED, WAVE_IN_DATA)) {
            std::lock_guard lock(receivedMutex_);
            received_.push_back(message);
        }
    }

  private:
    std::mutex receivedMutex_;
    std::vector<platform::ThreadMessage> received_;
};

struct Buffer {
    std::array<uint8_t, kBufferBytes> data{};
    WaveHeader header{data.data(), kBufferBytes, 0, 0, 0, 0, 0};
};

// The headers that the WAVE_IN_DATA notifications among `messages` hand back, in their order.
std::vector<WaveHeader*> HandedBack(const std::vector<platform::ThreadMessage>& messages) {
    std::vector<WaveHeader*> headers;
    for (const platform::ThreadMessage& m : messages)
        if (m.message == WAVE_IN_DATA) headers.push_back(reinterpret_cast<WaveHeader*>(m.lParam));
    return headers;
}

enum class BackEnd { Scripted, PulseAudio };

std::string NameOf(BackEnd backEnd) { return backEnd == BackEnd::Scripted ? "Scripted" : "PulseAudio"; }
void PrintTo(BackEnd backEnd, std::ostream* out) { *out << NameOf(backEnd); }

// A device of one back end opened for one format (8-bit mono at 20,000 samples/s unless another is given),
// its notifications going to a sink. Declared in this order so that the device goes first and writes into no
// buffer that has gone.
class DeviceFixture : public ::testing::Test {
  protected:
    explicit DeviceFixture(BackEnd backEnd, WaveFormat format = Format8BitMono20k())
        : backEnd(backEnd), device(NewDevice(backEnd)), format(format) {}
    void SetUp() override {
        if (backEnd == BackEnd::PulseAudio && !std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "needs a sound server: run under tests/audio/with_private_pulseaudio.sh";
        ASSERT_EQ(device->Open(&handle, &format, sink.ThreadID()), WAVE_OK);
    }
    static std::unique_ptr<WaveInDriver> NewDevice(BackEnd backEnd) {
        if (backEnd == BackEnd::Scripted) return std::make_unique<ScriptedWaveIn>();
#ifdef SCOPE_WITH_PULSEAUDIO
        return std::make_unique<PulseAudioWaveIn>();
#else
        return nullptr;  // not in a build without PulseAudio, where no case asks for it
#endif
    }
    // Has the device record `bytes` bytes of one value; the real input records by itself, 20,000 a second.
    void Record(size_t bytes, uint8_t value = 0x80) {
        if (backEnd == BackEnd::Scripted) Scripted().Play(std::vector<uint8_t>(bytes, value));
    }
    ScriptedWaveIn& Scripted() { return static_cast<ScriptedWaveIn&>(*device); }
    void PrepareAndAdd(Buffer& buffer) {
        ASSERT_EQ(device->PrepareHeader(handle, &buffer.header, kHeaderSize), WAVE_OK);
        ASSERT_EQ(device->AddBuffer(handle, &buffer.header, kHeaderSize), WAVE_OK);
    }
    void ResetUnprepareAndClose(std::span<Buffer> used) {
        ASSERT_EQ(device->Reset(handle), WAVE_OK);
        for (Buffer& buffer : used)
            ASSERT_EQ(device->UnprepareHeader(handle, &buffer.header, kHeaderSize), WAVE_OK);
        ASSERT_EQ(device->Close(handle), WAVE_OK);
        ASSERT_TRUE(sink.WaitForCount(WAVE_IN_CLOSED, 1));
    }

    const BackEnd backEnd;
    NotificationSink sink;
    std::array<Buffer, 4> buffers;
    const std::unique_ptr<WaveInDriver> device;
    const WaveFormat format;
    WaveInHandle handle = 0;
};

// The same cases on every back end, in every format.
#ifdef SCOPE_WITH_PULSEAUDIO
constexpr BackEnd kBackEnds[] = {BackEnd::Scripted, BackEnd::PulseAudio};
#else
constexpr BackEnd kBackEnds[] = {BackEnd::Scripted};
#endif
using ContractCase = std::tuple<BackEnd, WaveFormat>;
class DeviceContract : public ::testing::WithParamInterface<ContractCase>, public DeviceFixture {
  protected:
    DeviceContract() : DeviceFixture(std::get<0>(GetParam()), std::get<1>(GetParam())) {}
};

INSTANTIATE_TEST_SUITE_P(BackEnds, DeviceContract,
                         ::testing::Combine(::testing::ValuesIn(kBackEnds),
                                            ::testing::ValuesIn(OfferedFormats())),
                         [](const ::testing::TestParamInfo<ContractCase>& info) {
                             return NameOf(std::get<0>(info.param)) + "_" + NameOf(std::get<1>(info.param));
                         });

TEST_P(DeviceContract, MisuseIsRefusedWithItsOwnNumber) {
    WaveHeader& header = buffers[0].header;
    EXPECT_EQ(device->AddBuffer(handle + 1000, &header, kHeaderSize), WAVE_INVALID_HANDLE);
    EXPECT_EQ(device->PrepareHeader(handle, nullptr, kHeaderSize), WAVE_INVALID_PARAM);
    EXPECT_EQ(device->PrepareHeader(handle, &header, kHeaderSize - 1), WAVE_INVALID_PARAM);
    EXPECT_EQ(device->AddBuffer(handle, &header, kHeaderSize), WAVE_UNPREPARED);
    ASSERT_EQ(device->PrepareHeader(handle, &header, kHeaderSize), WAVE_OK);
    ASSERT_EQ(device->AddBuffer(handle, &header, kHeaderSize), WAVE_OK);
    EXPECT_EQ(device->AddBuffer(handle, &header, kHeaderSize), WAVE_STILL_QUEUED);
    EXPECT_EQ(device->UnprepareHeader(handle, &header, kHeaderSize), WAVE_STILL_QUEUED);
    EXPECT_EQ(device->Close(handle), WAVE_STILL_QUEUED);
    EXPECT_EQ(device->Reset(handle), WAVE_OK);
    EXPECT_EQ(device->UnprepareHeader(handle, &header, kHeaderSize), WAVE_OK);
    EXPECT_EQ(device->UnprepareHeader(handle, &header, kHeaderSize), WAVE_OK)
        << "unpreparing twice is harmless";
    EXPECT_EQ(device->Close(handle), WAVE_OK);
    EXPECT_EQ(device->Close(handle), WAVE_INVALID_HANDLE);
    EXPECT_EQ(device->Start(handle), WAVE_INVALID_HANDLE) << "a closed handle is no handle";
}

TEST_P(DeviceContract, NotifiesOpenThenEachFullBufferInQueueOrderThenClose) {
    for (int i = 0; i < 3; ++i) PrepareAndAdd(buffers[i]);
    ASSERT_EQ(device->Start(handle), WAVE_OK);
    Record(2 * kBufferBytes);
    ASSERT_TRUE(sink.WaitForCount(WAVE_IN_DATA, 2));
    ResetUnprepareAndClose(std::span(buffers).first(3));

    const auto messages = sink.Received();
    ASSERT_EQ(messages.size(), 5u);  // open, three buffers (the last one by the reset), close
    EXPECT_EQ(messages.front().message, WAVE_IN_OPENED);
    EXPECT_EQ(messages.back().message, WAVE_IN_CLOSED);
    for (const platform::ThreadMessage& m : messages) EXPECT_EQ(m.wParam, handle);
    EXPECT_EQ(HandedBack(messages),
              (std::vector<WaveHeader*>{&buffers[0].header, &buffers[1].header, &buffers[2].header}))
        << "in queue order";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("buffer " + std::to_string(i));
        EXPECT_TRUE(buffers[i].header.dwFlags & WAVE_HEADER_DONE);
        EXPECT_FALSE(buffers[i].header.dwFlags & WAVE_HEADER_QUEUED);
        EXPECT_LE(buffers[i].header.dwBytesRecorded, kBufferBytes);
    }
    EXPECT_EQ(buffers[0].header.dwBytesRecorded, kBufferBytes) << "handed back full";
    EXPECT_EQ(buffers[1].header.dwBytesRecorded, kBufferBytes) << "handed back full";
}

TEST_P(DeviceContract, ResetHandsBackEveryQueuedBufferAndTheDeviceWritesNoMore) {
    for (Buffer& buffer : buffers) PrepareAndAdd(buffer);
    ASSERT_EQ(device->Start(handle), WAVE_OK);
    Record(kBufferBytes);
    ASSERT_TRUE(sink.WaitForCount(WAVE_IN_DATA, 1)) << "recording";
    ASSERT_EQ(device->Reset(handle), WAVE_OK);
    ASSERT_TRUE(sink.WaitForCount(WAVE_IN_DATA, 4));

    const std::array<Buffer, 4> afterReset = buffers;  // bytes and headers as the reset left them
    Record(kBufferBytes, 0x11);
    ResetUnprepareAndClose(buffers);
    EXPECT_EQ(HandedBack(sink.Received()), (std::vector<WaveHeader*>{&buffers[0].header, &buffers[1].header,
                                                                     &buffers[2].header, &buffers[3].header}))
        << "each buffer once, in queue order";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("buffer " + std::to_string(i));
        EXPECT_TRUE(buffers[i].header.dwFlags & WAVE_HEADER_DONE);
        EXPECT_FALSE(buffers[i].header.dwFlags & WAVE_HEADER_QUEUED);
        EXPECT_EQ(buffers[i].header.dwBytesRecorded, afterReset[i].header.dwBytesRecorded);
        EXPECT_EQ(buffers[i].data, afterReset[i].data);
    }
}

// As the capture thread does: each buffer handed back is queued again at once, and comes back in its turn.
TEST_P(DeviceContract, ABufferHandedBackAndQueuedAgainComesBackInItsTurn) {
    PrepareAndAdd(buffers[0]);
    PrepareAndAdd(buffers[1]);
    ASSERT_EQ(device->Start(handle), WAVE_OK);
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Record(kBufferBytes);
        ASSERT_TRUE(sink.WaitForCount(WAVE_IN_DATA, round + 1));
        WaveHeader* back = HandedBack(sink.Received())[round];
        EXPECT_EQ(back, &buffers[round % 2].header);
        EXPECT_EQ(back->dwBytesRecorded, kBufferBytes);
        ASSERT_EQ(device->AddBuffer(handle, back, kHeaderSize), WAVE_OK);
    }
    ResetUnprepareAndClose(std::span(buffers).first(2));
    EXPECT_EQ(sink.CountOf(WAVE_IN_DATA), kRounds + 2) << "every buffer queued came back once per queuing";
}

TEST_P(DeviceContract, EveryOpenHasAHandleOfItsOwn) {
    const std::unique_ptr<WaveInDriver> other = NewDevice(backEnd);
    WaveInHandle reopened = 0, ofOther = 0;
    ASSERT_EQ(device->Close(handle), WAVE_OK);
    ASSERT_EQ(device->Open(&reopened, &format, sink.ThreadID()), WAVE_OK);
    ASSERT_EQ(other->Open(&ofOther, &format, sink.ThreadID()), WAVE_OK);
    EXPECT_NE(reopened, handle);
    EXPECT_NE(ofOther, handle);
    EXPECT_NE(reopened, ofOther);
    EXPECT_EQ(other->Close(ofOther), WAVE_OK);
    EXPECT_EQ(device->Close(reopened), WAVE_OK);
}

// What only the scripted back end can show exactly: which bytes land where.
class ScriptedDevice : public DeviceFixture {
  protected:
    ScriptedDevice() : DeviceFixture(BackEnd::Scripted) {}
};

TEST_F(ScriptedDevice, RecordsOnlyAfterStartAndAResetHandsBackAPartFilledBufferAsItIs) {
    for (int i = 0; i < 3; ++i) PrepareAndAdd(buffers[i]);
    std::vector<uint8_t> played(kBufferBytes + 2);
    for (size_t i = 0; i < played.size(); ++i) played[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(Scripted().Play({1, 2, 3}), 3u) << "nothing is recorded before Start";
    ASSERT_EQ(device->Start(handle), WAVE_OK);
    EXPECT_EQ(Scripted().Play(played), 0u);  // fills the first buffer and two bytes of the second
    ResetUnprepareAndClose(std::span(buffers).first(3));

    EXPECT_TRUE(std::equal(buffers[0].data.begin(), buffers[0].data.end(), played.begin()));
    EXPECT_EQ(buffers[1].header.dwBytesRecorded, 2u) << "handed back by the reset as it is";
    EXPECT_EQ(buffers[1].data[0], played[kBufferBytes]);
    EXPECT_EQ(buffers[1].data[1], played[kBufferBytes + 1]);
    EXPECT_EQ(buffers[2].header.dwBytesRecorded, 0u);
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
        ASSERT_EQ(device.PrepareHeader(handles[i], &buffers[i].header, kHeaderSize), WAVE_OK);
        ASSERT_EQ(device.AddBuffer(handles[i], &buffers[i].header, kHeaderSize), WAVE_OK);
    }
    device.FailWhenSilentFor(SILENT_DEVICE_LIMIT);
    ASSERT_EQ(device.Start(reset), WAVE_OK);
    ASSERT_EQ(device.Reset(reset), WAVE_OK);  // (a reset stops the scripted device's paced recording)
    ASSERT_EQ(device.Start(silent), WAVE_OK);
    device.PlayPacedFromStart({1, 2, 3}, 2000);  // from the next start on
    ASSERT_EQ(device.Start(delivering), WAVE_OK);

    // Start on a started device does nothing but report a failure.
    ASSERT_TRUE(WaitUntil([&] { return device.Start(silent) == WAVE_NO_DRIVER; }));
    EXPECT_EQ(device.Start(delivering), WAVE_OK);
    Buffer another;
    ASSERT_EQ(device.PrepareHeader(reset, &another.header, kHeaderSize), WAVE_OK);
    EXPECT_EQ(device.AddBuffer(reset, &another.header, kHeaderSize), WAVE_OK);
    EXPECT_EQ(device.Reset(reset), WAVE_OK);
    device.StopDelivering();

    const auto silentBufferBack = [&]() -> const WaveHeader* {
        for (const platform::ThreadMessage& message : sink.Received())
            if (message.message == WAVE_IN_DATA && message.wParam == silent)
                return reinterpret_cast<const WaveHeader*>(message.lParam);
        return nullptr;
    };
    ASSERT_TRUE(WaitUntil([&] { return silentBufferBack() != nullptr; }))
        << "the silent device hands its buffer back";
    EXPECT_EQ(silentBufferBack()->dwBytesRecorded, 0u) << "as it is";
}

#ifdef SCOPE_WITH_PULSEAUDIO
TEST(PulseAudioDevice, RefusesWhatIsNotPcmOf8Or16BitsInOneOrTwoChannels) {
    struct Case {
        const char* name;
        WaveFormat format;
    };
    const Case cases[] = {
        {"24-bit", {PCM_FORMAT_TAG, 2, 48000, 288000, 6, 24, 0}},
        {"four channels", {PCM_FORMAT_TAG, 4, 48000, 384000, 8, 16, 0}},
        {"not PCM", {3, 1, 20000, 20000, 1, 8, 0}},
        {"a block that is not one frame", {PCM_FORMAT_TAG, 2, 48000, 96000, 2, 16, 0}},
        {"no rate", {PCM_FORMAT_TAG, 1, 0, 0, 1, 8, 0}},
    };
    PulseAudioWaveIn device;
    NotificationSink sink;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveInHandle handle = 0;
        EXPECT_EQ(device.Open(&handle, &c.format, sink.ThreadID()), WAVE_BAD_FORMAT);
        EXPECT_FALSE(device.SupportsFormat("", c.format));
    }
    EXPECT_EQ(sink.CountOf(WAVE_IN_OPENED), 0);
}

// Through the private server: each source at every rate up to PulseAudio's highest (48,000 Hz times 8), in
// as many channels as the source has; two for a source no listing found, which the open judges.
TEST(PulseAudioDevice, EverySourceRecordsEveryRateTheServerConvertsInItsOwnChannels) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs tests/audio/with_private_pulseaudio.sh";
    PulseAudioWaveIn device;
    ASSERT_EQ(device.ListInputDevices().outcome, InputDeviceListing::Outcome::Listed);
    struct Case {
        const char* source;
        uint16_t channels;
    };
    for (const Case c : {Case{"", 1}, Case{"scope_test.monitor", 1}, Case{"scope_stereo.monitor", 2},
                         Case{"no.such.source", 2}}) {
        const RecordableFormats formats = device.FormatsOf(c.source);
        EXPECT_EQ(formats.channels, c.channels) << c.source;
        EXPECT_EQ(formats.lowestRate, 1u) << c.source;
        EXPECT_EQ(formats.highestRate, 384000u) << c.source;
        EXPECT_TRUE(formats.rates.empty()) << c.source;
    }
    EXPECT_TRUE(device.SupportsFormat("scope_stereo.monitor", PcmFormat(384000, 2, 16)));
    EXPECT_FALSE(device.SupportsFormat("scope_stereo.monitor", PcmFormat(384001, 2, 16)));
}
#endif  // SCOPE_WITH_PULSEAUDIO

TEST(WaveFormat, PcmFormatWorksOutTheFrameAndTheByteRate) {
    const WaveFormat stereo = PcmFormat(48000, 2, 16);
    EXPECT_EQ(stereo.wFormatTag, PCM_FORMAT_TAG);
    EXPECT_EQ(stereo.nBlockAlign, 4);            // two channels of two bytes
    EXPECT_EQ(stereo.nAvgBytesPerSec, 192000u);  // 48,000 frames of four bytes
    EXPECT_TRUE(IsPcmFormat(stereo));
    const WaveFormat mono = PcmFormat(20000, 1, 8), programs = Format8BitMono20k();
    EXPECT_EQ(std::memcmp(&mono, &programs, sizeof(WaveFormat)), 0) << "the program's own format";
    WaveFormat wrongRate = stereo;
    wrongRate.nAvgBytesPerSec = 96000;
    EXPECT_FALSE(IsPcmFormat(wrongRate));
}

// What the device dropped, in frames: the bytes that found no queued buffer while it recorded, never those
// played before its start.
TEST_F(ScriptedDevice, CountsTheFramesThatFoundNoQueuedBufferWhileRecording) {
    uint64_t dropped = 99;
    ASSERT_EQ(device->GetDroppedFrames(handle, &dropped), WAVE_OK);
    EXPECT_EQ(dropped, 0u);
    Scripted().Play(std::vector<uint8_t>(10, 0x80));
    ASSERT_EQ(device->GetDroppedFrames(handle, &dropped), WAVE_OK);
    EXPECT_EQ(dropped, 0u) << "nothing is recorded before the start, so nothing is dropped";
    PrepareAndAdd(buffers[0]);
    ASSERT_EQ(device->Start(handle), WAVE_OK);
    EXPECT_EQ(Scripted().Play(std::vector<uint8_t>(kBufferBytes + 150, 0x80)), 150u);
    ASSERT_EQ(device->GetDroppedFrames(handle, &dropped), WAVE_OK);
    EXPECT_EQ(dropped, 150u);
    EXPECT_EQ(device->GetDroppedFrames(handle + 1000, &dropped), WAVE_INVALID_HANDLE);
    EXPECT_EQ(device->GetDroppedFrames(handle, nullptr), WAVE_INVALID_PARAM);
    ResetUnprepareAndClose(std::span(buffers).first(1));
}

// In 16-bit stereo a frame is four bytes: 1,000 bytes without a buffer are 250 frames.
TEST(WaveInDevice, CountsDroppedFramesOfFourBytesInStereo) {
    ScriptedWaveIn device;
    NotificationSink sink;
    const WaveFormat stereo = PcmFormat(48000, 2, 16);
    WaveInHandle handle = 0;
    ASSERT_EQ(device.Open(&handle, &stereo, sink.ThreadID()), WAVE_OK);
    ASSERT_EQ(device.Start(handle), WAVE_OK);
    EXPECT_EQ(device.Play(std::vector<uint8_t>(1000, 0)), 1000u);
    uint64_t dropped = 0;
    ASSERT_EQ(device.GetDroppedFrames(handle, &dropped), WAVE_OK);
    EXPECT_EQ(dropped, 250u);
    EXPECT_EQ(device.Reset(handle), WAVE_OK);
    EXPECT_EQ(device.Close(handle), WAVE_OK);
}

TEST(WaveInDevice, AFormatADeviceRefusesIsSaidSoAndFailsItsOpen) {
    ScriptedWaveIn device;
    NotificationSink sink;
    device.SetInputDevices({{"usb", "USB Microphone"}});
    const WaveFormat stereo192k = PcmFormat(192000, 2, 16);
    device.RefuseFormat("usb", stereo192k);
    EXPECT_TRUE(device.SupportsFormat("", stereo192k)) << "the default device records it";
    EXPECT_FALSE(device.SupportsFormat("usb", stereo192k));
    EXPECT_TRUE(device.SupportsFormat("usb", PcmFormat(48000, 2, 16)));
    device.ChooseInputDevice("usb");
    WaveInHandle handle = 0;
    EXPECT_EQ(device.Open(&handle, &stereo192k, sink.ThreadID()), WAVE_BAD_FORMAT);
    const WaveFormat stereo48k = PcmFormat(48000, 2, 16);
    ASSERT_EQ(device.Open(&handle, &stereo48k, sink.ThreadID()), WAVE_OK) << "the next open tries again";
    EXPECT_EQ(device.Close(handle), WAVE_OK);
}

TEST(RecordableFormats, IncludeThePcmFormatsOfTheirRatesAndChannels) {
    const RecordableFormats anyRateStereo{8000, 192000, {}, 2};
    const RecordableFormats twoRatesMono{1, UINT32_MAX, {44100, 48000}, 1};
    struct Case {
        const char* name;
        const RecordableFormats& formats;
        WaveFormat format;
        bool included;
    };
    const Case cases[] = {
        {"the lowest rate", anyRateStereo, PcmFormat(8000, 2, 16), true},
        {"the highest rate", anyRateStereo, PcmFormat(192000, 1, 8), true},
        {"a rate between them", anyRateStereo, PcmFormat(20000, 1, 8), true},
        {"below the lowest rate", anyRateStereo, PcmFormat(7999, 1, 16), false},
        {"above the highest rate", anyRateStereo, PcmFormat(192001, 1, 16), false},
        {"not PCM", anyRateStereo, {3, 1, 48000, 48000, 1, 8, 0}, false},
        {"a listed rate", twoRatesMono, PcmFormat(48000, 1, 16), true},
        {"a rate between the listed ones", twoRatesMono, PcmFormat(46000, 1, 16), false},
        {"more channels than the device has", twoRatesMono, PcmFormat(48000, 2, 16), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.formats.Includes(c.format), c.included) << c.name;
}

// A card of two rates and one channel, as a back end without a converting sound server would describe it:
// the device says so, refuses the rest when asked and at the open, and the other devices record everything.
TEST(WaveInDevice, ADeviceOfTwoRatesAndOneChannelSaysSoAndOpensForNothingElse) {
    ScriptedWaveIn device;
    NotificationSink sink;
    device.SetInputDevices({{"card", "USB Audio CODEC"}});
    device.SetRecordableFormats("card", {1, UINT32_MAX, {44100, 48000}, 1});
    const RecordableFormats card = device.FormatsOf("card");
    EXPECT_EQ(card.rates, (std::vector<uint32_t>{44100, 48000}));
    EXPECT_EQ(card.channels, 1);
    EXPECT_TRUE(device.SupportsFormat("card", PcmFormat(44100, 1, 8)));
    EXPECT_FALSE(device.SupportsFormat("card", PcmFormat(96000, 1, 16)));
    EXPECT_FALSE(device.SupportsFormat("card", PcmFormat(48000, 2, 16)));
    EXPECT_TRUE(device.SupportsFormat("", PcmFormat(96000, 2, 16))) << "the default device records it";
    EXPECT_EQ(device.FormatsOf("").channels, 2);

    device.ChooseInputDevice("card");
    WaveInHandle handle = 0;
    const WaveFormat stereo = PcmFormat(48000, 2, 16), mono = PcmFormat(48000, 1, 16);
    EXPECT_EQ(device.Open(&handle, &stereo, sink.ThreadID()), WAVE_BAD_FORMAT);
    ASSERT_EQ(device.Open(&handle, &mono, sink.ThreadID()), WAVE_OK);
    EXPECT_EQ(device.Close(handle), WAVE_OK);
}

// The device of a build without a sound system: it lists nothing, and refuses every open as a machine with no
// sound server does, with no handle to misuse.
TEST(NoInputDevice, ListsNoDeviceAndFailsEveryOpenForWantOfOne) {
    NoInputDevice device;
    NotificationSink sink;
    const InputDeviceListing listing = device.ListInputDevices();
    EXPECT_EQ(listing.outcome, InputDeviceListing::Outcome::Listed);
    EXPECT_TRUE(listing.names.empty());
    const WaveFormat format = Format8BitMono20k();
    WaveInHandle handle = 0;
    EXPECT_EQ(device.Open(&handle, &format, sink.ThreadID()), WAVE_BAD_DEVICE);
    EXPECT_EQ(device.Open(&handle, nullptr, sink.ThreadID()), WAVE_INVALID_PARAM);
    WaveHeader header{};
    EXPECT_EQ(device.AddBuffer(handle, &header, kHeaderSize), WAVE_INVALID_HANDLE);
    EXPECT_EQ(device.Start(handle), WAVE_INVALID_HANDLE);
    EXPECT_EQ(device.Close(handle), WAVE_INVALID_HANDLE);
    EXPECT_TRUE(device.SupportsFormat("", format)) << "it knows no device that would refuse a format";
    EXPECT_EQ(sink.CountOf(WAVE_IN_OPENED), 0);
}

}  // namespace
