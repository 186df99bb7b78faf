// The sweep rules against worked-out cases: where the crossing lands with a pre-trigger and where the frames
// before it come from, the hysteresis band on a noisy step, Normal mode, the hold-off, and settings that
// leave little room. Streams are made of values that tell where each frame came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SweepGatherer.h"

namespace {

// A frame of the stream that never crosses 0 rising: -1000 - n at frame n.
float Quiet(int64_t n) { return static_cast<float>(-1000 - n); }
constexpr float kCrossing = 5.0f;

struct Gathered {
    std::vector<float> channel1, channel2;
    bool atTrigger;
    int64_t lastFrame;  // the stream's frame that filled it
};

// A gatherer fed frame by frame, recording every sweep it fills, the frames at which a crossing restarted the
// sweep, and the sweeps Normal mode let pass.
class Feeder {
  public:
    explicit Feeder(int channels = 1, int32_t longestSweep = 4000, uint32_t rateHz = 20000)
        : gatherer(channels, longestSweep, rateHz, rules) {}

    void Add(float first, float second = 0) {
        const float frame[2] = {first, second};
        const bool wasTriggered = gatherer.Triggered();
        const TSweepGatherer::Step step = gatherer.Add(frame, last, type, level, triggerChannel);
        if (!wasTriggered && gatherer.Triggered()) fires.push_back(frame_);
        if (step.outcome == TSweepGatherer::Outcome::Full) {
            const auto one = gatherer.Sweep(0, last + 1);
            Gathered g{{one.begin(), one.end()}, {}, gatherer.FilledAtTrigger(), frame_};
            if (gatherer.Channels() == 2) {
                const auto two = gatherer.Sweep(1, last + 1);
                g.channel2.assign(two.begin(), two.end());
            }
            sweeps.push_back(std::move(g));
        } else if (step.outcome == TSweepGatherer::Outcome::Dropped) {
            ++dropped;
        }
        ++frame_;
    }
    // Frames `count` of the stream `signal(n)`, n counted over the whole stream.
    void Feed(int64_t count, const std::function<float(int64_t)>& signal) {
        for (int64_t i = 0; i < count; ++i) Add(signal(frame_));
    }
    int64_t Frame() const { return frame_; }

    TTriggerRules rules;
    TSweepGatherer gatherer;
    int32_t last = 199;
    TTriggerType type = TRIGGER_RISING;
    float level = 0;
    int triggerChannel = 0;
    std::vector<Gathered> sweeps;
    std::vector<int64_t> fires;
    int dropped = 0;

  private:
    int64_t frame_ = 0;
};

// The sweep a crossing at stream frame `at` should give: `before` frames of the stream before it, the
// crossing, then the stream on, `length` in all.
std::vector<float> ExpectedSweep(int64_t at, int32_t before, int32_t length,
                                 const std::function<float(int64_t)>& stream) {
    std::vector<float> sweep;
    for (int64_t n = at - before; n < at - before + length; ++n) sweep.push_back(stream(n));
    return sweep;
}

TEST(PreTrigger, FramesBeforeTheCrossingArePositionPercentOfTheSweep) {
    struct Case {
        int32_t length;
        int percent, frames;
    };
    const Case cases[] = {{200, 0, 0},    {200, 10, 20},   {200, 25, 50},     {200, 50, 100},
                          {200, 90, 180}, {200, 100, 180}, {200, -5, 0},      {4000, 25, 1000},
                          {199, 50, 99},  {80, 25, 20},    {38400, 90, 34560}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + " % of " + std::to_string(c.length));
        EXPECT_EQ(PreTriggerFrames(c.length, c.percent), c.frames);
    }
}

TEST(PreTrigger, TheCrossingLandsAtThePositionWithTheStreamThatLedUpToIt) {
    struct Case {
        const char* name;
        int32_t length;
        int percent;
        int64_t crossingAt;  // the stream's frame
        int32_t landsAt;     // worked out: length * percent / 100
    };
    // The first sweep runs full (frames 0..length-1) and is handed over untriggered; the crossing falls in a
    // later sweep, or early in one, where the frames before it belong to the sweep already handed over.
    const Case cases[] = {
        {"25 % of 200", 200, 25, 300, 50},
        {"no pre-trigger", 200, 0, 300, 0},
        {"10 % of 200", 200, 10, 300, 20},
        {"90 % of 200", 200, 90, 390, 180},
        {"half of 4,000", 4000, 50, 6000, 2000},
        {"10 frames into a sweep", 200, 25, 210, 50},
        {"the frame after a plot", 200, 25, 400, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feeder feeder;
        feeder.last = c.length - 1;
        feeder.rules.positionPercent = c.percent;
        const auto stream = [&](int64_t n) { return n == c.crossingAt ? kCrossing : Quiet(n); };
        feeder.Feed(c.crossingAt + c.length, stream);
        ASSERT_EQ(feeder.fires, std::vector<int64_t>{c.crossingAt});
        const auto triggered = std::find_if(feeder.sweeps.begin(), feeder.sweeps.end(),
                                            [](const Gathered& g) { return g.atTrigger; });
        ASSERT_NE(triggered, feeder.sweeps.end());
        EXPECT_EQ(triggered->lastFrame, c.crossingAt + c.length - c.landsAt - 1);
        ASSERT_EQ(triggered->channel1.size(), static_cast<size_t>(c.length));
        EXPECT_EQ(triggered->channel1[c.landsAt], kCrossing);
        EXPECT_EQ(triggered->channel1, ExpectedSweep(c.crossingAt, c.landsAt, c.length, stream));
    }
}

TEST(PreTrigger, TheFramesBeforeComeFromTheStreamAcrossAChangeOfSource) {
    Feeder feeder;
    feeder.rules.positionPercent = 25;
    // One source until frame 280, another after it (each value tells which), the crossing 20 frames into
    // the second: the 50 frames before it are 30 of the first source and 20 of the second.
    const auto stream = [](int64_t n) {
        if (n == 300) return kCrossing;
        return static_cast<float>(n < 280 ? -1000 - n : -5000 - n);
    };
    feeder.Feed(500, stream);
    ASSERT_EQ(feeder.fires, std::vector<int64_t>{300});
    ASSERT_EQ(feeder.sweeps.size(), 2u);
    const std::vector<float>& sweep = feeder.sweeps[1].channel1;
    EXPECT_EQ(sweep, ExpectedSweep(300, 50, 200, stream));
    EXPECT_EQ(sweep[0], -1250.0f);
    EXPECT_EQ(sweep[29], -1279.0f);
    EXPECT_EQ(sweep[30], -5280.0f);
    EXPECT_EQ(sweep[50], kCrossing);
}

TEST(PreTrigger, AChangeOfSpanTakesThePositionOfTheNewSpan) {
    struct Case {
        const char* name;
        int32_t lengthBefore, lengthAfter;
        int64_t changeAt, crossingAt;
        int32_t landsAt;
    };
    const Case cases[] = {
        // 400-frame sweeps until frame 500, mid-sweep; the sweep then wraps into 200 frames at once (frames
        // 400..500 fill slots 0..100, the next goes to slot 101 and the sweep ends at slot 199, frame 599).
        {"shorter", 400, 200, 500, 650, 50},
        {"longer", 200, 400, 150, 700, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feeder feeder;
        feeder.rules.positionPercent = 25;
        feeder.last = c.lengthBefore - 1;
        const auto stream = [&](int64_t n) { return n == c.crossingAt ? kCrossing : Quiet(n); };
        feeder.Feed(c.changeAt, stream);
        feeder.last = c.lengthAfter - 1;
        feeder.Feed(c.crossingAt + c.lengthAfter - feeder.Frame(), stream);
        ASSERT_EQ(feeder.fires, std::vector<int64_t>{c.crossingAt});
        ASSERT_FALSE(feeder.sweeps.empty());
        EXPECT_TRUE(feeder.sweeps.back().atTrigger);
        EXPECT_EQ(feeder.sweeps.back().channel1,
                  ExpectedSweep(c.crossingAt, c.landsAt, c.lengthAfter, stream));
    }
}

TEST(PreTrigger, ACrossingFiresOnlyOnceTheStreamHoldsTheFramesBeforeIt) {
    struct Case {
        std::vector<int64_t> crossings;
        int64_t fires;
    };
    // 25 % of 200 asks for 50 frames before the crossing: frame 50 is the first with as many before it.
    const Case cases[] = {{{30, 60}, 60}, {{49, 51}, 51}, {{50}, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE("first crossing at " + std::to_string(c.crossings[0]));
        Feeder feeder;
        feeder.rules.positionPercent = 25;
        const auto stream = [&](int64_t n) {
            return std::find(c.crossings.begin(), c.crossings.end(), n) != c.crossings.end() ? kCrossing
                                                                                             : Quiet(n);
        };
        feeder.Feed(260, stream);
        EXPECT_EQ(feeder.fires, std::vector<int64_t>{c.fires});
        ASSERT_EQ(feeder.sweeps.size(), 1u);
        EXPECT_EQ(feeder.sweeps[0].channel1, ExpectedSweep(c.fires, 50, 200, stream));
    }
}

TEST(PreTrigger, EachChannelKeepsItsOwnFramesBeforeTheCrossing) {
    Feeder feeder(2);
    feeder.rules.positionPercent = 25;
    feeder.triggerChannel = 1;  // the crossing is looked for on channel 2
    const auto first = [](int64_t n) { return static_cast<float>(100000 + n); };  // never below 0
    const auto second = [](int64_t n) { return n == 300 ? kCrossing : Quiet(n); };
    for (int64_t n = 0; n < 500; ++n) feeder.Add(first(n), second(n));
    ASSERT_EQ(feeder.fires, std::vector<int64_t>{300});
    ASSERT_EQ(feeder.sweeps.size(), 2u);
    EXPECT_EQ(feeder.sweeps[1].channel1, ExpectedSweep(300, 50, 200, first));
    EXPECT_EQ(feeder.sweeps[1].channel2, ExpectedSweep(300, 50, 200, second));
}

TEST(PreTrigger, APositionChangedMidSweepTakesEffectAtTheNextSweep) {
    Feeder feeder;
    feeder.rules.positionPercent = 25;
    const auto stream = [](int64_t n) { return n == 300 || n == 700 ? kCrossing : Quiet(n); };
    feeder.Feed(250, stream);  // the second sweep began at frame 200 with 25 %
    feeder.rules.positionPercent = 50;
    feeder.Feed(700, stream);
    ASSERT_EQ(feeder.fires, (std::vector<int64_t>{300, 700}));
    const auto& sweeps = feeder.sweeps;
    ASSERT_EQ(sweeps.size(), 4u);  // frames 0..199, 250..449, 450..649, 600..799
    EXPECT_EQ(sweeps[1].channel1, ExpectedSweep(300, 50, 200, stream));
    EXPECT_EQ(sweeps[3].channel1, ExpectedSweep(700, 100, 200, stream));
}

// A rising trigger at level 0 on a quiet signal whose noise wiggles across the level, then a real step: down
// to -40 and up to +40 (with noise on both), then quiet again. In 20-frame sweeps, so that a trigger may fire
// again soon after a sweep. Falling: the same signal upside down.
float NoisyStep(int64_t n) {
    static const float quiet[4] = {0, -1, 1, 0};
    static const float noise[4] = {0, -1, 1, 0};
    if (n < 40 || n >= 120) return quiet[n % 4];
    return (n < 80 ? -40.0f : 40.0f) + noise[n % 4];
}

TEST(Hysteresis, ANoisyStepFiresOnceAtTheRealEdge) {
    struct Case {
        TTriggerType type;
        float band;
        std::vector<int64_t> fires;
    };
    // Without a band, each wiggle from -1 to 1 (frames 4k + 2) fires when no triggered sweep is in
    // progress: 2 (sweep to 21), 22 (to 41), the step at 80 (to 99), 122 (to 141), 142. With one, the quiet
    // noise never goes below -band; the step's low part does, and its rise at frame 80 fires, once.
    const std::vector<int64_t> off = {2, 22, 80, 122, 142};
    const std::vector<int64_t> once = {80};
    const Case cases[] = {
        {TRIGGER_RISING, 0, off},   {TRIGGER_RISING, 2, once},  {TRIGGER_RISING, 4, once},
        {TRIGGER_RISING, 8, once},  {TRIGGER_RISING, 16, once}, {TRIGGER_FALLING, 0, off},
        {TRIGGER_FALLING, 2, once}, {TRIGGER_FALLING, 8, once}, {TRIGGER_FALLING, 16, once},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.type == TRIGGER_RISING ? "rising, band " : "falling, band ") +
                     std::to_string(c.band));
        Feeder feeder;
        feeder.last = 19;
        feeder.type = c.type;
        feeder.rules.hysteresis = c.band;
        const float sign = c.type == TRIGGER_RISING ? 1.0f : -1.0f;
        feeder.Feed(160, [&](int64_t n) { return sign * NoisyStep(n); });
        EXPECT_EQ(feeder.fires, c.fires);
    }
}

TEST(Hysteresis, TheBandIsCountedFromTheLevel) {
    struct Case {
        float level, band, low;
        bool fires;
    };
    // Down to `low`, then up to the level: it fires only when `low` lies below level - band.
    const Case cases[] = {{20, 8, 11, true},    {20, 8, 12, false}, {-50, 4, -54.5f, true},
                          {-50, 4, -54, false}, {0, 16, -17, true}, {0, 16, -16, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", band " + std::to_string(c.band) + ", low " +
                     std::to_string(c.low));
        Feeder feeder;
        feeder.level = c.level;
        feeder.rules.hysteresis = c.band;
        feeder.Feed(10, [&](int64_t) { return c.level; });
        feeder.Feed(10, [&](int64_t) { return c.low; });
        feeder.Add(c.level);
        EXPECT_EQ(feeder.fires.size(), c.fires ? 1u : 0u);
    }
}

TEST(NormalMode, OnlySweepsThatBeganAtACrossingAreHandedOver) {
    struct Case {
        const char* name;
        TTriggerMode mode;
        TTriggerType type;
        std::vector<int64_t> crossings;
        size_t handedOver, triggered;
        int dropped;
    };
    // 1,000 frames in 200-frame sweeps.
    const Case cases[] = {
        {"Auto, no crossing", TTriggerMode::Auto, TRIGGER_RISING, {}, 5, 0, 0},
        {"Normal, no crossing", TTriggerMode::Normal, TRIGGER_RISING, {}, 0, 0, 5},
        {"Normal, no trigger chosen", TTriggerMode::Normal, TRIGGER_NONE, {250}, 0, 0, 5},
        // Sweep 0..199 passes; the crossing at 250 restarts the next, handed over at frame 449; 450..649 and
        // 650..849 pass; 850..999 is unfinished.
        {"Normal, one crossing", TTriggerMode::Normal, TRIGGER_RISING, {250}, 1, 1, 3},
        {"Auto, one crossing", TTriggerMode::Auto, TRIGGER_RISING, {250}, 4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feeder feeder;
        feeder.type = c.type;
        feeder.rules.mode = c.mode;
        feeder.Feed(1000, [&](int64_t n) {
            return std::find(c.crossings.begin(), c.crossings.end(), n) != c.crossings.end() ? kCrossing
                                                                                             : Quiet(n);
        });
        EXPECT_EQ(feeder.sweeps.size(), c.handedOver);
        EXPECT_EQ(static_cast<size_t>(std::count_if(feeder.sweeps.begin(), feeder.sweeps.end(),
                                                    [](const Gathered& g) { return g.atTrigger; })),
                  c.triggered);
        EXPECT_EQ(feeder.dropped, c.dropped);
        if (c.mode == TTriggerMode::Normal) {
            for (const Gathered& g : feeder.sweeps) EXPECT_TRUE(g.atTrigger);
        }
    }
}

// A square wave of period 50 frames: rising crossings of 0 at frames 25, 75, 125...
float Square(int64_t n) { return n % 50 < 25 ? -10.0f : 10.0f; }

TEST(HoldOff, CrossingsWithinTheHoldOffAfterAPlotDoNotFire) {
    struct Case {
        int holdOffMs;
        uint32_t rateHz;
        int64_t secondFire;
    };
    // The crossing at 25 begins a sweep that is handed over at frame 224. The hold-off's frames follow it:
    // none (225 fires), 1 ms at 20,000 Hz is 20 (225 is within, 275 fires), 10 ms is 200 (225..424 within,
    // 425 fires), 100 ms at 8,000 Hz is 800 (225..1024 within, 1025 fires).
    const Case cases[] = {{0, 20000, 225}, {1, 20000, 275}, {10, 20000, 425}, {100, 8000, 1025}};
    for (TTriggerMode mode : {TTriggerMode::Auto, TTriggerMode::Normal}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode == TTriggerMode::Auto ? "Auto" : "Normal") + ", " +
                         std::to_string(c.holdOffMs) + " ms at " + std::to_string(c.rateHz) + " Hz");
            Feeder feeder(1, 4000, c.rateHz);
            feeder.rules.mode = mode;
            feeder.rules.holdOffMs = c.holdOffMs;
            feeder.Feed(c.secondFire + 1, Square);
            ASSERT_EQ(feeder.fires.size(), 2u);
            EXPECT_EQ(feeder.fires[0], 25);
            EXPECT_EQ(feeder.fires[1], c.secondFire);
        }
    }
}

TEST(HoldOff, AnUntriggeredSweepInAutoModeStartsNoHoldOff) {
    Feeder feeder;
    feeder.rules.holdOffMs = 10;  // 200 frames
    // Frames 0..199 run full without a crossing; the crossing at frame 210 fires.
    feeder.Feed(420, [](int64_t n) { return n == 210 ? kCrossing : Quiet(n); });
    EXPECT_EQ(feeder.fires, std::vector<int64_t>{210});
}

// 10 ms sweeps with 90 % pre-trigger and 100 ms of hold-off: 180 frames before each crossing, 2,000 held off
// after each plot. The square's first crossing with 180 frames before it is 225 (handed over at 244); the
// next after 244 + 2,000 is 2,275; and so on every 2,050 frames.
TEST(LittleRoom, NinetyPercentPreTriggerAndALongHoldOffOnShortSweeps) {
    for (TTriggerMode mode : {TTriggerMode::Normal, TTriggerMode::Auto}) {
        SCOPED_TRACE(mode == TTriggerMode::Auto ? "Auto" : "Normal");
        Feeder feeder;
        feeder.rules.mode = mode;
        feeder.rules.positionPercent = 90;
        feeder.rules.holdOffMs = 100;
        feeder.Feed(10000, Square);
        EXPECT_EQ(feeder.fires, (std::vector<int64_t>{225, 2275, 4325, 6375, 8425}));
        std::vector<const Gathered*> triggered;
        for (const Gathered& g : feeder.sweeps)
            if (g.atTrigger) triggered.push_back(&g);
        ASSERT_EQ(triggered.size(), 5u);
        for (size_t i = 0; i < triggered.size(); ++i)
            EXPECT_EQ(triggered[i]->channel1, ExpectedSweep(feeder.fires[i], 180, 200, Square));
        // Auto fills the waits with free-running sweeps, Normal shows the triggered ones alone.
        if (mode == TTriggerMode::Normal) {
            EXPECT_EQ(feeder.sweeps.size(), 5u);
        } else {
            EXPECT_GT(feeder.sweeps.size(), 40u);
        }
    }
}

}  // namespace
