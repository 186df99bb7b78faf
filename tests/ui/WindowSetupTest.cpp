// Setups in the window: the chart menu's entries and their shortcuts; every choice set as a user sets it,
// saved, and opened in a new window, which then shows and does the same; the window's refusals, each naming
// its entry while the others still apply, in a box that fits on the screen however many or long they are;
// and --setup on the command line, as the program runs it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextStream>
#include <QValueAxis>
#include <iostream>

#include "Calibration.h"
#include "CalibrationDialog.h"
#include "CommandLine.h"
#include "DeviceMenu.h"
#include "Instrument.h"
#include "PainterThread.h"
#include "ResponseWindow.h"
#include "Session.h"
#include "SetupMenu.h"
#include "SpectrumWindow.h"
#include "TraceView.h"
#include "TriggerControls.h"
#include "WindowSetup.h"
#include "XYMode.h"
#include "support/ComboBoxes.h"
#include "support/FileDialogAnswer.h"
#include "support/FilesInAFolder.h"
#include "support/Waiting.h"
#include "support/WindowOnScriptedDevice.h"

using namespace testing_support;
using platform::audio::PcmFormat;

namespace {

// SetUp() hands these names to the scripted device. The tests choose "USB Mic" by its text, and
// the refusal test needs "Nope" to stay out of the list.
const std::vector<std::string> kDevices = {"default", "pulse", "USB Mic"};

// The text of a submenu's checked entry, or "-" when none is.
QString CheckedIn(const QMenu* menu) {
    // The first checked entry in menu order is the answer, so the result is only telling for menus
    // whose entries exclude one another.
    for (const QAction* entry : menu->actions())
        if (entry->isChecked()) return entry->text();
    return QStringLiteral("-");
}

// It reads the check mark alone, so an action that is disabled still counts as on or off.
QString OnOff(const QAction* action) {
    return action->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
}

// Everything a setup chooses, as the window shows it and as its workers were told, read from the controls.
// A channel's calibration as its full scale in volts peak; 0 for none.
double FullScaleOf(const TMainForm& form, int channel) {
    // Channels count from 0 here, while the texts in Shown() and the setup's entries call the same
    // channels 1 and 2.
    const TCalibration& calibration = form.calibration->Calibrations()[channel];
    return calibration.voltsPerUnit ? FullScaleVolts(calibration) : 0.0;
}

QStringList Shown(TMainForm& form, platform::audio::WaveInDriver& device) {
    const TTriggerControls& trigger = *form.triggerControls;
    const TSpectrumWindow::TMenus& spectrum = form.spectrumWindow->Menus();
    // Each arg() fills the lowest-numbered marker still left, so the values must follow in the
    // order of the markers. A percent sign with no digit after it, as in "position %1 %", is kept
    // as text. Where a line holds a control's value and a worker's value side by side, a choice
    // that reaches only one of them makes the comparison fail.
    return {
        "source " + form.cmbSource->currentText(),
        "time span " + form.cmbHorizResolution->currentText(),
        QStringLiteral("vertical %1 (axis %2 to %3)")
            .arg(form.cmbVertResolution->currentText())
            .arg(form.LeftAxis()->min())
            .arg(form.LeftAxis()->max()),
        QStringLiteral("trigger %1 (painter %2)")
            .arg(form.cmbTriggerType->currentText())
            .arg(static_cast<int>(form.session->Painter().Trigger().type)),
        QStringLiteral("level %1, label %2, painter %3")
            .arg(form.tkbTriggerLevel->value())
            .arg(form.lblTriggerLevel->text())
            .arg(form.session->Painter().Trigger().level),
        QStringLiteral("position %1 % (entry %2)")
            .arg(trigger.PositionPercent())
            .arg(CheckedIn(trigger.positionMenu)),
        "hysteresis " + CheckedIn(trigger.hysteresisMenu),
        "normal " + OnOff(trigger.normalAction),
        "hold-off " + CheckedIn(trigger.holdOffMenu),
        QStringLiteral("trigger channel %1 (painter %2)")
            .arg(OnOff(form.captureFormats->TriggerAction(1)))
            .arg(form.session->Painter().Trigger().channel),
        "marks " + OnOff(trigger.marksAction),
        "device " + QString::fromStdString(device.ChosenInputDevice()),
        "format " + CheckedIn(form.captureFormats->Menu()),
        QStringLiteral("channel 1 %1 (drawn %2)")
            .arg(OnOff(form.captureFormats->ChannelAction(0)))
            .arg(form.traceView->ChannelShown(0)),
        QStringLiteral("channel 2 %1 (drawn %2)")
            .arg(OnOff(form.captureFormats->ChannelAction(1)))
            .arg(form.traceView->ChannelShown(1)),
        "X-Y " + OnOff(form.xyMode->action),
        "measurements " + OnOff(form.instrument->measurementsAction),
        "cursors " + OnOff(form.instrument->cursorsAction),
        "interpolation " + OnOff(form.traceView->interpolationAction),
        QStringLiteral("spectrum %1 (visible %2)")
            .arg(OnOff(form.spectrumWindow->ToggleAction()))
            .arg(form.spectrumWindow->isVisible()),
        "spectrum channel 2 " + OnOff(form.spectrumWindow->ChannelAction(1)),
        QStringLiteral("FFT %1 (analysed %2)")
            .arg(CheckedIn(spectrum.fftSize))
            .arg(form.spectrumWindow->FftSize()),
        "window " + CheckedIn(spectrum.window),
        "averaging " + CheckedIn(spectrum.averaging),
        "peak hold " + OnOff(spectrum.peakHold),
        "log " + OnOff(spectrum.logFrequency),
        "dB/div " + CheckedIn(spectrum.dbPerDivision),
        "reference " + CheckedIn(spectrum.referenceLevel),
        "quality " + OnOff(spectrum.quality),
        "harmonics " + OnOff(spectrum.harmonics),
        QStringLiteral("calibration %1 V, %2 V (axis \"%3\")")
            .arg(FullScaleOf(form, 0))
            .arg(FullScaleOf(form, 1))
            .arg(form.LeftAxis()->titleText()),
        QStringLiteral("response %1 (visible %2)")
            .arg(OnOff(form.responseWindow->ToggleAction()))
            .arg(form.responseWindow->isVisible()),
        "response method " + form.responseWindow->method->currentText(),
        QStringLiteral("response from %1 to %2 Hz, %3 a decade (measured %4 to %5, %6)")
            .arg(form.responseWindow->startHz->value())
            .arg(form.responseWindow->stopHz->value())
            .arg(form.responseWindow->pointsPerDecade->value())
            .arg(form.responseWindow->MeasurementSettings().startHz)
            .arg(form.responseWindow->MeasurementSettings().stopHz)
            .arg(form.responseWindow->MeasurementSettings().pointsPerDecade),
        "response sweep " + form.responseWindow->sweepSeconds->text(),
        QStringLiteral("response level %1 (peak %2)")
            .arg(form.responseWindow->levelDbfs->text())
            .arg(form.responseWindow->MeasurementSettings().level),
        "response averages " + form.responseWindow->averages->text(),
        QStringLiteral("response reference %1 (measured with it %2)")
            .arg(form.responseWindow->reference->isChecked())
            .arg(form.responseWindow->MeasurementSettings().withReference),
        "response smoothing " + form.responseWindow->smoothing->currentText(),
        "response phase " + form.responseWindow->phaseView->currentText(),
        "response faint " + form.responseWindow->faintTrace->currentText(),
    };
}

// The text must match in full, with its digit grouping and punctuation, as in "16,384" or
// "Exponential, 1/16". A miss is recorded as a test failure that names both the entry and the
// menu.
QAction* Entry(const QMenu* menu, const QString& text) {
    for (QAction* entry : menu->actions())
        if (entry->text() == text) return entry;
    ADD_FAILURE() << "no entry " << text.toStdString() << " in " << menu->title().toStdString();
    return nullptr;
}

// The fixture holds one window at a time on a device that outlives it. Menus and actions belong to
// the current form, so a reference taken from them must not be used after NewWindow() or
// form.reset().
class WindowSetup : public WindowOnScriptedDevice {
  protected:
    void SetUp() override {
        // The names go in before the base class sets up, so that the first listing of devices
        // already finds them.
        device->SetInputDeviceNames(kDevices);
        WindowOnScriptedDevice::SetUp();
        WaitForTheDeviceList();
    }

    // Emitting the menu's own signals stands in for a user opening and closing it, without a popup
    // that would take the focus. Between the two, the wait lasts until the menu shows the newest
    // list; entries looked up by text before that could be missing.
    void WaitForTheDeviceList() {
        emit form->inputDevices->Menu()->aboutToShow();
        ASSERT_TRUE(WaitUntil([&] { return form->inputDevices->ShowsTheNewestList(); }));
        emit form->inputDevices->Menu()->aboutToHide();
    }

    // A new window, as at the program's next start: the system's default device, every choice at its start.
    void NewWindow() {
        // The old window is destroyed before the next is made, so the two never share the device.
        // The device keeps its chosen input across windows, so the choice is reset in between;
        // otherwise "USB Mic" would still be chosen and the new window would not be at its start.
        form.reset();
        device->ChooseInputDevice("");
        form = std::make_unique<TMainForm>();
        form->show();
        form->activateWindow();
        // Qt delivers a window's shortcuts only while that window is active, so a later Key()
        // depends on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        WaitForTheDeviceList();
    }

    // The key goes to a child widget of the window, from where Qt looks it up among the window's
    // shortcuts, as it does for a real key press.
    void Key(QKeyCombination key) { QTest::keyClick(form->btnStartStop, key.key(), key.keyboardModifiers()); }

    // The same click starts a stopped window and stops a running one, so callers use it in pairs
    // to leave the window as they found it.
    void StartStop() { QTest::mouseClick(form->btnStartStop, Qt::LeftButton); }

    // The spectrum's channel 2 is enabled by the first sweep with two channels: a run of the generator.
    void RunUntilTwoChannelsAreDrawn() {
        // The window must be stopped on entry, since this first click would otherwise stop it. A
        // format with two channels must be chosen too, or the action waited for is never enabled.
        StartStop();
        ASSERT_TRUE(WaitUntil([&] { return form->spectrumWindow->ChannelAction(1)->isEnabled(); }));
        StartStop();
    }

    // Every choice away from the start, each made as the user makes it.
    void ChooseEverythingByHand() {
        Entry(form->inputDevices->Menu(), "USB Mic")->trigger();
        // The stereo format comes before the choices that need a second channel: with one channel
        // recorded, X-Y mode refuses to be switched.
        FormatEntry("16-bit stereo, 48,000 Hz")->trigger();
        Pick(form->cmbSource, 2);
        Pick(form->cmbHorizResolution, 1);
        Pick(form->cmbVertResolution, 2);
        Pick(form->cmbTriggerType, 2);
        // Setting the value does not send sliderReleased, which ends a real drag, so the signal is
        // emitted by hand on the next line. Shown() then reads the level from the slider, from its
        // label and from the painter.
        form->tkbTriggerLevel->setValue(-37);
        emit form->tkbTriggerLevel->sliderReleased();
        form->triggerControls->SetPositionPercent(33);  // the marker dragged
        Entry(form->triggerControls->hysteresisMenu, "8")->trigger();
        form->triggerControls->normalAction->trigger();
        Entry(form->triggerControls->holdOffMenu, "10 ms")->trigger();
        // Index 1 is the second channel, which can be triggered on only because the stereo format
        // was chosen above.
        form->captureFormats->TriggerAction(1)->trigger();
        form->triggerControls->marksAction->trigger();
        form->captureFormats->ChannelAction(0)->trigger();
        form->captureFormats->ChannelAction(1)->trigger();
        form->xyMode->action->trigger();
        form->instrument->measurementsAction->trigger();
        form->instrument->cursorsAction->trigger();
        form->traceView->interpolationAction->trigger();
        const TSpectrumWindow::TMenus& spectrum = form->spectrumWindow->Menus();
        Entry(spectrum.fftSize, "16,384")->trigger();
        Entry(spectrum.window, "Flat-top (amplitude)")->trigger();
        Entry(spectrum.averaging, "Exponential, 1/16")->trigger();
        spectrum.peakHold->trigger();
        spectrum.logFrequency->trigger();
        Entry(spectrum.dbPerDivision, "5 dB")->trigger();
        Entry(spectrum.referenceLevel, "-20 dBFS")->trigger();
        spectrum.quality->trigger();
        spectrum.harmonics->trigger();
        // The result of CalibrateFullScale() is dereferenced at once, so the value has to be one
        // it accepts. Only channel 0 is calibrated; the other keeps what it had, so the line in
        // Shown() tells the two apart.
        form->calibration->SetCalibration(0, *CalibrateFullScale(2.5).calibration);
        // This run has to come before the spectrum's channel 2 is triggered, because triggering a
        // disabled QAction does nothing and the choice would be silently left out.
        RunUntilTwoChannelsAreDrawn();
        form->spectrumWindow->ChannelAction(1)->trigger();
        form->spectrumWindow->ToggleAction()->trigger();
        TResponseWindow& response = *form->responseWindow;
        Pick(response.method, 1);
        // The four boxes share one type, which the braced list needs to be deduced, and so the
        // values are written as doubles. The range rises from 50 to 5000 Hz; a stop that is not
        // above the start is refused when a setup is opened.
        for (auto [box, value] :
             {std::pair{response.startHz, 50.0}, std::pair{response.stopHz, 5000.0},
              std::pair{response.sweepSeconds, 3.0}, std::pair{response.levelDbfs, -20.0}})
            box->setValue(value);
        response.pointsPerDecade->setValue(12);
        response.averages->setValue(3);
        response.reference->click();
        Pick(response.smoothing, 5);
        Pick(response.phaseView, 2);
        Pick(response.faintTrace, 1);
        response.ToggleAction()->trigger();
        // The spectrum and response windows opened above may have taken the activation. The main
        // window takes it back here, so that the Ctrl+S which follows in the round-trip test
        // reaches it.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // With() writes its contents to the next of setup1.json, setup2.json and so on, and the
    // expected texts quote those names. Googletest makes a new fixture for each test, so the count
    // starts again at 1 every time.
    FilesInAFolder files{QStringLiteral("setup")};
};

TEST_F(WindowSetup, TheChartMenuEndsWithSaveAndOpenAndTheirShortcutsAreTheWindowsOwn) {
    const QList<QAction*> menu = form->chartMenu->actions();
    // The entries are counted from the end: save, open, separator, Quit. The assertion stops the
    // test before an index such as size() - 4 could become negative.
    ASSERT_GE(menu.size(), 4);
    // Only Quit, after a separator, comes after them.
    EXPECT_EQ(menu[menu.size() - 4], form->setupMenu->saveAction);
    EXPECT_EQ(menu[menu.size() - 3], form->setupMenu->openAction);
    EXPECT_TRUE(menu[menu.size() - 2]->isSeparator());
    EXPECT_EQ(menu.last(), form->quitAction);
    EXPECT_EQ(form->setupMenu->saveAction->text(), "Save setup...");
    EXPECT_EQ(form->setupMenu->openAction->text(), "Open setup...");
    EXPECT_EQ(form->setupMenu->saveAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(form->setupMenu->openAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    // No shortcut of the window is taken twice.
    QStringList taken;
    for (const QAction* action : form->actions()) {
        // Actions without a shortcut all give the same empty text and would be reported as
        // duplicates of one another.
        if (action->shortcut().isEmpty()) continue;
        const QString shortcut = action->shortcut().toString();
        EXPECT_FALSE(taken.contains(shortcut)) << shortcut.toStdString();
        taken << shortcut;
    }
    // The loop above would also pass if it had met no shortcuts at all. This shows that both
    // actions belong to the window itself, which lets their keys work while the chart menu is
    // closed.
    EXPECT_TRUE(taken.contains("Ctrl+S") && taken.contains("Ctrl+L"));
}

TEST_F(WindowSetup, EveryChoiceSavedIsOpenedInANewWindow) {
    const QStringList atStart = Shown(*form, *device);
    ChooseEverythingByHand();
    const QStringList chosen = Shown(*form, *device);
    // Every line differs from the start: each choice is one the setup has to carry.
    for (qsizetype line = 0; line < chosen.size(); ++line) EXPECT_NE(chosen[line], atStart[line]);

    const QString path = files.Path("bench.json");
    {
        // The answer must be in place before the key is pressed, because the file dialog opens in
        // response to that key. The braces end its life before the next dialog, and a non-null
        // seen proves that a dialog did appear.
        FileDialogAnswer answer(path);
        Key(Qt::CTRL | Qt::Key_S);
        EXPECT_NE(answer.seen, nullptr);
    }
    ASSERT_TRUE(QFile::exists(path));

    NewWindow();
    // The new window has to be back at the start; if it had kept any choice, finding that choice
    // after opening the file would prove nothing.
    ASSERT_EQ(Shown(*form, *device), atStart);
    {
        FileDialogAnswer answer(path);
        Key(Qt::CTRL | Qt::Key_L);
        EXPECT_NE(answer.seen, nullptr);
    }
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    // The spectrum's channel 2 waits for the first sweep that brings it.
    EXPECT_EQ(form->spectrumWindow->ChannelAction(1)->isChecked(), false);
    // The comparison has to wait for this run: the saved choice for the spectrum's channel 2 takes
    // effect only once its action is enabled, and chosen was read with that choice already made.
    RunUntilTwoChannelsAreDrawn();
    EXPECT_EQ(Shown(*form, *device), chosen);
}

TEST_F(WindowSetup, ASetupOfNoEntriesAndTheWindowsOwnChangeNothing) {
    const QStringList atStart = Shown(*form, *device);
    // An entry that is absent leaves its choice alone, and the returned list of problems is empty.
    EXPECT_TRUE(ApplySetup(*form, TSetup{}).isEmpty());
    EXPECT_EQ(Shown(*form, *device), atStart);
    // What CollectSetup() writes must be accepted by ApplySetup() without a problem, and
    // collecting once more must give an equal setup.
    const TSetup own = CollectSetup(*form);
    EXPECT_TRUE(ApplySetup(*form, own).isEmpty());
    EXPECT_EQ(Shown(*form, *device), atStart);
    EXPECT_TRUE(CollectSetup(*form) == own);
}

// Each file holds "timeSpanMs": 20 beside what is wrong: the box names the entry, and 20 ms is chosen all the
// same, unless the file is refused whole.
TEST_F(WindowSetup, WhatTheWindowCannotTakeIsNamedInABoxAndTheRestApplies) {
    // This makes the third case fail at the device and not in reading the file: 96,000 Hz, two
    // channels and 16 bits are a well-formed format that the scripted device turns down.
    device->RefuseFormat("", PcmFormat(96000, 2, 16));
    // The cases are tied to their order, because the third call of With() writes setup3.json and
    // the third text names that file; a case put in between shifts the names after it. Each box
    // text is only the beginning of what is expected, which leaves room for the JSON parser's own
    // words after "the file is not JSON: ".
    const struct {
        const char* name;
        QByteArray contents;
        const char* box;
        bool timeSpanApplied;
    } cases[] = {
        {"a level beyond the slider", R"({"version": 1, "timeSpanMs": 20, "trigger": {"level": 300}})",
         "These entries of the setup setup1.json were not applied; the others were:\n"
         "  trigger.level: takes a whole number from -128 to 127, not 300",
         true},
        {"a device that is not here", R"({"version": 1, "timeSpanMs": 20, "input": {"device": "Nope"}})",
         "These entries of the setup setup2.json were not applied; the others were:\n"
         "  input.device: there is no capture device named \"Nope\"",
         true},
        {"a format the device cannot record",
         R"({"version": 1, "timeSpanMs": 20, "input": {"format": {"rateHz": 96000, "channels": 2, "bits": 16}}})",
         "These entries of the setup setup3.json were not applied; the others were:\n"
         "  input.format: the capture device cannot record 16-bit stereo, 96,000 Hz",
         true},
        {"X-Y mode with one channel recorded", R"({"version": 1, "timeSpanMs": 20, "display": {"xy": true}})",
         "These entries of the setup setup4.json were not applied; the others were:\n"
         "  display.xy: \"X-Y mode\" cannot be switched now",
         true},
        {"a frequency response range that falls",
         R"({"version": 1, "timeSpanMs": 20, "response": {"startHz": 5000, "stopHz": 100}})",
         "These entries of the setup setup5.json were not applied; the others were:\n"
         "  response.stopHz: 100 Hz is not above the start, 5000 Hz",
         true},
        {"no JSON", "timeSpanMs = 20",
         "The setup setup6.json cannot be opened:\n  the file is not JSON: ", false},
        {"a later version", R"({"version": 9, "timeSpanMs": 20})",
         "The setup setup7.json cannot be opened:\n  version: the file is of version 9, from a later "
         "program; "
         "this one reads setups up to version 1",
         false},
    };
    // One window serves all the cases, so each starts from what the last one left. The X-Y case
    // relies on this: the stereo format before it was refused, so one channel is still recorded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening 20 ms selects entry 1, so the time span is first moved to entry 3. Without this,
        // the 20 ms left by one case would pass for an applied entry in the next.
        Pick(form->cmbHorizResolution, 3);
        const QStringList before = Shown(*form, *device);
        boxes.boxes.clear();
        form->setupMenu->OpenFrom(files.With(c.contents));
        // This is an assertion and not an expectation because the lines below read boxes[0].
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(boxes.boxes[0].text.startsWith(QString::fromUtf8(c.box)))
            << boxes.boxes[0].text.toStdString();
        EXPECT_EQ(boxes.boxes[0].caption, "Open setup");
        QStringList expected = before;
        // Index 1 is the time span's line in Shown(). The three spaces are one from "time span "
        // and two that pad the number in the combo box's own text, "  20 ms".
        if (c.timeSpanApplied) expected[1] = "time span   20 ms";
        EXPECT_EQ(Shown(*form, *device), expected) << "nothing else changed";
    }
    boxes.boxes.clear();
    // Path() only names a file in the folder and nothing is written there, so the file is missing
    // when it is opened.
    form->setupMenu->OpenFrom(files.Path("missing.json"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "The setup missing.json cannot be opened:\n  there is no such file");
}

// A file of 40,000 stray names, or of one of 900,000 characters: the box lists 20 short lines and how many
// more, and fits on the screen when shown as the program shows it.
TEST_F(WindowSetup, TheBoxOfAFileWithManyOrLongProblemsFitsOnTheScreen) {
    QByteArray strays;
    // Each name brings its own leading comma, as in , "k0": 1, so the whole run can follow the
    // version or the time span directly and needs only a closing brace after it.
    for (int i = 0; i < 40000; ++i) strays += ", \"k" + QByteArray::number(i) + "\": 1";
    const QString longName(900000, 'x');
    // Every entry a text of 900 characters: 31 entries refuse it at length, and the window cannot find the
    // capture device it names, 32 problems in all.
    QJsonObject everyEntry{{"version", 1}};
    const QString longText(900, 'y');
    for (const char* top : {"source", "timeSpanMs", "verticalRange"}) everyEntry.insert(top, longText);
    // With the three entries inserted above, the groups make 3 + 8 + 2 + 6 + 11 + 2 = 32 entries.
    // The box lists 20 of them, which gives the "and 12 more" expected below.
    const std::pair<const char*, std::vector<const char*>> groups[] = {
        {"trigger",
         {"type", "level", "positionPercent", "hysteresis", "mode", "holdOffMs", "channel", "marks"}},
        {"input", {"device", "format"}},
        {"display", {"channel1", "channel2", "xy", "measurements", "cursors", "interpolation"}},
        {"spectrum",
         {"open", "channel", "fftSize", "window", "averaging", "peakHold", "logFrequency", "dbPerDivision",
          "referenceDbfs", "quality", "harmonics"}},
        {"calibration", {"channel1", "channel2"}},
    };
    for (const auto& [group, keys] : groups) {
        QJsonObject entries;
        for (const char* key : keys) entries.insert(key, longText);
        everyEntry.insert(group, entries);
    }
    // The line counts are the heading plus the problems: 1 + 21 is the heading, 20 problems and
    // the line that counts the rest, 40,000 - 20 = 39,980. The long name stands alone, so its box
    // has 1 + 1 lines; the name is cut to 37 characters and three dots, 40 in all.
    const struct {
        const char* name;
        QByteArray contents;
        const char* firstLine;
        qsizetype lines;
        QString lastLine;
    } cases[] = {
        {"40,000 stray names and a good entry", R"({"version": 1, "timeSpanMs": 20)" + strays + "}",
         "These entries of the setup setup1.json were not applied; the others were:", 1 + 21,
         "  and 39980 more"},
        {"40,000 stray names alone", R"({"version": 1)" + strays + "}",
         "The setup setup2.json cannot be opened:", 1 + 21, "  and 39980 more"},
        {"every entry a long text", QJsonDocument(everyEntry).toJson(),
         "These entries of the setup setup3.json were not applied; the others were:", 1 + 21,
         "  and 12 more"},
        {"a stray name of 900,000 characters", R"({"version": 1, ")" + longName.toUtf8() + R"(": 1})",
         "The setup setup4.json cannot be opened:", 1 + 1, "  " + QString(37, 'x') + "...: no such entry"},
    };
    // The available geometry leaves out the space that panels and task bars take, so it is a
    // stricter limit than the full screen.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        form->setupMenu->OpenFrom(files.With(c.contents));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        // A line break at the end of the text would add an empty last line here and fail both the
        // count and the comparison of the last line.
        const QStringList lines = boxes.boxes[0].text.split('\n');
        EXPECT_EQ(lines.first(), c.firstLine);
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines.last(), c.lastLine);
        // The 2 is for the two spaces that indent each problem. The heading goes through the same
        // check and has to keep within the limit too.
        for (const QString& line : lines)
            EXPECT_LE(line.size(), 2 + kLongestProblemShown) << line.toStdString();
        // As platform::Application shows a box.
        QMessageBox box(QMessageBox::NoIcon, boxes.boxes[0].caption, boxes.boxes[0].text, QMessageBox::Ok);
        // show() returns at once, where exec() would wait for a user to close the box. The sizes
        // are read only after the box is exposed, when it has been laid out.
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        // The size hint is checked beside the actual size because a window can be held to the
        // screen while its contents ask for more room, which would hide a text that is too long.
        EXPECT_LE(box.sizeHint().width(), screen.width());
        EXPECT_LE(box.sizeHint().height(), screen.height());
        EXPECT_LE(box.width(), screen.width());
        EXPECT_LE(box.height(), screen.height());
        std::cout << c.name << ": box " << box.width() << " x " << box.height() << " on a screen of "
                  << screen.width() << " x " << screen.height() << "\n";
    }
}

TEST_F(WindowSetup, TheSourceIsNotChangedWhileRunning) {
    Pick(form->cmbSource, 1);
    StartStop();
    // The file is opened between the two clicks, while the window runs. The refused source comes
    // first in the file, yet the time span after it must still be applied.
    form->setupMenu->OpenFrom(files.With(R"({"version": 1, "source": "triangle", "timeSpanMs": 20})"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.endsWith("  source: it is chosen while the window is stopped"))
        << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(form->cmbSource->currentIndex(), 1);
    // Entry 1 of the time spans is the 20 ms that the file asks for.
    EXPECT_EQ(form->cmbHorizResolution->currentIndex(), 1);
    StartStop();
}

TEST_F(WindowSetup, SavingWhereNoFileCanBeMadeShowsTheErrorBox) {
    // The path given is that of the folder itself. A folder cannot be opened for writing as a
    // file, whatever rights the account has, so the failure does not depend on the machine.
    platform::Application::RunHandler([&] { form->setupMenu->SaveTo(files.Folder()); });
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith("Cannot create file")) << boxes.boxes[0].text.toStdString();
}

// As main() runs it: the command line reads the setup and chooses its device and format, the window applies
// the rest.
TEST_F(WindowSetup, TheCommandLinesSetupOpensTheWindowWithItsChoices) {
    const QStringList atStart = Shown(*form, *device);
    ChooseEverythingByHand();
    const QStringList chosen = Shown(*form, *device);
    const QString path = files.Path("bench.json");
    form->setupMenu->SaveTo(path);
    // The window goes before the command line is read, since in the program none exists yet at
    // that point. With the device's choice reset as well, the "USB Mic" found below can only have
    // come from the setup file.
    form.reset();
    device->ChooseInputDevice("");

    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    TCaptureFormat format;
    TSetup setup;
    // An empty result means that the program should go on and open its window; a number is the
    // status to exit with. The device is chosen during the call, while the format and the
    // remaining choices come back through the last two arguments.
    const std::optional<int> status = RunCommandLine({"oscilloscope", "--setup", path}, "1.0", *device,
                                                     outStream, errStream, &format, &setup);
    ASSERT_FALSE(status.has_value()) << err.toStdString();
    EXPECT_TRUE(out.isEmpty() && err.isEmpty());
    EXPECT_EQ(device->ChosenInputDevice(), "USB Mic");
    // The inner parentheses keep the commas between the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ(format, (TCaptureFormat{48000, 2, 16}));
    form = std::make_unique<TMainForm>();
    // The format has to be chosen before the setup is applied, because X-Y mode and the other
    // choices for a second channel depend on two channels being recorded.
    form->captureFormats->Choose(format);
    EXPECT_TRUE(ApplySetup(*form, setup).isEmpty());
    form->show();
    // As in the round trip through the menu, the spectrum's channel 2 gets its saved choice only
    // after a run. The start button is clicked with the mouse, so no wait for activation is needed
    // here.
    RunUntilTwoChannelsAreDrawn();
    EXPECT_EQ(Shown(*form, *device), chosen);

    // A wrong entry: status 2, the entry named on standard error, the window never opened.
    const QString bad = files.With(R"({"version": 1, "timeSpanMs": 20, "trigger": {"level": 300}})");
    err.clear();
    // The same mistake that the window reports in a box while applying the 20 ms stops the command
    // line altogether: the good entry beside it does not turn the status into a success.
    EXPECT_EQ(RunCommandLine({"oscilloscope", "--setup", bad}, "1.0", *device, outStream, errStream, &format,
                             &setup),
              2);
    EXPECT_EQ(err,
              "oscilloscope: " + bad + ": trigger.level: takes a whole number from -128 to 127, not 300\n");
    // If the choices made by hand had left the window as it started, the equality with chosen
    // above would have shown nothing.
    EXPECT_NE(atStart, chosen);
}

}  // namespace
