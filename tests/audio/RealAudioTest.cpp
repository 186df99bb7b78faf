// The PulseAudio device and the capture thread recording from the system's real audio stack. Run under
// with_private_pulseaudio.sh, which plays a 500 Hz tone at half scale into the default source, and a 1 kHz
// tone left and a 3 kHz tone right into a stereo one (and lets a test stop the sound server in its tracks);
// or with no audio device at all, where the open fails with its box.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "MainFormImpl.h"
#include "PainterThread.h"
#include "SampleRing.h"
#include "Session.h"
#include "Trace.h"
#include "TraceView.h"
#include "WaveInThread.h"
#include "platform/GuiThread.h"
#include "platform/WorkerThread.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/TraceRecorder.h"
#include "support/Waiting.h"

using namespace platform::audio;
using testing_support::BoxRecorder;
using testing_support::TraceRecorder;
using testing_support::WaitUntil;

namespace {

constexpr double kToneHz = 500.0;
constexpr double kSampleRate = 20000.0;
// The private server's sources: the default one with the 500 Hz tone, and the stereo one.
constexpr const char* kDefaultSource = "scope_test.monitor";
constexpr const char* kStereoSource = "scope_stereo.monitor";

// The mean period, in samples, from the first to the last rising zero crossing (interpolated between
// samples).
double MeanPeriod(const std::vector<int>& samples, double& amplitude) {
    const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / samples.size();
    std::vector<double> crossings;
    for (size_t i = 1; i < samples.size(); ++i) {
        const double before = samples[i - 1] - mean, after = samples[i] - mean;
        if (before < 0 && after >= 0) crossings.push_back(i - 1 + before / (before - after));
    }
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    amplitude = (*high - *low) / 2.0;
    if (crossings.size() < 2) return 0;
    return (crossings.back() - crossings.front()) / (crossings.size() - 1);
}

// Stops the private sound server (SIGSTOP) for as long as it lives. It resumes the server (SIGCONT) when it
// goes, or after a generous bound at the latest, so that a test that hangs on the stopped server still ends;
// whether that bound has passed tells whether something waited for the server.
class StoppedSoundServer {
  public:
    explicit StoppedSoundServer(pid_t server) : server_(server) {
        ::kill(server_, SIGSTOP);
        resumer_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(20), [this] { return goingAway_; });
            ::kill(server_, SIGCONT);
            resumed_ = true;
        });
    }
    ~StoppedSoundServer() {
        {
            std::lock_guard lock(mutex_);
            goingAway_ = true;
        }
        released_.notify_all();
        resumer_.join();
    }
    bool StillStopped() const { return !resumed_; }

  private:
    const pid_t server_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool goingAway_ = false;
    std::atomic<bool> resumed_{false};
    std::thread resumer_;
};

pid_t PrivateSoundServer() {
    const char* server = std::getenv("PRIVATE_PULSEAUDIO_PID");
    return server ? std::atoi(server) : 0;
}

// A thread with a queue that counts the buffers a device hands back.
class BufferCounter : public platform::WorkerThread {
  public:
    BufferCounter() : WorkerThread(false) { StartThread(); }
    ~BufferCounter() override {
        platform::PostToThread(ThreadID(), platform::QUIT_MESSAGE, 0, 0);
        EndThread();
    }
    std::atomic<int> buffersBack{0};

  protected:
    void Execute() override {
        platform::ThreadMessage message;
        while (platform::GetThreadMessage(message, WAVE_IN_OPENED, WAVE_IN_DATA))
            if (message.message == WAVE_IN_DATA) ++buffersBack;
    }
};

// One open of a device with 40 buffers of 1,000 bytes queued (50 ms in the program's own format), recording.
class Recording {
  public:
    Recording(WaveInDriver& device, const platform::WorkerThread& counter,
              const WaveFormat& format = {PCM_FORMAT_TAG, 1, 20000, 20000, 1, 8, 0})
        : device_(device) {
        result = device_.Open(&handle_, &format, counter.ThreadID());
        if (result != WAVE_OK) return;
        for (Buffer& buffer : buffers_) {
            buffer.header.lpData = buffer.data.data();
            buffer.header.dwBufferLength = static_cast<uint32_t>(buffer.data.size());
            device_.PrepareHeader(handle_, &buffer.header, sizeof(WaveHeader));
            device_.AddBuffer(handle_, &buffer.header, sizeof(WaveHeader));
        }
        result = device_.Start(handle_);
    }
    // Reset, unprepare and close; the first result that is not WAVE_OK, if any.
    uint32_t Close() {
        uint32_t first = device_.Reset(handle_);
        for (Buffer& buffer : buffers_) {
            const uint32_t unprepared = device_.UnprepareHeader(handle_, &buffer.header, sizeof(WaveHeader));
            if (first == WAVE_OK) first = unprepared;
        }
        const uint32_t closed = device_.Close(handle_);
        return first == WAVE_OK ? closed : first;
    }
    bool Failed() {
        return device_.Start(handle_) == WAVE_NO_DRIVER;
    }  // Start does nothing more when started
    uint64_t DroppedFrames() {
        uint64_t frames = 0;
        EXPECT_EQ(device_.GetDroppedFrames(handle_, &frames), WAVE_OK);
        return frames;
    }
    uint32_t result = WAVE_OK;

  private:
    struct Buffer {
        std::array<uint8_t, 1000> data{};
        WaveHeader header{};
    };
    WaveInDriver& device_;
    WaveInHandle handle_ = 0;
    std::array<Buffer, 40> buffers_;
};

// Captures what the process writes on standard error while it lives.
class StandardErrorCapture {
  public:
    StandardErrorCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StandardErrorCapture() {
        Restore();
        std::fclose(file_);
    }
    // What was written, once the capture has ended.
    std::string Text() {
        Restore();
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
        return text;
    }

  private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

// A sanitizer's shadow memory grows with what the process touches: the memory figure means nothing there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasured = false;
#else
constexpr bool kMemoryIsMeasured = true;
#endif

// The process's resident memory, in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Whether a library whose file name holds `name` is mapped into the process.
bool LibraryLoaded(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos) return true;
    return false;
}

// A start of recording, through the end of the device, is quiet and light: nothing on standard error, the
// resident memory within 5 MiB of what it was before, and neither JACK's library nor ALSA's loaded (the
// sound server is asked directly, with nothing probed on the way).
TEST(PulseAudioDevice, RecordingPrintsNothingStaysLightAndProbesNeitherJackNorAlsa) {
    if (!PrivateSoundServer()) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    StandardErrorCapture standardError;
    const long idle = ResidentKiB();
    {
        PulseAudioWaveIn device;
        BufferCounter counter;
        Recording recording(device, counter);
        ASSERT_EQ(recording.result, WAVE_OK);
        ASSERT_TRUE(WaitUntil([&] { return counter.buffersBack >= 4; }));
        const long recordingKiB = ResidentKiB();
        std::printf("resident memory: %ld KiB idle, %ld KiB recording\n", idle, recordingKiB);
        if (kMemoryIsMeasured) {
            EXPECT_LT(recordingKiB - idle, 5 * 1024);
        }
        EXPECT_FALSE(LibraryLoaded("libjack"));
        EXPECT_FALSE(LibraryLoaded("libasound"));
        EXPECT_EQ(recording.Close(), WAVE_OK);
    }
    EXPECT_EQ(standardError.Text(), "");
}

// Every source of the server, as the desktop names it: the default first, and the monitors of the outputs,
// through which the sound the desktop plays can be watched.
TEST(PulseAudioDevice, ListsEverySourceWithItsDescriptionTheDefaultFirst) {
    if (!PrivateSoundServer()) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    PulseAudioWaveIn device;
    const InputDeviceListing listing = device.ListInputDevices();
    ASSERT_EQ(listing.outcome, InputDeviceListing::Outcome::Listed);
    ASSERT_EQ(listing.devices.size(), 2u);
    EXPECT_EQ(listing.devices[0], (InputDevice{kDefaultSource, "Monitor of Null Output"}));
    EXPECT_EQ(listing.devices[1], (InputDevice{kStereoSource, "Monitor of Stereo test tones"}));
    EXPECT_EQ(listing.names, (std::vector<std::string>{kDefaultSource, kStereoSource}));
}

// Stereo on the mono default source would be one channel twice: the listing tells which sources have two.
TEST(PulseAudioDevice, StereoIsForSourcesWithTwoChannels) {
    if (!PrivateSoundServer()) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    PulseAudioWaveIn device;
    ASSERT_EQ(device.ListInputDevices().outcome, InputDeviceListing::Outcome::Listed);
    for (const uint32_t rate : {44100u, 48000u, 96000u, 192000u}) {
        SCOPED_TRACE(rate);
        EXPECT_TRUE(device.SupportsFormat(kStereoSource, PcmFormat(rate, 2, 16)));
        EXPECT_FALSE(device.SupportsFormat("", PcmFormat(rate, 2, 16))) << "the default source is mono";
        EXPECT_FALSE(device.SupportsFormat(kDefaultSource, PcmFormat(rate, 2, 16)));
    }
    EXPECT_TRUE(device.SupportsFormat("", PcmFormat(20000, 1, 8)));
    EXPECT_TRUE(device.SupportsFormat(kStereoSource, PcmFormat(20000, 1, 8)));
}

// A started device with no buffer queued has nowhere to put what it records: every frame is counted as
// dropped, and never more frames than the time since the start holds.
TEST(PulseAudioDevice, WithNoBufferQueuedWhatIsRecordedIsCountedAsDropped) {
    if (!PrivateSoundServer()) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    PulseAudioWaveIn device;
    BufferCounter counter;
    const WaveFormat format = PcmFormat(48000, 2, 16);
    WaveInHandle handle = 0;
    ASSERT_EQ(device.Open(&handle, &format, counter.ThreadID()), WAVE_OK);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(device.Start(handle), WAVE_OK);
    uint64_t dropped = 0;
    ASSERT_TRUE(WaitUntil([&] {
        EXPECT_EQ(device.GetDroppedFrames(handle, &dropped), WAVE_OK);
        return dropped >= 4800;  // 0.1 s
    }));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The server may hand over what it had buffered before the start: up to a second's worth more.
    EXPECT_LE(dropped, static_cast<uint64_t>((seconds + 1.0) * 48000));
    EXPECT_EQ(device.Reset(handle), WAVE_OK);
    EXPECT_EQ(device.Close(handle), WAVE_OK);
    EXPECT_EQ(counter.buffersBack, 0);
}

// The device list while recording is the list before it.
TEST(PulseAudioDevice, TheDeviceListStaysWholeWhileRecording) {
    if (!PrivateSoundServer()) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    PulseAudioWaveIn device;
    const std::vector<std::string> beforeRecording = device.ListInputDevices().names;
    ASSERT_NE(std::find(beforeRecording.begin(), beforeRecording.end(), kDefaultSource),
              beforeRecording.end());
    BufferCounter counter;
    Recording recording(device, counter);
    ASSERT_EQ(recording.result, WAVE_OK);
    ASSERT_TRUE(WaitUntil([&] { return counter.buffersBack >= 2; }));
    EXPECT_EQ(device.ListInputDevices().names, beforeRecording);
    EXPECT_EQ(recording.Close(), WAVE_OK);
}

// A thread with a queue that keeps what the buffers a device hands back hold, queuing each buffer again.
class BufferCollector : public platform::WorkerThread {
  public:
    explicit BufferCollector(WaveInDriver& device) : WorkerThread(false), device_(device) { StartThread(); }
    ~BufferCollector() override {
        platform::PostToThread(ThreadID(), platform::QUIT_MESSAGE, 0, 0);
        EndThread();
    }
    std::vector<uint8_t> Bytes() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    std::atomic<bool> requeue{true};

  protected:
    void Execute() override {
        platform::ThreadMessage message;
        while (platform::GetThreadMessage(message, WAVE_IN_OPENED, WAVE_IN_DATA)) {
            if (message.message != WAVE_IN_DATA) continue;
            auto* header = reinterpret_cast<WaveHeader*>(message.lParam);
            {
                std::lock_guard lock(mutex_);
                bytes_.insert(bytes_.end(), header->lpData, header->lpData + header->dwBytesRecorded);
            }
            if (requeue)
                device_.AddBuffer(static_cast<WaveInHandle>(message.wParam), header, sizeof(WaveHeader));
        }
    }

  private:
    WaveInDriver& device_;
    std::mutex mutex_;
    std::vector<uint8_t> bytes_;
};

// 16-bit stereo at 48,000 Hz from the stereo source: the 1 kHz tone on the left channel, the 3 kHz one on the
// right, each at half scale, and not a frame dropped.
TEST(PulseAudioDevice, RecordsSixteenBitStereoWithEachChannelsTone) {
    if (!PrivateSoundServer()) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    PulseAudioWaveIn device;
    device.ChooseInputDevice(kStereoSource);
    BufferCollector collector(device);
    const WaveFormat format = PcmFormat(48000, 2, 16);
    Recording recording(device, collector, format);
    ASSERT_EQ(recording.result, WAVE_OK);
    constexpr size_t kSecondBytes = 48000 * 4;
    ASSERT_TRUE(WaitUntil([&] { return collector.Bytes().size() >= kSecondBytes; }));
    const uint64_t dropped = recording.DroppedFrames();
    collector.requeue = false;
    EXPECT_EQ(recording.Close(), WAVE_OK);
    EXPECT_EQ(dropped, 0u);

    // The first 0.2 s may hold the stream's start; the next 0.5 s, 24,000 frames, are judged.
    const std::vector<uint8_t> bytes = collector.Bytes();
    std::vector<int> left, right;
    for (size_t at = kSecondBytes / 5; at + 4 <= kSecondBytes / 5 + 24000 * 4; at += 4) {
        left.push_back(static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8));
        right.push_back(static_cast<int16_t>(bytes[at + 2] | bytes[at + 3] << 8));
    }
    double leftAmplitude = 0, rightAmplitude = 0;
    const double leftPeriod = MeanPeriod(left, leftAmplitude),
                 rightPeriod = MeanPeriod(right, rightAmplitude);
    std::printf("left: period %.4f, amplitude %.0f; right: period %.4f, amplitude %.0f\n", leftPeriod,
                leftAmplitude, rightPeriod, rightAmplitude);
    EXPECT_NEAR(leftPeriod, 48.0, 48.0 * 0.005);      // 48,000 / 1,000 Hz
    EXPECT_NEAR(rightPeriod, 16.0, 16.0 * 0.005);     // 48,000 / 3,000 Hz
    EXPECT_NEAR(leftAmplitude, 16384, 16384 * 0.05);  // half of the 16-bit scale
    EXPECT_NEAR(rightAmplitude, 16384, 16384 * 0.05);
}

// The sound server going away while recording 16-bit stereo at 192,000 Hz (a sound card unplugged): the
// device has stopped working, and its reset and close still succeed.
TEST(PulseAudioDevice, TheServerGoingAwayAt192000HzStopsTheDevice) {
    const pid_t server = PrivateSoundServer();
    if (!server) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    PulseAudioWaveIn device;
    device.ChooseInputDevice(kStereoSource);
    BufferCollector collector(device);
    Recording recording(device, collector, PcmFormat(192000, 2, 16));
    ASSERT_EQ(recording.result, WAVE_OK);
    ASSERT_TRUE(WaitUntil([&] { return collector.Bytes().size() >= 192000 * 4 / 10; })) << "0.1 s recorded";
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return recording.Failed(); }));
    collector.requeue = false;
    EXPECT_EQ(recording.Close(), WAVE_OK);
}

// The device layer while the sound server is stopped in its tracks: what it records stops coming, the device
// has stopped working once SILENT_RECORDING_LIMIT has passed, and neither that nor its reset and close waits
// for the server. Once the server goes on, the device records again.
TEST(RealAudioDevice, AStalledSoundServerStopsTheRecordingButHoldsNoCall) {
    const pid_t server = PrivateSoundServer();
    if (!server) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    PulseAudioWaveIn device;
    BufferCounter counter;
    {
        Recording recording(device, counter);
        ASSERT_EQ(recording.result, WAVE_OK);
        ASSERT_TRUE(WaitUntil([&] { return counter.buffersBack >= 4; })) << "recording before the stall";
        StoppedSoundServer stopped(server);
        const auto stalled = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitUntil([&] { return recording.Failed(); }));
        const auto noticed = std::chrono::steady_clock::now() - stalled;
        std::printf(
            "the stall was noticed after %lld ms\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(noticed).count()));
        EXPECT_TRUE(stopped.StillStopped()) << "noticed by the silence rule, not by the server's return";
        EXPECT_EQ(recording.Close(), WAVE_OK);
        EXPECT_TRUE(stopped.StillStopped()) << "the reset and the close waited for the server";
    }
    // The calls that waited for the server end once it goes on; until then, a new open may fail.
    std::unique_ptr<Recording> again;
    ASSERT_TRUE(WaitUntil([&] {
        again = std::make_unique<Recording>(device, counter);
        if (again->result == WAVE_OK) return true;
        again.reset();
        return false;
    }));
    const int before = counter.buffersBack;
    EXPECT_TRUE(WaitUntil([&] { return counter.buffersBack >= before + 4; })) << "recording after the stall";
    EXPECT_EQ(again->Close(), WAVE_OK);
}

// The device list while the sound server is stopped in its tracks, before anything is recorded: the
// connection waits for the server, and the listing does not. It reports that the sound system did not
// answer, while the server is still stopped, and the standard error is the process's own throughout. Once
// the server goes on, the devices are listed again.
TEST(RealAudioDevice, AListingAgainstAStalledSoundServerSaysThatItDidNotAnswer) {
    const pid_t server = PrivateSoundServer();
    if (!server) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    struct stat stderrBefore {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &stderrBefore), 0);
    PulseAudioWaveIn device;
    {
        StoppedSoundServer stopped(server);
        const InputDeviceListing listing = device.ListInputDevices();
        EXPECT_TRUE(stopped.StillStopped()) << "the listing waited for the server";
        EXPECT_EQ(listing.outcome, InputDeviceListing::Outcome::NoAnswer);
        EXPECT_TRUE(listing.names.empty());
        struct stat stderrAfter {};
        ASSERT_EQ(::fstat(STDERR_FILENO, &stderrAfter), 0);
        EXPECT_EQ(stderrAfter.st_dev, stderrBefore.st_dev);
        EXPECT_EQ(stderrAfter.st_ino, stderrBefore.st_ino) << "the standard error is still sent nowhere";
    }
    InputDeviceListing again;
    EXPECT_TRUE(WaitUntil([&] {
        again = device.ListInputDevices();
        return again.outcome == InputDeviceListing::Outcome::Listed;
    }));
    EXPECT_NE(std::find(again.names.begin(), again.names.end(), kDefaultSource), again.names.end());
}

// Whether `samples` hold a run of 20 or more samples (1 ms, half a period of the tone) at the silent level 0:
// a gap the sound server filled with silence, which the tone itself never shows.
bool HasSilentGap(const std::vector<int>& samples) {
    int run = 0;
    for (int s : samples) {
        run = s == 0 ? run + 1 : 0;
        if (run >= 20) return true;
    }
    return false;
}

class RealAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        WaveInDriver::Install(std::make_shared<PulseAudioWaveIn>());
        form = std::make_unique<TMainForm>();
    }
    void TearDown() override { form.reset(); }
    // Has the capture thread start recording and waits for the first trace of it.
    bool StartAndWaitForATrace(TraceRecorder& recorder) {
        form->session->Capture().RequestStart();
        return WaitUntil([&] { return !recorder.traces.empty(); });
    }
    BoxRecorder boxes;
    std::unique_ptr<TMainForm> form;
};

TEST_F(RealAudio, RecordsTheTonePlayedIntoTheDefaultSourceAt20000SamplesPerSecond) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    form->session->Painter().SetTimeBase(4);  // 4,000 samples, 200 ms, 100 periods of the tone
    TraceRecorder recorder(*form->trace, *form->traceView);
    form->session->Capture().RequestStart();
    // The first traces may hold the stream's start. A player that falls behind on a busy machine leaves gaps
    // that the sound server fills with silence: a trace holding such a gap says nothing about the rate, and
    // three whole traces after the start are judged instead.
    const auto wholeTraces = [&] {
        std::vector<size_t> whole;
        for (size_t t = 3; t < recorder.traces.size(); ++t)
            if (!HasSilentGap(recorder.traces[t].y)) whole.push_back(t);
        return whole;
    };
    ASSERT_TRUE(WaitUntil(
        [&] { return wholeTraces().size() >= 3 || recorder.traces.size() >= 40 || !boxes.boxes.empty(); }));
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    form->session->Capture().RequestStop();

    const std::vector<size_t> whole = wholeTraces();
    ASSERT_GE(whole.size(), 3u) << "of " << recorder.traces.size() << " traces, too few without a gap";
    for (size_t k = 0; k < 3; ++k) {
        const size_t t = whole[k];
        double amplitude = 0;
        const double period = MeanPeriod(recorder.traces[t].y, amplitude);
        const double expected = kSampleRate / kToneHz;
        std::printf("trace %zu: period %.4f samples, amplitude %.1f\n", t, period, amplitude);
        EXPECT_NEAR(period, expected, expected * 0.005) << "trace " << t;
        EXPECT_NEAR(amplitude, 64.0, 2.0) << "trace " << t;  // half of the 8-bit scale
    }
}

TEST_F(RealAudio, ASoundServerThatGoesAwayWhileRecordingIsReportedOnce) {
    const char* server = std::getenv("PRIVATE_PULSEAUDIO_PID");
    if (!server) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    TraceRecorder recorder(*form->trace, *form->traceView);
    ASSERT_TRUE(StartAndWaitForATrace(recorder));
    ASSERT_EQ(::kill(std::atoi(server), SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return form->session->Capture().Finished(); }, std::chrono::seconds(60)));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    std::printf("box: %s\n", boxes.boxes[0].text.toStdString().c_str());
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QString::fromUtf8(" não esperado: WaveInAddBuffer falhou!")));
}

// The window after the sound server went away while recording: once the box is closed it shows the stopped
// state, and Start with the server back opens the device afresh and records the tone again.
TEST_F(RealAudio, AfterTheSoundServerWentAwayStartRecordsAgainOnceItIsBack) {
    const pid_t server = PrivateSoundServer();
    const char* restart = std::getenv("PRIVATE_PULSEAUDIO_RESTART");
    if (!server || !restart) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    form->show();
    TraceRecorder recorder(*form->trace, *form->traceView);
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !recorder.traces.empty(); }));
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return form->btnStartStop->text() == "Start"; }, std::chrono::seconds(60)));
    EXPECT_TRUE(form->cmbSource->isEnabled());
    ASSERT_EQ(boxes.boxes.size(), 1u);

    ASSERT_EQ(std::system(restart), 0) << "the sound server did not come back";
    const size_t tracesBefore = recorder.traces.size();
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    EXPECT_EQ(form->btnStartStop->text(), "Stop");
    // The tone's first traces after the open may hold its start: the fourth new one is judged.
    ASSERT_TRUE(
        WaitUntil([&] { return recorder.traces.size() >= tracesBefore + 4 || boxes.boxes.size() > 1; }));
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().text.toStdString();
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    double amplitude = 0;
    const double period = MeanPeriod(recorder.traces[tracesBefore + 3].y, amplitude);
    EXPECT_NEAR(period, kSampleRate / kToneHz, 0.5) << "the tone, recorded again";
    EXPECT_NEAR(amplitude, 64.0, 4.0);
}

// Closing the window (the capture thread's quit) while the sound server is stopped in its tracks: the thread
// ends without waiting for the server, and shows nothing.
TEST_F(RealAudio, QuittingWhileTheSoundServerIsStoppedIsPromptAndShowsNothing) {
    const pid_t server = PrivateSoundServer();
    if (!server) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    TraceRecorder recorder(*form->trace, *form->traceView);
    ASSERT_TRUE(StartAndWaitForATrace(recorder));
    StoppedSoundServer stopped(server);
    form.reset();
    EXPECT_TRUE(stopped.StillStopped()) << "the close waited for the server";
    EXPECT_TRUE(boxes.boxes.empty());
}

// A sound server stopped in its tracks while recording: after SILENT_RECORDING_LIMIT the device has stopped
// working, which the capture thread reports once before it ends, all while the server is still stopped.
TEST_F(RealAudio, AStalledSoundServerWhileRecordingIsReportedOnce) {
    const pid_t server = PrivateSoundServer();
    if (!server) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    TraceRecorder recorder(*form->trace, *form->traceView);
    ASSERT_TRUE(StartAndWaitForATrace(recorder));
    StoppedSoundServer stopped(server);
    ASSERT_TRUE(WaitUntil([&] { return form->session->Capture().Finished(); }));
    EXPECT_TRUE(stopped.StillStopped());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("Resultado 6 não esperado: WaveInAddBuffer falhou!"));
}

TEST_F(RealAudio, WithoutAnAudioDeviceTheOpenFailsWithOneBox) {
    if (std::getenv("PULSE_SERVER")) GTEST_SKIP() << "an audio device is present";
    form->session->Capture().RequestStart();
    ASSERT_TRUE(WaitUntil([&] { return form->session->Capture().Finished(); }));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    std::printf("box: %s\n", boxes.boxes[0].text.toStdString().c_str());
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QString::fromUtf8("Resultado ")));
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QString::fromUtf8(" não esperado: WaveInOpen falhou!")));
    EXPECT_EQ(boxes.boxes[0].caption, QString::fromUtf8("Exceção"));
}

}  // namespace
