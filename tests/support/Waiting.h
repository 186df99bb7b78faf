// Waiting in GUI tests: on a condition, with a generous bound, while the GUI thread keeps serving Qt's event
// loop and the calls that workers hand to it.
#pragma once

#include <QCoreApplication>

#include "platform/GuiThread.h"
#include "support/WaitingBase.h"

namespace testing_support {

inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = kGenerousBound) {
    return WaitServing(
        condition,
        [] {
            QCoreApplication::processEvents();
            platform::GuiThread::ServePending();
        },
        bound);
}

}  // namespace testing_support
