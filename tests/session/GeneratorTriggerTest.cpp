// The trigger on the generator, on the scripted devices wired into a loop: what the scripted output plays
// comes back into the scripted input at once, 16 bits at 48,000 Hz, with noise of the test's own added (a
// fifth of the sine's peak). A 100 Hz sine of half scale, 480 frames a period, and sweeps of 100 ms (ten
// periods, over which the noise moves the sine's measured phase by a few thousandths of a radian): on the
// generator every sweep begins at the same point of the period, so the phase of the sine within each sweep
// (by its DFT at 100 Hz) stands still within two frames; on channel 1 at level 0 the noise moves each
// crossing, and the phase with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "Session.h"
#include "Settings.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "platform/audio/ScriptedWaveOut.h"
#include "support/CoreWaiting.h"
#include "support/FadingSine.h"
#include "support/SweepRecorder.h"

using namespace platform::audio;
using testing_support::SweepRecorder;
using testing_support::WaitUntil;

namespace {

constexpr double kPeriodFrames = 480;
constexpr size_t kSweeps = 20;
constexpr double kStillRadians = 2 * std::numbers::pi * 2 / kPeriodFrames;  // two frames

// The sine's phase at the sweep's first frame, 0 where it rises through zero, in (-π, π].
double PhaseAtStart(const std::vector<float>& sweep) {
    double a = 0, b = 0;
    for (size_t n = 0; n < sweep.size(); ++n) {
        const double angle = 2 * std::numbers::pi * static_cast<double>(n) / kPeriodFrames;
        a += sweep[n] * std::cos(angle);
        b += sweep[n] * std::sin(angle);
    }
    return std::atan2(a, b);  // a sine of phase φ: b ∝ cos φ, a ∝ sin φ
}

double Spread(const std::vector<double>& phases) {
    // Around the first, so that a wrap at ±π counts as near.
    double lowest = 0, highest = 0;
    for (const double phase : phases) {
        const double apart = std::remainder(phase - phases.front(), 2 * std::numbers::pi);
        lowest = std::min(lowest, apart);
        highest = std::max(highest, apart);
    }
    return highest - lowest;
}

}  // namespace

class GeneratorTrigger : public ::testing::Test {
  protected:
    void SetUp() override {
        WaveInDriver::Install(input);
        WaveOutDriver::Install(output);
        // The loop: each tick of the output, noise added, into the input.
        output->OnHeard([this](const float* frames, size_t count) {
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i < count; ++i) {
                const double value = std::clamp(frames[i] + noise(random), -1.0, 32767.0 / 32768);
                const auto sample = static_cast<int16_t>(std::lround(value * 32768));
                bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
                bytes.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
            }
            input->Play(bytes);
        });
        session = std::make_unique<TSession>(recorder);
        session->SetFormat({48000, 1, 16});
        session->SetTimeSpan(3);  // 100 ms
        session->Output().SetFormat({48000, 1, OutputSample::Float32});
        session->Output().Play(&sine);
    }
    void TearDown() override {
        session.reset();
        output->OnHeard(nullptr);
        WaveOutDriver::Install(nullptr);
    }

    // The phases of kSweeps sweeps, from the time the session has put the streams side by side.
    std::vector<double> PhasesOnTrigger(const TTriggerSettings& trigger) {
        session->SetTrigger(trigger);
        session->Start(TSession::TSource::AudioInput);
        EXPECT_EQ(session->Output().Start(), WAVE_OK);
        const bool locked = trigger.channel != settings::kGeneratorTrigger || WaitUntil([&] {
                                session->FollowGenerator();
                                return session->GeneratorLock().Periods().valid;
                            });
        EXPECT_TRUE(locked) << "the streams put side by side";
        recorder.sweeps.clear();
        EXPECT_TRUE(WaitUntil([&] {
            session->FollowGenerator();
            return recorder.sweeps.size() >= kSweeps + 2;
        }));
        std::vector<double> phases;
        // The first two may have begun before the lock was published.
        for (size_t i = 2; i < recorder.sweeps.size(); ++i) {
            EXPECT_TRUE(recorder.sweeps[i].start.atTrigger);
            phases.push_back(PhaseAtStart(recorder.sweeps[i].channel1));
        }
        session->Output().Stop();
        session->Stop();
        return phases;
    }

    std::shared_ptr<ScriptedWaveIn> input = std::make_shared<ScriptedWaveIn>();
    std::shared_ptr<ScriptedWaveOut> output = std::make_shared<ScriptedWaveOut>();
    std::mt19937 random{30};
    std::uniform_real_distribution<double> noise{-0.1, 0.1};
    SweepRecorder recorder;
    std::unique_ptr<TSession> session;
    TFadingSine sine{1 / kPeriodFrames, 0.5f, 480};
};

TEST_F(GeneratorTrigger, EverySweepBeginsAtTheSamePointOfThePeriodThroughTheNoise) {
    TTriggerSettings onGenerator;
    onGenerator.type = TRIGGER_RISING;
    onGenerator.channel = settings::kGeneratorTrigger;
    onGenerator.mode = TTriggerMode::Normal;
    const std::vector<double> phases = PhasesOnTrigger(onGenerator);
    ASSERT_GE(phases.size(), kSweeps);
    EXPECT_LT(Spread(phases), kStillRadians) << "the trace stands still";
    std::printf("phase at the sweeps' start: %.4f rad (%.1f frames); round trip %.2f ms\n", phases.front(),
                phases.front() / (2 * std::numbers::pi) * kPeriodFrames,
                session->RoundTripLatency() ? session->RoundTripLatency()->count() / 1000.0 : -1.0);
    // Where in the period they begin is not asserted: the input's clock is taken at the earliest arrival of
    // its frames, which a loaded machine delays (by 30 frames here when idle, up to 150 under load).
    ASSERT_TRUE(session->RoundTripLatency());
    EXPECT_GE(*session->RoundTripLatency(), session->Output().Latency());
}

TEST_F(GeneratorTrigger, ALevelTriggerOnTheNoisyChannelMovesWithTheNoise) {
    TTriggerSettings onChannel;
    onChannel.type = TRIGGER_RISING;
    onChannel.channel = 0;
    onChannel.mode = TTriggerMode::Normal;
    const std::vector<double> phases = PhasesOnTrigger(onChannel);
    ASSERT_GE(phases.size(), kSweeps);
    EXPECT_GT(Spread(phases), 5 * kStillRadians);
}
