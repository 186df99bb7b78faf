// Runs GoogleTest inside a QApplication on Qt's offscreen platform, with this thread as the GUI thread.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/GuiThread.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    platform::GuiThread::AttachToQtEventLoop();
    return RUN_ALL_TESTS();
}
