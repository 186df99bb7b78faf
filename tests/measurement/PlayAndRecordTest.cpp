// A measurement played and recorded on the scripted devices, the output looped back into the input through
// a known filter, as a cable and a device under test would; and the runs that cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "ExcitationSignal.h"
#include "Output.h"
#include "PlayAndRecord.h"
#include "SweepMeasurement.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "platform/audio/ScriptedWaveOut.h"
#include "response/SyntheticSystem.h"

namespace {

using namespace platform::audio;
constexpr double kRate = 48000;

TSweepSettings ShortSweep() {
    TSweepSettings settings;
    settings.response.startHz = 50;
    settings.response.stopHz = 10000;
    settings.response.rateHz = kRate;
    settings.response.pointsPerDecade = 12;
    settings.response.longestLatencySeconds = 0.2;
    settings.sweepSeconds = 0.3;
    settings.impulseSeconds = 0.05;
    return settings;
}

// What the output plays comes back into the input at 16 bits, through `filter` (on the output's clock).
struct TLoopBack {
    std::shared_ptr<ScriptedWaveOut> out = std::make_shared<ScriptedWaveOut>();
    ScriptedWaveIn in;
    synthetic::TBiquad filter;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    explicit TLoopBack(synthetic::TBiquad through) : filter(through) {
        out->OnHeard([this](const float* interleaved, size_t frames) {
            std::vector<uint8_t> bytes(frames * 2);
            for (size_t i = 0; i < frames; ++i) {
                const double x = interleaved[i];
                const double y =
                    filter.b0 * x + filter.b1 * x1 + filter.b2 * x2 - filter.a1 * y1 - filter.a2 * y2;
                x2 = x1, x1 = x, y2 = y1, y1 = y;
                const int16_t code = ToInt16(static_cast<float>(y));
                std::memcpy(&bytes[2 * i], &code, 2);
            }
            in.Play(bytes);
        });
    }
};

TEST(PlayAndRecord, ASweepThroughALoopBackWithAFilterIsMeasured) {
    // A filter whose impulse response peaks at once, so that the round trip found is the loop's alone.
    const synthetic::TBiquad filter = synthetic::Peaking(1000, 0.7, 6, kRate);
    TLoopBack loop(filter);
    TOutput output(loop.out);
    TSweepMeasurement measurement(ShortSweep());
    std::vector<double> progress;
    const TRecording recording = PlayAndRecord(output, loop.in, {48000, 1, 16}, measurement.Excitation(),
                                               [&](double share) { progress.push_back(share); });
    ASSERT_EQ(recording.outcome, TRunOutcome::Recorded) << recording.why;
    ASSERT_EQ(recording.channel1.size(), measurement.Excitation().size());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FALSE(output.On());
    const TResponse response = measurement.Analyse({recording.channel1, {}, recording.clipLevel});
    ASSERT_EQ(response.verdict, TResponseVerdict::Measured) << response.refusal;
    EXPECT_GE(response.latencySeconds, 0);
    EXPECT_LT(response.latencySeconds, 0.2);
    for (const TResponsePoint& point : response.points) {
        // 16-bit rounding on the way back leaves some 90 dB of signal to noise.
        EXPECT_LT(synthetic::DbApart(point.gain, filter.At(point.frequencyHz, kRate)), 0.05)
            << point.frequencyHz;
        EXPECT_LT(synthetic::PhaseDistance(point.gain, filter.At(point.frequencyHz, kRate)), 0.5)
            << point.frequencyHz;
    }
}

TEST(PlayAndRecord, SaysWhichDeviceCouldNotStart) {
    TSweepMeasurement measurement(ShortSweep());
    {
        TLoopBack loop({});
        loop.in.FailCall(WaveInCall::Open, WAVE_BAD_DEVICE);
        TOutput output(loop.out);
        const TRecording recording =
            PlayAndRecord(output, loop.in, {48000, 1, 16}, measurement.Excitation(), {});
        EXPECT_EQ(recording.outcome, TRunOutcome::NoInputDevice);
        EXPECT_EQ(loop.out->Starts(), 0);
    }
    {
        TLoopBack loop({});
        loop.out->FailNextStart(WAVE_BAD_DEVICE);
        TOutput output(loop.out);
        const TRecording recording =
            PlayAndRecord(output, loop.in, {48000, 1, 16}, measurement.Excitation(), {});
        EXPECT_EQ(recording.outcome, TRunOutcome::NoOutputDevice);
        EXPECT_EQ(loop.in.CountOf(WaveInCall::Close), 1);
    }
}

TEST(PlayAndRecord, AStopEndsTheRunAndTheExcitationFadesOut) {
    TLoopBack loop({});
    TOutput output(loop.out);
    std::vector<float> loud(static_cast<size_t>(kRate), 0.5f);  // a second of a constant half scale
    std::atomic<bool> stop{false};
    const TRecording recording = PlayAndRecord(
        output, loop.in, {48000, 1, 16}, loud,
        [&](double share) {
            if (share > 0.2) stop = true;
        },
        &stop);
    EXPECT_EQ(recording.outcome, TRunOutcome::Stopped);
    // What was heard fell to silence by steps of no more than a 10 ms fade's.
    const std::vector<float> heard = loop.out->Heard();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), 0.0f);
    for (size_t i = 1; i < heard.size(); ++i)
        if (heard[i - 1] > 0) {
            EXPECT_LE(heard[i - 1] - heard[i], 0.5f / 480 + 1e-6f) << i;
        }
}

TEST(PlayAndRecord, AnOutputThatRanDryInterruptsTheRun) {
    // The renderer held from a third of the way on, as a real-time thread kept from running: the output
    // plays silence where the excitation should be, and what comes back after it is late.
    TLoopBack loop({});
    TOutput output(loop.out);
    TSweepMeasurement measurement(ShortSweep());
    bool held = false;
    const TRecording recording =
        PlayAndRecord(output, loop.in, {48000, 1, 16}, measurement.Excitation(), [&](double share) {
            if (share > 0.3 && !held) loop.out->HoldRenderer(held = true);
            if (share > 0.5 && held) loop.out->HoldRenderer(false);
        });
    EXPECT_EQ(recording.outcome, TRunOutcome::Interrupted) << recording.why;
    EXPECT_NE(recording.why.find("ran dry"), std::string::npos) << recording.why;
    EXPECT_GT(loop.out->Underruns(), 0u);
}

TEST(ExcitationSignal, PlaysOnceFromTheFrameAfterItIsArmedOnEveryChannel) {
    TExcitationSignal signal({0.1f, 0.2f, 0.3f}, kRate);
    signal.SetOutputOn(true);
    std::vector<float> frames(8, -1.0f);
    signal.Render(frames.data(), 4, 2);
    EXPECT_EQ(frames, std::vector<float>(8, 0.0f));
    signal.Arm();
    signal.Render(frames.data(), 4, 2);
    EXPECT_EQ(frames, (std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0, 0}));
    EXPECT_EQ(signal.Played(), 3u);
    EXPECT_FALSE(signal.FadedOut());
    signal.SetOutputOn(false);
    signal.Render(frames.data(), 1, 2);
    EXPECT_TRUE(signal.FadedOut());
}

}  // namespace
