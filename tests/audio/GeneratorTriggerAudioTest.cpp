// The trigger on the generator through the real audio stack: run under with_private_pulseaudio.sh, the test
// loads a null sink of its own and the session plays the function generator into it (a 1 kHz sine at
// -6 dBFS, 16-bit stereo at 48,000 Hz) while it records the sink's monitor (16-bit stereo at 48,000 Hz), so
// what it plays comes back to its own input. On the generator's trigger each sweep of 10 ms begins at the
// same point of the sine's period: the sine's phase at each sweep's start (its DFT at 1 kHz over the sweep)
// stands still within one frame (7.5°) over 100 sweeps, and the round trip is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "Session.h"
#include "Settings.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "platform/audio/PulseAudioWaveOut.h"
#include "support/SweepRecorder.h"
#include "support/Waiting.h"

using namespace platform::audio;
using testing_support::SweepRecorder;
using testing_support::WaitUntil;

namespace {

constexpr char kSink[] = "loop_test";
constexpr double kPeriodFrames = 48;  // 1 kHz at 48,000 Hz

double PhaseAtStart(const std::vector<float>& sweep) {
    double a = 0, b = 0;
    for (size_t n = 0; n < sweep.size(); ++n) {
        const double angle = 2 * std::numbers::pi * static_cast<double>(n) / kPeriodFrames;
        a += sweep[n] * std::cos(angle);
        b += sweep[n] * std::sin(angle);
    }
    return std::atan2(a, b);
}

}  // namespace

TEST(GeneratorTriggerAudio, TheSineLoopedBackThroughTheServerStandsStill) {
    ASSERT_EQ(std::system((std::string("pactl load-module module-null-sink sink_name=") + kSink +
                           " rate=48000 channels=2 >/dev/null")
                              .c_str()),
              0);
    auto input = std::make_shared<PulseAudioWaveIn>();
    auto output = std::make_shared<PulseAudioWaveOut>();
    WaveInDriver::Install(input);
    WaveOutDriver::Install(output);
    input->ChooseInputDevice(std::string(kSink) + ".monitor");
    output->ChooseOutputDevice(kSink);
    SweepRecorder recorder;
    {
        TSession session(recorder);
        session.SetFormat({48000, 2, 16});
        session.SetTimeSpan(0);  // 10 ms
        TTriggerSettings onGenerator;
        onGenerator.type = TRIGGER_RISING;
        onGenerator.channel = settings::kGeneratorTrigger;
        onGenerator.mode = TTriggerMode::Normal;
        session.SetTrigger(onGenerator);
        generator::TChannelSettings sine;
        sine.frequencyHz = 1000;
        sine.levelDbfs = -6;
        session.FunctionGenerator().SetChannel(0, sine);
        session.FunctionGenerator().SetChannel(1, sine);
        session.Output().SetFormat({48000, 2, OutputSample::Int16});
        session.Start(TSession::TSource::AudioInput);
        ASSERT_EQ(session.StartGenerator(), WAVE_OK);
        ASSERT_TRUE(WaitUntil(
            [&] {
                session.FollowGenerator();
                return session.GeneratorLock().Periods().valid;
            },
            std::chrono::seconds(30)))
            << "the streams put side by side";
        recorder.sweeps.clear();
        ASSERT_TRUE(WaitUntil(
            [&] {
                session.FollowGenerator();
                return recorder.sweeps.size() >= 102;
            },
            std::chrono::seconds(60)));
        const auto roundTrip = session.RoundTripLatency();
        ASSERT_TRUE(roundTrip);
        std::printf("round trip %.2f ms\n", roundTrip->count() / 1000.0);
        EXPECT_GT(*roundTrip, std::chrono::milliseconds(1));
        EXPECT_LT(*roundTrip, std::chrono::milliseconds(1000));
        session.Output().Stop();
        session.Stop();
    }
    std::vector<double> phases;
    for (size_t i = 2; i < recorder.sweeps.size(); ++i) {
        ASSERT_EQ(recorder.sweeps[i].channel1.size(), 480u);
        EXPECT_TRUE(recorder.sweeps[i].start.atTrigger);
        phases.push_back(PhaseAtStart(recorder.sweeps[i].channel1));
    }
    double lowest = 0, highest = 0;
    for (const double phase : phases) {
        const double apart = std::remainder(phase - phases.front(), 2 * std::numbers::pi);
        lowest = std::min(lowest, apart);
        highest = std::max(highest, apart);
    }
    std::printf("phase at the start %.3f rad, spread %.4f rad over %zu sweeps\n", phases.front(),
                highest - lowest, phases.size());
    EXPECT_LT(highest - lowest, 2 * std::numbers::pi / kPeriodFrames) << "within a frame";
    WaveOutDriver::Install(nullptr);
}
