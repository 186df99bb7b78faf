// Runs GoogleTest inside a QApplication on Qt's offscreen platform, with this thread as the GUI thread.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/QtEventLoop.h"
#include "platform/audio/ScriptedWaveIn.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    platform::GuiThread::AttachToQtEventLoop();
    // Unit and GUI tests never reach the real sound card; a test that needs the device installs its own.
    platform::audio::WaveInDriver::Install(std::make_shared<platform::audio::ScriptedWaveIn>());
    return RUN_ALL_TESTS();
}
