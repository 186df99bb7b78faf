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

// Waits without serving the GUI thread, so that a painter that completed a sweep stays in its plot.
inline bool WaitWithoutServing(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kGenerousBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace testing_support
