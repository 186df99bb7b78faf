/*
 * Keeps the last listing of the playback devices and renews it on a detached thread, which shares
 * its state with the lister through a shared pointer. A refresh passes from Refresh to Run, which
 * stores the listing and then calls the notice with its generation. State and notice have a mutex
 * each, so a slow notice does not hold up Last.
 */
#include "platform/audio/OutputDeviceLister.h"

#include <mutex>
#include <thread>

#include "platform/ThreadName.h"

namespace platform::audio {

// What the lister's thread shares with the lister; it outlives the lister while a listing runs.
struct OutputDeviceLister::Shared {
    explicit Shared(std::shared_ptr<WaveOutDriver> driver) : driver(std::move(driver)) {}
    const std::shared_ptr<WaveOutDriver> driver;
    std::mutex mutex;  // guards what follows
    OutputDeviceListing latest;
    bool running = false;
    bool again = false;  // a refresh was asked for while one ran
    // Held while the notice runs, so that once the lister has gone no notice runs.
    std::mutex noticeMutex;
    std::function<void(uint64_t)> notice;

    static void Run(const std::shared_ptr<Shared>& shared) {
        for (;;) {
            OutputDeviceListing listing = shared->driver->ListOutputDevices();
            uint64_t generation = 0;
            {
                std::lock_guard lock(shared->mutex);
                listing.generation = generation = shared->latest.generation + 1;
                shared->latest = std::move(listing);
            }
            {
                std::lock_guard lock(shared->noticeMutex);
                // `running` is still true here, so a notice that calls Refresh or Latest sets
                // `again` and brings another round; one that does so every time keeps the thread
                // listing without end.
                if (shared->notice) shared->notice(generation);
            }
            std::lock_guard lock(shared->mutex);
            if (!shared->again) {
                shared->running = false;
                return;
            }
            // The lock lasts to the end of this round, so the next listing starts without it.
            shared->again = false;
        }
    }
};

OutputDeviceLister::OutputDeviceLister(std::shared_ptr<WaveOutDriver> driver)
    : shared_(std::make_shared<Shared>(std::move(driver))) {}

OutputDeviceLister::~OutputDeviceLister() {
    {
        std::lock_guard lock(shared_->noticeMutex);
        shared_->notice = nullptr;
    }
    std::lock_guard lock(shared_->mutex);
    shared_->again = false;
}

OutputDeviceListing OutputDeviceLister::Latest() {
    Refresh();
    return Last();
}

OutputDeviceListing OutputDeviceLister::Last() {
    std::lock_guard lock(shared_->mutex);
    return shared_->latest;
}

void OutputDeviceLister::Refresh() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->running) {
        shared_->again = true;
        return;
    }
    shared_->running = true;
    // The copy of `shared_` keeps the state and the driver alive for the detached thread, which
    // nobody joins.
    std::thread([shared = shared_] {
        platform::NameCurrentThread("output lister");
        Shared::Run(shared);
    }).detach();
}

void OutputDeviceLister::OnRefreshed(std::function<void(uint64_t)> notice) {
    // Waits for a notice in progress; once this returns, the old notice runs no more. A listing
    // whose notice was already given is not announced again.
    std::lock_guard lock(shared_->noticeMutex);
    shared_->notice = std::move(notice);
}

}  // namespace platform::audio
