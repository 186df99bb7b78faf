// The instrument panel in the window, against the scripted sound device: closed at the start and the window
// as it was; Ctrl+D opens it beside the chart; each of its controls follows its setting whoever changes it
// (a setup, a shortcut, the menu) and changes it as the menu would (a table over the settings, both ways);
// the status line; the keyboard (reading order, the Menu key and Shift+F10, Ctrl+Q, the cursors, the mark
// of the focus); what a screen reader is told (QAccessible); the small faults (channel 2 over channel 1, the
// Open setup dialog's folder).
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QValueAxis>
#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>

#include "AutosetRun.h"
#include "CalibrationDialog.h"
#include "CaptureFormatMenu.h"
#include "ChartBand.h"
#include "ChartView.h"
#include "Cursors.h"
#include "DeviceMenu.h"
#include "FocusMark.h"
#include "Instrument.h"
#include "InstrumentPanel.h"
#include "MainFormImpl.h"
#include "ResponseWindow.h"
#include "Session.h"
#include "Settings.h"
#include "SetupMenu.h"
#include "ShortcutsWindow.h"
#include "SpectrumWindow.h"
#include "StatusLine.h"
#include "Trace.h"
#include "TraceView.h"
#include "TriggerControls.h"
#include "VerticalControls.h"
#include "WindowSetup.h"
#include "XYMode.h"
#include "support/ComboBoxes.h"
#include "support/FileDialogAnswer.h"
#include "support/SavedBitmap.h"
#include "support/Waiting.h"
#include "support/WindowOnScriptedDevice.h"

using testing_support::WaitUntil;

namespace {

// A sine of `amplitude` at `hz`, `count` samples at `rateHz`, rounded to whole sample units.
std::vector<float> Sine(double hz, double amplitude, int count, double rateHz = 20000.0) {
    std::vector<float> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(
            static_cast<float>(std::round(amplitude * std::sin(2 * std::numbers::pi * hz * i / rateHz))));
    return samples;
}

// A control that Tab stops at (not the editor inside a number box, which its box stands for).
bool TakesTab(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<const QAbstractSpinBox*>(w->parentWidget());
}

class InstrumentPanel : public testing_support::WindowOnScriptedDevice {
  protected:
    TInstrumentPanel& Panel() const { return *form->instrumentPanel; }
    void Key(QKeyCombination key, QWidget* focus = nullptr) {
        QWidget* target = focus ? focus : form->btnStartStop;
        target->setFocus();
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
    }
    void Open() {
        Key(Qt::CTRL | Qt::Key_D);
        ASSERT_TRUE(Panel().isVisible());
    }
    // The panel's control in `group` that a screen reader names `name`.
    template <typename Control>
    Control* Find(const char* group, const char* name) const {
        TPanelGroup* box = Panel().Group(QString::fromUtf8(group));
        if (!box) return nullptr;
        for (Control* control : box->findChildren<Control*>())
            if (control->accessibleName() == QString::fromUtf8(name)) return control;
        return nullptr;
    }
    void ChooseStereo() {
        for (QAction* entry : form->captureFormats->Menu()->actions())
            if (entry->text() == QStringLiteral("16-bit stereo, 48,000 Hz")) entry->trigger();
        ASSERT_EQ(form->session->Format().channels, 2);
    }
    void Plot(const std::vector<float>& channel1, const std::vector<float>& channel2 = {},
              double rateHz = 20000.0) {
        form->trace->Plot(TSweep{{channel1, channel2}, rateHz});
        QCoreApplication::processEvents();
    }
};

TEST_F(InstrumentPanel, ClosedAtTheStartItOpensBesideTheChartWhichKeepsItsSize) {
    EXPECT_FALSE(Panel().isVisible());
    EXPECT_EQ(form->size(), QSize(742, 473));
    EXPECT_EQ(form->minimumSize(), QSize(742, 473));
    QAction* entry = Panel().toggleAction;
    EXPECT_EQ(entry->text(), "Instrument panel");
    EXPECT_EQ(entry->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
    EXPECT_TRUE(entry->isCheckable());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(form->chartMenu->actions().value(0), entry) << "first in the chart's menu";
    EXPECT_TRUE(form->actions().contains(entry));
    const QRect chartBefore = form->Chart->geometry();

    Open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(form->width(), 742 + Panel().width());
    EXPECT_EQ(form->height(), 473);
    EXPECT_EQ(form->Chart->geometry(), chartBefore) << "the chart keeps its place and size";
    EXPECT_GE(Panel().geometry().left(), form->Chart->geometry().right()) << "beside the chart, not over it";
    const QStringList titles = [&] {
        QStringList t;
        for (const TPanelGroup* group : Panel().Groups()) t << group->title();
        return t;
    }();
    EXPECT_EQ(titles, QStringList({"Acquire", "Horizontal", "Vertical", "Trigger", "Measure", "Analyse",
                                   "Frequency response"}));

    Key(Qt::CTRL | Qt::Key_D);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Panel().isVisible());
    EXPECT_EQ(form->size(), QSize(742, 473));
    EXPECT_EQ(form->minimumSize(), QSize(742, 473));
    EXPECT_EQ(form->Chart->geometry(), chartBefore);
}

// The panel opened, its new controls looked at, and closed again: the saved bitmap is the same, byte for
// byte.
TEST_F(InstrumentPanel, ClosedItLeavesTheSavedBitmapAsItWas) {
    Plot(Sine(1000, 63, 2000));
    QTemporaryDir folder;
    const auto saved = [&] {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const QString path = folder.filePath(QStringLiteral("chart.bmp"));
        SaveChartToBitmapFile(form->Chart, path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    const QByteArray before = saved();
    ASSERT_GT(before.size(), 1000);
    Open();
    auto* knob = Find<QAbstractSpinBox>("Vertical", "Channel 1 scale");
    ASSERT_NE(knob, nullptr);
    knob->setFocus();
    Find<QComboBox>("Horizontal", "Time base")->setFocus();
    Key(Qt::CTRL | Qt::Key_D);
    EXPECT_EQ(saved(), before);
}

// A setting as the panel shows it and as a setup holds it.
struct SettingCase {
    const char* name;
    const char* group;
    const char* control;  // its accessible name: the label beside it, or a check box's text
    // Sets the setting to a value other than its default in a setup.
    std::function<void(TSetup&)> set;
    // What the panel shows for that value: the drop-down list's entry, "on" for a check box, or the number.
    const char* shown;
    // Whether a setup collected from the window holds that value.
    std::function<bool(const TSetup&)> holds;
    // What a setup sets first, in each window, for the value to mean what it says (a calibration).
    std::function<void(TSetup&)> given = {};
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

const SettingCase kSettingCases[] = {
    {"Source", "Acquire", "Source", [](TSetup& s) { s.source = "square"; }, "Square Wave - 250Hz",
     [](const TSetup& s) { return s.source == "square"; }},
    {"Format", "Acquire", "Input format",
     [](TSetup& s) {
         s.format = TCaptureFormat{96000, 2, 16};
     },
     "16-bit stereo, 96,000 Hz",
     [](const TSetup& s) {
         return s.format == TCaptureFormat{96000, 2, 16};
     }},
    {"TimeSpan", "Horizontal", "Time base", [](TSetup& s) { s.timeSpanMs = 20; }, "20 ms",
     [](const TSetup& s) { return s.timeSpanMs == 20; }},
    {"TimeBaseBeyondHorizView", "Horizontal", "Time base", [](TSetup& s) { s.timeSpanMs = 0.5; }, "0.5 ms",
     [](const TSetup& s) { return s.timeSpanMs == 0.5; }},
    {"Interpolation", "Horizontal", "Interpolation", [](TSetup& s) { s.interpolation = true; }, "on",
     [](const TSetup& s) { return s.interpolation == true; }},
    {"VerticalRange", "Vertical", "Vert. View", [](TSetup& s) { s.verticalRange = 60; }, "-60 -> 60",
     [](const TSetup& s) { return s.verticalRange == 60; }},
    {"Channel1Shown", "Vertical", "Channel 1", [](TSetup& s) { s.channel1Shown = false; }, "off",
     [](const TSetup& s) { return s.channel1Shown == false; }},
    {"Channel2Shown", "Vertical", "Channel 2", [](TSetup& s) { s.channel2Shown = false; }, "off",
     [](const TSetup& s) { return s.channel2Shown == false; }},
    // A division of the panel's whole range (-128 to 127) is 31.875 units: the next step up is 50, down 20.
    {"Channel1Scale", "Vertical", "Channel 1 scale", [](TSetup& s) { s.channel1Scale = 50; }, "50 units/div",
     [](const TSetup& s) { return s.channel1Scale == 50; }},
    {"Channel2Scale", "Vertical", "Channel 2 scale", [](TSetup& s) { s.channel2Scale = 20; }, "20 units/div",
     [](const TSetup& s) { return s.channel2Scale == 20; }},
    {"Channel1ScaleInVolts", "Vertical", "Channel 1 scale", [](TSetup& s) { s.channel1Scale = 1; }, "1 V/div",
     [](const TSetup& s) { return s.channel1Scale == 1; },
     // 0.02 V a unit: the panel's division is 0.6375 V, the next step up 1 V.
     [](TSetup& s) { s.channel1FullScaleVolts = 2.56; }},
    {"Channel1OwnScale", "Vertical", "Channel 1: Vert. View scale", [](TSetup& s) { s.channel1Scale = 5; },
     "off", [](const TSetup& s) { return s.channel1Scale && *s.channel1Scale > 0; }},
    {"Channel1Position", "Vertical", "Channel 1 position", [](TSetup& s) { s.channel1Position = 0.5; },
     "0.5 div", [](const TSetup& s) { return s.channel1Position == 0.5; }},
    {"Channel2Position", "Vertical", "Channel 2 position", [](TSetup& s) { s.channel2Position = -0.25; },
     "-0.25 div", [](const TSetup& s) { return s.channel2Position == -0.25; }},
    {"Channel1Coupling", "Vertical", "Channel 1 coupling", [](TSetup& s) { s.channel1Coupling = "ac"; }, "AC",
     [](const TSetup& s) { return s.channel1Coupling == "ac"; }},
    {"Channel2Coupling", "Vertical", "Channel 2 coupling", [](TSetup& s) { s.channel2Coupling = "ac"; }, "AC",
     [](const TSetup& s) { return s.channel2Coupling == "ac"; }},
    {"Channel1Invert", "Vertical", "Invert channel 1", [](TSetup& s) { s.channel1Inverted = true; }, "on",
     [](const TSetup& s) { return s.channel1Inverted == true; }},
    {"Channel2Invert", "Vertical", "Invert channel 2", [](TSetup& s) { s.channel2Inverted = true; }, "on",
     [](const TSetup& s) { return s.channel2Inverted == true; }},
    {"TriggerType", "Trigger", "Trigger", [](TSetup& s) { s.triggerType = "falling"; }, "Descendente",
     [](const TSetup& s) { return s.triggerType == "falling"; }},
    {"TriggerLevel", "Trigger", "Nível do Trigger", [](TSetup& s) { s.triggerLevel = -20; }, "-20",
     [](const TSetup& s) { return s.triggerLevel == -20; }},
    // Channel 1 calibrated at 2.56 V full scale: 0.02 V a unit, -20 units are -0.4 V.
    {"TriggerLevelInVolts", "Trigger", "Nível do Trigger", [](TSetup& s) { s.triggerLevel = -20; }, "-400 mV",
     [](const TSetup& s) { return s.triggerLevel == -20; },
     [](TSetup& s) { s.channel1FullScaleVolts = 2.56; }},
    {"TriggerChannel", "Trigger", "Trigger source", [](TSetup& s) { s.triggerChannel = 2; },
     "Trigger on channel 2", [](const TSetup& s) { return s.triggerChannel == 2; }},
    {"TriggerPosition", "Trigger", "Trigger position", [](TSetup& s) { s.triggerPositionPercent = 25; },
     "25 %", [](const TSetup& s) { return s.triggerPositionPercent == 25; }},
    {"TriggerMode", "Trigger", "Mode", [](TSetup& s) { s.triggerMode = "normal"; }, "Normal",
     [](const TSetup& s) { return s.triggerMode == "normal"; }},
    {"HoldOff", "Trigger", "Hold-off", [](TSetup& s) { s.holdOffMs = 10; }, "10 ms",
     [](const TSetup& s) { return s.holdOffMs == 10; }},
    {"Hysteresis", "Trigger", "Hysteresis", [](TSetup& s) { s.hysteresis = 8; }, "8",
     [](const TSetup& s) { return s.hysteresis == 8; }},
    {"TriggerMarks", "Trigger", "Trigger marks", [](TSetup& s) { s.triggerMarks = true; }, "on",
     [](const TSetup& s) { return s.triggerMarks == true; }},
    {"Measurements", "Measure", "Measurements", [](TSetup& s) { s.measurements = true; }, "on",
     [](const TSetup& s) { return s.measurements == true; }},
    {"Cursors", "Measure", "Cursors", [](TSetup& s) { s.cursors = true; }, "on",
     [](const TSetup& s) { return s.cursors == true; }},
    {"XY", "Analyse", "X-Y mode", [](TSetup& s) { s.xyMode = true; }, "on",
     [](const TSetup& s) { return s.xyMode == true; }},
    {"SpectrumOpen", "Analyse", "Spectrum", [](TSetup& s) { s.spectrumOpen = true; }, "on",
     [](const TSetup& s) { return s.spectrumOpen == true; }},
    {"SpectrumChannel", "Analyse", "Spectrum of", [](TSetup& s) { s.spectrumChannel = 2; }, "Channel 2",
     [](const TSetup& s) { return s.spectrumChannel == 2; }},
    {"FftSize", "Analyse", "FFT size", [](TSetup& s) { s.fftSize = 16384; }, "16,384",
     [](const TSetup& s) { return s.fftSize == 16384; }},
    {"Window", "Analyse", "Window", [](TSetup& s) { s.windowFunction = "flat-top"; }, "Flat-top (amplitude)",
     [](const TSetup& s) { return s.windowFunction == "flat-top"; }},
    {"Averaging", "Analyse", "Averaging", [](TSetup& s) { s.averaging = "16"; }, "16",
     [](const TSetup& s) { return s.averaging == "16"; }},
    {"PeakHold", "Analyse", "Peak hold", [](TSetup& s) { s.peakHold = true; }, "on",
     [](const TSetup& s) { return s.peakHold == true; }},
    {"LogFrequency", "Analyse", "Logarithmic frequency", [](TSetup& s) { s.logFrequency = true; }, "on",
     [](const TSetup& s) { return s.logFrequency == true; }},
    {"DbPerDivision", "Analyse", "dB per division", [](TSetup& s) { s.dbPerDivision = 5; }, "5 dB",
     [](const TSetup& s) { return s.dbPerDivision == 5; }},
    {"ReferenceLevel", "Analyse", "Reference level", [](TSetup& s) { s.referenceDbfs = -20; }, "-20 dBFS",
     [](const TSetup& s) { return s.referenceDbfs == -20; }},
    {"Quality", "Analyse", "THD+N, SINAD, SNR", [](TSetup& s) { s.qualityReadout = true; }, "on",
     [](const TSetup& s) { return s.qualityReadout == true; }},
    {"Harmonics", "Analyse", "Harmonic levels", [](TSetup& s) { s.harmonicsReadout = true; }, "on",
     [](const TSetup& s) { return s.harmonicsReadout == true; }},
    {"ResponseOpen", "Frequency response", "Frequency response", [](TSetup& s) { s.responseOpen = true; },
     "on", [](const TSetup& s) { return s.responseOpen == true; }},
    {"ResponseMethod", "Frequency response", "Method", [](TSetup& s) { s.responseMethod = "stepped"; },
     "Stepped sine", [](const TSetup& s) { return s.responseMethod == "stepped"; }},
    {"ResponseStart", "Frequency response", "From", [](TSetup& s) { s.responseStartHz = 100; }, "100.0 Hz",
     [](const TSetup& s) { return s.responseStartHz == 100; }},
    {"ResponseStop", "Frequency response", "To", [](TSetup& s) { s.responseStopHz = 12500.5; }, "12500.5 Hz",
     [](const TSetup& s) { return s.responseStopHz == 12500.5; }},
};

class PanelSetting : public InstrumentPanel, public ::testing::WithParamInterface<SettingCase> {
  protected:
    void SetUp() override {
        InstrumentPanel::SetUp();
        // Two channels recorded and a sweep of them shown, so that every entry can be chosen.
        ChooseStereoAndPlot();
    }
    void ChooseStereoAndPlot() {
        ChooseStereo();
        const std::vector<float> silence(4800, 0.0f);
        Plot(silence, silence, 48000);
        Open();
        if (GetParam().given) {
            TSetup given;
            GetParam().given(given);
            EXPECT_TRUE(ApplySetup(*form, given).isEmpty());
            QCoreApplication::processEvents();
        }
    }
    void TearDown() override {
        form->spectrumWindow->close();
        form->responseWindow->close();
        InstrumentPanel::TearDown();
    }
    QWidget* Control() const {
        const SettingCase& c = GetParam();
        if (auto* combo = Find<QComboBox>(c.group, c.control)) return combo;
        if (auto* box = Find<QCheckBox>(c.group, c.control)) return box;
        return Find<QAbstractSpinBox>(c.group, c.control);  // a number, or a knob's steps
    }
    // What the control shows, as the table writes it.
    static QString Shown(QWidget* control) {
        if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText().trimmed();
        if (auto* box = qobject_cast<QCheckBox*>(control)) return box->isChecked() ? "on" : "off";
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) return spin->text();
        return QString();
    }
    // The user chooses `shown` on the control.
    static void Choose(QWidget* control, const QString& shown) {
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            const int index = combo->findText(shown, Qt::MatchFixedString);
            ASSERT_GE(index, 0) << shown.toStdString();
            testing_support::Pick(combo, index);
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
            if ((shown == "on") != box->isChecked()) box->click();  // as the user's click does
        } else if (auto* number = qobject_cast<QDoubleSpinBox*>(control)) {
            number->setFocus();
            number->selectAll();
            QTest::keyClicks(number, shown);
            QTest::keyClick(number, Qt::Key_Enter);
        } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
            spin->setFocus();
            spin->selectAll();
            QTest::keyClicks(spin, shown);
            QTest::keyClick(spin, Qt::Key_Enter);
        } else if (auto* knob = qobject_cast<QAbstractSpinBox*>(control)) {
            // Turned one way, then the other, a step a key, until it shows the value.
            knob->setFocus();
            for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down})
                for (int i = 0; i < 20 && knob->text() != shown; ++i) QTest::keyClick(knob, key);
        }
    }
};

TEST_P(PanelSetting, TheControlFollowsASetupAndItsChoiceReachesTheSetup) {
    const SettingCase& c = GetParam();
    QWidget* control = Control();
    ASSERT_NE(control, nullptr) << c.group << " has no control named " << c.control;
    const QString shownAtStart = Shown(control);
    ASSERT_NE(shownAtStart, QString::fromUtf8(c.shown)) << "the table's value is not the default";

    // A setup chooses it: the panel shows it.
    TSetup setup;
    c.set(setup);
    EXPECT_TRUE(ApplySetup(*form, setup).isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(control), QString::fromUtf8(c.shown));
    EXPECT_TRUE(c.holds(CollectSetup(*form)));

    // A window anew, at its first choices.
    form.reset();
    form = std::make_unique<TMainForm>();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ChooseStereoAndPlot();
    control = Control();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Shown(control), shownAtStart);
    EXPECT_FALSE(c.holds(CollectSetup(*form)));

    // The user chooses it on the panel: every other place holds it (a setup collected from the window reads
    // the menus' entries and the window's own controls).
    Choose(control, QString::fromUtf8(c.shown));
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(control), QString::fromUtf8(c.shown));
    EXPECT_TRUE(c.holds(CollectSetup(*form)));
    EXPECT_TRUE(boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(EverySetting, PanelSetting, ::testing::ValuesIn(kSettingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The panel follows the shortcuts and the menu's entries, and the window's own controls.
TEST_F(InstrumentPanel, FollowsTheShortcutsTheMenuAndTheWindowsControls) {
    Open();
    auto* mode = Find<QComboBox>("Trigger", "Mode");
    auto* position = Find<QComboBox>("Trigger", "Trigger position");
    auto* measurements = Find<QCheckBox>("Measure", "Measurements");
    auto* hold = Find<QCheckBox>("Acquire", "Hold");
    auto* span = Find<QComboBox>("Horizontal", "Time base");
    auto* level = Find<QSpinBox>("Trigger", "Nível do Trigger");
    auto* source = Find<QComboBox>("Acquire", "Source");
    ASSERT_TRUE(mode && position && measurements && hold && span && level && source);
    // A setting's control is found by its setup key too.
    EXPECT_EQ(Panel().findChild<QComboBox*>(QStringLiteral("trigger.mode")), mode);
    EXPECT_EQ(Panel().findChild<QSpinBox*>(QStringLiteral("trigger.level")), level);
    EXPECT_EQ(Panel().findChild<QCheckBox*>(QStringLiteral("display.measurements")), measurements);
    EXPECT_EQ(Panel().findChild<QComboBox*>(QStringLiteral("timeSpanMs")), span);

    Key(Qt::CTRL | Qt::Key_N);
    EXPECT_EQ(mode->currentText(), "Normal");
    Key(Qt::CTRL | Qt::Key_P);
    EXPECT_EQ(position->currentText(), "10 %");
    Key(Qt::CTRL | Qt::Key_M);
    EXPECT_TRUE(measurements->isChecked());
    Key(Qt::CTRL | Qt::Key_H);
    EXPECT_TRUE(hold->isChecked());
    form->instrument->holdAction->trigger();  // the menu's entry
    EXPECT_FALSE(hold->isChecked());
    // A dragged marker between the menu's positions: no entry of either is checked.
    form->triggerControls->SetPositionPercent(37);
    EXPECT_EQ(position->currentIndex(), -1);

    testing_support::Pick(form->cmbHorizResolution, 0);
    EXPECT_EQ(span->currentText(), "10 ms");
    form->tkbTriggerLevel->setFocus();
    QTest::keyClick(form->tkbTriggerLevel, Qt::Key_PageUp);
    EXPECT_EQ(level->value(), form->tkbTriggerLevel->value());
    EXPECT_NE(level->value(), 0);

    // Running, the source cannot be chosen, here as on the window's panel.
    auto* start = Find<QPushButton>("Acquire", "Start");
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(form->session->Running());
    EXPECT_FALSE(source->isEnabled());
    EXPECT_EQ(start->text(), "Stop");
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_FALSE(form->session->Running());
    EXPECT_TRUE(source->isEnabled());
    EXPECT_EQ(start->text(), "Start");
    // With one channel recorded, the second channel's entries are disabled, and so are their controls.
    EXPECT_FALSE(Find<QCheckBox>("Vertical", "Channel 2")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>("Analyse", "X-Y mode")->isEnabled());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(TriggerState, FollowsTheAcquisition) {
    struct Case {
        const char* name;
        TAcquisitionState state;
        const char* shown;
    };
    const Case cases[] = {
        {"stopped", {false, false, false, false, false}, "Stopped"},
        {"stopped, held", {false, true, false, false, false}, "Hold"},
        {"running free", {true, false, false, false, false}, "Auto"},
        {"running, at a crossing", {true, false, false, false, true}, "Trig'd"},
        {"Normal mode, no crossing", {true, false, false, true, true}, "Waiting"},
        {"single sweep armed", {true, false, true, false, true}, "Waiting"},
        {"held while running", {true, true, false, true, true}, "Hold"},
        {"rolling", {true, false, false, false, false, true}, "Roll"},
        {"rolling, held", {true, true, false, false, false, true}, "Hold"},
        {"rolling, stopped", {false, false, false, false, false, true}, "Stopped"},
    };
    for (const Case& c : cases) EXPECT_EQ(TriggerStateName(TriggerStateOf(c.state)), c.shown) << c.name;
    EXPECT_EQ(SpanPerDivision(10), "10 ms/div");
    EXPECT_EQ(SpanPerDivision(0.5), QString::fromUtf8("500 µs/div"));
    EXPECT_EQ(SpanPerDivision(2.5), "2.5 ms/div");
    EXPECT_EQ(SpanPerDivision(1000), "1 s/div");
    EXPECT_EQ(StatusText({"8-bit mono, 20,000 Hz", 10.0, TTriggerState::Triggered, 3}),
              QString::fromUtf8("8-bit mono, 20,000 Hz · 10 ms/div · Trig'd · Lost 3"));
    EXPECT_EQ(StatusText({"16-bit stereo, 48,000 Hz", std::nullopt, TTriggerState::Auto, 0}),
              QString::fromUtf8("16-bit stereo, 48,000 Hz · X-Y · Auto · Lost 0"));
}

TEST_F(InstrumentPanel, TheStatusLineShowsTheFormatTheDivisionAndTheTriggersState) {
    Open();
    const auto status = [&] { return Panel().Status(); };
    EXPECT_EQ(status(), QString::fromUtf8("8-bit mono, 20,000 Hz · 10 ms/div · Stopped · Lost 0"));
    // The generator's sine, free running: 100 ms sweeps on a time axis ticked every 10 ms.
    testing_support::Pick(form->cmbSource, 1);
    form->btnStartStop->click();
    ASSERT_TRUE(WaitUntil([&] { return status().contains(QStringLiteral("Auto")); }))
        << status().toStdString();
    EXPECT_TRUE(status().startsWith(QString::fromUtf8("8-bit mono, 20,000 Hz · 10 ms/div · ")));
    // A rising trigger: each sweep begins at a crossing.
    testing_support::Pick(form->cmbTriggerType, 1);
    ASSERT_TRUE(WaitUntil([&] { return status().contains(QStringLiteral("Trig'd")); }))
        << status().toStdString();
    // 20 ms sweeps, a division of 2 ms.
    testing_support::Pick(form->cmbHorizResolution, 1);
    ASSERT_TRUE(WaitUntil([&] { return status().contains(QStringLiteral(" 2 ms/div")); }))
        << status().toStdString();
    Key(Qt::CTRL | Qt::Key_H);
    EXPECT_TRUE(status().contains(QStringLiteral(" Hold ")));
    Key(Qt::CTRL | Qt::Key_H);
    // Normal mode at a level the sine never reaches: waiting.
    form->tkbTriggerLevel->setValue(127);
    form->tkbTriggerLevelChange();
    Key(Qt::CTRL | Qt::Key_N);
    ASSERT_TRUE(WaitUntil([&] { return status().contains(QStringLiteral("Waiting")); }))
        << status().toStdString();
    form->btnStartStop->click();
    EXPECT_TRUE(status().contains(QStringLiteral("Stopped")));
    // Closed, the line is not written; opened, it is written at once.
    Key(Qt::CTRL | Qt::Key_D);
    ChooseStereo();
    Key(Qt::CTRL | Qt::Key_D);
    EXPECT_TRUE(status().startsWith(QString::fromUtf8("16-bit stereo, 48,000 Hz · ")))
        << status().toStdString();
}

// However long the format and however many samples were lost, the status line shows the whole state and count
// within the panel's width, in two lines that keep their height: the format is what is cut short.
TEST_F(InstrumentPanel, TheStatusLineShowsTheWholeStateWithinThePanelsWidth) {
    Open();
    QCoreApplication::processEvents();
    QLabel* line = Panel().StatusLine();
    const int height = line->height();
    const QRect room = line->contentsRect().adjusted(line->margin(), 0, -line->margin(), 0);
    const QFontMetrics metrics = line->fontMetrics();
    struct Case {
        const char* name;
        TStatus status;
        const char* format;  // as shown: whole, or the start of it before "…"
        const char* state;
    };
    const Case cases[] = {
        {"the start's",
         {"8-bit mono, 20,000 Hz", 10.0, TTriggerState::Stopped, 0},
         "8-bit mono, 20,000 Hz",
         "10 ms/div · Stopped · Lost 0"},
        {"16-bit stereo, many lost",
         {"16-bit stereo, 48,000 Hz", 0.05, TTriggerState::Triggered, 123456789012},
         "16-bit stereo, 48,000 Hz",
         "50 µs/div · Trig'd · Lost 123456789012"},
        {"a device's long name in the format",
         {"16-bit stereo, 192,000 Hz, Built-in Audio Analog Stereo Monitor of the USB headset", 1000.0,
          TTriggerState::Waiting, 18446744073709551615ull},
         "16-bit stereo, 192,000 Hz, ",
         "1 s/div · Waiting · Lost 18446744073709551615"},
    };
    for (const Case& c : cases) {
        Panel().ShowStatus(c.status);
        QCoreApplication::processEvents();
        const QStringList lines = line->text().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << c.name;
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.format)))
            << c.name << ": " << lines[0].toStdString();
        EXPECT_EQ(lines[1], QString::fromUtf8(c.state)) << c.name;
        for (const QString& shown : lines)
            EXPECT_LE(metrics.horizontalAdvance(shown), room.width())
                << c.name << ": " << shown.toStdString();
        EXPECT_EQ(line->height(), height) << c.name;
        EXPECT_GE(line->contentsRect().height(), 2 * metrics.height()) << c.name << ": both lines in sight";
        EXPECT_EQ(Panel().Status(), StatusText(c.status)) << c.name << ": the whole status for a reader";
    }
    EXPECT_TRUE(line->text().startsWith(QString::fromUtf8("16-bit stereo, 192,000 Hz, ")));
    EXPECT_TRUE(line->text().contains(QString::fromUtf8("…"))) << "the long format cut short";
}

// A long span without a trigger rolls: so says the status line, at the time base's division.
TEST_F(InstrumentPanel, TheStatusLineShowsRollAndTheTimeBasesDivision) {
    Open();
    const auto status = [&] { return Panel().Status(); };
    auto* timeBase = Find<QComboBox>("Horizontal", "Time base");
    ASSERT_NE(timeBase, nullptr);
    // Stopped, each step of the time base shows at once: a tenth of its span.
    for (const auto& [entry, division] : {std::pair{"1 s", "100 ms/div"}, std::pair{"0.5 ms", "50 µs/div"},
                                          std::pair{"10 s", "1 s/div"}, std::pair{"200 ms", "20 ms/div"}}) {
        testing_support::Pick(timeBase, timeBase->findText(QString::fromUtf8(entry)));
        EXPECT_TRUE(status().contains(QString::fromUtf8(" · %1 · ").arg(QString::fromUtf8(division))))
            << entry << ": " << status().toStdString();
    }
    Key(Qt::CTRL | Qt::Key_Up);
    EXPECT_TRUE(status().contains(QString::fromUtf8(" · 50 ms/div · "))) << status().toStdString();
    Key(Qt::CTRL | Qt::Key_Up);  // 1 s
    testing_support::Pick(form->cmbSource, 1);
    form->btnStartStop->click();
    ASSERT_TRUE(WaitUntil([&] { return status().contains(QStringLiteral("Roll")); }))
        << status().toStdString();
    EXPECT_TRUE(status().contains(QString::fromUtf8(" · 100 ms/div · Roll · ")));
    Key(Qt::CTRL | Qt::Key_H);
    EXPECT_TRUE(status().contains(QStringLiteral(" Hold ")));
    Key(Qt::CTRL | Qt::Key_H);
    // A trigger: no roll, sweeps again.
    testing_support::Pick(form->cmbTriggerType, 1);
    ASSERT_TRUE(WaitUntil([&] { return !status().contains(QStringLiteral("Roll")); }))
        << status().toStdString();
    form->btnStartStop->click();
    EXPECT_TRUE(status().contains(QStringLiteral("Stopped")));
}

// The panel's buttons do what their entries of the chart's menu do, enabled as those are; its knobs step as
// the entries do and follow the keys.
TEST_F(InstrumentPanel, ItsButtonsAndKnobsDoAsTheMenusEntries) {
    Plot(Sine(1000, 63, 2000));  // 100 ms at 20,000 samples/s
    Open();
    const auto button = [&](const char* group, const char* name) {
        auto* found = Find<QPushButton>(group, name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    const auto status = [&] { return Panel().Status(); };

    // Zoom and pan of the stopped trace; a division of the zoomed axis in the status line.
    QTest::mouseClick(button("Horizontal", "Zoom in"), Qt::LeftButton);
    EXPECT_TRUE(form->traceView->Zoomed());
    EXPECT_NEAR(form->BottomAxis()->max() - form->BottomAxis()->min(), 100 / 1.25, 0.1);
    QTest::mouseClick(button("Horizontal", "Zoom in"), Qt::LeftButton);
    QTest::mouseClick(button("Horizontal", "Zoom in"), Qt::LeftButton);  // 51.2 ms: a division of 5 ms
    EXPECT_TRUE(status().contains(QString::fromUtf8(" · 5 ms/div · "))) << status().toStdString();
    const double left = form->BottomAxis()->min();
    QTest::mouseClick(button("Horizontal", "Pan left"), Qt::LeftButton);
    EXPECT_LT(form->BottomAxis()->min(), left);
    QTest::mouseClick(button("Horizontal", "Pan right"), Qt::LeftButton);
    EXPECT_NEAR(form->BottomAxis()->min(), left, 1e-9);
    const double width = form->BottomAxis()->max() - form->BottomAxis()->min();
    QTest::mouseClick(button("Horizontal", "Zoom out"), Qt::LeftButton);
    EXPECT_NEAR(form->BottomAxis()->max() - form->BottomAxis()->min(), width * 1.25, 0.1);
    QTest::mouseClick(button("Horizontal", "Reset zoom"), Qt::LeftButton);
    EXPECT_FALSE(form->traceView->Zoomed());
    EXPECT_TRUE(status().contains(QString::fromUtf8(" · 10 ms/div · "))) << status().toStdString();

    // The time base: its steps, and the spans the format does not offer listed but not to be picked.
    auto* timeBase = Find<QComboBox>("Horizontal", "Time base");
    ASSERT_NE(timeBase, nullptr);
    EXPECT_EQ(timeBase->count(), settings::kTimeBase.Count());
    EXPECT_EQ(timeBase->currentText(), "100 ms");
    auto* items = qobject_cast<QStandardItemModel*>(timeBase->model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(2)->isEnabled()) << "0.2 ms: 4 samples at 20,000 Hz";
    EXPECT_TRUE(items->item(3)->isEnabled()) << "0.5 ms: 10 samples";
    QTest::mouseClick(button("Horizontal", "Longer span"), Qt::LeftButton);
    EXPECT_EQ(form->session->TimeBaseStep(), settings::kTimeBase.defaultIndex + 1);
    EXPECT_EQ(timeBase->currentText(), "200 ms");
    QTest::mouseClick(button("Horizontal", "Shorter span"), Qt::LeftButton);
    QTest::mouseClick(button("Horizontal", "Shorter span"), Qt::LeftButton);
    EXPECT_EQ(timeBase->currentText(), "50 ms");
    Key(Qt::CTRL | Qt::Key_Down);
    EXPECT_EQ(timeBase->currentText(), "20 ms");
    EXPECT_EQ(form->cmbHorizResolution->currentText().trimmed(), "20 ms");
    testing_support::Pick(timeBase, 3);
    EXPECT_EQ(form->session->TimeBaseStep(), 3);
    EXPECT_FALSE(button("Horizontal", "Shorter span")->isEnabled()) << "0.5 ms is the shortest at 20,000 Hz";
    EXPECT_EQ(form->cmbHorizResolution->currentIndex(), -1);

    // Each channel's knobs follow the keys; channel 2's are off while one channel is recorded.
    auto* scale = Find<QAbstractSpinBox>("Vertical", "Channel 1 scale");
    auto* position = Find<QAbstractSpinBox>("Vertical", "Channel 1 position");
    ASSERT_TRUE(scale && position);
    EXPECT_EQ(scale->text(), "31.875 units/div");
    EXPECT_EQ(position->text(), "0 div");
    // Up is coarser, down finer, as the knob's arrows.
    scale->setFocus();
    QTest::keyClick(scale, Qt::Key_Up);
    EXPECT_EQ(scale->text(), "50 units/div");
    QTest::keyClick(scale, Qt::Key_Down);
    EXPECT_EQ(scale->text(), "20 units/div");
    EXPECT_EQ(form->verticalControls->Vertical(0).scale, 20);
    Key(Qt::ALT | Qt::Key_PageUp);
    EXPECT_EQ(scale->text(), "50 units/div");
    EXPECT_FALSE(Find<QCheckBox>("Vertical", "Channel 1: Vert. View scale")->isChecked());
    Key(Qt::ALT | Qt::Key_U);
    EXPECT_EQ(position->text(), "0.25 div");
    testing_support::Pick(form->cmbVertResolution, 0);  // ±20: channel 1 keeps its own scale
    EXPECT_EQ(scale->text(), "50 units/div");
    Key(Qt::ALT | Qt::Key_End);  // back on Vert. View: a division of ±20 is 5 units
    EXPECT_EQ(scale->text(), "5 units/div");
    EXPECT_FALSE(Find<QAbstractSpinBox>("Vertical", "Channel 2 scale")->isEnabled());
    EXPECT_FALSE(Find<QComboBox>("Vertical", "Channel 2 coupling")->isEnabled());

    // Next cursor, while the cursors are shown.
    QPushButton* next = button("Measure", "Next cursor");
    EXPECT_FALSE(next->isEnabled());
    Key(Qt::CTRL | Qt::Key_K);
    EXPECT_TRUE(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(form->instrument->Cursors().Chosen(), 1);

    // The trigger level's dialog.
    QString asked;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            asked = dialog->windowTitle();
            dialog->reject();
        }
    });
    watch.start(5);
    QTest::mouseClick(button("Trigger", "Trigger level"), Qt::LeftButton);
    watch.stop();
    EXPECT_EQ(asked, "Trigger level");

    // Autoset, on the sine plotted: it tells what it found.
    QTest::mouseClick(button("Vertical", "Autoset"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !form->autoset->Looking(); }));
    EXPECT_FALSE(form->autoset->Told().isEmpty());
    EXPECT_TRUE(boxes.boxes.empty());
}

// The level reads in the trigger channel's unit, and follows its calibration.
TEST_F(InstrumentPanel, TheTriggerLevelReadsInTheTriggerChannelsUnit) {
    Open();
    auto* level = Find<QSpinBox>("Trigger", "Nível do Trigger");
    ASSERT_NE(level, nullptr);
    TSetup setup;
    setup.triggerLevel = 25;
    ASSERT_TRUE(ApplySetup(*form, setup).isEmpty());
    EXPECT_EQ(level->text(), "25");
    setup = {};
    setup.channel1FullScaleVolts = 2.56;  // 0.02 V a unit
    ASSERT_TRUE(ApplySetup(*form, setup).isEmpty());
    EXPECT_EQ(level->text(), "500 mV");
    // Typed in volts: the nearest whole unit, on the slider too.
    level->setFocus();
    level->selectAll();
    QTest::keyClicks(level, "-1.012 V");
    QTest::keyClick(level, Qt::Key_Enter);
    EXPECT_EQ(form->tkbTriggerLevel->value(), -51) << "-1.012 V is -50.6 units";
    EXPECT_EQ(level->text(), "-1.02 V");
    setup.channel1FullScaleVolts = 0;  // none
    ASSERT_TRUE(ApplySetup(*form, setup).isEmpty());
    EXPECT_EQ(level->text(), "-51");
}

// Reading order: the window's controls, the top row left to right and then the second, and on through the
// open panel from top to bottom, each row's control after its label.
TEST_F(InstrumentPanel, TabFollowsTheReadingOrderThroughThePanel) {
    Open();
    QList<QWidget*> visited;
    form->btnStartStop->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 80 && !visited.contains(QApplication::focusWidget()); ++i) {
        visited << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QList<QWidget*> window = {form->btnStartStop,   form->bntSaveBMP, form->cmbVertResolution,
                                    form->cmbTriggerType, form->cmbSource,  form->cmbHorizResolution,
                                    form->tkbTriggerLevel};
    ASSERT_GT(visited.size(), window.size());
    EXPECT_EQ(visited.mid(0, window.size()), window);
    // Then the panel: every enabled control of it, in order of their places from top to bottom.
    QList<QWidget*> inPanel = visited.mid(window.size());
    int controls = 0;
    for (QWidget* w : Panel().findChildren<QWidget*>())
        if (TakesTab(w) && w->isEnabled() && w->isVisibleTo(&Panel())) ++controls;
    EXPECT_EQ(inPanel.size(), controls);
    // The status line first, then the groups' controls down the scrolled panel.
    ASSERT_EQ(inPanel.value(0), Panel().StatusLine());
    QWidget* groups = Panel().Groups().first()->parentWidget();
    // Buttons side by side on a row ("Zoom in", "Zoom out") go left to right.
    for (int i = 2; i < inPanel.size(); ++i) {
        const QPoint before = inPanel[i - 1]->mapTo(groups, QPoint(0, 0));
        const QPoint after = inPanel[i]->mapTo(groups, QPoint(0, 0));
        EXPECT_TRUE(before.y() < after.y() || (before.y() == after.y() && before.x() < after.x()))
            << inPanel[i - 1]->accessibleName().toStdString() << " before "
            << inPanel[i]->accessibleName().toStdString();
    }
    // And the keyboard's focus is marked, a click's is not.
    ASSERT_TRUE(WaitUntil([&] { return form->focusMark->Marked() == QApplication::focusWidget(); }));
    EXPECT_GE(form->focusMark->geometry().width(), QApplication::focusWidget()->width() + 4);
    QTest::mouseClick(form->cmbVertResolution, Qt::LeftButton);
    QApplication::processEvents();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    ASSERT_TRUE(WaitUntil([&] { return form->focusMark->Marked() == nullptr; }));
}

TEST_F(InstrumentPanel, NoMarkOfTheFocusUntilTheKeyboardMovesIt) {
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form->btnStartStop);
    EXPECT_EQ(form->focusMark->Marked(), nullptr);
    EXPECT_FALSE(form->focusMark->isVisible());
}

// Every control of the window, of the panel and of the calibration dialog by the label beside it.
TEST_F(InstrumentPanel, ScreenReadersHearEveryControlByItsLabel) {
    Open();
    const auto name = [](QWidget* w) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<none>");
    };
    EXPECT_EQ(name(form->cmbSource), "Source");
    EXPECT_EQ(name(form->cmbHorizResolution), "Horiz. View");
    EXPECT_EQ(name(form->cmbVertResolution), "Vert. View");
    EXPECT_EQ(name(form->cmbTriggerType), "Trigger");
    EXPECT_EQ(name(form->tkbTriggerLevel), QString::fromUtf8("Nível do Trigger"));
    EXPECT_EQ(name(form->btnStartStop), "Start");
    EXPECT_EQ(name(form->bntSaveBMP), "Save BMP...");
    // A list's entry is its value, read after its name.
    QAccessibleInterface* source = QAccessible::queryAccessibleInterface(form->cmbSource);
    EXPECT_EQ(source->text(QAccessible::Value), "Audio Input");
    EXPECT_EQ(source->role(), QAccessible::ComboBox);
    // The level's value, as the slider reports it.
    form->tkbTriggerLevel->setValue(40);
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(form->tkbTriggerLevel);
    ASSERT_NE(slider->valueInterface(), nullptr);
    EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), 40);

    // Every control of the panel that takes the focus has a name: its label, or its own text.
    for (QWidget* w : Panel().findChildren<QWidget*>()) {
        if (!TakesTab(w)) continue;
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_FALSE(name(w).isEmpty());
        // Its label names it as a screen reader does.
        for (QLabel* label : Panel().findChildren<QLabel*>())
            if (label->buddy() == w) {
                EXPECT_EQ(name(w), label->text());
            }
    }
    EXPECT_EQ(name(Find<QComboBox>("Trigger", "Hold-off")), "Hold-off");
    // The controls of the time base, the channels' vertical controls, the trigger level's and the cursors'.
    const std::pair<const char*, const char*> named[] = {
        {"Horizontal", "Time base"},
        {"Horizontal", "Longer span"},
        {"Horizontal", "Shorter span"},
        {"Horizontal", "Zoom in"},
        {"Horizontal", "Zoom out"},
        {"Horizontal", "Pan left"},
        {"Horizontal", "Pan right"},
        {"Horizontal", "Reset zoom"},
        {"Horizontal", "Interpolation"},
        {"Vertical", "Autoset"},
        {"Vertical", "Channel 1 scale"},
        {"Vertical", "Channel 1: Vert. View scale"},
        {"Vertical", "Channel 1 position"},
        {"Vertical", "Channel 1 coupling"},
        {"Vertical", "Invert channel 1"},
        {"Vertical", "Channel 2 scale"},
        {"Vertical", "Channel 2 position"},
        {"Vertical", "Channel 2 coupling"},
        {"Vertical", "Invert channel 2"},
        {"Vertical", "Calibrate"},
        {"Trigger", "Trigger level"},
        {"Measure", "Next cursor"},
        {"Frequency response", "Frequency response"},
        {"Frequency response", "Method"},
        {"Frequency response", "From"},
        {"Frequency response", "To"},
        {"Frequency response", "Measure"},
        {"Frequency response", "Measurement"},
    };
    for (const auto& [group, control] : named) {
        QWidget* w = Find<QWidget>(group, control);
        ASSERT_NE(w, nullptr) << group << " has no " << control;
        EXPECT_EQ(name(w), QString::fromUtf8(control));
    }
    // A knob's value is the text it shows.
    QAccessibleInterface* scale =
        QAccessible::queryAccessibleInterface(Find<QWidget>("Vertical", "Channel 1 scale"));
    EXPECT_EQ(scale->text(QAccessible::Value), "31.875 units/div");

    // The calibration dialog's fields.
    form->calibration->calibrateAction->trigger();
    auto* dialog = form->findChild<TCalibrationDialog*>();
    ASSERT_NE(dialog, nullptr);
    QStringList fields;
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) && w->isVisibleTo(dialog))
            fields << name(w);
    EXPECT_EQ(fields.size(), 3);
    EXPECT_FALSE(fields.contains(QString())) << fields.join(", ").toStdString();
    EXPECT_TRUE(fields.contains("Channel"));
    EXPECT_TRUE(fields.contains("Full scale, volts peak"));
    EXPECT_TRUE(fields.contains("The signal now present, volts RMS"));
    dialog->reject();
}

TEST_F(InstrumentPanel, TheChartIsDescribedByItsTraceAndReadouts) {
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(form->Chart);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->text(QAccessible::Name), "Chart");
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Description), "Channel 1, no trace yet");
    // 1 kHz at 20,000 samples/s, amplitude 63: its peaks fall on samples, 126 apart. Readouts off.
    Plot(Sine(1000, 63, 2000));
    EXPECT_EQ(chart->text(QAccessible::Description), "Channel 1, 1000.00 Hz, 126 peak-to-peak");
    // Two channels, the second at 500 Hz and 40, whose rounding to whole units leaves its frequency a digit
    // less sure: in the digits the readouts show.
    Plot(Sine(1000, 63, 2000), Sine(500, 40, 2000));
    EXPECT_EQ(chart->text(QAccessible::Description),
              "Channel 1, 1000.00 Hz, 126 peak-to-peak; Channel 2, 500.00 Hz, 80 peak-to-peak");
    Key(Qt::CTRL | Qt::Key_M);
    EXPECT_TRUE(form->chartBand->Line().contains("Freq: 500.00 Hz")) << form->chartBand->Line().toStdString();
    Key(Qt::CTRL | Qt::Key_H);
    EXPECT_TRUE(chart->text(QAccessible::Description).endsWith("; held"));
    // The hint, for whoever points at the chart.
    EXPECT_TRUE(form->Chart->chart()->toolTip().contains("Right button"));
    EXPECT_TRUE(form->Chart->chart()->toolTip().contains("F1"));
}

TEST_F(InstrumentPanel, TheMenuKeyAndShiftF10OpenTheChartsMenuAtThePlot) {
    for (QKeyCombination key : {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::SHIFT | Qt::Key_F10)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        for (QWidget* focus :
             {static_cast<QWidget*>(form->btnStartStop), static_cast<QWidget*>(form->cmbSource)}) {
            Key(key, focus);
            ASSERT_TRUE(WaitUntil([&] { return form->chartMenu->isVisible(); }));
            // At the middle of the plot, moved up and left as far as the screen asks.
            const QPointF middle = form->Chart->chart()->plotArea().center();
            const QPoint at = form->Chart->mapToGlobal(form->Chart->mapFromScene(middle));
            const QRect menu = form->chartMenu->geometry();
            EXPECT_TRUE(menu.contains(at)) << menu.left() << "," << menu.top() << " " << menu.width() << "x"
                                           << menu.height() << " against " << at.x() << "," << at.y();
            const QRect screen = form->chartMenu->screen()->availableGeometry();
            EXPECT_TRUE(menu.left() == at.x() || menu.right() == screen.right()) << "left only to fit";
            form->chartMenu->close();
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        }
    }
    // The spectrum window's own menu too, by the same keys while it has the keyboard.
    form->spectrumWindow->ToggleAction()->trigger();
    QAction* menuKey = nullptr;
    for (QAction* action : form->spectrumWindow->actions())
        if (action->shortcuts().contains(QKeySequence(Qt::SHIFT | Qt::Key_F10))) menuKey = action;
    ASSERT_NE(menuKey, nullptr);
    EXPECT_TRUE(menuKey->shortcuts().contains(QKeySequence(Qt::Key_Menu)));
    EXPECT_EQ(menuKey->shortcutContext(), Qt::WindowShortcut);
    menuKey->trigger();
    ASSERT_TRUE(WaitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_EQ(menu->actions(), form->spectrumWindow->ChartView()->actions());
    menu->close();
    form->spectrumWindow->close();
}

// The frequency response group starts and stops a measurement as the window's own button does, and says
// how it goes: under way, then how it ended.
TEST_F(InstrumentPanel, TheFrequencyResponseGroupMeasuresAndSaysHowItWent) {
    Open();
    auto* measure = Find<QPushButton>("Frequency response", "Measure");
    auto* state = Find<QLabel>("Frequency response", "Measurement");
    ASSERT_TRUE(measure && state);
    EXPECT_EQ(state->text(), "Not measured yet");
    TResponseWindow& window = *form->responseWindow;
    window.method->setCurrentIndex(1);  // the stepped sine: long enough to stop
    measure->click();
    EXPECT_TRUE(window.Measuring());
    EXPECT_EQ(measure->text(), "Stop");
    EXPECT_EQ(measure->accessibleName(), "Stop");
    EXPECT_TRUE(state->text().startsWith("Measuring, ")) << state->text().toStdString();
    EXPECT_EQ(state->accessibleDescription(), state->text());
    measure->click();
    ASSERT_TRUE(WaitUntil([&] { return !window.Measuring(); }));
    EXPECT_EQ(measure->text(), "Measure");
    // The fixture's output cannot start: the group says so, as the window does.
    EXPECT_TRUE(state->text().startsWith("Not measured: The output could not be started"))
        << state->text().toStdString();
    EXPECT_TRUE(window.Readout().startsWith(state->text()));
    // A range that falls is refused in the window, and said here.
    auto* from = Find<QDoubleSpinBox>("Frequency response", "From");
    auto* to = Find<QDoubleSpinBox>("Frequency response", "To");
    ASSERT_TRUE(from && to);
    to->setValue(10);
    EXPECT_EQ(window.stopHz->value(), 10);
    measure->click();
    EXPECT_FALSE(window.Measuring());
    EXPECT_TRUE(state->text().startsWith("Not measured: the range must rise")) << state->text().toStdString();
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(InstrumentPanel, TheShortcutBoxListsEveryEntryOfBothMenus) {
    Key(Qt::Key_F1);
    TShortcutsWindow* box = form->instrument->ShortcutsBox();
    ASSERT_NE(box, nullptr);
    const QString text = box->Text();
    for (const char* row :
         {"Instrument panel", "Input format", "Input format ▸ 16-bit stereo, 48,000 Hz",
          "Trigger on channel 2", "Input device", "Hysteresis ▸ 16", "Next cursor", "Quit", "Ctrl+Q",
          "Shift+F10", "The spectrum window's menu", "FFT size ▸ 65,536", "Harmonic levels"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(row))) << row << " in: " << text.toStdString();
    // An entry in two places of the menu (the time base's steps, also at the top) is listed once.
    for (const char* entry : {"Longer span", "Shorter span"})
        EXPECT_EQ(text.count(QString::fromUtf8(entry)), 1) << entry << " in: " << text.toStdString();
    box->close();
}

// The box holds far more rows than a screen: it fits the screen it is on and scrolls to its last row; the
// line above the list finds a row.
TEST_F(InstrumentPanel, TheShortcutBoxFitsTheScreenScrollsAndFinds) {
    Key(Qt::Key_F1);
    TShortcutsWindow* box = form->instrument->ShortcutsBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), "Shortcuts");
    QTableWidget* table = box->Table();
    const QRect screen = form->screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().height(), screen.height());
    EXPECT_LE(box->frameGeometry().width(), screen.width());
    int rowsHeight = 0;
    for (int i = 0; i < table->rowCount(); ++i) rowsHeight += table->rowHeight(i);
    ASSERT_GT(rowsHeight, screen.height()) << "more rows than a screen holds, else nothing to scroll";
    EXPECT_GT(table->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(table->rowCount(), box->Rows().size());
    const int last = table->rowCount() - 1;
    table->scrollToItem(table->item(last, 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(table->viewport()->rect().intersects(table->visualItemRect(table->item(last, 0))))
        << "the last row in sight";
    // Every entry is whole: the entry column is as wide as its longest text.
    for (const TShortcutsWindow::Row& row : box->Rows()) {
        if (row.heading) continue;
        EXPECT_LE(table->fontMetrics().horizontalAdvance(row.entry), table->columnWidth(1))
            << row.entry.toStdString();
    }

    QTest::keyClicks(box->FindLine(), QStringLiteral("ctrl+j"));
    QStringList shown;
    for (int i = 0; i < table->rowCount(); ++i)
        if (!table->isRowHidden(i) && !box->Rows()[i].heading) shown << table->item(i, 0)->text();
    EXPECT_FALSE(shown.isEmpty());
    for (const QString& keys : shown) EXPECT_EQ(keys, "Ctrl+J") << shown.join(", ").toStdString();
    box->FindLine()->clear();
    for (int i = 0; i < table->rowCount(); ++i) EXPECT_FALSE(table->isRowHidden(i)) << i;
    box->close();
}

TEST_F(InstrumentPanel, TheWindowsShortcutsWorkWhileADropDownOrTheSliderHasTheFocus) {
    QComboBox* horizontal = form->cmbHorizResolution;
    const int step = form->session->TimeBaseStep();
    Key(Qt::CTRL | Qt::Key_Down, horizontal);
    EXPECT_EQ(form->session->TimeBaseStep(), step - 1) << "Ctrl+Down, a shorter span";
    Key(Qt::CTRL | Qt::Key_Up, horizontal);
    Key(Qt::CTRL | Qt::Key_Up, horizontal);
    EXPECT_EQ(form->session->TimeBaseStep(), step + 1) << "Ctrl+Up twice, a longer span";
    const int index = horizontal->currentIndex();
    Key(Qt::Key_Up, horizontal);
    EXPECT_EQ(horizontal->currentIndex(), index - 1) << "the plain arrow stays the list's";

    QSlider* slider = form->tkbTriggerLevel;
    // The panel's ±128 is 31.875 units a division: finer is 20, coarser from there 50.
    Key(Qt::ALT | Qt::Key_PageDown, slider);
    EXPECT_DOUBLE_EQ(form->verticalControls->Vertical(0).scale, 20) << "Alt+PgDown, a finer scale";
    const int level = slider->value();
    Key(Qt::Key_Up, slider);
    EXPECT_NE(slider->value(), level) << "the plain arrow stays the slider's";
    Key(Qt::ALT | Qt::Key_PageUp, slider);
    EXPECT_DOUBLE_EQ(form->verticalControls->Vertical(0).scale, 50) << "Alt+PgUp, coarser";
}

TEST_F(InstrumentPanel, CtrlQQuitsAsClosingDoes) {
    QPointer<TMainForm> window(form.get());
    Key(Qt::CTRL | Qt::Key_Q);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->quitAction->text(), "Quit");
    EXPECT_EQ(form->chartMenu->actions().last(), form->quitAction);
}

TEST_F(InstrumentPanel, TheCursorsAreChosenAndMovedByKeys) {
    Plot(Sine(1000, 63, 2000));  // 100 ms at 20,000 samples/s: a division of 10 ms is 200 samples
    Key(Qt::CTRL | Qt::Key_K);
    TCursors& cursors = form->instrument->Cursors();
    ASSERT_TRUE(cursors.Shown());
    const int time0 = cursors.TimeSample(0), time1 = cursors.TimeSample(1);
    const int level0 = cursors.Level(0), level1 = cursors.Level(1);
    EXPECT_EQ(cursors.Chosen(), 0) << "the first pair moves first";
    Key(Qt::ALT | Qt::Key_Right);
    EXPECT_EQ(cursors.TimeSample(0), time0 + 1);
    Key(Qt::ALT | Qt::SHIFT | Qt::Key_Right);
    EXPECT_EQ(cursors.TimeSample(0), time0 + 1 + 200);
    Key(Qt::ALT | Qt::Key_Down);
    EXPECT_EQ(cursors.Level(0), level0 - 1);
    // The other pair.
    Key(Qt::CTRL | Qt::SHIFT | Qt::Key_K);
    EXPECT_EQ(cursors.Chosen(), 1);
    Key(Qt::ALT | Qt::SHIFT | Qt::Key_Down);
    EXPECT_EQ(cursors.Level(1), level1 - static_cast<int>(form->LeftAxis()->tickInterval()));
    Key(Qt::ALT | Qt::Key_Left);
    EXPECT_EQ(cursors.TimeSample(1), time1 - 1);
    EXPECT_EQ(cursors.TimeSample(0), time0 + 1 + 200);
    // Off, the keys are the controls' again.
    Key(Qt::CTRL | Qt::Key_K);
    EXPECT_FALSE(cursors.Actions().value(1)->isEnabled());
    EXPECT_FALSE(cursors.DivisionActions().value(1)->isEnabled());
}

// Channel 2 is drawn over channel 1: the same signal on both shows blue.
TEST_F(InstrumentPanel, Channel2IsDrawnOverChannel1) {
    ChooseStereo();
    const std::vector<float> same = Sine(250, 100, 4800, 48000);
    Plot(same, same, 48000);
    QPixmap image(form->Chart->size());
    static_cast<QWidget*>(form->Chart)->render(&image);
    const QImage shown = image.toImage().convertToFormat(QImage::Format_RGB32);
    int blue = 0, red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            if (qBlue(p) > 150 && qRed(p) < 60) ++blue;
            if (qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90) ++red;
        }
    EXPECT_GT(blue, 500);
    EXPECT_LT(red, blue / 10) << "channel 1 shows only at the edges of channel 2's line";
}

// The Open setup dialog opens in the folder of the last setup opened or saved, whatever was saved since.
// The system's default records one channel, another device two at two rates only: the panel's "Input device"
// lists what the chart menu's lists, as soon as the devices are listed (the menu never opened), and chooses
// as it does; a greyed "Input format" entry says why, in the menu and in the panel's box.
class InstrumentPanelOnAMonoDefault : public InstrumentPanel {
  protected:
    void SetUp() override {
        device->SetInputDevices({{"mic", "Mono Mic"},
                                 {"hf15k.monitor", "Monitor of HF15k"},
                                 {"loopback.monitor", "Monitor of Loopback"}});
        platform::audio::RecordableFormats mono;
        mono.channels = 1;
        device->SetRecordableFormats("", mono);
        platform::audio::RecordableFormats twoRates;
        twoRates.rates = {44100, 48000};
        device->SetRecordableFormats("loopback.monitor", twoRates);
        InstrumentPanel::SetUp();
    }
};

TEST_F(InstrumentPanelOnAMonoDefault, TheInputDeviceBoxListsTheMenusDevices) {
    Open();
    auto* devices = Find<QComboBox>("Acquire", "Input device");
    ASSERT_NE(devices, nullptr);
    const QStringList listed{"System default (Mono Mic)", "Monitor of HF15k", "Monitor of Loopback"};
    ASSERT_TRUE(WaitUntil([&] { return testing_support::Items(devices) == listed; }))
        << testing_support::Items(devices).join(", ").toStdString();
    EXPECT_TRUE(devices->isEnabled());
    EXPECT_EQ(devices->currentIndex(), 0);
    QStringList inMenu;
    for (const QAction* entry : form->inputDevices->Menu()->actions()) inMenu << entry->text();
    EXPECT_EQ(inMenu, listed) << "the menu shows the same";

    testing_support::Pick(devices, 2);
    EXPECT_EQ(device->ChosenInputDevice(), "loopback.monitor");
    EXPECT_TRUE(form->inputDevices->Menu()->actions()[2]->isChecked());
}

TEST_F(InstrumentPanelOnAMonoDefault, AGreyedFormatSaysWhy) {
    Open();
    auto* formats = Find<QComboBox>("Acquire", "Input format");
    ASSERT_NE(formats, nullptr);
    EXPECT_TRUE(form->captureFormats->Menu()->toolTipsVisible());
    const QString oneChannel = "The input device records 1 channel: choose another in Input device";
    const QString notAt96k = "The input device does not record at 96,000 Hz: choose another in Input device";
    const struct {
        const char* name;
        std::string device;
        QString why44k, why96k;  // of "16-bit stereo" at 44,100 and at 96,000 Hz
    } cases[] = {
        {"the mono default", "", oneChannel, oneChannel},
        {"a stereo device of two rates", "loopback.monitor", QString(), notAt96k},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device->ChooseInputDevice(c.device);
        emit form->captureFormats->Menu()->aboutToShow();
        for (const auto& [entryName, why, row] : {std::tuple{"16-bit stereo, 44,100 Hz", c.why44k, 1},
                                                  std::tuple{"16-bit stereo, 96,000 Hz", c.why96k, 3},
                                                  std::tuple{"8-bit mono, 20,000 Hz", QString(), 0}}) {
            SCOPED_TRACE(entryName);
            QAction* entry = FormatEntry(entryName);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->isEnabled(), why.isEmpty());
            EXPECT_EQ(entry->statusTip(), why);
            if (!why.isEmpty()) {
                EXPECT_EQ(entry->toolTip(), why);
            }
            EXPECT_EQ(formats->itemData(row, Qt::ToolTipRole).toString(), why) << "the panel's item";
        }
    }
}

TEST_F(InstrumentPanel, TheOpenSetupDialogStartsInTheFolderOfTheLastSetup) {
    QTemporaryDir setups, pictures;
    const QString setup = setups.filePath(QStringLiteral("bench.json"));
    form->setupMenu->SaveTo(setup);
    ASSERT_TRUE(QFile::exists(setup));
    {
        // A picture saved elsewhere since: the save dialogs' folder.
        testing_support::FileDialogAnswer picture(pictures.filePath(QStringLiteral("chart.bmp")));
        QTest::mouseClick(form->bntSaveBMP, Qt::LeftButton);
        ASSERT_TRUE(QFile::exists(pictures.filePath(QStringLiteral("chart.bmp"))));
    }
    QString openedIn;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            openedIn = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    watch.start(5);
    form->setupMenu->openAction->trigger();
    EXPECT_EQ(openedIn, QDir(setups.path()).absolutePath());
    EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
