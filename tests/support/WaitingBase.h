// What every way of waiting in tests shares: a generous bound, and a wait that serves something between
// looks.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

constexpr std::chrono::seconds kGenerousBound{30};

// Looks at `condition` until it holds, calling `serve` between looks; false when `bound` passed first.
inline bool WaitServing(const std::function<bool()>& condition, const std::function<void()>& serve,
                        std::chrono::milliseconds bound = kGenerousBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        serve();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Waits without serving the GUI thread, so that a worker that handed a call over stays in it.
inline bool WaitWithoutServing(const std::function<bool()>& condition) {
    return WaitServing(condition, [] {});
}

}  // namespace testing_support
