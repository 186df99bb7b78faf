// Waiting in tests: on a condition, with a generous bound, while the GUI thread keeps serving its event loop
// and the calls that workers hand to it.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/GuiThread.h"

namespace testing_support {

constexpr std::chrono::seconds kGenerousBound{30};

inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = kGenerousBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        platform::GuiThread::ServePending();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace testing_support
