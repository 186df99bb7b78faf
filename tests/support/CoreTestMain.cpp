// Runs GoogleTest with this thread as the GUI thread of the hand-over, without Qt: calls handed to it are run
// while a test waits (support/CoreWaiting.h) or waits for a worker to end.
#include <gtest/gtest.h>

#include "platform/GuiThread.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::GuiThread::Attach({});
    return RUN_ALL_TESTS();
}
