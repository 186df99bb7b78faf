// The trigger's controls in the window: their entries and shortcuts in the chart's menu, the rules they hand
// the painter, the marks on the chart and the marker dragged with the mouse, Normal mode's WAITING with the
// scripted sound device, the zoom and pan of a held trace, and the saved bitmap, which is as before while
// everything is off.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QGraphicsLineItem>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>
#include <cmath>
#include <set>

#include "ChartBand.h"
#include "ChartImageFile.h"
#include "ChartView.h"
#include "Cursors.h"
#include "Instrument.h"
#include "MainFormImpl.h"
#include "PainterThread.h"
#include "SampleRing.h"
#include "Session.h"
#include "Trace.h"
#include "TraceView.h"
#include "TraceZoom.h"
#include "TriggerControls.h"
#include "TriggerMarks.h"
#include "WaveInThread.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/MenuEntries.h"
#include "support/OneChannelSweep.h"
#include "support/SavedBitmap.h"
#include "support/TraceAgainstCurve.h"
#include "support/Waiting.h"
#include "support/WindowOnScriptedDevice.h"

using namespace platform::audio;
using testing_support::BoxRecorder;
using testing_support::PlotOneChannel;
using testing_support::WaitUntil;

namespace {

// QComboBox sends activated only for a choice made by the user, not for setCurrentIndex, so the
// signal is emitted by hand after the index is set. Without it, code that listens to activated
// would never hear of the pick.
void Pick(QComboBox* combo, int entry) {
    combo->setCurrentIndex(entry);
    emit combo->activated(entry);
}

// Turns signed levels into unsigned 8-bit samples with silence at 128: -128 becomes 0, 0 becomes
// 128 and 127 becomes 255. The sum is an int, so it can't overflow before the cast.
std::vector<uint8_t> Bytes(const std::vector<int8_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int8_t s : samples) bytes.push_back(static_cast<uint8_t>(s + 128));
    return bytes;
}

std::vector<int8_t> Constant(int count, int value) {
    return std::vector<int8_t>(count, static_cast<int8_t>(value));
}

// The period is counted in samples and each value is rounded to the nearest level: amplitude 50
// and period 80 give 0 at sample 0, 50 at sample 20 and -50 at sample 60. The amplitude must stay
// within 127, or the cast to int8_t no longer holds the value.
std::vector<int8_t> SineSweep(int count, double amplitude, double period) {
    std::vector<int8_t> sweep;
    for (int i = 0; i < count; ++i)
        sweep.push_back(static_cast<int8_t>(std::lround(amplitude * std::sin(2 * M_PI * i / period))));
    return sweep;
}

class TriggerControls : public testing_support::WindowOnScriptedDevice {
  protected:
    void SetUp() override {
        // Has to come first: the form read on the next lines is set up by the base fixture.
        WindowOnScriptedDevice::SetUp();
        controls = form->triggerControls;
        marks = form->triggerMarks;
    }

    void Key(QKeyCombination key) {
        form->Chart->setFocus();
        QTest::keyClick(form->Chart, key.key(), key.keyboardModifiers());
    }
    QString Band() const { return form->chartBand->Line(); }
    TTriggerSettings Rules() { return form->session->Painter().Trigger(); }
    QChart* Chart() { return form->Chart->chart(); }
    QValueAxis* Time() { return form->BottomAxis(); }
    QPoint InView(QPointF chartPoint) { return form->Chart->mapFromScene(Chart()->mapToScene(chartPoint)); }
    QPoint ViewPointOf(double ms, double level) {
        return InView(Chart()->mapToPosition(QPointF(ms, level), form->traceView->Series()));
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    void Wheel(QPoint at, int steps, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* viewport = form->Chart->viewport();
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
    void Drag(QPoint from, QPoint to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* viewport = form->Chart->viewport();
        QTest::mousePress(viewport, button, modifiers, from);
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, button, modifiers, to);
    }
    void StartAudio() {
        Pick(form->cmbSource, 0);
        QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
    }
    // Plays whole buffers and waits until the capture thread has put them all in the ring (and queued each
    // buffer again) and the painter has taken every sample.
    void PlayAndWait(const std::vector<int8_t>& samples) {
        ASSERT_EQ(samples.size() % WAVE_BUFFER_SIZE, 0u);
        const int requeued =
            device->CountOf(WaveInCall::AddBuffer) + static_cast<int>(samples.size() / WAVE_BUFFER_SIZE);
        ASSERT_EQ(device->Play(Bytes(samples)), 0u);
        ASSERT_TRUE(WaitUntil([&] {
            return device->CountOf(WaveInCall::AddBuffer) == requeued &&
                   form->session->Ring()->FreeSlots() == SAMPLE_BUFFER_SIZE;
        }));
    }
    TTriggerControls* controls = nullptr;
    TTriggerMarks* marks = nullptr;
};

TEST_F(TriggerControls, TheMenuOffersEachWithAShortcutOfItsOwnAndEverythingOffAtTheStart) {
    struct Entry {
        const char* text;
        const char* shortcut;
    };
    const Entry entries[] = {{"Trigger position", "Ctrl+P"}, {"Hysteresis", "Ctrl+B"},
                             {"Normal mode", "Ctrl+N"},      {"Hold-off", "Ctrl+O"},
                             {"Trigger marks", "Ctrl+G"},    {"Reset zoom", "Esc"}};
    const QList<QAction*> inMenu = form->chartMenu->actions();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.text);
        const auto found =
            std::find_if(inMenu.begin(), inMenu.end(), [&](QAction* a) { return a->text() == e.text; });
        ASSERT_NE(found, inMenu.end());
        EXPECT_EQ((*found)->shortcut(), QKeySequence::fromString(QString::fromUtf8(e.shortcut)));
        EXPECT_TRUE(form->actions().contains(*found)) << "a shortcut of the whole window";
    }
    // No shortcut of the window is taken twice.
    std::set<QString> shortcuts;
    for (const QAction* a : form->actions()) {
        if (a->shortcut().isEmpty()) continue;
        EXPECT_TRUE(shortcuts.insert(a->shortcut().toString()).second)
            << a->shortcut().toString().toStdString();
    }
    // The submenus' choices, the first of each checked.
    const auto texts = [](QMenu* menu) {
        QStringList list;
        for (const QAction* a : menu->actions()) list << a->text() + (a->isChecked() ? "*" : "");
        return list;
    };
    EXPECT_EQ(texts(controls->positionMenu), (QStringList{"0 %*", "10 %", "25 %", "50 %"}));
    EXPECT_EQ(texts(controls->hysteresisMenu), (QStringList{"Off*", "2", "4", "8", "16"}));
    EXPECT_EQ(texts(controls->holdOffMenu), (QStringList{"Off*", "1 ms", "10 ms", "100 ms"}));
    EXPECT_FALSE(controls->normalAction->isChecked());
    EXPECT_FALSE(controls->marksAction->isChecked());
    EXPECT_FALSE(marks->Shown());
    EXPECT_EQ(Rules().positionPercent, 0);
    EXPECT_EQ(Rules().hysteresis, 0.0f);
    EXPECT_EQ(Rules().mode, TTriggerMode::Auto);
    EXPECT_EQ(Rules().holdOffMs, 0);
    EXPECT_TRUE(Band().isEmpty());
}

TEST_F(TriggerControls, EachShortcutStepsThroughItsChoicesAndThePainterTakesThem) {
    const int positions[] = {10, 25, 50, 0};
    for (int expected : positions) {
        Key(Qt::CTRL | Qt::Key_P);
        EXPECT_EQ(Rules().positionPercent, expected);
        EXPECT_EQ(controls->PositionPercent(), expected);
    }
    for (float expected : {2.0f, 4.0f, 8.0f, 16.0f, 0.0f}) {
        Key(Qt::CTRL | Qt::Key_B);
        EXPECT_EQ(Rules().hysteresis, expected);
    }
    for (int expected : {1, 10, 100, 0}) {
        Key(Qt::CTRL | Qt::Key_O);
        EXPECT_EQ(Rules().holdOffMs, expected);
    }
    Key(Qt::CTRL | Qt::Key_N);
    EXPECT_EQ(Rules().mode, TTriggerMode::Normal);
    Key(Qt::CTRL | Qt::Key_N);
    EXPECT_EQ(Rules().mode, TTriggerMode::Auto);
    // From the menu: the entry chosen is checked.
    controls->holdOffMenu->actions()[2]->trigger();
    EXPECT_EQ(Rules().holdOffMs, 10);
    EXPECT_TRUE(controls->holdOffMenu->actions()[2]->isChecked());
    EXPECT_FALSE(controls->holdOffMenu->actions()[0]->isChecked());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(TriggerControls, ClickingASubmenuOpensItAndStepsNothing) {
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(300, 200),
                                 form->Chart->viewport()->mapToGlobal(QPoint(300, 200)));
    QApplication::sendEvent(form->Chart->viewport(), &rightClick);
    ASSERT_TRUE(WaitUntil([&] { return form->chartMenu->isVisible(); }));
    const QRect entry = form->chartMenu->actionGeometry(controls->positionMenu->menuAction());
    QTest::mouseClick(form->chartMenu, Qt::LeftButton, {}, entry.center());
    EXPECT_TRUE(WaitUntil([&] { return controls->positionMenu->isVisible(); }));
    EXPECT_EQ(controls->PositionPercent(), 0);
    // Its entry chosen with the mouse.
    QTest::mouseClick(controls->positionMenu, Qt::LeftButton, {},
                      controls->positionMenu->actionGeometry(controls->positionMenu->actions()[2]).center());
    EXPECT_EQ(controls->PositionPercent(), 25);
    EXPECT_EQ(Rules().positionPercent, 25);
    form->chartMenu->close();
}

// 10 ms sweeps (200 samples, 0..9.95 ms) of a sine, the range -60 -> 60, a rising trigger at 20.
class TriggerMarksOnChart : public TriggerControls {
  protected:
    void SetUp() override {
        TriggerControls::SetUp();
        Pick(form->cmbVertResolution, 2);
        PlotOneChannel(*form->trace, SineSweep(200, 50, 80));
        form->tkbTriggerLevel->setValue(20);
        emit form->tkbTriggerLevel->actionTriggered(QAbstractSlider::SliderMove);
        Pick(form->cmbTriggerType, 1);
        controls->marksAction->trigger();  // the marks on
        Settle();
    }
    QGraphicsItem* LevelLine() {
        for (QGraphicsItem* item : Chart()->childItems())
            if (auto* line = dynamic_cast<QGraphicsLineItem*>(item);
                line && line->pen().style() == Qt::DashLine && line->pen().color() == QColor(220, 110, 0))
                return line;
        return nullptr;
    }
};

TEST_F(TriggerMarksOnChart, TheMarkerStandsOnTheTriggerPointAndTheLineOnTheLevel) {
    ASSERT_TRUE(marks->Shown());
    EXPECT_DOUBLE_EQ(marks->TriggerTimeMs(), 0.0);
    EXPECT_NEAR(InView(marks->MarkerAt()).x(), ViewPointOf(0, 0).x(), 1);
    // The level line is horizontal, so the 5 ms is arbitrary: any time gives the same y for level
    // 20.
    EXPECT_NEAR(InView(marks->LevelLineAt()).y(), ViewPointOf(5, 20).y(), 1);
    ASSERT_NE(LevelLine(), nullptr);
    EXPECT_TRUE(LevelLine()->isVisible());

    Key(Qt::CTRL | Qt::Key_P);
    Key(Qt::CTRL | Qt::Key_P);  // 25 %: sample 50 of 200, 2.5 ms
    EXPECT_DOUBLE_EQ(marks->TriggerTimeMs(), 2.5);
    EXPECT_NEAR(InView(marks->MarkerAt()).x(), ViewPointOf(2.5, 0).x(), 1);

    Key(Qt::CTRL | Qt::Key_G);  // marks off
    EXPECT_FALSE(marks->Shown());
    EXPECT_FALSE(LevelLine()->isVisible());
    // The marks are switched on again before the trigger is set to "Ausente", so that what hides
    // them this time is the trigger type alone.
    Key(Qt::CTRL | Qt::Key_G);
    Pick(form->cmbTriggerType, 0);  // "Ausente"
    EXPECT_FALSE(marks->Shown());
    EXPECT_FALSE(LevelLine()->isVisible());
}

TEST_F(TriggerMarksOnChart, DraggingTheMarkerSetsThePosition) {
    const QPoint marker = InView(marks->MarkerAt() + QPointF(0, -3));  // inside the triangle above the plot
    Drag(marker, ViewPointOf(3.7, 0), Qt::LeftButton);
    // 3.7 ms of a 10 ms sweep: 37 %, between the menu's entries, none of which stays checked.
    EXPECT_EQ(controls->PositionPercent(), 37);
    EXPECT_EQ(Rules().positionPercent, 37);
    EXPECT_EQ(controls->positionMenu->actions()[0]->actionGroup()->checkedAction(), nullptr);
    // Beyond 90 %, it stops there.
    Drag(InView(marks->MarkerAt() + QPointF(0, -3)), ViewPointOf(9.9, 0), Qt::LeftButton);
    EXPECT_EQ(Rules().positionPercent, 90);
    controls->positionMenu->actions()[2]->trigger();
    EXPECT_EQ(Rules().positionPercent, 25);
    EXPECT_DOUBLE_EQ(marks->TriggerTimeMs(), 2.5);
}

TEST_F(TriggerControls, NormalModeSaysWaitingKeepsTheLastTriggeredTraceAndStopsAtOnce) {
    Pick(form->cmbTriggerType, 1);      // rising, at level 0
    Pick(form->cmbHorizResolution, 0);  // 200-sample sweeps
    Key(Qt::CTRL | Qt::Key_N);
    StartAudio();
    // A crossing 100 samples in: the sweep begins there.
    std::vector<int8_t> samples = Constant(100, -5);
    // Four ramps from 0 to 49. The step from -5 to 0 at sample 100 is the crossing, and the 200
    // samples from there fill exactly one sweep, leaving only -5 after it.
    for (int i = 0; i < 200; ++i) samples.push_back(static_cast<int8_t>(i % 50));
    samples.resize(2000, -5);
    PlayAndWait(samples);
    ASSERT_EQ(form->trace->LastSweep().size(), 200u);
    // Pins the start of the sweep to the sample: begun one sample early, this element would be 48,
    // and one late it would be 0, the start of the next ramp.
    EXPECT_EQ(form->trace->LastSweep()[49], 49.0f);
    EXPECT_EQ(Band(), "WAITING") << "the sweeps after it began at no crossing";
    // A copy, to compare with after 4,000 more samples have gone by without a crossing.
    const std::vector<float> triggered = form->trace->LastSweep();

    PlayAndWait(Constant(4000, -5));  // never crosses
    EXPECT_EQ(form->trace->LastSweep(), triggered);
    EXPECT_EQ(Band(), "WAITING");

    Key(Qt::CTRL | Qt::Key_N);  // Auto: the waiting tag goes, every sweep is plotted again
    EXPECT_TRUE(Band().isEmpty());
    // Each stretch has a level of its own (-5, -7, -9), so a sweep left over from an earlier one
    // can't pass for the new one.
    PlayAndWait(Constant(2000, -7));
    EXPECT_EQ(form->trace->LastSweep(), std::vector<float>(200, -7.0f));

    Key(Qt::CTRL | Qt::Key_N);
    PlayAndWait(Constant(2000, -9));
    EXPECT_EQ(Band(), "WAITING");
    // Stopped while still waiting for a crossing, the case in which a painter that blocks until
    // the trigger fires would hang.
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == 1; }));
    EXPECT_EQ(form->btnStartStop->text(), "Start");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(TriggerControlsLifecycle, ClosingInNormalModeWithNoCrossingIsPrompt) {
    BoxRecorder boxes;
    // Held by a pointer so that the window can be destroyed at a chosen moment and the time taken
    // by its destructor measured.
    auto form = std::make_unique<TMainForm>();
    form->show();
    Pick(form->cmbTriggerType, 1);
    form->triggerControls->normalAction->trigger();
    // The last entry, 100 ms, the longest hold-off on offer.
    form->triggerControls->holdOffMenu->actions()[3]->trigger();
    // The generator's sine crosses level 127 never.
    form->tkbTriggerLevel->setValue(127);
    emit form->tkbTriggerLevel->actionTriggered(QAbstractSlider::SliderMove);
    Pick(form->cmbSource, 1);
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return form->trace->IsWaiting(); }));
    EXPECT_EQ(form->chartBand->Line(), "WAITING");
    EXPECT_TRUE(form->trace->LastSweep().empty());
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    EXPECT_EQ(form->btnStartStop->text(), "Start");
    const auto start = std::chrono::steady_clock::now();
    form.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, testing_support::kGenerousBound);
    EXPECT_TRUE(boxes.boxes.empty());
}

// A held 100 ms trace (2,000 samples): 0 for the first half, 60 for the second.
class HeldZoom : public TriggerControls {
  protected:
    void SetUp() override {
        TriggerControls::SetUp();
        std::vector<int8_t> sweep = Constant(1000, 0);
        sweep.resize(2000, 60);
        PlotOneChannel(*form->trace, sweep);
        Key(Qt::CTRL | Qt::Key_H);
        Key(Qt::CTRL | Qt::Key_M);
        Settle();
    }
    QPoint At(double ms) { return ViewPointOf(ms, 0); }
};

TEST_F(HeldZoom, TheWheelZoomsAboutThePointerAndTheReadoutsFollow) {
    // The last of 2,000 samples stands at 1,999 * 0.05 = 99.95 ms, and the axis ends there, not at
    // 100.
    ASSERT_NEAR(Time()->max(), 99.95, 1e-9);
    Wheel(At(75), 1);
    // 75 ms stays under the pointer; the window is 1/1.25 of 99.95 ms wide.
    EXPECT_NEAR(Time()->max() - Time()->min(), 99.95 / 1.25, 1e-6);
    // The share of the window left of the pointer, about 0.75, must be the same as before the
    // zoom. The 0.01 allows for the pointer standing on a whole pixel.
    EXPECT_NEAR((75 - Time()->min()) / (Time()->max() - Time()->min()), 75 / 99.95, 0.01);
    EXPECT_TRUE(form->traceView->Zoomed());
    // With the notch above this makes seven. The point is worked out afresh on each turn, since
    // the axis has changed under it.
    for (int i = 0; i < 6; ++i) Wheel(At(75), 1);
    // 99.95 / 1.25^7 = 20.96 ms about 75 ms: all of it in the second half, where the level is 60.
    EXPECT_GT(Time()->min(), 50.0);
    EXPECT_TRUE(Band().contains("Min: 60  Max: 60")) << Band().toStdString();
    const TTraceView::Shown shown = form->traceView->ShownSamples();
    // The first sample at or after the left edge. The 1e-9 is taken off so that an edge right on a
    // sample isn't pushed to the next by rounding: 1200.0000000001 must give 1,200, not 1,201.
    EXPECT_EQ(shown.first, static_cast<size_t>(std::ceil(Time()->min() / 0.05 - 1e-9)));
    // The cursors, switched on, stand within what is shown.
    Key(Qt::CTRL | Qt::Key_K);
    TCursors& cursors = form->findChild<TInstrument*>()->Cursors();
    EXPECT_GE(cursors.TimeMs(0), Time()->min() - 1e-9);
    EXPECT_LE(cursors.TimeMs(1), Time()->max() + 1e-9);

    Key(Qt::Key_Escape);
    EXPECT_FALSE(form->traceView->Zoomed());
    EXPECT_DOUBLE_EQ(Time()->min(), 0.0);
    EXPECT_NEAR(Time()->max(), 99.95, 1e-9);
    EXPECT_TRUE(Band().contains("Min: 0  Max: 60")) << Band().toStdString();
}

TEST_F(HeldZoom, TheZoomedTraceIsDrawnWhereTheAxisPutsItsSamples) {
    form->traceView->SetTimeWindow(40, 60);
    Settle();
    QPixmap pixmap(form->Chart->size());
    pixmap.fill(Qt::white);
    // The cast picks QWidget::render, which QGraphicsView hides with a render of its own that
    // draws the scene; here the widget is wanted as it looks, frame included.
    static_cast<QWidget*>(form->Chart)->render(&pixmap);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    // The step from 0 to 60 between 49.95 and 50 ms, 1.6 pixels apart at this zoom, is the one pair of
    // columns with a tall red run.
    std::vector<int> red(static_cast<size_t>(image.width()));
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QRgb p = image.pixel(x, y);
            red[x] += qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
        }
    int tallest = 0, column = -1;
    // Neighbouring columns are added up because the step's line may be split between two of them.
    // On a tie the leftmost pair stays.
    for (int x = 0; x + 1 < image.width(); ++x)
        if (red[x] + red[x + 1] > tallest) tallest = red[x] + red[x + 1], column = x;
    // The image includes the view's frame while ViewPointOf counts from the viewport, so the
    // viewport's offset is added. 49.975 ms is the middle of the step.
    EXPECT_NEAR(column, ViewPointOf(49.975, 0).x() + form->Chart->viewport()->x(), 2);
    // The red run must cover at least two thirds of the distance between levels 0 and 60; a flat
    // stretch of line gives only a few pixels a column.
    EXPECT_GT(tallest, std::abs(ViewPointOf(0, 60).y() - ViewPointOf(0, 0).y()) * 2 / 3);
}

TEST_F(HeldZoom, MiddleOrShiftDragPansWithinTheSweep) {
    // Four notches leave 99.95 / 1.25^4 = 40.9 ms, from about 29.5 to 70.5. The two pans of a
    // quarter window each then end near 91 ms, short of the sweep's end, so neither is cut off.
    for (int i = 0; i < 4; ++i) Wheel(At(50), 1);
    const double width = Time()->max() - Time()->min();
    const double from = Time()->min();
    for (Qt::MouseButton button : {Qt::MiddleButton, Qt::LeftButton}) {
        SCOPED_TRACE(button == Qt::MiddleButton ? "middle button" : "Shift and the left button");
        const double before = Time()->min();
        const QPoint start = ViewPointOf(before + width / 2, 0);
        const QPoint end = ViewPointOf(before + width / 4, 0);
        Drag(start, end, button, button == Qt::LeftButton ? Qt::ShiftModifier : Qt::KeyboardModifiers());
        // Dragged left by a quarter of the window: later times come into view.
        EXPECT_NEAR(Time()->min() - before, width / 4, width / 50);
        EXPECT_NEAR(Time()->max() - Time()->min(), width, 1e-6) << "panning keeps the zoom";
    }
    EXPECT_GT(Time()->min(), from);
    // Far beyond the end, it stops at the sweep's end.
    Drag(At(Time()->max() - 1), At(Time()->min() + 1), Qt::MiddleButton);
    // Each of these drags asks for almost a whole window, some 39 ms, with only about 9 ms left at
    // first, so the repeats push against an end already reached.
    Drag(At(Time()->max() - 1), At(Time()->min() + 1), Qt::MiddleButton);
    Drag(At(Time()->max() - 1), At(Time()->min() + 1), Qt::MiddleButton);
    EXPECT_NEAR(Time()->max(), 99.95, 1e-6);
}

TEST_F(HeldZoom, ResumingShowsTheWholeSweepAndAStoppedTraceZoomsAboutThePointerAndKeepsItsZoom) {
    Wheel(At(50), 3);
    ASSERT_TRUE(form->traceView->Zoomed());
    Key(Qt::CTRL | Qt::Key_H);  // resumes
    EXPECT_FALSE(form->traceView->Zoomed());
    EXPECT_NEAR(Time()->max(), 99.95, 1e-9);
    // Stopped (nothing records), the trace zooms as a held one does: 75 ms stays under the pointer.
    Wheel(At(75), 3);
    ASSERT_TRUE(form->traceView->Zoomed());
    const double width = 99.95 / std::pow(1.25, 3);
    EXPECT_NEAR(Time()->max() - Time()->min(), width, 1e-6);
    EXPECT_NEAR((75 - Time()->min()) / width, 75 / 99.95, 0.01);
    // A new sweep (here of 200 samples, 9.95 ms) is shown over the same parts of it.
    const double from = Time()->min() / 99.95, to = Time()->max() / 99.95;
    PlotOneChannel(*form->trace, Constant(200, 5));
    EXPECT_TRUE(form->traceView->Zoomed());
    EXPECT_NEAR(Time()->min(), from * 9.95, 1e-9);
    EXPECT_NEAR(Time()->max(), to * 9.95, 1e-9);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(form->traceView->Zoomed());
    EXPECT_NEAR(Time()->max(), 9.95, 1e-9);
}

// Arrows and +/- on the chart's time axis: zoom about the middle of the plot, pan by a division (the time
// axis' tick step), within the sweep; a control that takes arrows keeps them while it has the keyboard.
TEST_F(HeldZoom, TheKeysZoomAboutTheMiddleAndPanByADivisionAndTheSliderKeepsItsArrows) {
    Key(Qt::Key_Plus);
    // About 49.975 ms, 1/1.25 of 99.95 ms wide: 9.995 to 89.955 ms, ticks every 10 ms.
    EXPECT_NEAR(Time()->min(), 9.995, 1e-9);
    EXPECT_NEAR(Time()->max(), 89.955, 1e-9);
    ASSERT_DOUBLE_EQ(Time()->tickInterval(), 10.0);
    // 10 ms later would pass the sweep's end: it stops there, 79.96 ms wide.
    Key(Qt::Key_Right);
    EXPECT_NEAR(Time()->min(), 19.99, 1e-9);
    EXPECT_NEAR(Time()->max(), 99.95, 1e-9);
    Key(Qt::Key_Left);
    EXPECT_NEAR(Time()->min(), 9.99, 1e-9);
    Key(Qt::Key_Left);
    EXPECT_NEAR(Time()->min(), 0.0, 1e-9) << "stopped at the sweep's start";
    EXPECT_NEAR(Time()->max(), 79.96, 1e-9);
    Key(Qt::Key_Minus);
    EXPECT_FALSE(form->traceView->Zoomed()) << "out again to the whole sweep";

    form->tkbTriggerLevel->setFocus();
    Key(Qt::Key_Plus);
    const double min = Time()->min();
    QTest::keyClick(form->tkbTriggerLevel, Qt::Key_Left);
    EXPECT_EQ(form->tkbTriggerLevel->value(), -1) << "the slider's own arrow";
    EXPECT_DOUBLE_EQ(Time()->min(), min) << "and no pan";
    form->btnStartStop->setFocus();
    QTest::keyClick(form->btnStartStop, Qt::Key_Right);
    EXPECT_GT(Time()->min(), min) << "a button takes no arrows: the trace pans";
}

// The horizontal entries in the chart's menu, each with its shortcut, window-wide; "Interpolation" off.
// Zoomed in to fewer samples than pixels, it draws the signal between them with a dot on each sample (another
// picture); off again, the picture is as before.
TEST_F(HeldZoom, TheInterpolationEntryDrawsAZoomedInTraceThroughItsReconstructionAndOffAsBefore) {
    struct Entry {
        const char* text;
        QKeySequence shortcut;
        bool checkable;
    };
    const Entry entries[] = {{"Zoom in", QKeySequence(Qt::Key_Plus), false},
                             {"Zoom out", QKeySequence(Qt::Key_Minus), false},
                             {"Pan left", QKeySequence(Qt::Key_Left), false},
                             {"Pan right", QKeySequence(Qt::Key_Right), false},
                             {"Interpolation", QKeySequence(Qt::CTRL | Qt::Key_J), true}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.text);
        const QList<QAction*> all = form->chartMenu->actions();
        const auto found =
            std::find_if(all.begin(), all.end(), [&](QAction* a) { return a->text() == e.text; });
        ASSERT_NE(found, all.end());
        EXPECT_EQ((*found)->shortcut(), e.shortcut);
        EXPECT_EQ((*found)->isCheckable(), e.checkable);
        EXPECT_FALSE((*found)->isChecked());
        EXPECT_TRUE(form->actions().contains(*found));
    }

    // 49 to 51 ms: 41 samples across the plot, the step from 0 to 60 between 49.95 and 50 ms among them.
    form->traceView->SetTimeWindow(49, 51);
    QTemporaryDir folder;
    const QImage straight = SavedBitmap(form->Chart, folder);
    Key(Qt::CTRL | Qt::Key_J);
    ASSERT_TRUE(form->traceView->interpolationAction->isChecked());
    const QImage reconstructed = SavedBitmap(form->Chart, folder);
    EXPECT_NE(reconstructed, straight);
    // The band-limited step rings either side of it: red above 60 and below 0, which straight lines never
    // reach.
    const auto redBeyondTheLevels = [&](const QImage& image) {
        const int above60 = ViewPointOf(0, 64).y() + form->Chart->viewport()->y();
        const int below0 = ViewPointOf(0, -4).y() + form->Chart->viewport()->y();
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (y < above60 || y > below0) count += testing_support::IsTraceRedPixel(image.pixel(x, y));
        return count;
    };
    EXPECT_EQ(redBeyondTheLevels(straight), 0);
    EXPECT_GT(redBeyondTheLevels(reconstructed), 10);
    Key(Qt::CTRL | Qt::Key_J);
    EXPECT_EQ(SavedBitmap(form->Chart, folder), straight);
}

// While sweeps come the zoom is about the trigger point, whatever the pointer, and the sweeps that follow
// are shown at the same zoom: 100 ms sweeps, rising at 0 with 25 % before the crossing, the trigger point at
// sample 500 (25 ms).
TEST_F(TriggerControls, ARunningTraceZoomsAboutTheTriggerPointAndTheNextSweepsKeepTheZoom) {
    Pick(form->cmbTriggerType, 1);
    controls->positionMenu->actions()[2]->trigger();
    StartAudio();
    PlayAndWait(SineSweep(4000, 100, 400));
    ASSERT_TRUE(WaitUntil([&] { return form->trace->SweepsHandedOver() >= 1; }));
    ASSERT_NEAR(Time()->max(), 99.95, 1e-9);
    Wheel(ViewPointOf(80, 0), 3);
    ASSERT_TRUE(form->traceView->Zoomed());
    const double width = 99.95 / std::pow(1.25, 3);
    EXPECT_NEAR(Time()->max() - Time()->min(), width, 1e-6);
    EXPECT_NEAR((25 - Time()->min()) / width, 25 / 99.95, 1e-9) << "the trigger point stays where it was";
    const double min = Time()->min(), max = Time()->max();
    const uint64_t taken = form->traceView->SweepsTaken();
    PlayAndWait(SineSweep(8000, 100, 400));
    ASSERT_TRUE(WaitUntil([&] { return form->traceView->SweepsTaken() > taken; }));
    EXPECT_TRUE(form->traceView->Zoomed());
    EXPECT_NEAR(Time()->min(), min, 1e-9);
    EXPECT_NEAR(Time()->max(), max, 1e-9);
}

// The saved bitmap, on one fixed trace, in windows that differ only in what was done with the controls.
class TriggerBitmap : public ::testing::Test {
  protected:
    static QImage SaveOf(TMainForm& form) {
        form.show();
        PlotOneChannel(*form.trace, SineSweep(4000, 100, 80));
        return SavedBitmap(form.Chart, folder);
    }
    inline static QTemporaryDir folder;
    BoxRecorder boxes;
};

TEST_F(TriggerBitmap, WithTheTriggerAusenteOrEverythingOffAgainItIsTheChartAsBefore) {
    TMainForm untouched;
    const QImage reference = SaveOf(untouched);

    TMainForm toggled;
    toggled.show();
    TTriggerControls* controls = toggled.triggerControls;
    controls->positionMenu->actions()[3]->trigger();
    controls->hysteresisMenu->actions()[4]->trigger();
    controls->holdOffMenu->actions()[3]->trigger();
    controls->normalAction->trigger();
    controls->marksAction->trigger();
    controls->marksAction->trigger();
    PlotOneChannel(*toggled.trace, SineSweep(4000, 60, 40));
    toggled.trace->Hold();
    toggled.traceView->SetTimeWindow(10, 20);
    EXPECT_NE(SaveOf(toggled), reference) << "held and zoomed, another picture";
    toggled.trace->Resume();
    for (QMenu* menu : {controls->positionMenu, controls->hysteresisMenu, controls->holdOffMenu})
        menu->actions()[0]->trigger();
    controls->normalAction->trigger();
    EXPECT_EQ(SaveOf(toggled), reference) << "everything set and back";

    // A rising trigger leaves the picture as before until its marks are switched on.
    TMainForm rising;
    Pick(rising.cmbTriggerType, 1);
    EXPECT_EQ(SaveOf(rising), reference);
    rising.triggerControls->marksAction->trigger();
    EXPECT_NE(SaveOf(rising), reference);
}

}  // namespace

using testing_support::CheckedIn;

TEST_F(TriggerControls, ApplyTakesEveryEntryOfItsSettingsAndSettingsGivesItBack) {
    for (const auto& choice : settings::kHysteresisChoices) {
        SCOPED_TRACE("hysteresis " + std::string(choice.text));
        TTriggerSetup setup;
        setup.hysteresis = choice.value;
        EXPECT_TRUE(controls->Apply(setup).isEmpty());
        EXPECT_EQ(controls->Settings().hysteresis, choice.value);
        EXPECT_EQ(CheckedIn(controls->hysteresisMenu), choice.text);
        EXPECT_EQ(Rules().hysteresis, choice.value) << "the painter is told";
    }
    for (const auto& choice : settings::kHoldOffChoices) {
        SCOPED_TRACE("hold-off " + std::string(choice.text));
        TTriggerSetup setup;
        setup.holdOffMs = choice.value;
        EXPECT_TRUE(controls->Apply(setup).isEmpty());
        EXPECT_EQ(controls->Settings().holdOffMs, choice.value);
        EXPECT_EQ(CheckedIn(controls->holdOffMenu), choice.text);
        EXPECT_EQ(Rules().holdOffMs, choice.value);
    }
    // The menu's positions, and two a dragged marker sets: between them none is checked.
    const struct {
        int percent;
        std::string checked;
    } positions[] = {{0, "0 %"}, {10, "10 %"}, {25, "25 %"}, {50, "50 %"}, {33, "-"}, {90, "-"}};
    for (const auto& position : positions) {
        SCOPED_TRACE("position " + std::to_string(position.percent));
        TTriggerSetup setup;
        setup.positionPercent = position.percent;
        EXPECT_TRUE(controls->Apply(setup).isEmpty());
        EXPECT_EQ(controls->Settings().positionPercent, position.percent);
        EXPECT_EQ(CheckedIn(controls->positionMenu), position.checked);
        EXPECT_EQ(Rules().positionPercent, position.percent);
    }
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        TTriggerSetup setup;
        setup.normal = on;
        setup.marks = on;
        EXPECT_TRUE(controls->Apply(setup).isEmpty());
        EXPECT_EQ(controls->Settings().normal, on);
        EXPECT_EQ(controls->Settings().marks, on);
        EXPECT_EQ(controls->normalAction->isChecked(), on);
        EXPECT_EQ(controls->marksAction->isChecked(), on);
        EXPECT_EQ(Rules().mode, on ? TTriggerMode::Normal : TTriggerMode::Auto);
    }
    // All at once, and back as one.
    const TTriggerSetup all{25, 8, true, 10, true};
    EXPECT_TRUE(controls->Apply(all).isEmpty());
    EXPECT_EQ(controls->Settings(), all);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(TriggerControls, ApplyRefusesAValueNoEntryHasAndTakesTheOthers) {
    TTriggerSetup setup;
    setup.hysteresis = 3;
    setup.holdOffMs = 10;
    const TRefusals refusals = controls->Apply(setup);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals[0].key, "trigger.hysteresis");
    EXPECT_EQ(refusals[0].why.toStdString(), "the menu \"Hysteresis\" has no such entry");
    EXPECT_EQ(controls->Settings().hysteresis, 0) << "left as it was";
    EXPECT_EQ(CheckedIn(controls->hysteresisMenu), "Off");
    EXPECT_EQ(controls->Settings().holdOffMs, 10);
    // Nothing asked, nothing changed.
    const TTriggerSetup before = controls->Settings();
    EXPECT_TRUE(controls->Apply({}).isEmpty());
    EXPECT_EQ(controls->Settings(), before);
}
