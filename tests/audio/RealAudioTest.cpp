// The capture thread recording from the system's real audio stack through PortAudio. Run under
// with_private_pulseaudio.sh, which plays a 500 Hz tone at half scale into the default source; or with no
// audio device at all, where the open fails with its box.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "MainFormImpl.h"
#include "PainterThread.h"
#include "SampleRing.h"
#include "Trace.h"
#include "WaveInThread.h"
#include "platform/GuiThread.h"
#include "platform/audio/PortAudioWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/TraceRecorder.h"
#include "support/Waiting.h"

using testing_support::BoxRecorder;
using testing_support::TraceRecorder;
using testing_support::WaitUntil;

namespace {

constexpr double kToneHz = 500.0;
constexpr double kSampleRate = 20000.0;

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
        platform::audio::WaveInDriver::Install(std::make_shared<platform::audio::PortAudioWaveIn>());
        form = std::make_unique<TMainForm>();
    }
    void TearDown() override { form.reset(); }
    BoxRecorder boxes;
    std::unique_ptr<TMainForm> form;
};

TEST_F(RealAudio, RecordsTheTonePlayedIntoTheDefaultSourceAt20000SamplesPerSecond) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    form->painterThread->SetTimeBase(4);  // 4,000 samples, 200 ms, 100 periods of the tone
    TraceRecorder recorder(form->trace->Series());
    form->waveInThread->RequestStart();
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
    form->waveInThread->RequestStop();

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
    TraceRecorder recorder(form->trace->Series());
    form->waveInThread->RequestStart();
    ASSERT_TRUE(WaitUntil([&] { return !recorder.traces.empty(); }));
    ASSERT_EQ(::kill(std::atoi(server), SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return form->waveInThread->Finished(); }, std::chrono::seconds(60)));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    std::printf("box: %s\n", boxes.boxes[0].text.toStdString().c_str());
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QString::fromUtf8(" não esperado: WaveInAddBuffer falhou!")));
}

TEST_F(RealAudio, WithoutAnAudioDeviceTheOpenFailsWithOneBox) {
    if (std::getenv("PULSE_SERVER")) GTEST_SKIP() << "an audio device is present";
    form->waveInThread->RequestStart();
    ASSERT_TRUE(WaitUntil([&] { return form->waveInThread->Finished(); }));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    std::printf("box: %s\n", boxes.boxes[0].text.toStdString().c_str());
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QString::fromUtf8("Resultado ")));
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QString::fromUtf8(" não esperado: WaveInOpen falhou!")));
    EXPECT_EQ(boxes.boxes[0].caption, QString::fromUtf8("Exceção"));
}

}  // namespace
