#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <functional>
#include <map>

#include "CalibrationDialog.h"
#include "ChartBand.h"
#include "ChartView.h"
#include "DataOut.h"
#include "GeneratorThread.h"
#include "MainFormImpl.h"
#include "PainterThread.h"
#include "SampleRing.h"
#include "Session.h"
#include "Trace.h"
#include "TraceView.h"
#include "WavRecorder.h"
#include "WaveInThread.h"
#include "platform/Application.h"
#include "platform/Assertions.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/ComboBoxes.h"
#include "support/SampleStream.h"
#include "support/TraceRecorder.h"
#include "support/Waiting.h"

using namespace platform::audio;
using testing_support::BoxRecorder;
using testing_support::IsRunOfTable;
using testing_support::Items;
using testing_support::Pick;
using testing_support::TraceRecorder;
using testing_support::WaitUntil;

namespace {

// Members are declared in the order device, boxes, form, so each outlives those below it. The
// form's threads use the device and its errors reach the box recorder, so the form has to be the
// first to go.
class MainForm : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scripted device is installed before the form is built, so nothing the form or its
        // threads do can reach another driver.
        WaveInDriver::Install(device);
        form = std::make_unique<TMainForm>();
    }
    // Destroying the form here ends its threads while the device and the box recorder still exist.
    void TearDown() override { form.reset(); }
    // One button both starts and stops, so the effect depends on the current state: a test that
    // calls this twice in a row is back where it began. The click travels as a mouse event through
    // the widget, as a user's would.
    void ClickStartStop() { QTest::mouseClick(form->btnStartStop, Qt::LeftButton); }

    std::shared_ptr<ScriptedWaveIn> device = std::make_shared<ScriptedWaveIn>();
    BoxRecorder boxes;
    std::unique_ptr<TMainForm> form;
};

TEST_F(MainForm, StartsStoppedWithTheLayoutsSettings) {
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Trabalho Prático I - Zelt - Varnel e Quelin - 2003/2"));
    EXPECT_EQ(form->size(), QSize(742, 473));
    EXPECT_EQ(form->minimumSize(), QSize(742, 473));
    EXPECT_EQ(form->font().pointSize(), 8);
    EXPECT_EQ(form->pnlControls->geometry(), QRect(0, 0, 742, 97));
    EXPECT_EQ(form->Chart->geometry(), QRect(0, 97, 742, 376));

    struct Control {
        const char* name;
        QWidget* widget;
        QRect geometry;
    };
    const Control controls[] = {
        {"btnStartStop", form->btnStartStop, {24, 16, 75, 25}},
        {"bntSaveBMP", form->bntSaveBMP, {120, 16, 75, 25}},
        {"cmbSource", form->cmbSource, {56, 56, 145, 21}},
        {"cmbHorizResolution", form->cmbHorizResolution, {288, 56, 145, 21}},
        {"cmbTriggerType", form->cmbTriggerType, {544, 16, 145, 21}},
        {"cmbVertResolution", form->cmbVertResolution, {288, 16, 145, 21}},
        {"tkbTriggerLevel", form->tkbTriggerLevel, {536, 56, 161, 33}},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->parentWidget(), form->pnlControls);
        EXPECT_EQ(c.widget->geometry(), c.geometry);
    }

    struct Label {
        QLabel* label;
        const char* text;
        QPoint position;
    };
    const Label labels[] = {
        {form->Label1, "Source:", {13, 56}},     {form->Label2, "Horiz. View: ", {224, 56}},
        {form->Label3, "Trigger:", {501, 16}},   {form->Label4, "Nível do Trigger:", {453, 56}},
        {form->lblTriggerLevel, "0", {704, 59}}, {form->Label5, "Vert. View: ", {226, 16}},
    };
    for (const Label& l : labels) {
        SCOPED_TRACE(l.text);
        EXPECT_EQ(l.label->text(), QString::fromUtf8(l.text));
        EXPECT_EQ(l.label->pos(), l.position);
    }

    struct Combo {
        QComboBox* combo;
        QStringList items;
        int selected;
    };
    const Combo combos[] = {
        {form->cmbSource,
         {"Audio Input", "Sine Wave - 250Hz", "Square Wave - 250Hz", "Triangle Wave - 250Hz"},
         0},
        {form->cmbHorizResolution, {"  10 ms", "  20 ms", "  50 ms", "100 ms", "200 ms"}, 3},
        {form->cmbTriggerType, {"Ausente", "Ascendente", "Descendente"}, 0},
        {form->cmbVertResolution,
         {"-20 -> 20", "-40 -> 40", "-60 -> 60", "-80 -> 80", "-100 -> 100", "-128 -> 127"},
         5},
    };
    for (const Combo& c : combos) {
        SCOPED_TRACE(c.items.first().toStdString());
        EXPECT_EQ(Items(c.combo), c.items);
        EXPECT_EQ(c.combo->currentIndex(), c.selected);
        EXPECT_FALSE(c.combo->isEditable()) << "a drop-down list";
        EXPECT_TRUE(c.combo->isEnabled());
    }

    EXPECT_EQ(form->btnStartStop->text(), "Start");
    EXPECT_EQ(form->bntSaveBMP->text(), "Save BMP...");
    const QSlider* level = form->tkbTriggerLevel;
    EXPECT_EQ(level->orientation(), Qt::Horizontal);
    EXPECT_EQ(level->minimum(), -128);
    EXPECT_EQ(level->maximum(), 127);
    EXPECT_EQ(level->value(), 0);
    EXPECT_EQ(level->tickInterval(), 15);
    EXPECT_EQ(level->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(level->singleStep(), 1);
    EXPECT_EQ(level->pageStep(), 2);

    // The focus chain: the chart (which takes no focus), then the panel's controls in reading order, the top
    // row left to right, then the second.
    QList<QWidget*> order;
    const QList<QWidget*> tabStops = {form->btnStartStop,   form->bntSaveBMP, form->cmbVertResolution,
                                      form->cmbTriggerType, form->cmbSource,  form->cmbHorizResolution,
                                      form->tkbTriggerLevel};
    for (QWidget* w = form->Chart->nextInFocusChain(); w != form->Chart && order.size() < 7;
         w = w->nextInFocusChain())
        if (tabStops.contains(w)) order << w;
    EXPECT_EQ(order, tabStops);

    // The chart: no title, no legend, fixed left axis, bottom axis titled in milliseconds.
    EXPECT_TRUE(form->Chart->chart()->title().isEmpty());
    EXPECT_FALSE(form->Chart->chart()->legend()->isVisible());
    EXPECT_EQ(form->LeftAxis()->min(), -128);
    EXPECT_EQ(form->LeftAxis()->max(), 127);
    EXPECT_EQ(form->BottomAxis()->titleText(), "time (ms)");
    EXPECT_EQ(form->Chart->chart()->series().size(), 1);

    // Stopped: nothing produces, the painter waits with the selector's 100 ms.
    EXPECT_FALSE(form->session->Running());
    EXPECT_EQ(form->session->Painter().LastIndex(), 1999);
    EXPECT_EQ(form->session->Painter().Trigger().type, 0);
    EXPECT_EQ(form->session->Painter().Trigger().level, 0);
    EXPECT_EQ(form->session->Generator().waveform, 0);
    EXPECT_TRUE(device->Calls().empty());
    EXPECT_EQ(form->session->Ring()->FilledSlots(), 0);
}

// Every text measured with the window's own font (the real one, as installed by scripts/setup.sh) against the
// room its control gives it at the window's positions.
TEST_F(MainForm, EveryTextFitsItsControlInTheWindowsFont) {
    // The widths below depend on the font, so a substitute font would make them say nothing about
    // the intended layout. These two checks make that visible beside any failure it causes.
    EXPECT_EQ(QFontInfo(form->font()).family(), "Liberation Sans") << "the font is installed and found";
    // A point is 1/72 inch: 8 * 96 / 72 = 10.67, which rounds to 11 pixels.
    EXPECT_EQ(QFontInfo(form->font()).pixelSize(), 11) << "8 points at 96 dpi";

    // A label ends at least one pixel before the control to its right; the trigger level's before the panel's
    // right edge, with its widest value.
    struct LabelRoom {
        QLabel* label;
        const char* widestText;
        int nextControlLeft;
    };
    const LabelRoom labels[] = {
        {form->Label1, "Source:", 56},       {form->Label2, "Horiz. View: ", 288},
        {form->Label3, "Trigger:", 544},     {form->Label4, "Nível do Trigger:", 536},
        {form->Label5, "Vert. View: ", 288}, {form->lblTriggerLevel, "-128", 742},
    };
    for (const LabelRoom& l : labels) {
        SCOPED_TRACE(l.widestText);
        const QFontMetrics metrics(l.label->font());
        const int width = metrics.horizontalAdvance(QString::fromUtf8(l.widestText));
        // x plus width is the first pixel after the text, so "less than" leaves at least one pixel
        // free. For "Source:" at 13 with its combo box at 56, the text may be at most 42 pixels
        // wide: it then ends on pixel 54 and 55 stays empty.
        EXPECT_LT(l.label->x() + width, l.nextControlLeft) << width << " px wide";
        // The trigger level label shows "0" at this point but is measured with "-128", so its
        // present width says nothing about the wider text and is left out.
        if (l.label->text() == QString::fromUtf8(l.widestText)) {
            EXPECT_GE(l.label->width(), width) << "the label shows all of its text";
        }
    }

    // A button's text within the part of the button that the style leaves for it.
    const std::pair<QPushButton*, QStringList> buttons[] = {
        {form->btnStartStop, {"Start", "Stop"}},
        {form->bntSaveBMP, {"Save BMP..."}},
    };
    // Both captions of the start button are measured, although "Stop" is not on show while the
    // window is stopped. The text is therefore put into the style option by hand instead of being
    // read from the button.
    for (const auto& [button, texts] : buttons) {
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString());
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = text;
            const QRect room =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QFontMetrics metrics(button->font());
            EXPECT_LE(metrics.horizontalAdvance(text), room.width());
            EXPECT_LE(metrics.height(), room.height());
        }
    }

    // Each entry within the text area of the closed combo box: its edit field, less the pixel at either side
    // that the style keeps free when it draws the current entry.
    for (QComboBox* combo :
         {form->cmbSource, form->cmbHorizResolution, form->cmbTriggerType, form->cmbVertResolution}) {
        // The room is asked of the style, since the frame and the arrow take part of the box.
        // initFrom fills in just the general widget state, so the fields specific to a combo box
        // have to be set one by one before the style can work out the edit field.
        for (const QString& entry : Items(combo)) {
            SCOPED_TRACE(entry.toStdString());
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.frame = combo->hasFrame();
            option.currentText = entry;
            const QRect room =
                combo->style()
                    ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                    .adjusted(1, 0, -1, 0);
            const QFontMetrics metrics(combo->font());
            EXPECT_LE(metrics.horizontalAdvance(entry), room.width());
            EXPECT_LE(metrics.height(), room.height());
        }
    }
}

TEST_F(MainForm, TheKeyboardStartsOnTheStartButtonAndNeverStopsOnTheChart) {
    const std::map<QWidget*, QString> names = {
        {form->Chart, "Chart"},
        {form->btnStartStop, "btnStartStop"},
        {form->cmbHorizResolution, "cmbHorizResolution"},
        {form->cmbSource, "cmbSource"},
        {form->cmbTriggerType, "cmbTriggerType"},
        {form->tkbTriggerLevel, "tkbTriggerLevel"},
        {form->bntSaveBMP, "bntSaveBMP"},
        {form->cmbVertResolution, "cmbVertResolution"},
    };
    const auto focused = [&] {
        const auto named = names.find(QApplication::focusWidget());
        return named == names.end() ? QStringLiteral("another widget or none") : named->second;
    };
    EXPECT_EQ(form->Chart->focusPolicy(), Qt::NoFocus);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(focused(), "btnStartStop");

    // Space presses the focused button.
    QTest::keyClick(form->btnStartStop, Qt::Key_Space);
    EXPECT_TRUE(form->session->Running());
    QTest::keyClick(form->btnStartStop, Qt::Key_Space);
    EXPECT_FALSE(form->session->Running());

    // A click on the chart leaves the focus where it is.
    QTest::mouseClick(form->Chart->viewport(), Qt::LeftButton);
    EXPECT_EQ(focused(), "btnStartStop");

    // Tab goes round the panel's controls in reading order, past the chart (and the closed instrument
    // panel) back to the first.
    const QStringList expected = {"bntSaveBMP",         "cmbVertResolution", "cmbTriggerType", "cmbSource",
                                  "cmbHorizResolution", "tkbTriggerLevel",   "btnStartStop",   "bntSaveBMP"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focused();
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(MainForm, EnlargingTheWindowEnlargesTheChartAndKeepsThePanel) {
    form->show();
    form->resize(1000, 700);
    // Layout work may still be waiting as events after a resize, so they are processed before the
    // geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(form->pnlControls->height(), 97);
    // The panel keeps its 97 pixels, which leaves 700 - 97 = 603 for the chart, and the chart
    // takes the full new width.
    EXPECT_EQ(form->Chart->geometry(), QRect(0, 97, 1000, 603));
    // Both numbers lie below the minimum size, so Qt raises them to 742 by 473.
    form->resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(742, 473)) << "never smaller than the start size";
}

TEST_F(MainForm, StartAndStopRunTheChosenSource) {
    const auto tables = TGeneratorThread::BuildWaveTables();
    for (int source = 0; source < 4; ++source) {
        SCOPED_TRACE(form->cmbSource->itemText(source).toStdString());
        Pick(form->cmbSource, source);
        TraceRecorder recorder(*form->trace, *form->traceView);
        const int opensBefore = device->CountOf(WaveInCall::Open);
        ClickStartStop();
        EXPECT_TRUE(form->session->Running());
        EXPECT_EQ(form->btnStartStop->text(), "Stop");
        EXPECT_FALSE(form->cmbSource->isEnabled());
        if (source == 0) {
            ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == opensBefore + 1; }));
            device->Play(std::vector<uint8_t>(WAVE_BUFFER_SIZE, 128 + 50));
            ASSERT_TRUE(WaitUntil([&] { return !recorder.traces.empty(); }));
            EXPECT_EQ(recorder.traces[0].y.front(), 50);
        } else {
            // The sweep in progress goes on across a change of source: the second trace is all the new
            // source's.
            ASSERT_TRUE(WaitUntil([&] { return recorder.traces.size() >= 2; }));
            EXPECT_EQ(device->CountOf(WaveInCall::Open), opensBefore) << "the capture thread stays closed";
            EXPECT_TRUE(IsRunOfTable(recorder.traces[1].y, tables[source - 1]));
        }
        ClickStartStop();
        EXPECT_FALSE(form->session->Running());
        EXPECT_EQ(form->btnStartStop->text(), "Start");
        EXPECT_TRUE(form->cmbSource->isEnabled());
        if (source == 0) {
            ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == 1; }));
        }
        // Let what the source left in the ring drain before the next source starts.
        ASSERT_TRUE(WaitUntil([&] { return form->session->Ring()->FreeSlots() == SAMPLE_BUFFER_SIZE; }));
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

// An exception that ends the painter (here thrown while a sweep is handed over) is shown in the standard
// error box; the window stops, no source is left waiting on the ring that nobody empties any more, and the
// next Start runs afresh with the settings the controls show.
TEST_F(MainForm, APainterThatFailsIsShownAndTheNextStartRunsAfresh) {
    bool thrown = false;
    const QMetaObject::Connection throwOnce =
        QObject::connect(form->trace.get(), &TTrace::changed, form.get(), [&] {
            if (thrown) return;
            thrown = true;
            throw platform::Exception("the painter met a fault");
        });
    // The window outlives this test's body (TearDown ends it): its sweeps must not reach `thrown` then.
    const auto disconnect = qScopeGuard([&] { QObject::disconnect(throwOnce); });
    Pick(form->cmbHorizResolution, 0);
    Pick(form->cmbSource, 2);  // the square wave
    ClickStartStop();
    ASSERT_TRUE(WaitUntil([&] { return boxes.boxes.size() == 1; }));
    EXPECT_EQ(boxes.boxes[0].text, "the painter met a fault.");
    EXPECT_EQ(boxes.boxes[0].caption, platform::Application::Title());
    EXPECT_EQ(boxes.boxes[0].icon, platform::Application::BoxIcon::Critical);
    EXPECT_FALSE(form->session->Running());
    EXPECT_EQ(form->btnStartStop->text(), "Start");
    EXPECT_TRUE(form->cmbSource->isEnabled());
    EXPECT_TRUE(WaitUntil([&] { return form->session->Painter().Finished(); }));
    // A source that puts now (the generator, stopped either in its put or before its next one) gets no slot
    // and does not wait for one.
    EXPECT_FALSE(form->session->Ring()->Put(0)) << "the ring is closed";

    TraceRecorder recorder(*form->trace, *form->traceView);
    ClickStartStop();
    ASSERT_TRUE(WaitUntil([&] { return recorder.traces.size() >= 2; }));
    EXPECT_EQ(recorder.traces[1].y.size(), 200u) << "the time span the selector shows";
    EXPECT_TRUE(IsRunOfTable(recorder.traces[1].y, TGeneratorThread::BuildWaveTables()[1]));
    ClickStartStop();
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(MainForm, TheSourceSelectorSetsTheWaveformAndAudioInputLeavesIt) {
    Pick(form->cmbSource, 3);
    EXPECT_EQ(form->session->Generator().waveform, 2);
    Pick(form->cmbSource, 2);
    EXPECT_EQ(form->session->Generator().waveform, 1);
    Pick(form->cmbSource, 0);
    EXPECT_EQ(form->session->Generator().waveform, 1);
    ClickStartStop();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }))
        << "Start runs the capture thread";
    EXPECT_EQ(form->session->Ring()->FilledSlots(), 0) << "and not the generator";
    ClickStartStop();
}

TEST_F(MainForm, ChoosingEntriesFromCodeRunsNoHandler) {
    form->cmbSource->setCurrentIndex(2);
    form->cmbHorizResolution->setCurrentIndex(0);
    form->cmbTriggerType->setCurrentIndex(1);
    form->cmbVertResolution->setCurrentIndex(0);
    form->tkbTriggerLevel->setValue(40);
    EXPECT_EQ(form->session->Generator().waveform, 0);
    EXPECT_EQ(form->session->Painter().LastIndex(), 1999);
    EXPECT_EQ(form->session->Painter().Trigger().type, 0);
    EXPECT_EQ(form->LeftAxis()->min(), -128);
    EXPECT_EQ(form->session->Painter().Trigger().level, 0);
    EXPECT_EQ(form->lblTriggerLevel->text(), "0");
}

TEST(MainFormLifecycle, ClosingTheWindowWhileEachSourceRunsEndsEveryThread) {
    for (int round = 0; round < 50; ++round) {
        const int source = round % 4;
        SCOPED_TRACE("round " + std::to_string(round));
        auto device = std::make_shared<ScriptedWaveIn>();
        device->PlayPacedFromStart(std::vector<uint8_t>(WAVE_BUFFER_SIZE, 200), 20000);
        WaveInDriver::Install(device);
        BoxRecorder boxes;
        auto form = std::make_unique<TMainForm>();
        form->show();
        Pick(form->cmbSource, source);
        QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
        if (source == 0) {
            ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::AddBuffer) > 20; }));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return form->session->Ring()->FilledSlots() > 0; }));
        }
        form->close();
        const auto start = std::chrono::steady_clock::now();
        form.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, testing_support::kGenerousBound);
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(device->CountOf(WaveInCall::Close), source == 0 ? 1 : 0);
    }
}

// Closing the window ends the program whatever is open over it: the dialog or box goes (its exec returns),
// the window closes, and a capture thread that waited on its failure box ends. Each case opens its dialog,
// and a timer closes the window once the dialog is up, from inside the dialog's own event loop when it has
// one. A watchdog rejects whatever is still open after a generous bound, so that a close that does not end
// the dialog fails the case instead of hanging it.
TEST(MainFormClosing, ClosingTheWindowEndsWhicheverDialogIsOpenOverIt) {
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("kept.bmp"));
    struct Case {
        const char* name;
        bool failTheOpen;  // the scripted device fails the capture's open, which shows the failure box
        // Opens the dialog; returns once it is shown, or once an exec that shows it has returned.
        std::function<void(TMainForm&)> open;
        // Whether `modal`, the active modal widget, is the dialog the window should close over.
        std::function<bool(QWidget* modal)> isTheDialog;
    };
    const Case cases[] = {
        {"Calibrate", false, [](TMainForm& form) { form.calibration->calibrateAction->trigger(); },
         [](QWidget* modal) { return qobject_cast<TCalibrationDialog*>(modal) != nullptr; }},
        {"Save BMP", false, [](TMainForm& form) { QTest::mouseClick(form.bntSaveBMP, Qt::LeftButton); },
         [](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; }},
        // The dialog asks, in a box of its own, whether to replace the file named: the box and the dialog
        // both go, and the file is left as it was.
        {"Save BMP over an existing file", false,
         [&](TMainForm& form) {
             QTimer typist;
             QObject::connect(&typist, &QTimer::timeout, [&] {
                 auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                 if (!dialog) return;
                 typist.stop();
                 dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(existing);
                 QMetaObject::invokeMethod(
                     dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
             });
             typist.start(5);
             QTest::mouseClick(form.bntSaveBMP, Qt::LeftButton);
         },
         [](QWidget* modal) {
             auto* box = qobject_cast<QMessageBox*>(modal);
             return box && box->button(QMessageBox::Yes) && qobject_cast<QFileDialog*>(box->parentWidget());
         }},
        {"the capture failure box", true,
         [](TMainForm& form) {
             QTest::mouseClick(form.btnStartStop, Qt::LeftButton);
             // The box is shown when the GUI thread serves the capture thread's call.
             WaitUntil([&] { return form.session->Capture().Finished(); });
         },
         [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile file(existing);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        auto device = std::make_shared<ScriptedWaveIn>();
        if (c.failTheOpen) device->FailCall(WaveInCall::Open, WAVE_BAD_DEVICE);
        WaveInDriver::Install(device);
        auto form = std::make_unique<TMainForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

        QPointer<QWidget> dialog;  // null again once a dialog made for one exec has gone
        bool closedOverIt = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (closedOverIt || !modal || !c.isTheDialog(modal)) return;
            dialog = modal;
            closedOverIt = true;
            form->close();
        });
        closer.start(5);
        bool hung = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        watchdog.setTimerType(Qt::PreciseTimer);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            hung = true;
            for (int round = 0; round < 10; ++round)
                if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->done(0);
            if (dialog) dialog->hide();
        });
        watchdog.start(testing_support::kGenerousBound);

        c.open(*form);
        // The watchdog ends each of these waits, well within their own bound.
        const auto afterTheWatchdog = 2 * testing_support::kGenerousBound;
        ASSERT_TRUE(WaitUntil([&] { return closedOverIt || hung; }, afterTheWatchdog));
        ASSERT_TRUE(WaitUntil([&] { return !form->isVisible() || hung; }, afterTheWatchdog));
        // Whatever exec the dialog ran has returned by now: nothing of it is left on screen.
        ASSERT_TRUE(WaitUntil([&] { return !dialog || !dialog->isVisible() || hung; }, afterTheWatchdog));
        watchdog.stop();
        closer.stop();
        EXPECT_FALSE(hung) << "the dialog outlived the window's close";
        EXPECT_TRUE(QApplication::activeModalWidget() == nullptr);
        EXPECT_FALSE(form->isVisible());
        if (c.failTheOpen) {
            EXPECT_TRUE(form->session->Capture().Finished()) << "the capture thread still waits";
        }
        {
            QFile file(existing);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "kept");
        }
        const auto start = std::chrono::steady_clock::now();
        form.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, testing_support::kGenerousBound);
        EXPECT_EQ(device->CountOf(WaveInCall::Open), c.failTheOpen ? 1 : 0);
    }
}

// A capture failure that reaches the GUI thread after the window was closed is not shown: the capture thread
// ends without waiting on a box that nobody would answer. Start posts the open to the capture thread, whose
// failure waits for the GUI thread, which serves it only after the close.
TEST(MainFormClosing, ACaptureFailureMetAfterTheCloseShowsNoBox) {
    auto device = std::make_shared<ScriptedWaveIn>();
    device->FailCall(WaveInCall::Open, WAVE_BAD_DEVICE);
    WaveInDriver::Install(device);
    BoxRecorder boxes;
    TMainForm form;
    form.show();
    QTest::mouseClick(form.btnStartStop, Qt::LeftButton);
    form.close();
    ASSERT_TRUE(WaitUntil([&] { return form.session->Capture().Finished(); }));
    EXPECT_EQ(device->CountOf(WaveInCall::Open), 1);
    EXPECT_TRUE(boxes.boxes.empty());
}

// The capture thread's error reaches the user in a real message box, shown on the GUI thread.
TEST(MainFormErrors, AFailedOpenShowsOneRealMessageBoxThenTheWindowIsStopped) {
    auto device = std::make_shared<ScriptedWaveIn>();
    device->FailCall(WaveInCall::Open, WAVE_BAD_DEVICE);
    WaveInDriver::Install(device);
    TMainForm form;
    form.show();
    QStringList seen;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen << box->windowTitle() << box->text() << QString::number(box->buttons().size())
                 << QString::number(box->icon());
            box->button(QMessageBox::Ok)->click();
        }
    });
    closer.start(5);
    QTest::mouseClick(form.btnStartStop, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return form.session->Capture().Finished(); }));
    EXPECT_EQ(seen, (QStringList{QString::fromUtf8("Exceção"),
                                 QString::fromUtf8("Resultado 2 não esperado: WaveInOpen falhou!"), "1",
                                 QString::number(QMessageBox::NoIcon)}));
    // Once the box is closed the window is stopped, and the next Start opens the device afresh.
    ASSERT_TRUE(WaitUntil([&] { return form.btnStartStop->text() == "Start"; }));
    EXPECT_FALSE(form.session->Running());
    EXPECT_TRUE(form.cmbSource->isEnabled());
    QTest::mouseClick(form.btnStartStop, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
    EXPECT_EQ(device->CountOf(WaveInCall::Open), 2);
    EXPECT_EQ(form.btnStartStop->text(), "Stop");
    EXPECT_EQ(seen.size(), 4) << "no second box";
}

// The device stops working while the window records it to WAV (the sound server went away): the failure is
// told once, the recording stops with it, keeping its file, the band says so in place of a "REC" that would
// go on counting, and the window shows that it is stopped.
TEST_F(MainForm, ADeviceThatStopsWorkingWhileRecordingToWavIsToldOnceAndStopsTheRecording) {
    QTemporaryDir folder;
    const QString name = QDir(folder.path()).filePath(QStringLiteral("dead.wav"));
    form->show();
    TraceRecorder recorder(*form->trace, *form->traceView);
    ClickStartStop();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
    form->dataOut->StartRecordingTo(name);
    device->Play(std::vector<uint8_t>(WAVE_BUFFER_SIZE * 3, 128 + 20));
    ASSERT_TRUE(WaitUntil([&] { return form->dataOut->Recorder()->SamplesWritten() > 0; }));
    EXPECT_TRUE(form->chartBand->Text(QStringLiteral("rec")).startsWith(QStringLiteral("REC 0:0")));

    device->StopWorking();
    ASSERT_TRUE(WaitUntil([&] { return !form->dataOut->Recording(); }));
    ASSERT_TRUE(WaitUntil([&] { return form->session->Capture().Finished(); }));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("Resultado 6 não esperado: WaveInAddBuffer falhou!"));
    EXPECT_EQ(boxes.boxes[0].caption, QString::fromUtf8("Exceção"));
    EXPECT_EQ(form->chartBand->Text(QStringLiteral("rec")),
              QStringLiteral("REC stopped: the capture ended; dead.wav keeps what came before"));
    EXPECT_FALSE(form->dataOut->record->isChecked());
    EXPECT_EQ(form->btnStartStop->text(), "Start");
    EXPECT_TRUE(form->cmbSource->isEnabled());
    EXPECT_GT(QFileInfo(name).size(), 44) << "the file keeps what was recorded, after its header";

    // The band says so until the next recording, which runs as any other.
    ClickStartStop();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 2; }));
    form->dataOut->StartRecordingTo(QDir(folder.path()).filePath(QStringLiteral("again.wav")));
    EXPECT_TRUE(form->chartBand->Text(QStringLiteral("rec")).startsWith(QStringLiteral("REC 0:0")));
    form->dataOut->StopRecording();
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

// The device fails, comes back, fails again: each Start after a failure tries afresh, and says so when it
// fails.
TEST_F(MainForm, EachStartAfterAFailureOpensTheDeviceAfresh) {
    TraceRecorder recorder(*form->trace, *form->traceView);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool deviceBack = round == 2;
        if (!deviceBack) device->FailCall(WaveInCall::Open, WAVE_BAD_DEVICE);
        ClickStartStop();
        ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Open) == round; }));
        if (deviceBack) {
            ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
            device->Play(std::vector<uint8_t>(WAVE_BUFFER_SIZE * 2, 128 + 7));
            ASSERT_TRUE(WaitUntil([&] { return !recorder.traces.empty(); }));
            EXPECT_EQ(recorder.traces.back().y.front(), 7);
            ClickStartStop();
            // Else the next round's Start could find this Stop still queued and override it.
            ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == 1; }));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return form->btnStartStop->text() == "Start"; }));
            EXPECT_TRUE(form->cmbSource->isEnabled());
        }
        EXPECT_FALSE(form->session->Running());
    }
    ASSERT_EQ(boxes.boxes.size(), 2u);
    for (const auto& box : boxes.boxes)
        EXPECT_EQ(box.text, QString::fromUtf8("Resultado 2 não esperado: WaveInOpen falhou!"));
}

}  // namespace

namespace {

TEST_F(MainForm, ThePanelTakesEveryEntryOfItsSettingsAsTheUserChoosesThemAndGivesThemBack) {
    for (const auto& choice : settings::kTimeSpanChoices) {
        SCOPED_TRACE("time span " + std::string(choice.text));
        TPanelSetup setup;
        setup.timeSpanMs = choice.value;
        EXPECT_TRUE(form->ApplyPanel(setup).isEmpty());
        EXPECT_EQ(form->PanelSettings().timeSpanMs, choice.value);
        EXPECT_EQ(form->cmbHorizResolution->currentText().toStdString(), choice.text);
        // 20 samples a millisecond at 20,000 Hz.
        EXPECT_EQ(form->session->Painter().LastIndex(), choice.value * 20 - 1) << "the session is told";
    }
    for (const auto& choice : settings::kVerticalRangeChoices) {
        SCOPED_TRACE("vertical range " + std::string(choice.text));
        TPanelSetup setup;
        setup.verticalRange = choice.value;
        EXPECT_TRUE(form->ApplyPanel(setup).isEmpty());
        EXPECT_EQ(form->PanelSettings().verticalRange, choice.value);
        EXPECT_EQ(form->cmbVertResolution->currentText().toStdString(), choice.text);
        EXPECT_EQ(form->LeftAxis()->min(), choice.value.minimum);
        EXPECT_EQ(form->LeftAxis()->max(), choice.value.maximum);
    }
    // The generator's waveforms (0, 1, 2) after "Audio Input"; which leaves the last as it is.
    const struct {
        settings::TSource source;
        int waveform;
    } sources[] = {{settings::TSource::Triangle, 2},
                   {settings::TSource::Square, 1},
                   {settings::TSource::Sine, 0},
                   {settings::TSource::AudioInput, 0}};
    for (const auto& source : sources) {
        SCOPED_TRACE(source.waveform);
        TPanelSetup setup;
        setup.source = source.source;
        EXPECT_TRUE(form->ApplyPanel(setup).isEmpty());
        EXPECT_EQ(form->PanelSettings().source, source.source);
        EXPECT_EQ(form->session->Generator().waveform, source.waveform);
    }
    for (const auto& choice : settings::kTriggerTypeChoices) {
        SCOPED_TRACE("trigger " + std::string(choice.text));
        TPanelSetup setup;
        setup.triggerType = choice.value;
        setup.triggerLevel = -20 + choice.value;
        EXPECT_TRUE(form->ApplyPanel(setup).isEmpty());
        EXPECT_EQ(form->PanelSettings().triggerType, choice.value);
        EXPECT_EQ(form->PanelSettings().triggerLevel, -20 + choice.value);
        EXPECT_EQ(form->cmbTriggerType->currentText().toStdString(), choice.text);
        EXPECT_EQ(form->session->Painter().Trigger().type, choice.value);
        EXPECT_EQ(form->session->Painter().Trigger().level, -20 + choice.value);
        EXPECT_EQ(form->lblTriggerLevel->text().toStdString(), std::to_string(-20 + choice.value));
    }
}

TEST_F(MainForm, ThePanelRefusesTheSourceWhileRunningAndTakesTheRest) {
    ClickStartStop();
    TPanelSetup setup;
    setup.source = settings::TSource::Square;
    setup.timeSpanMs = 20;
    const TRefusals refusals = form->ApplyPanel(setup);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals[0].key, "source");
    EXPECT_EQ(refusals[0].why.toStdString(), "it is chosen while the window is stopped");
    EXPECT_EQ(form->PanelSettings().source, settings::TSource::AudioInput);
    EXPECT_EQ(form->PanelSettings().timeSpanMs, 20);
    ClickStartStop();
    // A value no entry has.
    setup = {};
    setup.timeSpanMs = 30;
    const TRefusals none = form->ApplyPanel(setup);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].why.toStdString(), "the panel has no such entry");
    EXPECT_EQ(form->PanelSettings().timeSpanMs, 20);
}

}  // namespace
