// Choosing the input device in the chart's menu, on the scripted sound device with devices of the test's
// naming: the list with the system's default first and chosen, a choice that applies at once while recording
// and at the next Start while stopped, and a chosen device that has gone away, which fails the open with the
// capture thread's usual box.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "DeviceMenu.h"
#include "MainFormImpl.h"
#include "SampleRing.h"
#include "Session.h"
#include "WaveInThread.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

using namespace platform::audio;
using testing_support::BoxRecorder;
using testing_support::WaitUntil;

namespace {

const std::vector<std::string> kDevices = {"Built-in Audio Analog Stereo", "USB Headset Mono",
                                           "Línea de entrada"};

class InputDeviceMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        device->SetInputDeviceNames(kDevices);
        WaveInDriver::Install(device);
        form = std::make_unique<TMainForm>();
    }
    void TearDown() override { form.reset(); }

    // Opens the submenu and waits for the listing that opening begins, which the submenu then shows.
    void OpenAndWaitForTheList() {
        emit form->inputDevices->Menu()->aboutToShow();
        ASSERT_TRUE(WaitUntil([&] { return form->inputDevices->ShowsTheNewestList(); }));
    }
    // What the submenu shows when the user opens it: each entry's text, a "*" before the checked one.
    QStringList Shown() {
        QMenu* menu = form->inputDevices->Menu();
        OpenAndWaitForTheList();
        QStringList shown;
        for (QAction* entry : menu->actions())
            shown << (entry->isChecked() ? "* " : "  ") + entry->text() +
                         (entry->isEnabled() ? "" : " [disabled]");
        return shown;
    }
    void Choose(const QString& text) {
        QMenu* menu = form->inputDevices->Menu();
        OpenAndWaitForTheList();
        for (QAction* entry : menu->actions())
            if (entry->text() == text) return entry->trigger();
        ADD_FAILURE() << "no entry " << text.toStdString();
    }
    void ClickStartStop() { QTest::mouseClick(form->btnStartStop, Qt::LeftButton); }
    // Start with "Audio Input", until the device is recording; then Stop, until it is closed.
    void RecordOnce() {
        const int starts = device->CountOf(WaveInCall::Start), closes = device->CountOf(WaveInCall::Close);
        ClickStartStop();
        ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == starts + 1; }));
        ClickStartStop();
        ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == closes + 1; }));
    }

    std::shared_ptr<ScriptedWaveIn> device = std::make_shared<ScriptedWaveIn>();
    BoxRecorder boxes;
    std::unique_ptr<TMainForm> form;
};

TEST_F(InputDeviceMenu, ListsTheCaptureDevicesWithTheSystemDefaultFirstAndChosen) {
    EXPECT_EQ(Shown(), QStringList({"* System default (Built-in Audio Analog Stereo)", "  USB Headset Mono",
                                    QString::fromUtf8("  Línea de entrada")}));
    EXPECT_EQ(device->ChosenInputDevice(), "");
    RecordOnce();
    EXPECT_EQ(device->OpenedDevices(), std::vector<std::string>{""}) << "the system's default, as before";
}

// While "Audio Input" runs, the device chosen is recorded from at once (the old closed, the new opened),
// the window still running; stopped, the choice waits for the next Start.
TEST_F(InputDeviceMenu, AChoiceWhileRecordingIsRecordedFromAtOnce) {
    ClickStartStop();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
    Choose(QString::fromUtf8("Línea de entrada"));
    EXPECT_EQ(device->ChosenInputDevice(), "Línea de entrada");
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 2; }))
        << "recording from the new device without Stop and Start";
    EXPECT_EQ(device->CountOf(WaveInCall::Close), 1) << "the old device closed";
    EXPECT_EQ(device->OpenedDevices(), (std::vector<std::string>{"", "Línea de entrada"}));
    EXPECT_EQ(Shown()[2], QString::fromUtf8("* Línea de entrada"));
    EXPECT_EQ(form->btnStartStop->text(), "Stop");
    Choose(QString::fromUtf8("Línea de entrada"));
    EXPECT_EQ(device->CountOf(WaveInCall::Open), 2) << "the device already recorded from stays open";
    ClickStartStop();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == 2; }));
    Choose("System default (Built-in Audio Analog Stereo)");
    EXPECT_EQ(device->CountOf(WaveInCall::Open), 2) << "stopped: the choice waits for the next Start";
    RecordOnce();
    EXPECT_EQ(device->OpenedDevices(), (std::vector<std::string>{"", "Línea de entrada", ""}));
    EXPECT_TRUE(boxes.boxes.empty());
}

// A device chosen while recording that cannot be opened fails as an open at Start does: the usual box, and
// the window stopped; the choice stays.
TEST_F(InputDeviceMenu, AChoiceWhileRecordingThatCannotOpenShowsTheUsualBox) {
    OpenAndWaitForTheList();
    device->SetInputDeviceNames({kDevices[0], kDevices[2]});  // unplugged after the listing
    ClickStartStop();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
    QAction* headset = nullptr;
    for (QAction* entry : form->inputDevices->Menu()->actions())
        if (entry->text() == "USB Headset Mono") headset = entry;
    ASSERT_NE(headset, nullptr);
    headset->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !form->session->Running(); }));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("Resultado 2 não esperado: WaveInOpen falhou!"));
    EXPECT_EQ(form->btnStartStop->text(), "Start");
    EXPECT_EQ(device->ChosenInputDevice(), "USB Headset Mono");
    EXPECT_EQ(device->OpenedDevices(), std::vector<std::string>{""});
}

TEST_F(InputDeviceMenu, AChosenDeviceThatHasGoneAwayFailsTheOpenWithTheUsualBox) {
    Choose("USB Headset Mono");
    device->SetInputDeviceNames({kDevices[0], kDevices[2]});  // unplugged
    EXPECT_EQ(Shown(),
              QStringList({"  System default (Built-in Audio Analog Stereo)",
                           QString::fromUtf8("  Línea de entrada"), "* USB Headset Mono (not found)"}))
        << "still the choice, marked as missing";
    ClickStartStop();
    ASSERT_TRUE(WaitUntil([&] { return form->session->Capture().Finished(); }));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8("Resultado 2 não esperado: WaveInOpen falhou!"));
    EXPECT_EQ(boxes.boxes[0].caption, QString::fromUtf8("Exceção"));
    EXPECT_TRUE(device->OpenedDevices().empty());
}

TEST_F(InputDeviceMenu, WithoutAnyCaptureDeviceTheMenuSaysSo) {
    device->SetInputDeviceNames({});
    EXPECT_EQ(Shown(), QStringList{"  No capture device found [disabled]"});
}

TEST_F(InputDeviceMenu, ShowsTheDescriptionsAndNeverWaitsForTheSoundSystem) {
    device->SetInputDevices(
        {{"alsa_input.pci.analog-stereo", "Built-in Audio Analog Stereo"},
         {"alsa_output.pci.analog-stereo.monitor", "Monitor of Built-in Audio Analog Stereo"}});
    EXPECT_EQ(Shown(), QStringList({"* System default (Built-in Audio Analog Stereo)",
                                    "  Monitor of Built-in Audio Analog Stereo"}));
    // A stalled sound system: opening the submenu shows the last list at once, and the new one when it comes.
    device->HoldCalls(WaveInCall::ListInputDevices);
    device->SetInputDevices({{"alsa_input.pci.analog-stereo", "Built-in Audio Analog Stereo"}});
    const uint64_t shown = form->inputDevices->ShownGeneration();
    emit form->inputDevices->Menu()->aboutToShow();
    EXPECT_EQ(form->inputDevices->Menu()->actions().size(), 2) << "the last list, without waiting";
    ASSERT_TRUE(WaitUntil([&] { return device->CallsWaiting() == 1; }));
    device->ReleaseHeldCalls();
    ASSERT_TRUE(WaitUntil([&] { return form->inputDevices->ShownGeneration() > shown; }));
    EXPECT_EQ(form->inputDevices->Menu()->actions().size(), 1);
    // The entry chooses the device by its name.
    form->inputDevices->Menu()->actions()[0]->trigger();
    EXPECT_EQ(device->ChosenInputDevice(), "");
}

}  // namespace
