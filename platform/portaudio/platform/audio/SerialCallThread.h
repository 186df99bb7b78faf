// A thread that runs calls one after another, for a library whose calls may wait on something that has
// stalled (a sound server stopped in its tracks): the call then holds this thread, never its caller. A caller
// posts a call and goes on, or waits for a call's result within a bound. A call whose caller stopped waiting
// still runs to its end, and its result goes to a clean-up that the caller gave. When the object goes, the
// calls already posted run first; if they do not end within a bound, the thread is left to finish them on its
// own, holding what they need, and the object goes at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::audio {

class SerialCallThread {
  public:
    explicit SerialCallThread(std::chrono::milliseconds boundAtEnd);
    ~SerialCallThread();
    SerialCallThread(const SerialCallThread&) = delete;
    SerialCallThread& operator=(const SerialCallThread&) = delete;

    void Post(std::function<void()> call);

    // Runs `call` after the calls posted before it and returns its result, or nothing when the result is not
    // there within `bound`; a result that comes later goes to `cleanUpLate`, on the thread.
    template <typename Result>
    std::optional<Result> RunWithin(std::chrono::milliseconds bound, std::function<Result()> call,
                                    std::function<void(Result)> cleanUpLate);

  private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> calls;
        bool ending = false;  // no call comes after those queued
        bool ended = false;   // the thread has run the last call
    };
    static void Run(const std::shared_ptr<Queue>& queue);

    const std::chrono::milliseconds boundAtEnd_;
    const std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

template <typename Result>
std::optional<Result> SerialCallThread::RunWithin(std::chrono::milliseconds bound,
                                                  std::function<Result()> call,
                                                  std::function<void(Result)> cleanUpLate) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<Result> result;
        bool abandoned = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    Post([outcome, call = std::move(call), cleanUpLate = std::move(cleanUpLate)] {
        Result result = call();
        {
            std::lock_guard lock(outcome->mutex);
            if (!outcome->abandoned) {
                outcome->result = std::move(result);
                outcome->arrived.notify_all();
                return;
            }
        }
        cleanUpLate(std::move(result));
    });
    std::unique_lock lock(outcome->mutex);
    if (outcome->arrived.wait_for(lock, bound, [&] { return outcome->result.has_value(); }))
        return std::move(outcome->result);
    outcome->abandoned = true;
    return std::nullopt;
}

}  // namespace platform::audio
