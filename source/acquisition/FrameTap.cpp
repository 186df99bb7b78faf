#include "FrameTap.h"

#include <thread>

#include "platform/Assertions.h"

void TFrameTap::Open(std::span<Cell> buffer) {
    PLATFORM_ASSERT(!buffer.empty() && (buffer.size() & (buffer.size() - 1)) == 0,
                    "The tap's buffer holds a power of two of samples");
    PLATFORM_ASSERT(!IsOpen(), "The tap is opened only while closed");
    // The painter reads these only after it has seen the tap open, which the release below publishes.
    cells = buffer.data();
    mask = buffer.size() - 1;
    written.store(0, std::memory_order_relaxed);
    read.store(0, std::memory_order_relaxed);
    readSeen = 0;
    dropped.store(0, std::memory_order_relaxed);
    state.store(kOpen, std::memory_order_release);
}

void TFrameTap::Close() {
    uint8_t seen = state.load(std::memory_order_acquire);
    for (;;) {
        switch (seen) {
            case kClosed:
                return;
            case kOpen:  // the painter is not in Offer: closed at once
                if (state.compare_exchange_weak(seen, kClosed, std::memory_order_acq_rel,
                                                std::memory_order_acquire))
                    return;
                break;
            case kOffering:  // the painter is putting a sample: it closes the tap when it is done
                if (state.compare_exchange_weak(seen, kClosing, std::memory_order_acq_rel,
                                                std::memory_order_acquire))
                    seen = kClosing;
                break;
            default:  // kClosing: a sample's put takes nanoseconds, unless the painter was preempted
                std::this_thread::yield();
                seen = state.load(std::memory_order_acquire);
                break;
        }
    }
}
