// The time base in the window: "Time base" in the chart's menu and its shortcuts, "Horiz. View" showing the
// span while it is one of its entries, the spans each format offers, setups, and roll mode on the trace as
// the generator's sine plays. Expected sweep lengths are rate * span / 1e6 frames, worked by hand.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QValueAxis>

#include "CaptureFormatMenu.h"
#include "MainFormImpl.h"
#include "PainterThread.h"
#include "Session.h"
#include "Settings.h"
#include "Setup.h"
#include "TimeBaseMenu.h"
#include "Trace.h"
#include "TraceView.h"
#include "WindowSetup.h"
#include "support/ComboBoxes.h"
#include "support/MenuEntries.h"
#include "support/Waiting.h"
#include "support/WindowOnScriptedDevice.h"

using testing_support::CheckedIn;
using testing_support::Pick;
using testing_support::WaitUntil;

namespace {

class TimeBaseMenu : public testing_support::WindowOnScriptedDevice {
  protected:
    // A window-wide shortcut, pressed while the panel's Start button has the focus.
    void Press(Qt::Key key) { QTest::keyClick(form->btnStartStop, key, Qt::ControlModifier); }
    std::string Combo() const {
        return form->cmbHorizResolution->currentIndex() < 0
                   ? "-"
                   : form->cmbHorizResolution->currentText().toStdString();
    }
    int32_t SweepFrames() const { return form->session->Painter().SweepFrames(); }
    // The chart menu's entry of that text, at its top level.
    QAction* ChartEntry(const QString& text) const {
        for (QAction* entry : form->chartMenu->actions())
            if (entry->text() == text) return entry;
        return nullptr;
    }
    void StartSine() {
        Pick(form->cmbSource, 1);
        QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    }
};

TEST_F(TimeBaseMenu, TheMenuHoldsEverySpanAndTheStepsWithTheirShortcuts) {
    QAction* submenu = ChartEntry(QStringLiteral("Time base"));
    ASSERT_NE(submenu, nullptr);
    ASSERT_NE(submenu->menu(), nullptr);
    QStringList spans;
    for (const QAction* entry : submenu->menu()->actions())
        if (entry->isCheckable()) spans << entry->text();
    EXPECT_EQ(spans.join(' ').toStdString(),
              "0.05 ms 0.1 ms 0.2 ms 0.5 ms 1 ms 2 ms 5 ms 10 ms 20 ms 50 ms 100 ms 200 ms 500 ms 1 s 2 s 5 "
              "s 10 s");
    EXPECT_EQ(CheckedIn(submenu->menu()), "100 ms");
    EXPECT_EQ(Combo(), "100 ms");
    EXPECT_EQ(SweepFrames(), 2000);
    const struct {
        const char* text;
        QKeySequence shortcut;
    } steps[] = {{"Longer span", QKeySequence(Qt::CTRL | Qt::Key_Up)},
                 {"Shorter span", QKeySequence(Qt::CTRL | Qt::Key_Down)}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text);
        QAction* entry = ChartEntry(QString::fromUtf8(step.text));
        ASSERT_NE(entry, nullptr) << "in the chart's menu, so that its shortcut is listed";
        EXPECT_EQ(entry->shortcut(), step.shortcut);
        EXPECT_TRUE(entry->isShortcutVisibleInContextMenu());
        EXPECT_TRUE(form->actions().contains(entry)) << "window-wide";
    }
    // At 20,000 Hz the spans below 0.5 ms (fewer than 8 samples) cannot be chosen.
    const QList<QAction*> entries = submenu->menu()->actions();
    for (int step = 0; step < settings::kTimeBase.Count(); ++step)
        EXPECT_EQ(form->timeBase->StepAction(step)->isEnabled(), step >= 3) << "step " << step;
}

// The shortcuts from the start, one after another: the span, the menu's check, the panel's entry (none while
// the span is none of its five) and the painter's sweep at 20,000 Hz.
TEST_F(TimeBaseMenu, TheShortcutsStepTheSpanAndThePanelShowsItWhileItIsOneOfItsEntries) {
    const struct {
        const char* name;
        Qt::Key key;
        int presses;
        const char* checked;
        const char* combo;
        int32_t frames;
    } steps[] = {
        {"one shorter", Qt::Key_Down, 1, "50 ms", "  50 ms", 1000},
        {"two shorter", Qt::Key_Down, 2, "10 ms", "  10 ms", 200},
        {"one more", Qt::Key_Down, 1, "5 ms", "-", 100},
        {"down to the shortest", Qt::Key_Down, 3, "0.5 ms", "-", 10},
        {"no shorter at 20,000 Hz", Qt::Key_Down, 2, "0.5 ms", "-", 10},
        {"back up", Qt::Key_Up, 5, "20 ms", "  20 ms", 400},
        {"to 100 ms", Qt::Key_Up, 2, "100 ms", "100 ms", 2000},
        {"to 200 ms", Qt::Key_Up, 1, "200 ms", "200 ms", 4000},
        {"beyond the panel", Qt::Key_Up, 1, "500 ms", "-", 10000},
        {"to the longest", Qt::Key_Up, 4, "10 s", "-", 200000},
        {"no longer", Qt::Key_Up, 1, "10 s", "-", 200000},
    };
    // What another display of the time base (the instrument panel) follows: each step shown, once.
    std::vector<int> shown;
    QObject::connect(form->timeBase, &TTimeBaseMenu::stepShown, form.get(),
                     [&](int step) { shown.push_back(step); });
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t before = shown.size();
        for (int i = 0; i < step.presses; ++i) Press(step.key);
        if (before < shown.size()) {
            EXPECT_EQ(settings::kTimeBaseChoices[shown.back()].text, std::string_view(step.checked));
        }
        EXPECT_EQ(CheckedIn(form->timeBase->Menu()), step.checked);
        EXPECT_EQ(Combo(), step.combo);
        EXPECT_EQ(SweepFrames(), step.frames);
    }
    // One for each press that moved the span: 1 + 2 + 1 + 3 down, 5 + 2 + 1 + 1 + 4 up.
    EXPECT_EQ(shown.size(), 20u);
    // An entry of the panel chosen from there is the time base's step.
    Pick(form->cmbHorizResolution, 1);
    EXPECT_EQ(CheckedIn(form->timeBase->Menu()), "20 ms");
    EXPECT_EQ(SweepFrames(), 400);
    // And an entry of the menu.
    form->timeBase->StepAction(settings::IndexOfValue(settings::kTimeBase, 2000))->trigger();
    EXPECT_EQ(Combo(), "-");
    EXPECT_EQ(SweepFrames(), 40);
    EXPECT_TRUE(boxes.boxes.empty());
}

// Each format offers the spans of 8 samples and more; a format that does not offer the span chosen moves it
// to the shortest it offers.
TEST_F(TimeBaseMenu, EachFormatOffersItsSpansAndALowerRateMovesTheSpanUp) {
    form->captureFormats->Choose({192000, 2, 16});
    form->timeBase->StepAction(0)->trigger();
    EXPECT_EQ(CheckedIn(form->timeBase->Menu()), "0.05 ms");
    EXPECT_EQ(SweepFrames(), 9);  // 9.6 frames
    form->captureFormats->Choose({48000, 2, 16});
    EXPECT_EQ(CheckedIn(form->timeBase->Menu()), "0.2 ms");
    EXPECT_EQ(SweepFrames(), 9);
    EXPECT_FALSE(form->timeBase->StepAction(1)->isEnabled());
    EXPECT_TRUE(form->timeBase->StepAction(2)->isEnabled());
    form->captureFormats->Choose({});
    EXPECT_EQ(CheckedIn(form->timeBase->Menu()), "0.5 ms");
    EXPECT_EQ(SweepFrames(), 10);
    // A longer span stays through a change of format.
    Press(Qt::Key_Up);
    form->captureFormats->Choose({192000, 2, 16});
    EXPECT_EQ(CheckedIn(form->timeBase->Menu()), "1 ms");
    EXPECT_EQ(SweepFrames(), 192);
}

TEST_F(TimeBaseMenu, ASetupKeepsAnySpanAndRefusesOneTheFormatDoesNotOffer) {
    form->timeBase->StepAction(settings::IndexOfValue(settings::kTimeBase, 500))->trigger();
    const TSetup saved = CollectSetup(*form);
    ASSERT_TRUE(saved.timeSpanMs.has_value());
    EXPECT_EQ(*saved.timeSpanMs, 0.5);
    EXPECT_TRUE(WriteSetup(saved).contains("\"timeSpanMs\": 0.5,"));
    const struct {
        const char* name;
        QByteArray file;
        const char* checked;
        QStringList problems;
    } cases[] = {
        {"10 s", R"({"version": 1, "timeSpanMs": 10000})", "10 s", {}},
        {"a panel entry", R"({"version": 1, "timeSpanMs": 50})", "50 ms", {}},
        {"too short at 20,000 Hz",
         R"({"version": 1, "timeSpanMs": 0.2})",
         "50 ms",
         {"timeSpanMs: 0.2 ms holds fewer than 8 samples at 20000 Hz"}},
        {"short enough at 48,000 Hz",
         R"({"version": 1, "timeSpanMs": 0.2, "input": {"format": {"rateHz": 48000, "channels": 2, "bits": 16}}})",
         "0.2 ms",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TSetupReading reading = ReadSetup(c.file);
        ASSERT_TRUE(reading.problems.isEmpty());
        QStringList problems;
        for (const TSetupProblem& problem : ApplySetup(*form, reading.setup)) problems << problem.Text();
        EXPECT_EQ(problems, c.problems);
        EXPECT_EQ(CheckedIn(form->timeBase->Menu()), c.checked);
    }
    // Applying what was collected gives the span back.
    EXPECT_TRUE(ApplySetup(*form, saved).isEmpty());
    EXPECT_EQ(CheckedIn(form->timeBase->Menu()), "0.5 ms");
}

// The generator's sine at 500 ms with the trigger "Ausente": the trace scrolls in from the right while the
// first span fills, the time axis spanning the whole 500 ms from the start; Hold freezes it while the painter
// goes on; a rising trigger ends the roll, and whole sweeps come again.
TEST_F(TimeBaseMenu, RollModeScrollsFromTheRightAndHoldFreezesIt) {
    form->timeBase->StepAction(settings::IndexOfValue(settings::kTimeBase, 500000))->trigger();
    EXPECT_TRUE(form->session->Rolls());
    // The generator runs ahead of the clock at the default format: paced, as for a recording, it keeps to
    // 20,000 samples a second and the span takes half a second to fill.
    form->session->PaceForRecording(true);
    StartSine();
    ASSERT_TRUE(WaitUntil([&] { return form->trace->SweepsHandedOver() >= 3; }));
    const size_t early = form->trace->LastSweep().size();
    EXPECT_LT(early, 10000u) << "the span has not filled yet";
    EXPECT_EQ(early % 400, 0u) << "hand-overs of 20 ms of signal";
    EXPECT_EQ(form->trace->SpanFrames(), 10000u);
    EXPECT_EQ(form->trace->LeadingFrames(), 10000u - early);
    EXPECT_EQ(form->BottomAxis()->min(), 0.0);
    EXPECT_NEAR(form->BottomAxis()->max(), 499.95, 1e-9) << "the whole span from the first hand-over";
    ASSERT_TRUE(WaitUntil([&] { return form->trace->LastSweep().size() == 10000u; }));
    EXPECT_EQ(form->trace->LeadingFrames(), 0u);

    // The sine's period (80 samples) divides a hand-over's 400: what is shown changes as the trace does.
    int shown = 0;
    QObject::connect(form->trace.get(), &TTrace::changed, form.get(), [&] { ++shown; });
    form->trace->Hold();
    const uint64_t handed = form->trace->SweepsHandedOver();
    ASSERT_TRUE(WaitUntil([&] { return form->trace->SweepsHandedOver() >= handed + 5; }));
    EXPECT_EQ(shown, 0) << "held, the roll stands still";
    form->trace->Resume();
    ASSERT_TRUE(WaitUntil([&] { return shown > 0; }));

    Pick(form->cmbTriggerType, 1);  // "Ascendente" at 0: the sine crosses it every 4 ms
    EXPECT_FALSE(form->session->Rolls());
    const uint64_t before = form->trace->SweepsHandedOver();
    ASSERT_TRUE(WaitUntil([&] { return form->trace->SweepsHandedOver() >= before + 3; }));
    EXPECT_EQ(form->trace->LastSweep().size(), 10000u);
    EXPECT_EQ(form->trace->LeadingFrames(), 0u);
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    form->session->PaceForRecording(false);
    EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
