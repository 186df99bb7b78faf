// Stalls while the program records through the private sound server (run under with_private_pulseaudio.sh):
// - the whole program stopped (SIGSTOP) and going on (SIGCONT), as under a debugger or Ctrl+Z and fg, for
//   3 s, and for 10 s at the highest rate; and the sound server stopped for 3 s. The capture goes on with no
//   box, the frames that did not reach the program count as lost, and the WAV file holds the time the
//   recording ran less those frames.
// - the sound server gone while recording: the failure is told once, and the recording stops with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "CaptureFormatMenu.h"
#include "ChartBand.h"
#include "DataOut.h"
#include "MainFormImpl.h"
#include "Session.h"
#include "Trace.h"
#include "WavRecorder.h"
#include "WaveInThread.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/ProcessStall.h"
#include "support/Waiting.h"

using testing_support::BoxRecorder;
using testing_support::WaitUntil;

namespace {

pid_t PrivateSoundServer() {
    const char* server = std::getenv("PRIVATE_PULSEAUDIO_PID");
    return server ? std::atoi(server) : 0;
}

int64_t FramesInWav(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) return -1;
    sf_close(file);
    return info.frames;
}

// The window recording "Audio Input" from the private server at a format, to a WAV file.
class RecordingThroughTheServer {
  public:
    RecordingThroughTheServer(const char* source, const TCaptureFormat& format) {
        device->ChooseInputDevice(source);
        platform::audio::WaveInDriver::Install(device);
        form = std::make_unique<TMainForm>();
        form->show();
        form->captureFormats->Choose(format);
        QObject::connect(form->trace.get(), &TTrace::changed, [this] { ++plots; });
    }
    ~RecordingThroughTheServer() { form.reset(); }

    // Starts the capture and, once the stream has settled, the recording.
    bool Start() {
        QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
        if (!WaitUntil([&] { return plots >= 5 || !boxes.boxes.empty(); }) || !boxes.boxes.empty())
            return false;
        form->dataOut->StartRecordingTo(fileName);
        started = std::chrono::steady_clock::now();
        lostBefore = form->session->Capture().LostFrames();
        return true;
    }
    // What the file holds so far; -1 once the recording has stopped.
    int64_t Recorded() const {
        return form->dataOut->Recorder() ? form->dataOut->Recorder()->SamplesWritten() : int64_t{-1};
    }
    uint64_t Lost() const { return form->session->Capture().LostFrames() - lostBefore; }

    std::shared_ptr<platform::audio::PulseAudioWaveIn> device =
        std::make_shared<platform::audio::PulseAudioWaveIn>();
    BoxRecorder boxes;
    QTemporaryDir folder;
    const QString fileName = QDir(folder.path()).filePath(QStringLiteral("stall.wav"));
    std::unique_ptr<TMainForm> form;
    int plots = 0;
    std::chrono::steady_clock::time_point started;
    uint64_t lostBefore = 0;
};

enum class Stalled { ThisProcess, SoundServer };

struct StallCase {
    const char* name;
    Stalled stalled;
    const char* source;  // the private server's source that records the format
    TCaptureFormat format;
    std::chrono::seconds stall;
};

// Stops the sound server for `duration`, serving the window meanwhile, and lets it go on.
bool StallTheSoundServerFor(std::chrono::seconds duration) {
    const pid_t server = PrivateSoundServer();
    if (::kill(server, SIGSTOP) != 0) return false;
    const auto resume = qScopeGuard([&] { ::kill(server, SIGCONT); });
    const auto until = std::chrono::steady_clock::now() + duration;
    return WaitUntil([&] { return std::chrono::steady_clock::now() >= until; }, duration * 2);
}

class StallWhileRecording : public ::testing::TestWithParam<StallCase> {};

// The recording runs for 1 s, then the stall, then the recording runs for 3 s more, by the clock and by what
// the file holds (the frames that never came are found once the backlog has come and the stream runs as
// before). At 192,000 Hz the sound server keeps 5.5 s of the stream for a client that does not read (4 MiB):
// a stop of 10 s loses frames that never reach the program, which count as lost too. The file misses what
// was lost and nothing else, within what the stream holds between the sound server and the file at either
// end of the recording (the device's ring, half a second, the frame ring and a buffer).
TEST_P(StallWhileRecording, TheCaptureGoesOnAndTheWavHoldsTheTimeItRanLessWhatWasLost) {
    if (!PrivateSoundServer()) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    const StallCase& c = GetParam();
    const uint32_t rate = c.format.rateHz;
    RecordingThroughTheServer rig(c.source, c.format);
    ASSERT_EQ(rig.form->session->Format(), c.format);
    ASSERT_TRUE(rig.Start()) << rig.boxes.boxes[0].text.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return rig.Recorded() >= rate || !rig.boxes.boxes.empty(); }));

    if (c.stalled == Stalled::ThisProcess)
        ASSERT_TRUE(testing_support::StallThisProcessFor(c.stall));
    else
        ASSERT_TRUE(StallTheSoundServerFor(c.stall));
    const auto resumed = std::chrono::steady_clock::now();
    const int64_t beforeResume = rig.Recorded();
    ASSERT_TRUE(WaitUntil([&] {
        return (rig.Recorded() >= beforeResume + 3 * int64_t{rate} &&
                std::chrono::steady_clock::now() - resumed >= std::chrono::seconds(3)) ||
               !rig.boxes.boxes.empty() || rig.Recorded() < 0;
    })) << "the recording goes on after the stall";
    ASSERT_TRUE(rig.boxes.boxes.empty()) << rig.boxes.boxes[0].text.toStdString();
    EXPECT_FALSE(rig.form->session->Capture().Finished()) << "the capture goes on";
    EXPECT_EQ(rig.form->btnStartStop->text(), "Stop");

    const uint64_t lost = rig.Lost();
    if (lost > 0) {
        EXPECT_EQ(rig.form->chartBand->Text(QStringLiteral("lost")),
                  QStringLiteral("LOST %1").arg(rig.form->session->Capture().LostFrames()));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - rig.started).count();
    rig.form->dataOut->StopRecording();
    QTest::mouseClick(rig.form->btnStartStop, Qt::LeftButton);

    const int64_t frames = FramesInWav(rig.fileName);
    const double held = static_cast<double>(frames) / rate, lostSeconds = static_cast<double>(lost) / rate;
    std::printf(
        "%s: recorded for %.3f s, stalled for %lld s; LOST %llu frames (%.3f s); the WAV holds %lld "
        "frames (%.3f s); wall time - LOST = %.3f s\n",
        c.name, wall, static_cast<long long>(c.stall.count()), static_cast<unsigned long long>(lost),
        lostSeconds, static_cast<long long>(frames), held, wall - lostSeconds);
    EXPECT_NEAR(held, wall - lostSeconds, 0.75);
    // The box that closes a recording with lost frames says how many; none other.
    for (const auto& box : rig.boxes.boxes)
        EXPECT_TRUE(box.text.contains(QStringLiteral("frames"))) << box.text.toStdString();
}

constexpr TCaptureFormat kStereo192k{192000, 2, 16};

INSTANTIATE_TEST_SUITE_P(
    Stalls, StallWhileRecording,
    ::testing::Values(StallCase{"TheProgramFor3sAt192000HzSixteenBitStereo", Stalled::ThisProcess,
                                "scope_stereo.monitor", kStereo192k, std::chrono::seconds(3)},
                      StallCase{"TheProgramFor10sAt192000HzSixteenBitStereo", Stalled::ThisProcess,
                                "scope_stereo.monitor", kStereo192k, std::chrono::seconds(10)},
                      StallCase{"TheProgramFor3sAtTheDefaultFormat", Stalled::ThisProcess, "",
                                TCaptureFormat{}, std::chrono::seconds(3)},
                      StallCase{"TheSoundServerFor3sAt192000HzSixteenBitStereo", Stalled::SoundServer,
                                "scope_stereo.monitor", kStereo192k, std::chrono::seconds(3)}),
    [](const auto& info) { return std::string(info.param.name); });

// The sound server killed while recording to WAV: the failure is told once, the recording stops with the
// capture and the band says so, and the window is stopped. (Run against a server of its own.)
TEST(SoundServerGone, WhileRecordingToWavIsToldOnceAndStopsTheRecording) {
    const pid_t server = PrivateSoundServer();
    if (!server) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    RecordingThroughTheServer rig("scope_stereo.monitor", kStereo192k);
    ASSERT_TRUE(rig.Start()) << rig.boxes.boxes[0].text.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return rig.Recorded() > 0; }));
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return rig.form->session->Capture().Finished(); }, std::chrono::seconds(60)));
    ASSERT_EQ(rig.boxes.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes.boxes[0].text,
              QString::fromUtf8("Resultado 6 não esperado: WaveInAddBuffer falhou!"));
    EXPECT_FALSE(rig.form->dataOut->Recording());
    EXPECT_EQ(rig.form->chartBand->Text(QStringLiteral("rec")),
              QStringLiteral("REC stopped: the capture ended; stall.wav keeps what came before"));
    EXPECT_EQ(rig.form->btnStartStop->text(), "Start");
    EXPECT_GT(FramesInWav(rig.fileName), 0);
}

}  // namespace
