// The "Generator" window on the scripted output device: closed and silent at the start, its controls reaching
// the function generator, the output turned on and off (from the window and by "Output off"), its status,
// a start that fails, --generate's start, and its settings in setups.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include "GeneratorWindow.h"
#include "MainFormImpl.h"
#include "OutputOff.h"
#include "Session.h"
#include "WindowSetup.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "platform/audio/ScriptedWaveOut.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

using namespace platform::audio;
using testing_support::WaitUntil;

namespace {

class GeneratorWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        WaveInDriver::Install(std::make_shared<ScriptedWaveIn>());
        WaveOutDriver::Install(output);
        form = std::make_unique<TMainForm>();
        window = form->generatorWindow;
    }
    void TearDown() override {
        form.reset();
        WaveOutDriver::Install(nullptr);
    }
    template <typename Widget>
    Widget* Find(const char* name) {
        auto* found = window->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QAction* ChartMenuEntry(const QString& text) {
        for (QAction* entry : form->chartMenu->actions())
            if (entry->text() == text) return entry;
        return nullptr;
    }
    // The largest magnitude rendered so far, channel by channel.
    std::pair<float, float> Peaks() {
        const std::vector<float> rendered = output->Rendered();
        float peaks[2] = {0, 0};
        for (std::size_t i = 0; i < rendered.size(); ++i)
            peaks[i % 2] = std::max(peaks[i % 2], std::fabs(rendered[i]));
        return {peaks[0], peaks[1]};
    }

    std::shared_ptr<ScriptedWaveOut> output = std::make_shared<ScriptedWaveOut>();
    std::unique_ptr<TMainForm> form;
    TGeneratorWindow* window = nullptr;
};

TEST_F(GeneratorWindow, StartsClosedWithTheOutputOffAndOpensWithItsKey) {
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(form->session->Output().On());
    EXPECT_FALSE(output->Playing());
    EXPECT_EQ(window->StatusText(), "Output off");
    QAction* entry = ChartMenuEntry("Generator");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(entry->isChecked());
    EXPECT_FALSE(output->Playing());  // opening it plays nothing
    window->close();
    EXPECT_FALSE(entry->isChecked());
}

TEST_F(GeneratorWindow, ItsControlsSetTheGenerator) {
    Find<QComboBox>("waveform1")->setCurrentText("Square");
    Find<QDoubleSpinBox>("frequency1")->setValue(440.125);
    Find<QDoubleSpinBox>("level1")->setValue(-12.5);
    Find<QDoubleSpinBox>("offset1")->setValue(0.1);
    Find<QDoubleSpinBox>("shape1")->setValue(25);
    Find<QComboBox>("waveform2")->setCurrentText("Pink noise");
    Find<QDoubleSpinBox>("phase")->setValue(-45);
    Find<QDoubleSpinBox>("levelLimit")->setValue(-10);
    const generator::TFunctionGenerator& g = form->session->FunctionGenerator();
    const generator::TGeneratorSettings& s = g.Settings();
    EXPECT_EQ(s.channels[0].waveform, generator::TWaveform::Square);
    EXPECT_DOUBLE_EQ(s.channels[0].frequencyHz, 440.125);
    EXPECT_DOUBLE_EQ(s.channels[0].levelDbfs, -12.5);
    EXPECT_DOUBLE_EQ(s.channels[0].offset, 0.1);
    EXPECT_DOUBLE_EQ(s.channels[0].dutyCycle, 0.25);
    EXPECT_EQ(s.channels[1].waveform, generator::TWaveform::PinkNoise);
    EXPECT_DOUBLE_EQ(s.channel2PhaseDegrees, -45);
    EXPECT_DOUBLE_EQ(g.LevelLimitDbfs(), -10);
    // The frequencies offered end at 0.49 x the output's rate.
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("frequency1")->maximum(), 0.49 * 48000);
}

TEST_F(GeneratorWindow, OutputOnPlaysWithinTheLimitAndOutputOffFadesItOut) {
    Find<QDoubleSpinBox>("level1")->setValue(-3);  // above the limit of -6 dBFS: held to it
    Find<QDoubleSpinBox>("level2")->setValue(-20);
    auto* button = Find<QPushButton>("outputOn");
    button->click();
    EXPECT_TRUE(form->session->Output().On());
    EXPECT_EQ(window->StatusText(), "Output on: 48000 Hz, 2 channels");
    ASSERT_TRUE(WaitUntil([&] { return output->Clock().frame >= 9600; }));
    const auto [left, right] = Peaks();
    EXPECT_NEAR(left, std::pow(10.0, -6 / 20.0), 1e-3);
    EXPECT_NEAR(right, std::pow(10.0, -20 / 20.0), 1e-3);
    EXPECT_LE(left, std::pow(10.0, -6 / 20.0) + 1e-6);

    // "Output off", from anywhere: the button follows at the next status.
    output_off::TurnEverythingOff();
    EXPECT_FALSE(form->session->Output().On());
    EXPECT_TRUE(WaitUntil([&] { return !output->Playing(); }));
    EXPECT_TRUE(form->session->FunctionGenerator().FadeOutEnded());
    window->show();
    EXPECT_TRUE(WaitUntil([&] { return !button->isChecked(); }));
    EXPECT_EQ(window->StatusText(), "Output off");
    // The output ended in silence.
    const std::vector<float> heard = output->Heard();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), 0.0f);

    // On again from the window, and off from its button.
    button->click();
    EXPECT_TRUE(form->session->Output().On());
    button->click();
    EXPECT_FALSE(form->session->Output().On());
    EXPECT_TRUE(WaitUntil([&] { return !output->Playing(); }));
}

TEST_F(GeneratorWindow, AStartThatFailsIsShownAndLeavesTheButtonOff) {
    output->FailNextStart(WAVE_BAD_DEVICE);
    auto* button = Find<QPushButton>("outputOn");
    button->click();
    EXPECT_FALSE(form->session->Output().On());
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(window->StatusText().startsWith("Output could not start"))
        << window->StatusText().toStdString();
    button->click();
    EXPECT_TRUE(form->session->Output().On());
    EXPECT_EQ(window->StatusText(), "Output on: 48000 Hz, 2 channels");
}

TEST_F(GeneratorWindow, UnderrunsShowAsOutputLost) {
    Find<QPushButton>("outputOn")->click();
    window->show();
    output->HoldRenderer(true);
    ASSERT_TRUE(WaitUntil([&] { return output->Underruns() >= 1; }));
    output->HoldRenderer(false);
    EXPECT_TRUE(WaitUntil([&] { return window->StatusText().contains("Output LOST 1"); }))
        << window->StatusText().toStdString();
}

TEST_F(GeneratorWindow, GenerateAtStartPlaysBothChannelsAndShowsTheWindow) {
    generator::TChannelSettings dc;
    dc.waveform = generator::TWaveform::Dc;
    dc.frequencyHz = 250;
    dc.levelDbfs = -12;
    window->PlayAtStart({{dc, dc}, 0});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(form->session->Output().On());
    EXPECT_EQ(Find<QComboBox>("waveform2")->currentText(), "DC");
    EXPECT_DOUBLE_EQ(form->session->FunctionGenerator().Settings().channels[1].frequencyHz, 250);
    ASSERT_TRUE(WaitUntil([&] { return output->Clock().frame >= 9600; }));
    EXPECT_NEAR(Peaks().first, std::pow(10.0, -12 / 20.0), 1e-4);   // the 16-bit output's dither: ±1/32,768
    EXPECT_NEAR(Peaks().second, std::pow(10.0, -12 / 20.0), 1e-4);  // the 16-bit output's dither: ±1/32,768
}

TEST_F(GeneratorWindow, ItsSettingsGoIntoSetupsAndComeBack) {
    TSetup setup;
    setup.generatorWaveform1 = "sawtooth";
    setup.generatorFrequencyHz1 = 1234.567;
    setup.generatorLevelDbfs1 = -30;
    setup.generatorOffset2 = -0.5;
    setup.generatorShapePercent2 = 70;
    setup.generatorPhaseDegrees = 120;
    setup.generatorLevelLimitDbfs = -12;
    EXPECT_TRUE(ApplySetup(*form, setup).isEmpty());
    EXPECT_EQ(Find<QComboBox>("waveform1")->currentText(), "Sawtooth");
    EXPECT_FALSE(form->session->Output().On());  // a setup never turns the output on
    const TSetup collected = CollectSetup(*form);
    EXPECT_EQ(collected.generatorWaveform1, "sawtooth");
    EXPECT_EQ(collected.generatorWaveform2, "sine");
    EXPECT_EQ(collected.generatorFrequencyHz1, 1234.567);
    EXPECT_EQ(collected.generatorLevelDbfs1, -30);
    EXPECT_EQ(collected.generatorOffset2, -0.5);
    EXPECT_EQ(collected.generatorShapePercent2, 70);
    EXPECT_EQ(collected.generatorPhaseDegrees, 120);
    EXPECT_EQ(collected.generatorLevelLimitDbfs, -12);
    EXPECT_DOUBLE_EQ(form->session->FunctionGenerator().LevelLimitDbfs(), -12);

    // A frequency the output's rate cannot play is refused by its entry; the rest is taken.
    TSetup tooHigh;
    tooHigh.generatorFrequencyHz2 = 30000;
    tooHigh.generatorLevelDbfs2 = -40;
    const QList<TSetupProblem> problems = ApplySetup(*form, tooHigh);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].entry, "generator.frequencyHz2");
    EXPECT_EQ(problems[0].why, "30000 is not from 0.010 to 23520.000");
    EXPECT_EQ(CollectSetup(*form).generatorLevelDbfs2, -40);
}

}  // namespace
