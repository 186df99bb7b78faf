// The trigger's rules on real audio: run under with_private_pulseaudio.sh. Each test loads a null sink of
// its own at 20,000 Hz and plays into it a signal made here; the window records the sink's monitor at the
// default format.
// - A 1 kHz tone at 45 % of full scale with white noise at 3 % of full scale added: at 25 % pre-trigger,
// rising, level 0,
//   hysteresis 8, the tone's own zero crossing (a straight line fitted to the samples around it) stays within
//   one sample of index 50 of each 200-sample sweep. The jitter is printed beside that of the trigger with no
//   pre-trigger and no hysteresis, whose crossing stands at index 0.
// - A tone burst, 10 ms of 1 kHz at half scale every 100 ms and silence between: in Normal mode at 25 %
//   pre-trigger every plotted sweep shows the burst's start, silence before it and the tone after.
#include <gtest/gtest.h>

#include <QProcess>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "MainFormImpl.h"
#include "PainterThread.h"
#include "Session.h"
#include "SweepGatherer.h"
#include "Trace.h"
#include "WaveInThread.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/TriggerChange.h"
#include "support/Waiting.h"

using testing_support::BoxRecorder;
using testing_support::WaitUntil;

namespace {

// sox making 16-bit mono at 20,000 Hz from `input` (its input file and options) through `effects`, played
// into `sink`.
QString Player(const QString& sink, const QString& input, const QString& effects) {
    return QStringLiteral(
               "sox -D %1 -r 20000 -c 1 -b 16 -e signed-integer -t raw - %2 2>/dev/null | "
               "pacat --device=%3 --rate=20000 --channels=1 --format=s16le --latency-msec=20")
        .arg(input, effects, sink);
}

class TriggerAudio : public ::testing::Test {
  protected:
    void Play(const QString& sink, const QString& input, const QString& effects) {
        ASSERT_EQ(QProcess::execute("pactl", {"load-module", "module-null-sink", "sink_name=" + sink,
                                              "rate=20000", "channels=1"}),
                  0);
        player.start("bash", {"-c", Player(sink, input, effects)});
        ASSERT_TRUE(player.waitForStarted());
        platform::audio::WaveInDriver::Install(device);
        device->ChooseInputDevice((sink + ".monitor").toStdString());
        form = std::make_unique<TMainForm>();
        testing_support::ChangeTrigger(form->session->Painter(),
                                       [&](TTriggerSettings& t) { t.type = TPainterThread::TRIGGER_RISING; });
    }
    void TearDown() override {
        if (form) form->session->Capture().RequestStop();
        form.reset();
        player.kill();
        player.waitForFinished();
    }
    // Records until `count` sweeps have come after the first few (which may hold the stream's start).
    std::vector<std::vector<float>> Sweeps(size_t count) {
        std::vector<std::vector<float>> sweeps;
        QObject context;
        QObject::connect(form->trace.get(), &TTrace::changed, &context,
                         [&] { sweeps.push_back(form->trace->LastSweep()); });
        form->session->Capture().RequestStart();
        EXPECT_TRUE(WaitUntil([&] { return sweeps.size() >= count + 3 || !boxes.boxes.empty(); },
                              std::chrono::seconds(60)));
        form->session->Capture().RequestStop();
        EXPECT_TRUE(boxes.boxes.empty());
        if (sweeps.size() < count + 3) return {};
        return {sweeps.begin() + 3, sweeps.begin() + 3 + static_cast<std::ptrdiff_t>(count)};
    }

    std::shared_ptr<platform::audio::PulseAudioWaveIn> device =
        std::make_shared<platform::audio::PulseAudioWaveIn>();
    QProcess player;
    BoxRecorder boxes;
    std::unique_ptr<TMainForm> form;
};

// A player that falls behind on a busy machine leaves gaps that the sound server fills with silence: a sweep
// holding such a gap (8 zeros in a row, which the noise alone all but never makes) says nothing of the rules.
bool HasSilentGap(const std::vector<float>& sweep) {
    int run = 0;
    for (float s : sweep)
        if ((run = s == 0.0f ? run + 1 : 0) >= 8) return true;
    return false;
}

std::vector<std::vector<float>> WithoutGaps(const std::vector<std::vector<float>>& sweeps, size_t count) {
    std::vector<std::vector<float>> whole;
    for (const auto& sweep : sweeps)
        if (!HasSilentGap(sweep) && whole.size() < count) whole.push_back(sweep);
    return whole;
}

// Where a straight line through samples [from, to) crosses 0: the tone's own crossing, the noise averaged.
double FittedCrossing(const std::vector<float>& s, int from, int to) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = std::max(from, 0); i < std::min<int>(to, static_cast<int>(s.size())); ++i) {
        n += 1, sx += i, sy += s[i], sxx += 1.0 * i * i, sxy += i * s[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    return -intercept / slope;
}

double Deviation(const std::vector<double>& values) {
    const double mean =
        std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    double sum = 0;
    for (double v : values) sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size()));
}

TEST_F(TriggerAudio, OnANoisyToneThePreTriggeredCrossingStaysWithinASampleOfItsPlace) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    // Channel 1 the tone, channel 2 the noise, mixed into one.
    Play("noisy_tone", "-r 20000 -c 2 -n", "synth 60 sine 1000 whitenoise remix 1v0.45,2v0.03");
    form->session->Painter().SetTimeBase(0);  // 200 samples
    testing_support::ChangeTrigger(form->session->Painter(),
                                   [&](TTriggerSettings& t) { t.positionPercent = 25; });
    testing_support::ChangeTrigger(form->session->Painter(), [&](TTriggerSettings& t) { t.hysteresis = 8; });
    const auto sweeps = WithoutGaps(Sweeps(100), 50);
    ASSERT_EQ(sweeps.size(), 50u) << "too few sweeps without a gap";
    std::vector<double> crossings;
    for (const auto& sweep : sweeps) {
        // The tone rises by about 18 a sample there: three samples either side of the crossing are on its
        // straight part.
        const double at = FittedCrossing(sweep, 47, 53);
        crossings.push_back(at);
        EXPECT_NEAR(at, 49.5, 1.0) << "the crossing lies between samples 49 and 50";
    }

    // The trigger without pre-trigger and hysteresis on the same signal, its crossing between -1 and 0.
    testing_support::ChangeTrigger(form->session->Painter(),
                                   [&](TTriggerSettings& t) { t.positionPercent = 0; });
    testing_support::ChangeTrigger(form->session->Painter(), [&](TTriggerSettings& t) { t.hysteresis = 0; });
    std::vector<double> plain;
    for (const auto& sweep : WithoutGaps(Sweeps(100), 50)) plain.push_back(FittedCrossing(sweep, 0, 3));
    std::printf(
        "crossing jitter (standard deviation, samples): 25 %% pre-trigger with hysteresis 8: %.3f; "
        "no pre-trigger, no hysteresis: %.3f\n",
        Deviation(crossings), Deviation(plain));
}

TEST_F(TriggerAudio, InNormalModeEverySweepShowsTheBurstsStart) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    Play("tone_burst", "-n", "synth 0.01 sine 1000 vol 0.5 pad 0 0.09 repeat 599");
    form->session->Painter().SetTimeBase(1);  // 400 samples, 20 ms
    testing_support::ChangeTrigger(form->session->Painter(), [&](TTriggerSettings& t) { t.level = 20; });
    testing_support::ChangeTrigger(form->session->Painter(),
                                   [&](TTriggerSettings& t) { t.positionPercent = 25; });
    testing_support::ChangeTrigger(form->session->Painter(),
                                   [&](TTriggerSettings& t) { t.mode = TTriggerMode::Normal; });
    const auto sweeps = Sweeps(10);
    ASSERT_EQ(sweeps.size(), 10u);
    for (size_t s = 0; s < sweeps.size(); ++s) {
        const auto& sweep = sweeps[s];
        // The crossing of 20 comes in the burst's first quarter period (under 5 samples in): the 90 samples
        // before index 96 are silence; from the crossing on, 10 ms of tone reach ±64.
        for (int i = 0; i < 90; ++i) ASSERT_LE(std::abs(sweep[i]), 2.0f) << "sweep " << s << ", sample " << i;
        EXPECT_GE(sweep[100], 20.0f) << "sweep " << s;
        const auto [low, high] = std::minmax_element(sweep.begin() + 100, sweep.begin() + 290);
        EXPECT_GE(*high, 60.0f) << "sweep " << s;
        EXPECT_LE(*low, -60.0f) << "sweep " << s;
    }
}

}  // namespace
