#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <set>
#include <thread>

#include "PainterThread.h"
#include "SampleRing.h"
#include "SweepGatherer.h"
#include "support/CoreWaiting.h"
#include "support/PainterRig.h"
#include "support/SweepRecorder.h"
#include "support/TriggerChange.h"

using testing_support::RecordedSweep;
using testing_support::SweepRecorder;
using testing_support::WaitUntil;
using testing_support::WaitWithoutServing;

namespace {

using TriggerType = TPainterThread::TriggerType;
constexpr TriggerType NONE = TPainterThread::TRIGGER_NONE;
constexpr TriggerType RISING = TPainterThread::TRIGGER_RISING;
constexpr TriggerType FALLING = TPainterThread::TRIGGER_FALLING;

TEST(TriggerRule, FiresOnlyOnACrossingInTheChosenDirection) {
    struct Case {
        TriggerType type;
        int level, previous, sample;
        bool fires;
    };
    const Case cases[] = {
        {RISING, 0, -1, 0, true},          // reaches the level from below
        {RISING, 0, 0, 5, false},          // previous is not below the level
        {RISING, 0, -5, -1, false},        // sample still below the level
        {RISING, 0, -1, -1, false},        // no rise
        {RISING, 10, -50, 100, true},      // jumps across
        {RISING, -128, -128, 127, false},  // nothing is below -128
        {RISING, 127, 126, 127, true},     // only 127 after a lower sample
        {RISING, 127, -128, 126, false},
        {FALLING, 0, 1, 0, true},
        {FALLING, 0, 0, -5, false},         // previous is not above the level
        {FALLING, 0, 5, 1, false},          // sample still above the level
        {FALLING, 127, 127, -128, false},   // nothing is above 127
        {FALLING, -128, -127, -128, true},  // only -128 after a higher sample
        {FALLING, -128, 127, -127, false},
        {NONE, 0, -1, 0, false},
        {static_cast<TriggerType>(3), 0, -1, 0, false},  // an unknown type tests nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", level " + std::to_string(c.level) + ", previous " +
                     std::to_string(c.previous) + ", sample " + std::to_string(c.sample));
        // The painter's samples reach the rule as floats in sample units (SweepGatherer.h).
        EXPECT_EQ(CrossingFires(c.type, static_cast<float>(c.level), static_cast<float>(c.previous),
                                static_cast<float>(c.sample)),
                  c.fires);
    }
}

// A painter, its ring and a recorder of its sweeps. The painter thread waits on the empty ring; the test
// feeds AddSample directly on the GUI thread, where the hand-over runs at once.
class PainterSweeps : public ::testing::Test {
  protected:
    testing_support::PainterRig rig;
    TPainterThread& painter = *rig.painter;
    SweepRecorder& recorder = rig.recorder;

    void Feed(std::initializer_list<int> samples) {
        for (int s : samples) painter.AddSample(static_cast<int8_t>(s));
    }
    void FeedRepeated(int count, int sample) {
        for (int i = 0; i < count; ++i) painter.AddSample(static_cast<int8_t>(sample));
    }
    // Samples numbered from `first`, each its number modulo 100, so that every slot tells where it came from.
    void FeedNumbered(int first, int count) {
        for (int i = first; i < first + count; ++i) painter.AddSample(static_cast<int8_t>(i % 100));
    }
    static std::vector<int> Numbered(int first, int count) {
        std::vector<int> values;
        for (int i = first; i < first + count; ++i) values.push_back(i % 100);
        return values;
    }
    static std::vector<int> Slice(const RecordedSweep& sweep, int from, int to) {
        return {sweep.samples.begin() + from, sweep.samples.begin() + to};
    }
};

TEST_F(PainterSweeps, FreeRunningSweepsAreExactlyTheSweepLengthOfConsecutiveSamples) {
    painter.SetTimeBase(0);
    FeedNumbered(0, 199);
    EXPECT_TRUE(recorder.sweeps.empty()) << "no sweep until the first one is full";
    FeedNumbered(199, 451);
    ASSERT_EQ(recorder.sweeps.size(), 3u);
    for (int sweep = 0; sweep < 3; ++sweep)
        EXPECT_EQ(recorder.sweeps[sweep].samples, Numbered(sweep * 200, 200));
    EXPECT_EQ(painter.SweepIndex(), 50);
}

TEST_F(PainterSweeps, ACrossingRestartsTheSweepAtTheCrossingSample) {
    painter.SetTimeBase(0);
    testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) { t.type = RISING; });
    Feed({-5, -3, -1, 0});
    EXPECT_TRUE(painter.Triggered());
    EXPECT_EQ(painter.SweepIndex(), 1);
    Feed({-10, 10});  // a second crossing in a triggered sweep changes nothing
    EXPECT_EQ(painter.SweepIndex(), 3);
    FeedRepeated(197, 7);
    ASSERT_EQ(recorder.sweeps.size(), 1u);
    EXPECT_EQ(Slice(recorder.sweeps[0], 0, 4), (std::vector<int>{0, -10, 10, 7}));
    EXPECT_FALSE(painter.Triggered()) << "the plot re-arms the trigger";
}

TEST_F(PainterSweeps, FallingTriggerRestartsTheSweep) {
    painter.SetTimeBase(0);
    testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) { t.type = FALLING; });
    testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) { t.level = -20; });
    Feed({50, 0, -19, -20});
    EXPECT_TRUE(painter.Triggered());
    EXPECT_EQ(painter.SweepIndex(), 1);
}

TEST_F(PainterSweeps, ACrossingOnTheSampleThatFillsTheLastSlotIsNotDetected) {
    painter.SetTimeBase(0);
    testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) { t.type = RISING; });
    FeedRepeated(199, -1);
    Feed({0});  // would cross, but completes the sweep
    ASSERT_EQ(recorder.sweeps.size(), 1u);
    EXPECT_FALSE(painter.Triggered());
    Feed({5});  // tested against 0 as its previous sample: no crossing
    EXPECT_FALSE(painter.Triggered());
    EXPECT_EQ(painter.SweepIndex(), 1);
}

TEST_F(PainterSweeps, ShorterSpanMidSweepWrapsTheIndexIntoTheNewLength) {
    struct Case {
        int sweepIndexAtChange, samplesUntilPlot, newSlotsFrom;
    };
    // At 300: the next sample goes to slot 300, then slots 101..199 (99 samples) complete the sweep.
    // At 399: the next sample goes to slot 399 and completes the sweep; slots 0..199 are all from before.
    const Case cases[] = {{300, 100, 101}, {399, 1, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE("span changed at slot " + std::to_string(c.sweepIndexAtChange));
        recorder.sweeps.clear();
        painter.SetTimeBase(4);
        FeedNumbered(1000, c.sweepIndexAtChange);
        ASSERT_EQ(painter.SweepIndex(), c.sweepIndexAtChange);
        painter.SetTimeBase(0);
        FeedNumbered(5000, c.samplesUntilPlot - 1);
        EXPECT_TRUE(recorder.sweeps.empty());
        FeedNumbered(5000 + c.samplesUntilPlot - 1, 1);
        ASSERT_EQ(recorder.sweeps.size(), 1u);
        const RecordedSweep& sweep = recorder.sweeps[0];
        ASSERT_EQ(sweep.samples.size(), 200u);
        EXPECT_EQ(Slice(sweep, 0, c.newSlotsFrom), Numbered(1000, c.newSlotsFrom));
        EXPECT_EQ(Slice(sweep, c.newSlotsFrom, 200), Numbered(5000 + 1, 200 - c.newSlotsFrom));
        EXPECT_EQ(painter.SweepIndex(), 0);
    }
}

TEST_F(PainterSweeps, LongerSpanMidSweepRunsOnToTheNewLength) {
    painter.SetTimeBase(0);
    FeedNumbered(0, 150);
    painter.SetTimeBase(4);
    FeedNumbered(150, 3849);
    EXPECT_TRUE(recorder.sweeps.empty());
    FeedNumbered(3999, 1);
    ASSERT_EQ(recorder.sweeps.size(), 1u);
    EXPECT_EQ(recorder.sweeps[0].samples, Numbered(0, 4000));
}

TEST_F(PainterSweeps, UnknownTimeBaseCodesChangeNothing) {
    painter.SetTimeBase(1);
    for (int code : {-1, 5, 255, 4000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE("code " + std::to_string(code));
        EXPECT_NO_THROW(painter.SetTimeBase(code));
        EXPECT_EQ(painter.LastIndex(), 399);
    }
    FeedNumbered(0, 800);
    ASSERT_EQ(recorder.sweeps.size(), 2u);
    EXPECT_EQ(recorder.sweeps[1].samples, Numbered(400, 400));
}

// How the chart draws a sweep is the trace view's (tests/ui/TraceViewTest.cpp); the painter hands over the
// samples of the 200 ms span, 4,000 of them, in order.
TEST_F(PainterSweeps, TheLongestSpanHandsOverFourThousandSamplesInOrder) {
    painter.SetTimeBase(4);
    FeedNumbered(0, 4000);
    ASSERT_EQ(recorder.sweeps.size(), 1u);
    EXPECT_EQ(recorder.sweeps[0].samples, Numbered(0, 4000));
}

// Each sweep tells how it began: at a crossing or not, whether a trigger was chosen when it was handed over,
// and the sink's arming count when its first sample came (or the crossing that restarted it).
TEST_F(PainterSweeps, EachSweepTellsHowItBegan) {
    painter.SetTimeBase(0);
    recorder.arming = 5;
    FeedRepeated(100, 1);
    recorder.arming = 6;  // mid-sweep: the sweep began before
    FeedRepeated(100, 1);
    ASSERT_EQ(recorder.sweeps.size(), 1u);
    EXPECT_FALSE(recorder.sweeps[0].start.atTrigger);
    EXPECT_FALSE(recorder.sweeps[0].start.triggerSet);
    EXPECT_EQ(recorder.sweeps[0].start.arming, 5u);

    testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) { t.type = RISING; });
    FeedRepeated(200, -5);  // ran full without a crossing
    ASSERT_EQ(recorder.sweeps.size(), 2u);
    EXPECT_FALSE(recorder.sweeps[1].start.atTrigger);
    EXPECT_TRUE(recorder.sweeps[1].start.triggerSet);
    EXPECT_EQ(recorder.sweeps[1].start.arming, 6u);

    FeedRepeated(50, -5);
    recorder.arming = 7;  // the crossing below restarts the sweep, which reads the count again
    Feed({0});
    FeedRepeated(199, 3);
    ASSERT_EQ(recorder.sweeps.size(), 3u);
    EXPECT_TRUE(recorder.sweeps[2].start.atTrigger);
    EXPECT_TRUE(recorder.sweeps[2].start.triggerSet);
    EXPECT_EQ(recorder.sweeps[2].start.arming, 7u);

    testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) { t.type = FALLING; });
    Feed({5, -1});  // crosses 0 falling on its second sample
    testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) {
        t.type = NONE;
    });  // no trigger chosen by the time the sweep is handed over
    FeedRepeated(199, 2);
    ASSERT_EQ(recorder.sweeps.size(), 4u);
    EXPECT_EQ(Slice(recorder.sweeps[3], 0, 2), (std::vector<int>{-1, 2}));
    EXPECT_TRUE(recorder.sweeps[3].start.atTrigger);
    EXPECT_FALSE(recorder.sweeps[3].start.triggerSet);
}

// The sweep rules themselves are SweepGathererTest's; here, that the painter applies them on its road.
// A stream of -1 - (n % 100), which never reaches 0, with a rising crossing (50) where the test puts it.
int Below(int n) { return -1 - n % 100; }

TEST_F(PainterSweeps, PreTriggerPutsTheCrossingAtItsPositionWithTheSamplesBeforeItAcrossASpanChange) {
    testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) { t.type = RISING; });
    testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) { t.positionPercent = 25; });
    painter.SetTimeBase(1);  // 400-sample sweeps
    int n = 0;
    const auto feedUntil = [&](int end, int crossingAt) {
        for (; n < end; ++n) painter.AddSample(static_cast<int8_t>(n == crossingAt ? 50 : Below(n)));
    };
    feedUntil(450, -1);
    ASSERT_EQ(recorder.sweeps.size(), 1u);
    painter.SetTimeBase(0);  // 200: the sweep in progress (50 samples) runs on to 200
    feedUntil(720, 700);     // the next begins at 600; the crossing at 700
    ASSERT_EQ(recorder.sweeps.size(), 2u);
    EXPECT_FALSE(recorder.sweeps[1].start.atTrigger);
    feedUntil(850, 700);
    ASSERT_EQ(recorder.sweeps.size(), 3u);
    const RecordedSweep& sweep = recorder.sweeps[2];
    EXPECT_TRUE(sweep.start.atTrigger);
    ASSERT_EQ(sweep.samples.size(), 200u);
    EXPECT_EQ(sweep.samples[50], 50) << "the crossing at a quarter of the sweep";
    for (int i = 0; i < 200; ++i) {
        if (i != 50) {
            ASSERT_EQ(sweep.samples[i], Below(650 + i)) << "slot " << i;
        }
    }
}

TEST_F(PainterSweeps, NormalModeHandsOverOnlyTriggeredSweepsAndTellsOnceThatItWaits) {
    painter.SetTimeBase(0);
    testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) { t.type = RISING; });
    testing_support::ChangeTrigger(painter, [&](TTriggerSettings& t) { t.mode = TTriggerMode::Normal; });
    FeedRepeated(1000, -5);
    EXPECT_TRUE(recorder.sweeps.empty());
    EXPECT_EQ(recorder.waitings, 1) << "once for the whole wait";
    Feed({0});
    FeedRepeated(199, -5);
    ASSERT_EQ(recorder.sweeps.size(), 1u);
    EXPECT_TRUE(recorder.sweeps[0].start.atTrigger);
    FeedRepeated(199, -5);
    EXPECT_EQ(recorder.waitings, 1) << "no sweep has passed yet since the plot";
    FeedRepeated(1, -5);
    EXPECT_EQ(recorder.waitings, 2);
    ASSERT_EQ(recorder.sweeps.size(), 1u);
}

// The ring between a producer thread and the painter thread, with the GUI thread serving the hand-overs.
class PainterRing : public ::testing::Test {
  protected:
    testing_support::PainterRig rig;
    SampleRing& ring = rig.ring;
    SweepRecorder& recorder = rig.recorder;
    std::atomic<int> produced{0};

    void SetUp() override { rig.painter->SetTimeBase(3); }  // 2,000-sample sweeps
    std::thread Produce(int count) {
        return std::thread([this, count] {
            for (int i = 0; i < count; ++i) {
                ring.Put(static_cast<int8_t>(i % 256));
                ++produced;
            }
        });
    }
    static int SampleNumbered(int i) { return static_cast<int8_t>(i % 256); }
    void ExpectSweepHoldsSamples(size_t sweep, int firstSample, size_t length = 2000) {
        const auto& samples = recorder.sweeps.at(sweep).samples;
        ASSERT_EQ(samples.size(), length);
        for (size_t j = 0; j < length; ++j)
            ASSERT_EQ(samples[j], SampleNumbered(firstSample + static_cast<int>(j)))
                << "sweep " << sweep << " slot " << j;
    }
};

TEST_F(PainterRing, BothIndicesWrapAndEverySampleArrivesInOrder) {
    std::thread producer = Produce(25000);
    const bool drained =
        WaitUntil([&] { return produced == 25000 && ring.FreeSlots() == SAMPLE_BUFFER_SIZE; });
    producer.join();
    ASSERT_TRUE(drained) << "produced " << produced << ", free " << ring.FreeSlots() << ", sweeps "
                         << recorder.sweeps.size();
    EXPECT_EQ(ring.ReadIndex(), 5000);
    EXPECT_EQ(ring.WriteIndex(), 5000);
    ASSERT_EQ(recorder.sweeps.size(), 12u);
    for (size_t t = 0; t < recorder.sweeps.size(); ++t)
        ExpectSweepHoldsSamples(t, static_cast<int>(t) * 2000);
}

TEST_F(PainterRing, APlotServedAfterATimeSpanChangeShowsTheSweepAsGathered) {
    rig.painter->SetTimeBase(0);
    std::thread producer = Produce(200);
    // The painter has taken its sweep's last sample (none is left filled) and holds its slot while it hands
    // the sweep over.
    ASSERT_TRUE(WaitWithoutServing([&] {
        return produced == 200 && ring.FilledSlots() == 0 && ring.FreeSlots() == SAMPLE_BUFFER_SIZE - 1;
    }));
    producer.join();
    rig.painter->SetTimeBase(4);  // the user picks "200 ms" before the GUI thread gets to the plot
    // The hand-over may still be on its way to the GUI thread on a busy machine.
    ASSERT_TRUE(WaitUntil([&] { return !recorder.sweeps.empty(); }));
    ASSERT_EQ(recorder.sweeps.size(), 1u);
    ExpectSweepHoldsSamples(0, 0, 200);
}

TEST_F(PainterRing, AFullRingTakesOneSampleForEachFreedSlotAndQuitWinsOverWaitingSamples) {
    // Nobody serves the plot: the painter holds the slot of sample 2,000 and the producer fills every other
    // one.
    std::thread producer = Produce(13999);
    ASSERT_TRUE(WaitWithoutServing([&] { return produced == 11999 && ring.FreeSlots() == 0; }));
    EXPECT_EQ(ring.FilledSlots(), SAMPLE_BUFFER_SIZE - 1);
    EXPECT_EQ(ring.WriteIndex(), 11999 % SAMPLE_BUFFER_SIZE);

    // One plot frees the held slot and lets the painter take the next sweep: 2,000 freed slots, 2,000 puts.
    platform::GuiThread::ServePending();
    ASSERT_TRUE(WaitWithoutServing([&] { return produced == 13999; }));
    producer.join();
    ASSERT_EQ(recorder.sweeps.size(), 1u);
    ExpectSweepHoldsSamples(0, 0);

    // The painter now waits in its second plot with the ring full. Destroying it serves that plot, after
    // which the quit event wins over the 9,999 samples waiting.
    const auto start = std::chrono::steady_clock::now();
    rig.painter.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, testing_support::kGenerousBound);
    ASSERT_EQ(recorder.sweeps.size(), 2u);
    ExpectSweepHoldsSamples(1, 2000);
    EXPECT_EQ(ring.FilledSlots(), SAMPLE_BUFFER_SIZE - 1);
    EXPECT_EQ(ring.ReadIndex(), 4000);
}

// The window changes the trigger while the painter runs: every sweep's trigger is one publication, never
// part of one and part of the next. Each publication here sets six of the fields from one number, so a sweep
// that began with half of a change shows fields that differ.
TEST_F(PainterRing, EverySweepBeginsWithOneWholePublicationOfTheTrigger) {
    rig.painter->SetTimeBase(0);  // 200-sample sweeps: many of them begin while the trigger changes
    const auto publication = [](int n) {
        // The trigger stays off and the mode Auto, so that every sweep is handed over whatever the rules.
        return TTriggerSettings{TRIGGER_NONE,
                                static_cast<int8_t>(n),
                                static_cast<uint8_t>(n % 2),
                                TTriggerMode::Auto,
                                static_cast<uint8_t>(n),
                                static_cast<uint8_t>(n),
                                static_cast<uint16_t>(n)};
    };
    const auto isWhole = [&](const TTriggerSettings& t) { return t == publication(t.level); };
    int torn = 0;
    std::set<int> seen;
    recorder.onSweep = [&](const RecordedSweep&) {
        const TTriggerSettings& began = rig.painter->SweepTrigger();  // read while the painter waits
        if (!isWhole(began)) ++torn;
        seen.insert(began.level);
    };
    std::atomic<bool> stop{false};
    std::thread window([&] {
        for (int k = 0; !stop; ++k) rig.painter->SetTrigger(publication(k % 90));
    });
    constexpr int kSamples = 400000;  // 2,000 sweeps
    std::thread producer = Produce(kSamples);
    const bool drained =
        WaitUntil([&] { return produced == kSamples && ring.FreeSlots() == SAMPLE_BUFFER_SIZE; });
    stop = true;
    window.join();
    producer.join();
    ASSERT_TRUE(drained);
    EXPECT_EQ(recorder.sweeps.size(), static_cast<size_t>(kSamples / 200));
    EXPECT_EQ(torn, 0) << "sweeps that began with part of a change";
    EXPECT_GT(seen.size(), 1u) << "the trigger changed while the sweeps were gathered";
}

TEST_F(PainterRing, NormalModeWithoutACrossingTakesEverySampleAndQuitsAtOnce) {
    testing_support::ChangeTrigger(*rig.painter, [&](TTriggerSettings& t) { t.type = RISING; });
    testing_support::ChangeTrigger(*rig.painter, [&](TTriggerSettings& t) { t.mode = TTriggerMode::Normal; });
    std::thread producer([this] {
        for (int i = 0; i < 25000; ++i) {
            ring.Put(-3);
            ++produced;
        }
    });
    const bool drained =
        WaitUntil([&] { return produced == 25000 && ring.FreeSlots() == SAMPLE_BUFFER_SIZE; });
    producer.join();
    ASSERT_TRUE(drained);
    EXPECT_TRUE(recorder.sweeps.empty());
    EXPECT_EQ(recorder.waitings, 1);
    const auto start = std::chrono::steady_clock::now();
    rig.painter.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, testing_support::kGenerousBound);
}

}  // namespace

// The channel as shown reaches the trigger: inverted, a square high for 30 samples and low for 70 rises where
// the recording falls, so each 10 ms sweep (200 samples) begins with the 70 inverted lows as +40 and then the
// 30 highs as -40; recorded as it came, it begins with the 30 highs.
TEST_F(PainterSweeps, TheTriggerAndTheSweepSeeTheChannelAsConditioned) {
    painter.SetTimeBase(0);
    testing_support::ChangeTrigger(painter, [](TTriggerSettings& t) { t.type = RISING; });
    const auto feedSquare = [&](int periods) {
        for (int p = 0; p < periods; ++p) {
            FeedRepeated(30, 40);
            FeedRepeated(70, -40);
        }
    };
    const auto leadingRun = [](const std::vector<int>& sweep) {
        size_t run = 0;
        while (run < sweep.size() && sweep[run] == sweep[0]) ++run;
        return std::pair<int, size_t>(sweep[0], run);
    };
    feedSquare(6);
    ASSERT_FALSE(recorder.sweeps.empty());
    const auto asRecorded = leadingRun(recorder.sweeps.back().samples);
    EXPECT_EQ(asRecorded, (std::pair<int, size_t>(40, 30)));
    TConditioning inverted;
    inverted.inverted[0] = true;
    painter.SetConditioning(inverted);
    EXPECT_EQ(painter.Conditioning(), inverted);
    recorder.sweeps.clear();
    feedSquare(6);
    ASSERT_GE(recorder.sweeps.size(), 2u);
    const testing_support::RecordedSweep& shown = recorder.sweeps.back();
    EXPECT_TRUE(shown.start.atTrigger);
    EXPECT_EQ(leadingRun(shown.samples), (std::pair<int, size_t>(40, 70)));
    EXPECT_EQ(shown.samples[70], -40);
}
