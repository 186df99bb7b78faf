// Two channels of 16-bit samples from the real audio stack: run under with_private_pulseaudio.sh, whose
// "Stereo test tones" sink plays a 1 kHz sine at half scale on its left channel and a 3 kHz one on its right,
// at 48,000 Hz. Recorded from that sink's monitor at 16-bit stereo 48,000 Hz, each channel reads its tone
// (within 0.05 %, and 20·log10(1/2) = −6.02 dBFS within 0.2 dB) and there is no phase between them, the
// spectrum's noise floor lies below −100 dBFS, the trigger fires on the channel chosen, a monitor chosen
// while recording is recorded from at once, and a recording is a 16-bit stereo WAV at the rate.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>

#include "CaptureFormatMenu.h"
#include "DataOut.h"
#include "DeviceMenu.h"
#include "MainFormImpl.h"
#include "Measurements.h"
#include "PainterThread.h"
#include "PhaseDifference.h"
#include "Session.h"
#include "Spectrum.h"
#include "StreamTap.h"
#include "Trace.h"
#include "WaveInThread.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/TriggerChange.h"
#include "support/Waiting.h"

using testing_support::BoxRecorder;
using testing_support::WaitUntil;

namespace {

constexpr double kHalfScaleDbfs = -6.0206;
constexpr double kTonesHz[2] = {1000.0, 3000.0};
constexpr double kStep = 1.0 / 256;  // a 16-bit sample's step, in sample units

// The rising zero crossings, interpolated between samples.
std::vector<double> RisingCrossings(const std::vector<float>& samples) {
    std::vector<double> crossings;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            crossings.push_back(static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]));
    return crossings;
}

// The mean period, in samples, between the first and the last rising zero crossing.
double MeanPeriod(const std::vector<float>& samples) {
    const std::vector<double> crossings = RisingCrossings(samples);
    if (crossings.size() < 2) return 0;
    return (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
}

// The median period between successive rising crossings: a gap in a long recording changes only the few
// periods it falls in.
double MedianPeriod(const std::vector<float>& samples) {
    const std::vector<double> crossings = RisingCrossings(samples);
    if (crossings.size() < 2) return 0;
    std::vector<double> periods;
    for (size_t i = 1; i < crossings.size(); ++i) periods.push_back(crossings[i] - crossings[i - 1]);
    std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2),
                     periods.end());
    return periods[periods.size() / 2];
}

// A player that falls behind on a busy machine leaves gaps that the sound server fills with silence: 8 exact
// zeros in a row, which a tone at 16 bits all but never makes.
bool HasSilentGap(const std::vector<float>& samples) {
    int run = 0;
    for (float s : samples)
        if ((run = s == 0.0f ? run + 1 : 0) >= 8) return true;
    return false;
}

class StereoAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
        platform::audio::WaveInDriver::Install(device);
        device->ChooseInputDevice("scope_stereo.monitor");
        form = std::make_unique<TMainForm>();
        form->captureFormats->Choose({48000, 2, 16});
    }
    void TearDown() override {
        if (form) form->session->Capture().RequestStop();
        form.reset();
    }
    // Records until `sweeps` whole sweeps have come after the first (which may hold the stream's start).
    void RecordSweeps(uint64_t sweeps) {
        form->session->Capture().RequestStart();
        const uint64_t until = form->trace->SweepsHandedOver() + 1 + sweeps;
        ASSERT_TRUE(
            WaitUntil([&] { return form->trace->SweepsHandedOver() >= until || !boxes.boxes.empty(); }));
        ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    }

    std::shared_ptr<platform::audio::PulseAudioWaveIn> device =
        std::make_shared<platform::audio::PulseAudioWaveIn>();
    BoxRecorder boxes;
    std::unique_ptr<TMainForm> form;
};

TEST_F(StereoAudio, EachChannelReadsItsToneAndItsLevel) {
    form->session->Painter().SetTimeBase(4);  // 200 ms: 9,600 frames a channel
    // The first sweep after the stream's start that holds no gap on either channel.
    std::vector<float> whole[2];
    QObject context;
    QObject::connect(form->trace.get(), &TTrace::changed, &context, [&] {
        const auto& left = form->trace->Channel(0);
        const auto& right = form->trace->Channel(1);
        if (whole[0].empty() && form->trace->SweepsHandedOver() > 1 && !HasSilentGap(left) &&
            !HasSilentGap(right))
            whole[0] = left, whole[1] = right;
    });
    form->session->Capture().RequestStart();
    ASSERT_TRUE(WaitUntil([&] { return !whole[0].empty() || !boxes.boxes.empty(); }));
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    ASSERT_EQ(form->trace->ChannelCount(), 2);
    EXPECT_EQ(form->trace->SampleRateHz(), 48000.0);
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel + 1));
        const std::vector<float>& samples = whole[channel];
        ASSERT_EQ(samples.size(), 9600u);
        // Worked out apart from the program's measurements, and then read from them.
        EXPECT_NEAR(48000.0 / MeanPeriod(samples), kTonesHz[channel], kTonesHz[channel] * 0.0005);
        const TMeasurements m = Measure(samples, 48000.0, kStep);
        ASSERT_TRUE(m.frequencyHz && m.dbfs);
        EXPECT_NEAR(*m.frequencyHz, kTonesHz[channel], kTonesHz[channel] * 0.0005);
        EXPECT_NEAR(*m.dbfs, kHalfScaleDbfs, 0.2);
    }
    // 1 kHz and 3 kHz share no fundamental: over whole periods of channel 1's, channel 2 has no sine at
    // 1 kHz, and there is no phase between them.
    const auto phase =
        MeasurePhaseDifference(whole[0], whole[1], 48000.0, Measure(whole[0], 48000.0, kStep), kStep);
    EXPECT_FALSE(phase.has_value()) << phase->degrees << " ± " << phase->degreesUncertainty;
}

TEST_F(StereoAudio, TheSpectrumsNoiseFloorLiesBelowMinus100Dbfs) {
    form->session->StreamTap()->SetWanted(true);
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel + 1));
        form->session->StreamTap()->SetChannel(channel);
        const uint64_t before = form->session->StreamTap()->Publications();
        form->session->Capture().RequestStart();
        // Two publications after the choice: the second holds the chosen channel's samples only.
        ASSERT_TRUE(WaitUntil([&] { return form->session->StreamTap()->Publications() >= before + 2; }));
        const auto block = form->session->StreamTap()->Latest();
        ASSERT_GE(block.size(), 4096u);
        TSpectrum spectrum(4096, 48000.0, 128.0);
        const TSpectrumResult& result = spectrum.Analyse(block.first(4096));
        ASSERT_TRUE(result.peak);
        EXPECT_NEAR(result.peak->frequencyHz, kTonesHz[channel], 2.0);
        std::vector<double> levels = result.levelsDbfs;
        std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
        EXPECT_LT(levels[levels.size() / 2], -100.0) << "the median bin";
    }
}

TEST_F(StereoAudio, TheTriggerFiresOnTheChosenChannel) {
    form->session->Painter().SetTimeBase(0);  // 10 ms
    testing_support::ChangeTrigger(form->session->Painter(),
                                   [&](TTriggerSettings& t) { t.type = TPainterThread::TRIGGER_RISING; });
    testing_support::ChangeTrigger(form->session->Painter(), [&](TTriggerSettings& t) { t.level = 0; });
    for (int channel : {1, 0}) {
        SCOPED_TRACE("trigger on channel " + std::to_string(channel + 1));
        testing_support::ChangeTrigger(form->session->Painter(),
                                       [&](TTriggerSettings& t) { t.channel = channel; });
        std::vector<std::vector<float>> begun;
        QObject context;
        QObject::connect(form->trace.get(), &TTrace::changed, &context,
                         [&] { begun.push_back(form->trace->Channel(channel)); });
        RecordSweeps(8);
        form->session->Capture().RequestStop();
        ASSERT_GE(begun.size(), 8u);
        // Each sweep after the first begins at a rising crossing of 0 on that channel: its first sample at or
        // above 0, less than a step of the tone (64 · 2π · f / 48,000) above it, and rising.
        const double greatestStep = 64.0 * 2 * M_PI * kTonesHz[channel] / 48000.0;
        for (size_t s = 1; s < begun.size(); ++s) {
            EXPECT_GE(begun[s][0], 0.0f) << "sweep " << s;
            EXPECT_LE(begun[s][0], greatestStep) << "sweep " << s;
            EXPECT_GT(begun[s][1], begun[s][0]) << "sweep " << s;
        }
    }
}

// Recording the default sink's monitor (its 500 Hz tone, on both channels), the user chooses the stereo
// sink's monitor in "Input device": its 3 kHz tone reaches channel 2 without Stop and Start.
TEST_F(StereoAudio, ADeviceChosenWhileRecordingIsRecordedAtOnce) {
    device->ChooseInputDevice("scope_test.monitor");
    form->session->Painter().SetTimeBase(4);  // 200 ms: 9,600 frames a channel
    const auto channel2Reads = [&](double hz) {
        const std::vector<float>& samples = form->trace->Channel(1);
        const double period = samples.size() == 9600 ? MedianPeriod(samples) : 0;
        return period > 0 && std::abs(48000.0 / period - hz) < hz * 0.01;
    };
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return channel2Reads(500.0) || !boxes.boxes.empty(); }));
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return form->inputDevices->ShownGeneration() > 0; }));
    ASSERT_EQ(form->inputDevices->Choose("scope_stereo.monitor"), QString());
    ASSERT_TRUE(WaitUntil([&] { return channel2Reads(3000.0) || !boxes.boxes.empty(); }))
        << "still the old device's tone";
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(form->session->Running());
    EXPECT_EQ(form->btnStartStop->text(), "Stop");
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
}

TEST_F(StereoAudio, ARecordingIsA16BitStereoWavAtTheRate) {
    QTemporaryDir folder;
    const QString name = QDir(folder.path()).filePath("stereo.wav");
    RecordSweeps(1);
    form->dataOut->StartRecordingTo(name);
    const uint64_t until = form->trace->SweepsHandedOver() + 10;  // a second of 100 ms sweeps
    ASSERT_TRUE(WaitUntil([&] { return form->trace->SweepsHandedOver() >= until; }));
    form->dataOut->StopRecording();
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(name).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_GE(info.frames, 48000);
    std::vector<int16_t> frames(static_cast<size_t>(info.frames) * 2);
    ASSERT_EQ(sf_readf_short(file, frames.data(), info.frames), info.frames);
    sf_close(file);
    for (int channel = 0; channel < 2; ++channel) {
        std::vector<float> samples;
        for (size_t i = static_cast<size_t>(channel); i < frames.size(); i += 2)
            samples.push_back(frames[i] / 256.0f);
        EXPECT_NEAR(48000.0 / MedianPeriod(samples), kTonesHz[channel], kTonesHz[channel] * 0.0005)
            << "channel " << channel + 1;
    }
}

// Last: the private server goes away, as when the sound card is unplugged, while recording at 192,000 Hz.
TEST_F(StereoAudio, TheServerGoingAwayAt192000HzIsShownOnceAsAtTheDefaultFormat) {
    const char* server = std::getenv("PRIVATE_PULSEAUDIO_PID");
    if (!server) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    form->captureFormats->Choose({192000, 2, 16});
    RecordSweeps(1);
    EXPECT_EQ(form->trace->SampleRateHz(), 192000.0);
    ASSERT_EQ(::kill(std::atoi(server), SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return form->session->Capture().Finished(); }, std::chrono::seconds(60)));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QString::fromUtf8(" não esperado: WaveInAddBuffer falhou!")))
        << boxes.boxes[0].text.toStdString();
}

}  // namespace
