// Hold and single sweep: the rule of which handed-over sweeps reach the screen, and the painter telling the
// trace how each sweep began. The painter is fed on the GUI thread, where its plots run at once.
#include <gtest/gtest.h>

#include <QObject>
#include <string>
#include <vector>

#include "PainterThread.h"
#include "SampleRing.h"
#include "SweepHold.h"
#include "Trace.h"
#include "support/TriggerChange.h"

using Mode = TSweepHold::Mode;

namespace {

// What the trace shows: its last sweep at each changed(), as whoever draws it would read it.
class ShownSweeps {
  public:
    explicit ShownSweeps(const TTrace& trace) {
        connection_ = QObject::connect(&trace, &TTrace::changed, [this, &trace] {
            sweeps.emplace_back(trace.LastSweep().begin(), trace.LastSweep().end());
        });
    }
    ~ShownSweeps() { QObject::disconnect(connection_); }

    std::vector<std::vector<int>> sweeps;  // touched on the GUI thread only

  private:
    QMetaObject::Connection connection_;
};

TEST(SweepHoldRule, WhichSweepsReachTheScreen) {
    struct Case {
        const char* name;
        Mode mode;
        bool atTrigger, triggerSet;
        uint32_t armingsAgo;  // 0: the sweep began after the last arming; 1: before it
        bool shown;
        Mode after;
    };
    const Case cases[] = {
        {"live, untriggered", Mode::Live, false, true, 0, true, Mode::Live},
        {"live, triggered", Mode::Live, true, true, 0, true, Mode::Live},
        {"held, triggered", Mode::Held, true, true, 0, false, Mode::Held},
        {"held, no trigger chosen", Mode::Held, false, false, 0, false, Mode::Held},
        {"armed, began at a crossing", Mode::Armed, true, true, 0, true, Mode::Held},
        {"armed, ran full without a crossing", Mode::Armed, false, true, 0, false, Mode::Armed},
        {"armed, no trigger chosen", Mode::Armed, false, false, 0, true, Mode::Held},
        {"armed, began at a crossing before the arming", Mode::Armed, true, true, 1, false, Mode::Armed},
        {"armed, no trigger, began before the arming", Mode::Armed, false, false, 1, false, Mode::Armed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSweepHold hold;
        hold.Arm();  // an arming before: counts start above zero
        if (c.mode == Mode::Live) hold.Resume();
        if (c.mode == Mode::Held) hold.Hold();
        if (c.mode == Mode::Armed) hold.Arm();
        EXPECT_EQ(hold.Admit({c.atTrigger, c.triggerSet, hold.Arming() - c.armingsAgo}), c.shown);
        EXPECT_EQ(hold.Current(), c.after);
    }
}

TEST(SweepHoldRule, EachArmingCountsSoThatOnlyLaterSweepsFire) {
    TSweepHold hold;
    hold.Arm();
    const uint32_t first = hold.Arming();
    hold.Arm();
    EXPECT_EQ(hold.Arming(), first + 1);
    EXPECT_FALSE(hold.Admit({true, true, first})) << "began between the two armings";
    EXPECT_TRUE(hold.Admit({true, true, first + 1}));
    EXPECT_FALSE(hold.Admit({true, true, first + 1})) << "fired once, then held";
}

// A painter and its trace without a window; the painter thread itself waits on the empty ring.
class SingleSweep : public ::testing::Test {
  protected:
    TTrace trace;
    SampleRing ring;
    TPainterThread painter{false, ring, trace};
    ShownSweeps shown{trace};

    void SetUp() override { painter.SetTimeBase(0); }  // sweeps of 200 samples
    void Feed(int count, int sample) {
        for (int i = 0; i < count; ++i) painter.AddSample(static_cast<int8_t>(sample));
    }
    void FeedNumbered(int first, int count) {
        for (int i = first; i < first + count; ++i) painter.AddSample(static_cast<int8_t>(i % 100));
    }
};

TEST_F(SingleSweep, WithATriggerTheFirstSweepThatBeginsAtACrossingAfterArmingIsShownThenHeld) {
    testing_support::ChangeTrigger(painter,
                                   [&](TTriggerSettings& t) { t.type = TPainterThread::TRIGGER_RISING; });
    Feed(200, -5);  // a live sweep without a crossing
    ASSERT_EQ(shown.sweeps.size(), 1u);
    trace.ArmSingleSweep();
    Feed(200, -5);
    EXPECT_EQ(shown.sweeps.size(), 1u) << "a sweep that ran full without a crossing does not fire";
    EXPECT_EQ(trace.HoldMode(), Mode::Armed);
    Feed(50, -5);
    FeedNumbered(0, 200);  // crosses 0 at its first sample, which begins the sweep
    ASSERT_EQ(shown.sweeps.size(), 2u);
    EXPECT_EQ(shown.sweeps[1][0], 0);
    EXPECT_EQ(shown.sweeps[1][199], 99);
    EXPECT_EQ(trace.HoldMode(), Mode::Held);
    EXPECT_EQ(trace.LastSweep()[1], 1);
    Feed(30, -5);
    FeedNumbered(0, 200);  // triggers again, but the display holds
    EXPECT_EQ(shown.sweeps.size(), 2u);
}

TEST_F(SingleSweep, ASweepThatBeganAtACrossingBeforeTheArmingDoesNotFire) {
    testing_support::ChangeTrigger(painter,
                                   [&](TTriggerSettings& t) { t.type = TPainterThread::TRIGGER_RISING; });
    Feed(10, -5);
    FeedNumbered(0, 50);  // the sweep restarts at the crossing; 50 of its 200 samples are in
    trace.ArmSingleSweep();
    FeedNumbered(50, 150);
    EXPECT_TRUE(shown.sweeps.empty());
    Feed(10, -5);
    FeedNumbered(0, 200);
    ASSERT_EQ(shown.sweeps.size(), 1u);
    EXPECT_EQ(trace.HoldMode(), Mode::Held);
}

TEST_F(SingleSweep, WithoutATriggerTheFirstSweepBegunAfterArmingIsShown) {
    Feed(120, 1);
    trace.ArmSingleSweep();  // during a sweep: it ends at 200 but began before
    Feed(80, 1);
    EXPECT_TRUE(shown.sweeps.empty());
    Feed(200, 2);
    ASSERT_EQ(shown.sweeps.size(), 1u);
    EXPECT_EQ(shown.sweeps[0], std::vector<int>(200, 2));
    EXPECT_EQ(trace.HoldMode(), Mode::Held);
}

TEST_F(SingleSweep, ReArmingCatchesTheNextOneAndResumingGoesLive) {
    Feed(200, 1);
    trace.ArmSingleSweep();
    Feed(200, 2);
    ASSERT_EQ(shown.sweeps.size(), 2u);
    Feed(200, 3);
    trace.ArmSingleSweep();  // while held: arms again
    EXPECT_EQ(trace.HoldMode(), Mode::Armed);
    Feed(200, 4);
    ASSERT_EQ(shown.sweeps.size(), 3u);
    EXPECT_EQ(shown.sweeps[2][0], 4);
    trace.Resume();
    Feed(400, 5);
    EXPECT_EQ(shown.sweeps.size(), 5u) << "live again: every sweep";
}

// The chart of a held trace keeps its line and axis too: tests/ui/TraceViewTest.cpp.
TEST_F(SingleSweep, HeldTheTraceKeepsItsSweepAndSignalsNothing) {
    painter.SetTimeBase(4);
    FeedNumbered(0, 4000);
    const std::vector<float> held = trace.LastSweep();
    ASSERT_EQ(held.size(), 4000u);
    QObject context;  // ends the counting connections with the test
    int changed = 0;
    int holdChanged = 0;
    QObject::connect(&trace, &TTrace::changed, &context, [&] { ++changed; });
    QObject::connect(&trace, &TTrace::holdChanged, &context, [&] { ++holdChanged; });
    trace.Hold();
    EXPECT_EQ(holdChanged, 1);
    painter.SetTimeBase(0);
    FeedNumbered(7, 1000);  // five short sweeps go by
    EXPECT_EQ(trace.LastSweep(), held);
    EXPECT_EQ(trace.SweepsHandedOver(), 6u);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(shown.sweeps.size(), 1u);
    trace.Resume();
    FeedNumbered(0, 200);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(shown.sweeps.size(), 2u);
    EXPECT_EQ(shown.sweeps[1].size(), 200u);
}

TEST_F(SingleSweep, FiringTellsTheHoldChangeAfterTheNewSweepIsInPlace) {
    trace.ArmSingleSweep();
    std::vector<std::string> seen;
    QObject::connect(&trace, &TTrace::changed, [&] { seen.push_back("changed"); });
    QObject::connect(&trace, &TTrace::holdChanged, [&] {
        seen.push_back(trace.HoldMode() == Mode::Held && trace.LastSweep().size() == 200
                           ? "held on the new sweep"
                           : "too early");
    });
    Feed(400, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"changed", "held on the new sweep"}));
}

}  // namespace
