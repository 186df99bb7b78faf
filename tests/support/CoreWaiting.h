// Waiting in the platform core's tests, which have no Qt: on a condition, with a generous bound, while the
// test's thread, the GUI thread of the hand-over, serves the calls that workers hand to it.
#pragma once

#include "platform/GuiThread.h"
#include "support/WaitingBase.h"

namespace testing_support {

inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = kGenerousBound) {
    return WaitServing(
        condition, [] { platform::GuiThread::ServePending(); }, bound);
}

}  // namespace testing_support
