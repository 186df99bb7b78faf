// The time base in the painter: sweeps of every span at every format, far beyond the ring's memory, and roll
// mode's window of the latest frames. Frames go to the painter directly on the GUI thread (its own thread
// waits on an empty ring), where each hand-over runs at once. Expected lengths are rate * span / 1,000,000
// frames, worked by hand in the tables; expected samples are the frames put in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FrameRing.h"
#include "PainterThread.h"
#include "RollWindow.h"
#include "SampleRing.h"
#include "Settings.h"
#include "support/SweepRecorder.h"
#include "support/TriggerChange.h"

using testing_support::RecordedSweep;
using testing_support::SweepRecorder;

namespace {

std::string NameOf(const TCaptureFormat& format) {
    return std::to_string(format.bits) + "-bit " + std::to_string(format.channels) + " ch " +
           std::to_string(format.rateHz) + " Hz";
}

// A painter at `format`, fed frame by frame on the GUI thread. Channel 1 of frame i is Value(i), channel 2
// its mirror; at 8 bits Value(i) is a whole sample.
struct FedPainter {
    explicit FedPainter(const TCaptureFormat& format) : format(format) {
        if (format.IsDefault())
            painter = std::make_unique<TPainterThread>(false, samples, recorder);
        else
            painter = std::make_unique<TPainterThread>(false, frames, format, recorder);
    }
    // In sample units: a climb that wraps every 20,000 frames, exact at 8 and 16 bits.
    float Value(int64_t i) const {
        const int64_t step = i % 20000;
        return format.bits == 8 ? static_cast<float>(step % 200 - 100)
                                : static_cast<float>(step - 10000) / 256.0f;
    }
    void Feed(int64_t count) {
        for (int64_t n = 0; n < count; ++n, ++fed) {
            if (format.IsDefault()) {
                painter->AddSample(static_cast<int8_t>(Value(fed)));
            } else {
                const auto fine = static_cast<int16_t>(Value(fed) * 256.0f);
                const int16_t frame[2] = {fine, static_cast<int16_t>(-fine)};
                painter->AddFrame(frame);
            }
        }
    }
    void SetTrigger(TTriggerType type, int level) {
        testing_support::ChangeTrigger(*painter, [&](TTriggerSettings& t) {
            t.type = type;
            t.level = static_cast<int8_t>(level);
        });
    }
    // The frames of `sweep` are frames `first` on.
    void ExpectFramesFrom(const RecordedSweep& sweep, int64_t first) const {
        for (size_t i = 0; i < sweep.channel1.size(); i += 1 + sweep.channel1.size() / 50) {
            ASSERT_EQ(sweep.channel1[i], Value(first + static_cast<int64_t>(i))) << "frame " << i;
            if (format.channels == 2) {
                ASSERT_EQ(sweep.channel2[i], -sweep.channel1[i]) << "frame " << i;
            }
        }
        if (!sweep.channel1.empty()) {
            EXPECT_EQ(sweep.channel1.back(), Value(first + static_cast<int64_t>(sweep.channel1.size()) - 1));
        }
    }

    TCaptureFormat format;
    SweepRecorder recorder;
    SampleRing samples;
    TFrameRing frames;
    std::unique_ptr<TPainterThread> painter;
    int64_t fed = 0;
};

int StepOf(int spanUs) { return settings::IndexOfValue(settings::kTimeBase, spanUs); }

TEST(TimeBase, TheShortestSpanOfEachRateHoldsEightSamples) {
    const struct {
        int64_t rateHz;
        int shortestUs;  // the first step whose frames (rate * span / 1e6) reach 8
    } cases[] = {
        {20000, 500},   // 0.2 ms holds 4, 0.5 ms 10
        {48000, 200},   // 0.1 ms holds 4.8, 0.2 ms 9.6
        {44100, 200},   // 0.2 ms holds 8.82
        {96000, 100},   // 0.1 ms holds 9.6
        {192000, 50},   // 0.05 ms holds 9.6
        {8000, 1000},   // 1 ms holds 8
        {1000, 10000},  // 5 ms holds 5, 10 ms 10
        {16000, 500},   // 0.5 ms holds 8
        {15999, 1000},  // 0.5 ms holds 7.9995
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rateHz) + " Hz");
        EXPECT_EQ(settings::ShortestTimeBaseStep(c.rateHz), StepOf(c.shortestUs));
    }
    // The steps run 1-2-5 from 0.05 ms to 10 s, and the panel's five entries are five of them.
    const std::vector<int> steps = {50,    100,    200,    500,    1000,    2000,    5000,    10000,   20000,
                                    50000, 100000, 200000, 500000, 1000000, 2000000, 5000000, 10000000};
    std::vector<int> table;
    for (const auto& choice : settings::kTimeBaseChoices) table.push_back(choice.value);
    EXPECT_EQ(table, steps);
    for (int entry = 0; entry < settings::kTimeSpan.Count(); ++entry) {
        const int step = settings::TimeBaseStepOfPanel(entry);
        ASSERT_GE(step, 0);
        EXPECT_EQ(settings::kTimeBaseChoices[step].value, settings::kTimeSpanChoices[entry].value * 1000);
        EXPECT_EQ(settings::PanelEntryOfTimeBase(step), entry);
    }
    EXPECT_EQ(settings::PanelEntryOfTimeBase(StepOf(500)), -1);
    EXPECT_EQ(settings::PanelEntryOfTimeBase(StepOf(10000000)), -1);
}

// A rising trigger at a level the climb never reaches: free-running sweeps, which never roll.
TEST(TimeBase, SweepsSpanTheirTimeAtEveryFormatBeyondTheRingsMemory) {
    const struct {
        TCaptureFormat format;
        int spanUs;
        size_t frames;  // rate * span / 1e6
    } cases[] = {
        {{}, 500, 10},                         // the default's shortest
        {{}, 10000, 200},                      // the panel's 10 ms
        {{}, 2000000, 40000},                  // 2 s: four times the sample ring
        {{}, 10000000, 200000},                // 10 s
        {{44100, 2, 16}, 200, 8},              // 8.82 frames: the whole ones
        {{48000, 2, 16}, 200, 9},              // 9.6
        {{48000, 2, 16}, 1000, 48},            //
        {{96000, 1, 16}, 5000, 480},           //
        {{192000, 2, 16}, 50, 9},              // the shortest of all
        {{192000, 2, 16}, 1000000, 192000},    // longer than the frame ring's 0.68 s
        {{192000, 2, 16}, 10000000, 1920000},  // 10 s
        {{8000, 1, 8}, 1000, 8},               //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(NameOf(c.format) + ", " + std::to_string(c.spanUs) + " us");
        FedPainter fed(c.format);
        fed.SetTrigger(TRIGGER_RISING, 120);
        fed.painter->SetSpanUs(c.spanUs);
        EXPECT_EQ(fed.painter->SweepFrames(), static_cast<int32_t>(c.frames));
        fed.Feed(2 * static_cast<int64_t>(c.frames));
        ASSERT_EQ(fed.recorder.sweeps.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            const RecordedSweep& sweep = fed.recorder.sweeps[k];
            ASSERT_EQ(sweep.channel1.size(), c.frames);
            EXPECT_EQ(sweep.channel2.size(), c.format.channels == 2 ? c.frames : 0u);
            EXPECT_EQ(sweep.spanFrames, 0u) << "a sweep fills its span";
            fed.ExpectFramesFrom(sweep, static_cast<int64_t>(k * c.frames));
        }
        EXPECT_FALSE(fed.painter->Rolling());
    }
}

TEST(RollWindow, HoldsTheLatestFramesOfItsSpanOldestFirst) {
    const struct {
        const char* name;
        int added;  // frames 1, 2, ... added to a window of 5
        std::vector<float> latest;
    } cases[] = {
        {"empty", 0, {}},
        {"one frame", 1, {1}},
        {"filling", 3, {1, 2, 3}},
        {"just full", 5, {1, 2, 3, 4, 5}},
        {"one beyond", 6, {2, 3, 4, 5, 6}},
        {"round twice and two", 12, {8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRollWindow window(2);
        window.Begin(5);
        for (int i = 1; i <= c.added; ++i) {
            const float frame[2] = {static_cast<float>(i), static_cast<float>(-i)};
            window.Add(frame);
        }
        const std::span<const float> first = window.Latest(0), second = window.Latest(1);
        EXPECT_EQ(std::vector<float>(first.begin(), first.end()), c.latest);
        std::vector<float> mirrored;
        for (float v : c.latest) mirrored.push_back(-v);
        EXPECT_EQ(std::vector<float>(second.begin(), second.end()), mirrored);
        EXPECT_EQ(window.Filled(), static_cast<int32_t>(c.latest.size()));
    }
    // Begun again, it is empty.
    TRollWindow window(1);
    window.Begin(3);
    const float one[1] = {1};
    window.Add(one);
    window.Begin(4);
    EXPECT_TRUE(window.Latest(0).empty());
}

// At 500 ms and longer with the trigger "Ausente": the latest span, kRollHandOversPerSecond times a second of
// signal, the newest frame last; while it fills, the frames so far with the span told.
TEST(RollMode, HandsOverTheLatestSpanAsTheFramesComeAtEveryFormat) {
    const struct {
        TCaptureFormat format;
        int spanUs;
        int64_t spanFrames;  // rate * span / 1e6
        int64_t step;        // rate / 50
    } cases[] = {
        {{}, 500000, 10000, 400},
        {{48000, 2, 16}, 500000, 24000, 960},
        {{44100, 1, 16}, 500000, 22050, 882},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(NameOf(c.format));
        FedPainter fed(c.format);
        fed.painter->SetSpanUs(c.spanUs);
        // Two spans and a half.
        const int64_t total = c.spanFrames * 5 / 2;
        fed.Feed(total);
        EXPECT_TRUE(fed.painter->Rolling());
        ASSERT_EQ(static_cast<int64_t>(fed.recorder.sweeps.size()), total / c.step);
        for (size_t k = 0; k < fed.recorder.sweeps.size(); k += 1 + fed.recorder.sweeps.size() / 20) {
            const RecordedSweep& sweep = fed.recorder.sweeps[k];
            const int64_t came = static_cast<int64_t>(k + 1) * c.step;
            const int64_t length = std::min(came, c.spanFrames);
            ASSERT_EQ(static_cast<int64_t>(sweep.channel1.size()), length) << "hand-over " << k;
            EXPECT_EQ(static_cast<int64_t>(sweep.spanFrames), c.spanFrames);
            EXPECT_FALSE(sweep.start.atTrigger);
            fed.ExpectFramesFrom(sweep, came - length);
        }
    }
}

TEST(RollMode, RollsOnlyFrom500msWithoutATrigger) {
    const struct {
        const char* name;
        int spanUs;
        TTriggerType type;
        bool rolls;
    } cases[] = {
        {"200 ms, no trigger", 200000, TRIGGER_NONE, false},
        {"500 ms, no trigger", 500000, TRIGGER_NONE, true},
        {"500 ms, rising", 500000, TRIGGER_RISING, false},
        {"10 s, falling", 10000000, TRIGGER_FALLING, false},
        {"1 s, no trigger", 1000000, TRIGGER_NONE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FedPainter fed(TCaptureFormat{});
        fed.SetTrigger(c.type, c.type == TRIGGER_FALLING ? -120 : 120);  // never crossed
        fed.painter->SetSpanUs(c.spanUs);
        const int64_t frames = settings::FramesInSpan(SAMPLE_RATE_HZ, c.spanUs);
        fed.Feed(frames);
        EXPECT_EQ(fed.painter->Rolling(), c.rolls);
        if (c.rolls) {
            ASSERT_EQ(static_cast<int64_t>(fed.recorder.sweeps.size()), frames / 400);
            EXPECT_EQ(fed.recorder.sweeps.front().channel1.size(), 400u);
        } else {
            ASSERT_EQ(fed.recorder.sweeps.size(), 1u) << "one whole sweep";
            EXPECT_EQ(static_cast<int64_t>(fed.recorder.sweeps[0].channel1.size()), frames);
        }
    }
}

// A span longer than the longest sweep at the fastest rate (38,400 frames) keeps each run of frames as its
// lowest and highest sample, in the order they came, at most 38,400 points: runs of ceil(2 * frames /
// 38,400).
TEST(RollWindow, ALongSpanKeepsTheExtremesOfEachRunInTheirOrder) {
    const struct {
        int32_t spanFrames;
        int32_t framesPerPair, points;
    } spans[] = {
        {38400, 1, 38400},      // 200 ms at 192,000 Hz: every frame
        {40000, 3, 26666},      // 2 s at 20,000 Hz: 80,000 / 38,400 = 2.08
        {48000, 3, 32000},      // 1 s at 48,000 Hz: 2.5
        {96000, 5, 38400},      // 500 ms at 192,000 Hz
        {200000, 11, 36362},    // 10 s at 20,000 Hz: 10.4
        {1920000, 100, 38400},  // 10 s at 192,000 Hz
    };
    for (const auto& span : spans) {
        SCOPED_TRACE(span.spanFrames);
        TRollWindow window(1);
        window.Begin(span.spanFrames);
        EXPECT_EQ(window.FramesPerPair(), span.framesPerPair);
        EXPECT_EQ(window.Length(), span.points);
    }
    // Runs of 4 frames (76,800 frames): a spike within a run stays, and each pair keeps its order.
    TRollWindow window(2);
    window.Begin(76800);
    ASSERT_EQ(window.FramesPerPair(), 4);
    EXPECT_DOUBLE_EQ(window.PointRate(192000), 96000);
    const float first[] = {0, 0, 9, 0, 0, -7, 0, 0, 5, 4, 3, 2, 1, 1, 1};
    for (float s : first) {
        const float frame[2] = {s, -s};
        window.Add(frame);
    }
    const std::span<const float> one = window.Latest(0), two = window.Latest(1);
    EXPECT_EQ(std::vector<float>(one.begin(), one.end()), (std::vector<float>{0, 9, 0, -7, 5, 2}))
        << "three whole runs; the fourth goes on";
    EXPECT_EQ(std::vector<float>(two.begin(), two.end()), (std::vector<float>{0, -9, 0, 7, -5, -2}));
}

// At 192,000 Hz stereo on a 500 ms roll, runs of 5 frames: the climb's pairs are each run's first and last
// frame, its mirror's the same, handed over at 76,800 points a second.
TEST(RollMode, ALongRollHandsOverTheExtremesOfEachRun) {
    FedPainter fed({192000, 2, 16});
    fed.painter->SetSpanUs(500000);
    fed.Feed(96000 * 2);
    ASSERT_EQ(fed.recorder.sweeps.size(), 192000u / 3840);
    for (size_t k = 0; k < fed.recorder.sweeps.size(); k += 7) {
        const RecordedSweep& sweep = fed.recorder.sweeps[k];
        EXPECT_EQ(sweep.sampleRateHz, 76800);
        EXPECT_EQ(sweep.spanFrames, 38400u);
        const int64_t runs = std::min<int64_t>(static_cast<int64_t>(k + 1) * 3840 / 5, 19200);
        ASSERT_EQ(static_cast<int64_t>(sweep.channel1.size()), 2 * runs) << "hand-over " << k;
        const int64_t firstRun = static_cast<int64_t>(k + 1) * 3840 / 5 - runs;
        for (int64_t r = 0; r < runs; r += 97) {
            const int64_t frame = 5 * (firstRun + r);
            ASSERT_EQ(sweep.channel1[2 * r], fed.Value(frame)) << "run " << r;
            ASSERT_EQ(sweep.channel1[2 * r + 1], fed.Value(frame + 4)) << "run " << r;
            ASSERT_EQ(sweep.channel2[2 * r], -fed.Value(frame));
            ASSERT_EQ(sweep.channel2[2 * r + 1], -fed.Value(frame + 4));
        }
    }
}

// The trigger set back to "Ausente" mid-sweep starts a roll from the next frame, which fills from the right
// afresh; a rising trigger ends it, and sweeps are gathered again.
TEST(RollMode, StartsAndEndsWithTheTrigger) {
    FedPainter fed(TCaptureFormat{});
    fed.painter->SetSpanUs(500000);  // 10,000 frames
    fed.SetTrigger(TRIGGER_RISING, 120);
    fed.Feed(3000);
    EXPECT_TRUE(fed.recorder.sweeps.empty());
    fed.SetTrigger(TRIGGER_NONE, 120);
    fed.Feed(800);
    ASSERT_EQ(fed.recorder.sweeps.size(), 2u);
    EXPECT_EQ(fed.recorder.sweeps[1].channel1.size(), 800u);
    fed.ExpectFramesFrom(fed.recorder.sweeps[1], 3000);
    fed.SetTrigger(TRIGGER_RISING, 120);
    fed.Feed(10000);
    EXPECT_FALSE(fed.painter->Rolling());
    ASSERT_EQ(fed.recorder.sweeps.size(), 3u);
    EXPECT_EQ(fed.recorder.sweeps[2].channel1.size(), 10000u);
    EXPECT_EQ(fed.recorder.sweeps[2].spanFrames, 0u);
}

}  // namespace
