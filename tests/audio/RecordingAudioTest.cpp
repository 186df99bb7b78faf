// Recording the real audio stack to WAV, and choosing its capture device by name. Run under
// with_private_pulseaudio.sh, which plays a 500 Hz tone at half scale into the private server's default
// source.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "DataOut.h"
#include "MainFormImpl.h"
#include "PainterThread.h"
#include "Session.h"
#include "Trace.h"
#include "WavRecorder.h"
#include "WaveInThread.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/TraceRecorder.h"
#include "support/Waiting.h"
#include "support/WavReading.h"

using testing_support::BoxRecorder;
using testing_support::ReadWav;
using testing_support::WaitUntil;

namespace {

constexpr double kToneHz = 500.0;
constexpr int kSweepSamples = 4000;  // the 200 ms time span
constexpr int kRecordedSweeps = 75;  // 15 s: the sound card hands samples over 0.1 s at a time

// The mean period in samples between the first and the last rising crossing of the mean (interpolated), and
// half the peak-to-peak amplitude.
double MeanPeriod(const std::vector<int>& samples, double& amplitude) {
    const double mean =
        std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    std::vector<double> crossings;
    for (size_t i = 1; i < samples.size(); ++i) {
        const double before = samples[i - 1] - mean, after = samples[i] - mean;
        if (before < 0 && after >= 0)
            crossings.push_back(static_cast<double>(i - 1) + before / (before - after));
    }
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    amplitude = (*high - *low) / 2.0;
    if (crossings.size() < 2) return 0;
    return (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
}

class RecordingAudio : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
        platform::audio::WaveInDriver::Install(device);
        form = std::make_unique<TMainForm>();
        form->session->Painter().SetTimeBase(4);
    }
    void TearDown() override { form.reset(); }

    std::shared_ptr<platform::audio::PulseAudioWaveIn> device =
        std::make_shared<platform::audio::PulseAudioWaveIn>();
    BoxRecorder boxes;
    std::unique_ptr<TMainForm> form;
    QTemporaryDir folder;
};

// The recording starts and stops while the painter hands a sweep over (it waits until the plot is drawn), so
// it holds whole sweeps: exactly 4,000 samples for each sweep plotted meanwhile, if none was dropped. Its
// length matches the time it took, since the sound server delivers 20,000 samples a second, within what the
// stream may hold between the sound card and the plot at either end: the ring (0.5 s) and a device buffer
// (0.1 s), whose timing a busy machine shifts.
TEST_P(RecordingAudio, TheToneRecordedToWavReadsBackWithItsFormatLengthAndFrequency) {
    device->ChooseInputDevice(GetParam());
    const QString name = QDir(folder.path()).filePath(QStringLiteral("tone.wav"));
    int plots = 0, plotsWhileRecording = 0;
    std::chrono::steady_clock::time_point started, stopped;
    int64_t dropped = -1;
    QObject::connect(form->trace.get(), &TTrace::changed, [&] {
        ++plots;
        if (plots == 5) {  // the stream has settled
            form->dataOut->StartRecordingTo(name);
            started = std::chrono::steady_clock::now();
        } else if (form->dataOut->Recording() && ++plotsWhileRecording == kRecordedSweeps) {
            dropped = form->dataOut->Recorder()->SamplesDropped();
            form->dataOut->StopRecording();
            stopped = std::chrono::steady_clock::now();
        }
    });
    form->session->Capture().RequestStart();
    ASSERT_TRUE(WaitUntil([&] { return plotsWhileRecording == kRecordedSweeps || !boxes.boxes.empty(); },
                          std::chrono::seconds(60)));
    form->session->Capture().RequestStop();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();

    const auto wav = ReadWav(name);
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    EXPECT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.info.samplerate, 20000);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(wav.info.frames, kRecordedSweeps * kSweepSamples) << "every sample the painter took";
    const double seconds = std::chrono::duration<double>(stopped - started).count();
    const double recorded = static_cast<double>(wav.info.frames) / 20000.0;
    std::printf("recorded %.3f s of audio in %.3f s\n", recorded, seconds);
    EXPECT_NEAR(recorded, seconds, 0.5 + 0.1);

    // The tone's period in each 200 ms of the file; the median, since on a busy machine the player feeding
    // the server may miss a deadline, and the server then plays a moment of silence.
    std::vector<double> periods, amplitudes;
    for (size_t at = 0; at + kSweepSamples <= wav.samples.size(); at += kSweepSamples) {
        double amplitude = 0;
        periods.push_back(
            MeanPeriod({wav.samples.begin() + at, wav.samples.begin() + at + kSweepSamples}, amplitude));
        amplitudes.push_back(amplitude);
    }
    std::sort(periods.begin(), periods.end());
    std::sort(amplitudes.begin(), amplitudes.end());
    const double period = periods[periods.size() / 2], amplitude = amplitudes[amplitudes.size() / 2];
    std::printf("median period %.4f samples (%.2f Hz), amplitude %.1f; periods from %.4f to %.4f\n", period,
                20000.0 / period, amplitude, periods.front(), periods.back());
    EXPECT_NEAR(period, 20000.0 / kToneHz, 20000.0 / kToneHz * 0.005);
    EXPECT_NEAR(amplitude, 64.0, 3.0);  // half of the 8-bit scale
}

// The private server's default source, chosen by its name.
INSTANTIATE_TEST_SUITE_P(Devices, RecordingAudio, ::testing::Values("", "scope_test.monitor"),
                         [](const auto& info) {
                             return std::string(info.param).empty() ? std::string("SystemDefault")
                                                                    : std::string("ScopeTestMonitor");
                         });

TEST(RecordingAudioDevice, AChosenDeviceThatIsNotThereFailsTheOpenWithTheUsualBox) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    auto device = std::make_shared<platform::audio::PulseAudioWaveIn>();
    platform::audio::WaveInDriver::Install(device);
    BoxRecorder boxes;
    TMainForm form;
    const std::vector<std::string> names = device->ListInputDevices().names;
    ASSERT_NE(std::find(names.begin(), names.end(), "scope_test.monitor"), names.end());
    device->ChooseInputDevice("USB Headset that was unplugged");
    form.session->Capture().RequestStart();
    ASSERT_TRUE(WaitUntil([&] { return form.session->Capture().Finished(); }));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("Resultado 2 não esperado: WaveInOpen falhou!"));
    EXPECT_EQ(boxes.boxes[0].caption, QString::fromUtf8("Exceção"));
}

}  // namespace
