/*
 * Asks the driver for the capture devices on a detached thread and hands out the last finished
 * listing meanwhile. At most one such thread runs per lister: `running` marks it, and `again` asks
 * it for another round. Each round stores its listing first and then gives the notice, under
 * separate mutexes.
 */
#include "platform/audio/InputDeviceLister.h"

#include <mutex>
#include <thread>

#include "platform/ThreadName.h"

namespace platform::audio {

// What the lister's thread shares with the lister; it outlives the lister while a listing runs.
struct InputDeviceLister::Shared {
    explicit Shared(std::shared_ptr<WaveInDriver> driver) : driver(std::move(driver)) {}
    const std::shared_ptr<WaveInDriver> driver;
    std::mutex mutex;  // guards what follows
    InputDeviceListing latest;
    bool running = false;
    bool again = false;  // a refresh was asked for while one ran
    // Held while the notice runs, so that once the lister has gone no notice runs.
    std::mutex noticeMutex;
    std::function<void(uint64_t)> notice;

    static void Run(const std::shared_ptr<Shared>& shared) {
        for (;;) {
            InputDeviceListing listing = shared->driver->ListInputDevices();
            uint64_t generation = 0;
            {
                std::lock_guard lock(shared->mutex);
                // Counted up from the listing being replaced, so the first one finished gets 1 if
                // the empty one has 0; the local copy serves the notice after the lock is
                // released.
                listing.generation = generation = shared->latest.generation + 1;
                shared->latest = std::move(listing);
            }
            {
                std::lock_guard lock(shared->noticeMutex);
                // The notice may call Last, as `mutex` is free here. It must not call OnRefreshed,
                // which would wait for the `noticeMutex` this thread holds.
                if (shared->notice) shared->notice(generation);
            }
            std::lock_guard lock(shared->mutex);
            if (!shared->again) {
                shared->running = false;
                return;
            }
            shared->again = false;
        }
    }
};

InputDeviceLister::InputDeviceLister(std::shared_ptr<WaveInDriver> driver)
    : shared_(std::make_shared<Shared>(std::move(driver))) {}

InputDeviceLister::~InputDeviceLister() {
    {
        std::lock_guard lock(shared_->noticeMutex);
        shared_->notice = nullptr;
    }
    std::lock_guard lock(shared_->mutex);
    // Drops a round still asked for, so the thread ends after the listing it is in.
    shared_->again = false;
}

InputDeviceListing InputDeviceLister::Latest() {
    // The refresh has only begun when Last reads, so the caller usually gets the listing before
    // it.
    Refresh();
    return Last();
}

bool InputDeviceLister::Listing() {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

InputDeviceListing InputDeviceLister::Last() {
    std::lock_guard lock(shared_->mutex);
    return shared_->latest;
}

void InputDeviceLister::Refresh() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->running) {
        // A flag, not a count: three calls during one listing lead to one more round, not three.
        shared_->again = true;
        return;
    }
    shared_->running = true;
    std::thread([shared = shared_] {
        platform::NameCurrentThread("device lister");
        Shared::Run(shared);
    }).detach();
}

void InputDeviceLister::OnRefreshed(std::function<void(uint64_t)> notice) {
    std::lock_guard lock(shared_->noticeMutex);
    shared_->notice = std::move(notice);
}

}  // namespace platform::audio
