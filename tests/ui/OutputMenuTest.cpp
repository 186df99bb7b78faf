// The output in the window, on the scripted output device: "Output device" in the chart's menu with the
// devices' descriptions, "Output off" and its key, which works in every window of the program, and the
// output's underruns in the band.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "CaptureFormatMenu.h"
#include "ChartBand.h"
#include "DeviceMenu.h"
#include "MainFormImpl.h"
#include "OutputOff.h"
#include "Session.h"
#include "SpectrumWindow.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "platform/audio/ScriptedWaveOut.h"
#include "support/FadingSine.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

using namespace platform::audio;
using testing_support::WaitUntil;

namespace {

// Runs the real main window on scripted audio drivers. The tests act through the window's menus
// and keys and then look at the scripted output and the played sine to see what reached the
// device.
class OutputInTheWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // The second description has an "&" in it, so that the menu must double it to have it
        // drawn.
        output->SetDevices({{"alsa_output.pci.analog-stereo", "Built-in Audio Analog Stereo"},
                            {"alsa_output.usb", "USB Headset & Mic"}});
        // Both drivers are installed before the form is built, so nothing it does from its
        // constructor on meets another driver.
        WaveInDriver::Install(std::make_shared<ScriptedWaveIn>());
        WaveOutDriver::Install(output);
        form = std::make_unique<TMainForm>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override {
        // The window goes before the driver is taken out, and before the members are destroyed:
        // its session was given the address of `sine`, which is declared after `form` and would
        // otherwise be destroyed first.
        form.reset();
        WaveOutDriver::Install(nullptr);
    }
    QStringList Shown() {
        QMenu* menu = form->outputDevices->Menu();
        // Emitted by hand, this has the list filled as on opening, without a popup that would take
        // the focus. The entries arrive later, hence the wait.
        emit menu->aboutToShow();
        EXPECT_TRUE(WaitUntil([&] { return form->outputDevices->ShownGeneration() > 0; }));
        QStringList shown;
        for (QAction* entry : menu->actions()) shown << (entry->isChecked() ? "* " : "  ") + entry->text();
        return shown;
    }
    // The text must match exactly, with any "&" as stored; null if there is no such entry.
    QAction* ChartMenuEntry(const QString& text) {
        for (QAction* entry : form->chartMenu->actions())
            if (entry->text() == text) return entry;
        return nullptr;
    }
    // Returns once 4800 frames have been played, so that what follows acts on a running output. A
    // failed assertion here leaves only this helper, not the test that called it.
    void Play() {
        form->session->Output().Play(&sine);
        ASSERT_EQ(form->session->Output().Start(), WAVE_OK);
        ASSERT_TRUE(WaitUntil([&] { return output->Clock().frame >= 4800; }));
    }

    std::shared_ptr<ScriptedWaveOut> output = std::make_shared<ScriptedWaveOut>();
    std::unique_ptr<TMainForm> form;
    TFadingSine sine{1000.0 / 48000, 0.5f, 480};
};

}  // namespace

TEST_F(OutputInTheWindow, TheOutputDeviceMenuListsTheDescriptionsDefaultFirst) {
    ASSERT_NE(ChartMenuEntry("Output device"), nullptr);
    // With nothing chosen yet, the default carries the mark. "&&" is the stored text of one drawn
    // "&".
    EXPECT_EQ(Shown(),
              (QStringList{"* System default (Built-in Audio Analog Stereo)", "  USB Headset && Mic"}));
    // Entry 0 is the system default, so entry 1 is the USB device; it is chosen by its name, not
    // its description.
    form->outputDevices->Menu()->actions()[1]->trigger();
    EXPECT_EQ(output->ChosenOutputDevice(), "alsa_output.usb");
    EXPECT_EQ(Shown(),
              (QStringList{"  System default (Built-in Audio Analog Stereo)", "* USB Headset && Mic"}));
}

TEST_F(OutputInTheWindow, OutputOffIsInTheChartMenuWithItsKey) {
    QAction* entry = ChartMenuEntry("Output off");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    Play();
    entry->trigger();
    EXPECT_FALSE(form->session->Output().On());
    // On() is false at once, but the device plays on until the fade is through, so the sine is
    // checked only after it has stopped.
    EXPECT_TRUE(WaitUntil([&] { return !output->Playing(); }));
    EXPECT_TRUE(sine.FadedOut());
}

// The key in the main window, and in another window of the program (the spectrum's), each time fades the
// output out and stops it.
TEST_F(OutputInTheWindow, TheOutputOffKeyWorksInEveryWindow) {
    struct Row {
        const char* name;
        // A function, so that the window is looked up only at its row's turn.
        std::function<QWidget*()> window;
    };
    const Row rows[] = {
        {"the main window", [&] { return static_cast<QWidget*>(form.get()); }},
        {"the spectrum window", [&] { return static_cast<QWidget*>(form->spectrumWindow); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Play();
        QWidget* window = row.window();
        window->show();
        window->activateWindow();
        // Qt matches a shortcut against the active window, so the key must wait for the
        // activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_FALSE(form->session->Output().On());
        EXPECT_TRUE(WaitUntil([&] { return !output->Playing(); }));
        EXPECT_TRUE(sine.FadedOut());
    }
}

TEST_F(OutputInTheWindow, UnderrunsShowAsLostForTheOutput) {
    EXPECT_EQ(form->chartBand->Text("output lost"), "");
    Play();
    output->HoldRenderer(true);
    // The renderer is held just until one underrun is counted, then released, so that the band's
    // count can be compared with exactly 1.
    ASSERT_TRUE(WaitUntil([&] { return output->Underruns() == 1; }));
    output->HoldRenderer(false);
    EXPECT_TRUE(WaitUntil([&] { return form->chartBand->Text("output lost") == "Output LOST 1"; }))
        << form->chartBand->Text("output lost").toStdString();
    form->session->Output().Stop();
}

// The trigger's source in the chart's menu: beside channel 1 and 2, the generator, whatever the channels
// recorded; the session's trigger follows, and so do the settings a setup keeps.
TEST_F(OutputInTheWindow, TheTriggerOnTheGeneratorIsChosenBesideTheChannels) {
    QAction* generator = ChartMenuEntry("Trigger on Generator");
    ASSERT_NE(generator, nullptr);
    EXPECT_TRUE(generator->isEnabled()) << "with one channel recorded too";
    // Channel 2 is disabled with one channel recorded, which shows that the generator's entry does
    // not follow the same condition.
    EXPECT_FALSE(ChartMenuEntry("Trigger on channel 2")->isEnabled());
    generator->trigger();
    EXPECT_TRUE(generator->isChecked());
    EXPECT_EQ(form->session->Trigger().channel, settings::kGeneratorTrigger);
    EXPECT_EQ(form->captureFormats->Settings().triggerChannel, settings::kGeneratorTrigger);
}
