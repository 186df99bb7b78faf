// A stall of the whole program while it records through the private sound server (run under
// with_private_pulseaudio.sh): the process is stopped (SIGSTOP) and goes on (SIGCONT), as under a debugger
// or Ctrl+Z and fg (3 s, and 10 s at the highest rate). The capture goes on with no box, the frames that did
// not reach the program are counted as lost, and the WAV file holds the time the recording ran less those
// frames.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "CaptureFormatMenu.h"
#include "ChartBand.h"
#include "DataOut.h"
#include "MainFormImpl.h"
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

struct StallCase {
    const char* name;
    const char* device;  // the private server's source that records the format
    TCaptureFormat format;
    std::chrono::seconds stall;
};

int64_t FramesInWav(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) return -1;
    sf_close(file);
    return info.frames;
}

class StallWhileRecording : public ::testing::TestWithParam<StallCase> {};

// The recording runs for 1 s, the process is stopped, and the recording runs for 2 s more. At 192,000 Hz the
// sound server holds 5.5 s of the stream for a client that does not read (4 MiB): a stop of 10 s loses
// frames that never reach the program, which count as lost too. The file
// misses what was lost, and nothing else, within what the stream holds between the sound server and the
// file at either end of the recording (the device's ring, half a second, the frame ring and a buffer).
TEST_P(StallWhileRecording, TheCaptureGoesOnAndTheWavHoldsTheTimeItRanLessWhatWasLost) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    const StallCase& c = GetParam();
    const uint32_t rate = c.format.rateHz;
    auto device = std::make_shared<platform::audio::PulseAudioWaveIn>();
    platform::audio::WaveInDriver::Install(device);
    ASSERT_FALSE(device->InputDeviceNames().empty());
    device->ChooseInputDevice(c.device);
    BoxRecorder boxes;
    QTemporaryDir folder;
    const QString name = QDir(folder.path()).filePath(QStringLiteral("stall.wav"));
    {
        TMainForm form;
        form.show();
        form.captureFormats->Choose(c.format);
        ASSERT_EQ(form.WorkersFormat(), c.format);
        int plots = 0;
        QObject::connect(form.trace.get(), &TTrace::changed, [&] { ++plots; });
        QTest::mouseClick(form.btnStartStop, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return plots >= 5 || !boxes.boxes.empty(); }))
            << "the stream has settled";
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
        form.dataOut->StartRecordingTo(name);
        const auto started = std::chrono::steady_clock::now();
        const uint64_t lostBefore = form.waveInThread->LostFrames();
        const auto recorded = [&] { return form.dataOut->Recorder()->SamplesWritten(); };
        ASSERT_TRUE(WaitUntil([&] { return recorded() >= rate || !boxes.boxes.empty(); }));

        ASSERT_TRUE(testing_support::StallThisProcessFor(c.stall));
        // The frames that never came are found once the backlog has come and the stream runs as before: the
        // recording goes on for 2 s, by the clock and by what it holds.
        const auto resumed = std::chrono::steady_clock::now();
        const int64_t beforeResume = recorded();
        ASSERT_TRUE(WaitUntil([&] {
            return (recorded() >= beforeResume + 2 * int64_t{rate} &&
                    std::chrono::steady_clock::now() - resumed >= std::chrono::seconds(2)) ||
                   !boxes.boxes.empty();
        })) << "the recording goes on after the stall";
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
        EXPECT_FALSE(form.waveInThread->Finished()) << "the capture goes on";
        EXPECT_EQ(form.btnStartStop->text(), "Stop");

        const uint64_t lost = form.waveInThread->LostFrames() - lostBefore;
        if (lost > 0) {
            EXPECT_EQ(form.chartBand->Text(QStringLiteral("lost")),
                      QStringLiteral("LOST %1").arg(form.waveInThread->LostFrames()));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        form.dataOut->StopRecording();
        QTest::mouseClick(form.btnStartStop, Qt::LeftButton);

        const int64_t frames = FramesInWav(name);
        const double held = static_cast<double>(frames) / rate,
                     lostSeconds = static_cast<double>(lost) / rate;
        std::printf(
            "%s: recorded for %.3f s, the process stopped for %lld s; LOST %llu frames (%.3f s); the "
            "WAV holds %lld frames (%.3f s); wall time - LOST = %.3f s\n",
            c.name, wall, static_cast<long long>(c.stall.count()), static_cast<unsigned long long>(lost),
            lostSeconds, static_cast<long long>(frames), held, wall - lostSeconds);
        EXPECT_NEAR(held, wall - lostSeconds, 0.75);
    }
    // The box that closes a recording with lost frames says how many; none other.
    for (const auto& box : boxes.boxes)
        EXPECT_TRUE(box.text.contains(QStringLiteral("frames"))) << box.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, StallWhileRecording,
                         ::testing::Values(StallCase{"ThreeSecondsAt192000HzSixteenBitStereo",
                                                     "scope_stereo.monitor",
                                                     {192000, 2, 16},
                                                     std::chrono::seconds(3)},
                                           StallCase{"TenSecondsAt192000HzSixteenBitStereo",
                                                     "scope_stereo.monitor",
                                                     {192000, 2, 16},
                                                     std::chrono::seconds(10)},
                                           StallCase{"ThreeSecondsAtTheDefaultFormat", "", TCaptureFormat{},
                                                     std::chrono::seconds(3)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
