// Each channel's vertical controls in the window: the keys that step the scale (1-2-5) and the position and
// the levels they put on the plot (the axis, the trace's pixels), a calibrated channel in volts per
// division, an axis of its own for each of two channels in its colour, AC coupling and inversion reaching the
// painter with the settling in the band, setups, the trigger's level in volts, and Autoset on the
// generator's sine and on a flat, a noisy and a steady trace. Every expected value is worked by hand.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "AutosetRun.h"
#include "CalibrationDialog.h"
#include "ChartBand.h"
#include "ChartView.h"
#include "MainFormImpl.h"
#include "PlotFrame.h"
#include "Session.h"
#include "Settings.h"
#include "Setup.h"
#include "ShortcutsWindow.h"
#include "TimeBaseMenu.h"
#include "Trace.h"
#include "TraceView.h"
#include "TriggerControls.h"
#include "TriggerMarks.h"
#include "VerticalControls.h"
#include "XYMode.h"
#include "support/SavedBitmap.h"
#include "support/Waiting.h"
#include "support/WindowOnScriptedDevice.h"

using testing_support::WaitUntil;

namespace {

class VerticalControls : public testing_support::WindowOnScriptedDevice {
  protected:
    void Key(QKeyCombination key) {
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form->btnStartStop, key.key(), key.keyboardModifiers());
    }
    void Plot(const std::vector<float>& channel1, const std::vector<float>& channel2 = {},
              double rateHz = SAMPLE_RATE_HZ) {
        form->trace->Plot(TSweep{{channel1, channel2}, rateHz});
    }
    void StartSine() {
        form->cmbSource->setCurrentIndex(1);
        form->cmbSourceChange();
        form->btnStartStop->click();
    }
    TVerticalControls& Vertical() { return *form->verticalControls; }
    QValueAxis* Left() { return form->LeftAxis(); }
    void ExpectRange(QValueAxis* axis, double minimum, double maximum) {
        EXPECT_NEAR(axis->min(), minimum, 1e-9);
        EXPECT_NEAR(axis->max(), maximum, 1e-9);
    }
    void Calibrate(int channel, double fullScaleVolts) {
        TCalibrations calibrations = form->calibration->Calibrations();
        calibrations[channel] = *CalibrateFullScale(fullScaleVolts).calibration;
        form->calibration->SetCalibrations(calibrations);
    }
    void Stereo() {
        FormatEntry("16-bit stereo, 48,000 Hz")->trigger();
        ASSERT_EQ(form->session->Format().channels, 2);
    }
    // The rows of the plot area's middle column that hold red.
    std::vector<int> RedRows(const QImage& image) {
        const QRectF area = form->Chart->chart()->plotArea();
        const int x = static_cast<int>(area.center().x());
        std::vector<int> rows;
        for (int y = static_cast<int>(area.top()); y <= static_cast<int>(area.bottom()); ++y)
            if (image.pixelColor(x, y) == QColor(Qt::red)) rows.push_back(y);
        return rows;
    }
};

TEST_F(VerticalControls, TheKeysStepTheScaleOneTwoFiveAndThePositionByQuarters) {
    const std::vector<float> level(2000, 40.0f);
    Plot(level);
    QTemporaryDir folder;
    const QImage before = SavedBitmap(form->Chart, folder);
    ExpectRange(Left(), -128, 127);

    // The panel's ±128 is 255/8 = 31.875 units a division: finer is 20, so 8 divisions span -80 to 80.
    Key(Qt::ALT | Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).scale, 20);
    ExpectRange(Left(), -80, 80);
    EXPECT_DOUBLE_EQ(Left()->tickInterval(), 20);
    EXPECT_DOUBLE_EQ(Left()->tickAnchor(), -80);
    EXPECT_EQ(Left()->titleText(), QStringLiteral("Ch1: 20 units/div"));
    EXPECT_DOUBLE_EQ(form->traceView->Frame(0).levelMin, -80);
    // The level 40 is drawn a quarter of the height from the top: (80 - 40) / 160.
    const QImage scaled = SavedBitmap(form->Chart, folder);
    const QRectF area = form->Chart->chart()->plotArea();
    const std::vector<int> rows = RedRows(scaled);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), area.top() + area.height() / 4, 1.0);

    // A quarter division up: the zero 5 units above the centre, -85 to 75.
    Key(Qt::ALT | Qt::Key_U);
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).position, 0.25);
    ExpectRange(Left(), -85, 75);
    // Coarser from 20 is 50: (-4 - 0.25)·50 to (4 - 0.25)·50.
    Key(Qt::ALT | Qt::Key_PageUp);
    ExpectRange(Left(), -212.5, 187.5);
    Key(Qt::ALT | Qt::Key_PageUp);
    Key(Qt::ALT | Qt::Key_PageUp);  // the coarsest is 50: no further
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).scale, 50);
    Key(Qt::ALT | Qt::Key_Home);
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).position, 0);
    for (int i = 0; i < 20; ++i) Key(Qt::ALT | Qt::Key_D);
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).position, -4);  // the lowest
    Key(Qt::ALT | Qt::Key_Home);

    // Back on "Vert. View scale": the chart and its picture as at first.
    Key(Qt::ALT | Qt::Key_End);
    EXPECT_TRUE(Vertical().Vertical(0).FollowsPanel());
    ExpectRange(Left(), -128, 127);
    EXPECT_EQ(Left()->titleText(), QString());
    EXPECT_EQ(SavedBitmap(form->Chart, folder), before);
}

TEST_F(VerticalControls, TheShortcutsBoxListsEachChannelsKeys) {
    Key(Qt::Key_F1);
    TShortcutsWindow* box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = form->findChild<TShortcutsWindow*>()) && box->isVisible(); }));
    // Each entry on the row of its keys.
    for (const auto& [keys, entry] :
         {std::pair{"Alt+PgDown", "Channel 1 vertical ▸ Scale finer"},
          std::pair{"Alt+Shift+PgDown", "Channel 2 vertical ▸ Scale finer"},
          std::pair{"Alt+A", "Channel 1 vertical ▸ AC coupling"},
          std::pair{"Alt+I", "Channel 1 vertical ▸ Invert"}, std::pair{"Ctrl+Shift+A", "Autoset"}})
        EXPECT_TRUE(
            box->Rows().contains(TShortcutsWindow::Row{QString::fromUtf8(keys), QString::fromUtf8(entry)}))
            << keys << " " << entry;
    box->close();
}

TEST_F(VerticalControls, AChannelOnItsOwnScaleKeepsItAcrossThePanelsRange) {
    Vertical().SetVertical(0, {10, 0});
    form->cmbVertResolution->setCurrentIndex(0);  // "-20 -> 20"
    form->cmbVertResolutionChange();
    ExpectRange(Left(), -40, 40);
    // Back on the panel's: its range, as it now is; a position moves it by an eighth of it (5).
    Vertical().SetVertical(0, {0, 1});
    ExpectRange(Left(), -25, 15);
    EXPECT_EQ(Left()->titleText(), QStringLiteral("Ch1 level"));
    Vertical().SetVertical(0, {});
    ExpectRange(Left(), -20, 20);
}

TEST_F(VerticalControls, ACalibratedChannelReadsVoltsPerDivision) {
    Calibrate(0, 1.28);  // 0.01 V a unit
    // A division of ±128 is 0.31875 V: finer is 0.2 V, 8 divisions from -800 to 800 mV.
    Key(Qt::ALT | Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).scale, 0.2);
    EXPECT_EQ(Left()->titleText(), QStringLiteral("Ch1: 200 mV/div"));
    ExpectRange(Left(), -800, 800);
    EXPECT_DOUBLE_EQ(form->traceView->Frame(0).levelMax, 80);  // in sample units: 0.8 V / 0.01 V
    // Coarser is 0.5 V, the coarsest: 50 units of 0.01 V.
    Key(Qt::ALT | Qt::Key_PageUp);
    Key(Qt::ALT | Qt::Key_PageUp);
    EXPECT_EQ(Left()->titleText(), QStringLiteral("Ch1: 500 mV/div"));
    ExpectRange(Left(), -2000, 2000);
    // Without the calibration the trace keeps its size: 0.5 V is 50 units.
    form->calibration->SetCalibrations(TCalibrations{});
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).scale, 50);
    EXPECT_EQ(Left()->titleText(), QStringLiteral("Ch1: 50 units/div"));
}

TEST_F(VerticalControls, TwoChannelsEachOnAnAxisOfItsOwnInItsColour) {
    ASSERT_NO_FATAL_FAILURE(Stereo());
    const QBrush labels = Left()->labelsBrush();
    EXPECT_EQ(Vertical().RightAxis(), nullptr);
    Key(Qt::SHIFT | Qt::ALT | Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(Vertical().Vertical(1).scale, 20);
    ASSERT_NE(Vertical().RightAxis(), nullptr);
    ExpectRange(Vertical().RightAxis(), -80, 80);
    EXPECT_EQ(Vertical().RightAxis()->titleText(), QStringLiteral("Ch2: 20 units/div"));
    EXPECT_EQ(Vertical().RightAxis()->labelsBrush().color(), ChannelColour(1));
    EXPECT_EQ(Left()->labelsBrush().color(), ChannelColour(0));
    EXPECT_EQ(Left()->titleText(), QStringLiteral("Ch1 level"));
    ExpectRange(Left(), -128, 127);
    EXPECT_DOUBLE_EQ(form->traceView->Frame(1).levelMin, -80);
    EXPECT_DOUBLE_EQ(form->traceView->Frame(0).levelMin, -128);
    // Channel 2 hidden: its axis goes with it.
    form->captureFormats->ChannelAction(1)->trigger();
    EXPECT_EQ(Vertical().RightAxis(), nullptr);
    form->captureFormats->ChannelAction(1)->trigger();
    ASSERT_NE(Vertical().RightAxis(), nullptr);
    // X-Y mode keeps the panel's range for both.
    form->xyMode->action->trigger();
    EXPECT_EQ(Vertical().RightAxis(), nullptr);
    form->xyMode->action->trigger();
    ASSERT_NE(Vertical().RightAxis(), nullptr);
    Key(Qt::SHIFT | Qt::ALT | Qt::Key_End);
    EXPECT_EQ(Vertical().RightAxis(), nullptr);
    EXPECT_EQ(Left()->labelsBrush(), labels);
}

TEST_F(VerticalControls, TheTriggersLevelLineStandsOnItsChannelsLevels) {
    ASSERT_NO_FATAL_FAILURE(Stereo());
    TPanelSetup rising;
    rising.triggerType = TRIGGER_RISING;
    rising.triggerLevel = 40;
    ASSERT_TRUE(form->ApplyPanel(rising).isEmpty());
    form->triggerControls->marksAction->trigger();
    const auto lineAt = [&] { return form->triggerMarks->LevelLineAt().y(); };
    const auto pixelOf = [&](int channel, double level) {
        return form->traceView->Frame(channel).ToPixel(0, level).y();
    };
    EXPECT_DOUBLE_EQ(lineAt(), pixelOf(0, 40));
    // Channel 2 at 20 a division: the line on channel 1 stays where it was.
    Vertical().SetVertical(1, {20, 0});
    const double onChannel1 = lineAt();
    EXPECT_DOUBLE_EQ(onChannel1, pixelOf(0, 40));
    // Triggered on channel 2: 40 is half-way from the centre to the top of its -80..80.
    form->captureFormats->TriggerAction(1)->trigger();
    const QRectF area = form->Chart->chart()->plotArea();
    EXPECT_NEAR(lineAt(), area.top() + area.height() / 4, 1e-6);
    EXPECT_NE(lineAt(), onChannel1);
    // Moved a division up with it.
    Vertical().SetVertical(1, {20, 1});
    EXPECT_NEAR(lineAt(), area.top() + area.height() / 8, 1e-6);
}

TEST_F(VerticalControls, CouplingAndInversionReachThePainterAndTheBandShowsTheSettling) {
    const QString coupling = QStringLiteral("coupling");
    EXPECT_EQ(form->chartBand->Text(coupling), QString());
    Key(Qt::ALT | Qt::Key_A);
    EXPECT_TRUE(form->session->Painter().Conditioning().ac[0]);
    EXPECT_EQ(form->chartBand->Text(coupling), QStringLiteral("AC settling"));
    // The generator's sine: settled after 14,659 samples (0.73 s at 20,000 Hz).
    StartSine();
    EXPECT_TRUE(WaitUntil([&] { return form->chartBand->Text(coupling) == QStringLiteral("AC"); }));
    Key(Qt::ALT | Qt::Key_I);
    EXPECT_TRUE(form->session->Painter().Conditioning().inverted[0]);
    form->btnStartStop->click();
    Key(Qt::ALT | Qt::Key_A);
    Key(Qt::ALT | Qt::Key_I);
    EXPECT_EQ(form->session->Painter().Conditioning(), TConditioning{});
    EXPECT_EQ(form->chartBand->Text(coupling), QString());
}

TEST_F(VerticalControls, ASetupKeepsEachChannelsControls) {
    ASSERT_NO_FATAL_FAILURE(Stereo());
    Vertical().SetVertical(0, {20, 1.5, true, false});
    Vertical().SetVertical(1, {0, -0.25, false, true});
    const QByteArray file = WriteSetup(form->CollectSetup());
    EXPECT_TRUE(file.contains("\"scale\": \"panel\""));
    const TSetupReading read = ReadSetup(file);
    ASSERT_TRUE(read.problems.isEmpty());
    EXPECT_EQ(read.setup.channel1Scale, 20);
    EXPECT_EQ(read.setup.channel1Coupling, QStringLiteral("ac"));
    EXPECT_EQ(read.setup.channel2Inverted, true);

    Vertical().SetVertical(0, {});
    Vertical().SetVertical(1, {});
    EXPECT_TRUE(form->ApplySetup(read.setup).isEmpty());
    EXPECT_EQ(Vertical().Vertical(0), (TChannelVertical{20, 1.5, true, false}));
    EXPECT_EQ(Vertical().Vertical(1), (TChannelVertical{0, -0.25, false, true}));
    EXPECT_TRUE(form->session->Painter().Conditioning().ac[0]);

    // Beyond the channel's bounds: refused, naming them; the rest is applied.
    TSetup tooFine;
    tooFine.channel1Scale = 0.001;
    tooFine.channel1Position = 2;
    const QList<TSetupProblem> problems = form->ApplySetup(tooFine);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(
        problems[0].Text(),
        QStringLiteral("channel1.scale: takes from 0.01 units/div to 50 units/div a division, or \"panel\""));
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).scale, 20);
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).position, 2);
    // A file's wrong entries.
    const TSetupReading wrong = ReadSetup(R"({"version": 1, "channel1": {"position": 5, "coupling": "x"}})");
    EXPECT_EQ(wrong.problems.size(), 2);
}

TEST_F(VerticalControls, TheTriggerLevelInTheChannelsUnit) {
    EXPECT_TRUE(form->SetTriggerLevel(-12));
    EXPECT_EQ(form->tkbTriggerLevel->value(), -12);
    Calibrate(0, 1.28);  // 0.01 V a unit
    EXPECT_TRUE(form->SetTriggerLevel(0.304));
    EXPECT_EQ(form->tkbTriggerLevel->value(), 30);
    EXPECT_EQ(form->session->Painter().Trigger().level, 30);
    EXPECT_EQ(form->lblTriggerLevel->text(), QStringLiteral("30"));
    EXPECT_FALSE(form->SetTriggerLevel(1.5));  // 150 units: beyond 127
    EXPECT_EQ(form->tkbTriggerLevel->value(), 30);
    // The entry's dialog asks in volts: 0.2 V is 20 units.
    QTimer::singleShot(0, form.get(), [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Level of channel 1, in V:"));
        EXPECT_DOUBLE_EQ(dialog->doubleValue(), 0.3);
        dialog->setDoubleValue(0.2);
        dialog->accept();
    });
    form->triggerLevelAction->trigger();
    EXPECT_EQ(form->tkbTriggerLevel->value(), 20);
    EXPECT_EQ(LevelText(30, 0.01), QStringLiteral("300 mV"));
    EXPECT_EQ(LevelText(30, std::nullopt), QStringLiteral("30"));
}

TEST_F(VerticalControls, AutosetOnTheGeneratorsSine) {
    // Set far from what Autoset chooses: 200 ms, Normal mode, falling at 50.
    TPanelSetup panel;
    panel.timeSpanMs = 200;
    panel.triggerType = TRIGGER_FALLING;
    panel.triggerLevel = 50;
    ASSERT_TRUE(form->ApplyPanel(panel).isEmpty());
    TTriggerSetup normal;
    normal.normal = true;
    form->triggerControls->Apply(normal);
    StartSine();
    ASSERT_TRUE(WaitUntil([&] { return form->trace->LastSweep().size() == 4000; }));
    bool done = false;
    QObject::connect(form->autoset, &TAutosetRun::done, form.get(), [&] { done = true; });
    Key(Qt::CTRL | Qt::SHIFT | Qt::Key_A);
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    // The sine of amplitude 80 at 250 Hz: 4 ms; of the five spans 10 ms shows 2.5 periods. Its swing of 160
    // fills 50..80 % of 8 divisions at 25..40 a division: 30, the finer step nearest the aim 31.6.
    const TPanelSetup chosen = form->PanelSettings();
    EXPECT_EQ(chosen.timeSpanMs, 10);
    EXPECT_EQ(chosen.triggerType, TRIGGER_RISING);
    EXPECT_EQ(chosen.triggerLevel, 0);
    EXPECT_FALSE(form->triggerControls->normalAction->isChecked());
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).scale, 30);
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).position, 0);
    EXPECT_EQ(form->autoset->Told(), QStringLiteral("Autoset: 250 Hz, 10 ms, 30 units/div, rising at 0"));
    EXPECT_EQ(form->chartBand->Text(QStringLiteral("autoset")), form->autoset->Told());
    // The sweeps that follow, past the one in progress when the trigger changed: 200 samples, each begun at
    // a rising crossing of 0.
    std::vector<std::vector<float>> sweeps;
    QObject context;
    QObject::connect(form->trace.get(), &TTrace::changed, &context, [&] {
        if (form->trace->LastSweep().size() == 200) sweeps.push_back(form->trace->LastSweep());
    });
    ASSERT_TRUE(WaitUntil([&] { return sweeps.size() >= 7; }));
    sweeps.erase(sweeps.begin(), sweeps.begin() + 2);
    for (const std::vector<float>& sweep : sweeps) {
        EXPECT_GE(sweep[0], 0);
        EXPECT_LT(sweep[0], 7);  // the sine's first step above 0: 80·sin(2π/80) = 6.3
        EXPECT_GT(sweep[10], sweep[0]);
    }
    form->btnStartStop->click();
}

TEST_F(VerticalControls, AutosetLooksAgainOverALongerSpanForASlowWave) {
    // At 2 ms (40 samples) the 250 Hz sine shows half a period: Autoset looks over 200 ms, in Auto mode, and
    // chooses 10 ms from there; a run that gave up at its second would have changed nothing.
    form->timeBase->StepAction(5)->trigger();
    ASSERT_EQ(settings::kTimeBaseChoices[form->session->TimeBaseStep()].value, 2000);
    TPanelSetup rising;
    rising.triggerType = TRIGGER_RISING;
    ASSERT_TRUE(form->ApplyPanel(rising).isEmpty());
    TTriggerSetup normal;
    normal.normal = true;
    form->triggerControls->Apply(normal);
    StartSine();
    ASSERT_TRUE(WaitUntil([&] { return form->trace->LastSweep().size() == 40; }));
    bool done = false;
    QObject::connect(form->autoset, &TAutosetRun::done, form.get(), [&] { done = true; });
    QElapsedTimer took;
    took.start();
    form->autoset->Run();
    EXPECT_TRUE(form->autoset->Looking());
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    std::printf("Autoset over 200 ms took %lld ms\n", static_cast<long long>(took.elapsed()));
    ASSERT_TRUE(form->autoset->Found().has_value());
    EXPECT_EQ(form->autoset->Found()->finding, TAutosetFinding::Periodic);
    EXPECT_EQ(settings::kTimeBaseChoices[form->session->TimeBaseStep()].value, 10000);
    EXPECT_FALSE(form->triggerControls->normalAction->isChecked());
    form->btnStartStop->click();
}

// Two channels shown: each on a scale where its own swing fills the height, the span and the trigger from the
// strongest; a silent channel keeps its scale.
TEST_F(VerticalControls, AutosetScalesEveryChannelShown) {
    ASSERT_NO_FATAL_FAILURE(Stereo());
    // 1 kHz at 48,000 Hz, 100 ms: amplitude 100 on channel 1, the same on channel 2 and then 40.
    const auto sine = [](double amplitude) {
        std::vector<float> samples(4800);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(std::round(amplitude * std::sin(2 * M_PI * 1000 * i / 48000.0)));
        return samples;
    };
    // Alike: a swing of 200 fills 50..80 % of 8 divisions at 31.25..50 a division: 50 for both.
    Plot(sine(100), sine(100), 48000);
    form->autoset->Run();
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).scale, 50);
    EXPECT_DOUBLE_EQ(Vertical().Vertical(1).scale, 50) << form->autoset->Told().toStdString();
    ASSERT_NE(Vertical().RightAxis(), nullptr);
    ExpectRange(Vertical().RightAxis(), -200, 200);
    ExpectRange(Left(), -200, 200);
    // Channel 2 weaker, a swing of 80: 12.5..20 a division: 20; channel 1 stays the strongest and triggers.
    Plot(sine(100), sine(40), 48000);
    form->autoset->Run();
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).scale, 50);
    EXPECT_DOUBLE_EQ(Vertical().Vertical(1).scale, 20);
    EXPECT_EQ(form->autoset->Found()->channel, 0);
    EXPECT_DOUBLE_EQ(form->autoset->Found()->spanMs, 2) << "three periods of channel 1";
    // Channel 2 silent: it keeps its 20.
    Plot(sine(100), std::vector<float>(4800, 0.0f), 48000);
    form->autoset->Run();
    EXPECT_DOUBLE_EQ(Vertical().Vertical(1).scale, 20);
    // Channel 2 hidden: it is left as it is.
    form->captureFormats->ChannelAction(1)->trigger();
    ASSERT_FALSE(form->traceView->ChannelShown(1));
    Plot(sine(100), sine(80), 48000);
    form->autoset->Run();
    EXPECT_DOUBLE_EQ(Vertical().Vertical(1).scale, 20) << "not the 30 that a swing of 160 would have";
    form->captureFormats->ChannelAction(1)->trigger();
}

TEST_F(VerticalControls, AutosetOnSilenceNoiseAndASteadyLevel) {
    const TPanelSetup panel = form->PanelSettings();
    const TTriggerSetup trigger = form->triggerControls->Settings();
    std::mt19937 random(5);
    std::uniform_int_distribution<int> noise(-60, 60);
    std::vector<float> noisy(2000);
    for (float& s : noisy) s = static_cast<float>(noise(random));
    struct Case {
        const char* name;
        std::vector<float> sweep;
        QString told;
    };
    const Case cases[] = {
        {"silence", std::vector<float>(2000, 0.0f), QStringLiteral("Autoset: silence; nothing changed")},
        {"noise", noisy, QStringLiteral("Autoset: noise, no period found; nothing changed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plot(c.sweep);
        form->autoset->Run();
        EXPECT_EQ(form->autoset->Told(), c.told);
        EXPECT_EQ(form->PanelSettings(), panel);
        EXPECT_EQ(form->triggerControls->Settings(), trigger);
        EXPECT_EQ(Vertical().Vertical(0), TChannelVertical{});
    }
    // A level of 50: shown in the upper half at 20 a division (it fills 62.5 % of 4 divisions).
    Plot(std::vector<float>(2000, 50.0f));
    form->autoset->Run();
    EXPECT_EQ(form->autoset->Told(), QStringLiteral("Autoset: a steady level, no period; 20 units/div"));
    EXPECT_DOUBLE_EQ(Vertical().Vertical(0).scale, 20);
    EXPECT_EQ(form->PanelSettings(), panel);
}

}  // namespace
