// The main window for a test of its menus and shortcuts: shown and active (window-wide shortcuts need it),
// recording from the scripted sound device, its message boxes recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <memory>

#include "CaptureFormatMenu.h"
#include "MainFormImpl.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/BoxRecorder.h"

namespace testing_support {

class WindowOnScriptedDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::audio::WaveInDriver::Install(device);
        form = std::make_unique<TMainForm>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override { form.reset(); }

    // The "Input format" entry of that name; null when there is none.
    QAction* FormatEntry(const QString& name) const {
        for (QAction* entry : form->captureFormats->Menu()->actions())
            if (entry->text() == name) return entry;
        return nullptr;
    }

    std::shared_ptr<platform::audio::ScriptedWaveIn> device =
        std::make_shared<platform::audio::ScriptedWaveIn>();
    BoxRecorder boxes;
    std::unique_ptr<TMainForm> form;
};

}  // namespace testing_support
