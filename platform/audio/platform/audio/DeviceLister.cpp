/*
 * Runs a device listing on a detached thread and keeps its last result for callers that must not
 * wait. Refresh starts the thread or, while one runs, asks it for one more round; Run lists,
 * stores the result under `mutex`, then gives the notice under `noticeMutex`. The two mutexes are
 * never held together. The thread keeps its own reference to Shared, so the lister can go without
 * waiting for a listing.
 */
#include "platform/audio/DeviceLister.h"

#include <mutex>
#include <thread>

#include "platform/ThreadName.h"
#include "platform/audio/WaveIn.h"
#include "platform/audio/WaveOut.h"

namespace platform::audio {

// What the lister's thread shares with the lister; it outlives the lister while a listing runs.
template <class DeviceListing>
struct DeviceLister<DeviceListing>::Shared {
    Shared(std::function<DeviceListing()> list, const char* threadName)
        : list(std::move(list)), threadName(threadName) {}
    const std::function<DeviceListing()> list;
    // Only the pointer is kept, so the name must outlive the lister, as a string literal does.
    const char* const threadName;
    std::mutex mutex;  // guards what follows
    DeviceListing latest;
    bool running = false;
    bool again = false;  // a refresh was asked for while one ran
    // Held while the notice runs, so that once the lister has gone no notice runs.
    std::mutex noticeMutex;
    std::function<void(uint64_t)> notice;

    static void Run(const std::shared_ptr<Shared>& shared) {
        for (;;) {
            // Called with no lock held, so that Last, Listing and Refresh need not wait while the
            // sound system answers.
            DeviceListing listing = shared->list();
            uint64_t generation = 0;
            {
                std::lock_guard lock(shared->mutex);
                listing.generation = generation = shared->latest.generation + 1;
                shared->latest = std::move(listing);
            }
            {
                std::lock_guard lock(shared->noticeMutex);
                if (shared->notice) shared->notice(generation);
            }
            std::lock_guard lock(shared->mutex);
            // Testing `again` and clearing `running` under one lock loses no request: a Refresh
            // either comes before and is seen here, or finds `running` false and starts a new
            // thread.
            if (!shared->again) {
                shared->running = false;
                return;
            }
            shared->again = false;
        }
    }
};

template <class DeviceListing>
DeviceLister<DeviceListing>::DeviceLister(std::function<DeviceListing()> list, const char* threadName)
    : shared_(std::make_shared<Shared>(std::move(list), threadName)) {}

template <class DeviceListing>
DeviceLister<DeviceListing>::~DeviceLister() {
    {
        // Waits for a notice in progress, so a notice that destroyed its own lister would
        // deadlock.
        std::lock_guard lock(shared_->noticeMutex);
        shared_->notice = nullptr;
    }
    std::lock_guard lock(shared_->mutex);
    shared_->again = false;
}

template <class DeviceListing>
DeviceListing DeviceLister<DeviceListing>::Latest() {
    Refresh();
    return Last();
}

template <class DeviceListing>
bool DeviceLister<DeviceListing>::Listing() {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

template <class DeviceListing>
DeviceListing DeviceLister<DeviceListing>::Last() {
    std::lock_guard lock(shared_->mutex);
    return shared_->latest;
}

template <class DeviceListing>
void DeviceLister<DeviceListing>::Refresh() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->running) {
        shared_->again = true;
        return;
    }
    shared_->running = true;
    std::thread([shared = shared_] {
        platform::NameCurrentThread(shared->threadName);
        Shared::Run(shared);
    }).detach();
}

template <class DeviceListing>
void DeviceLister<DeviceListing>::OnRefreshed(std::function<void(uint64_t)> notice) {
    std::lock_guard lock(shared_->noticeMutex);
    shared_->notice = std::move(notice);
}

// The member definitions are in this file alone, so a further listing type needs its own line
// here.
template class DeviceLister<InputDeviceListing>;
template class DeviceLister<OutputDeviceListing>;

}  // namespace platform::audio
