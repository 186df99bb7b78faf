// The painter's tap: a copy of every frame the painter takes, handed to one reader on another thread (the
// WAV recorder's writer) without ever holding the painter up. A frame is a sample per channel, 16-bit,
// channel 1 first, as the frame ring carries it (8-bit samples shifted up); the default format's is the case
// of one channel of 8-bit samples, which the painter offers one by one. A single-producer, single-consumer
// ring of cells with a read and a write count: the painter writes a frame's cells and then publishes them,
// the reader reads the published cells and then frees them. Neither side locks, waits or allocates; each
// frame goes in whole or not at all.
//
// The tap is closed unless someone opens it with a buffer; then Offer (the painter, per frame) costs two
// compare-and-swaps and a store, and while it is closed one load. When the reader falls behind and the buffer
// is full, the painter does not wait: the frame is left out and its samples counted as dropped.
//
// Close may be called from any thread, by several at once. It returns only when the painter is out of Offer:
// from then on the written count is final, and the buffer, once the reader has taken the rest, may go.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>

#include "CaptureFormat.h"

class TFrameTap {
  public:
    using Cell = int16_t;

    // The painter's step for one frame of `count` samples (its channels): copies them into the buffer while
    // the tap is open, all of them, or none when they do not all fit.
    void Offer(const Cell* sample, uint32_t count) {
        if (state.load(std::memory_order_relaxed) != kOpen) return;
        uint8_t expected = kOpen;
        if (!state.compare_exchange_strong(expected, kOffering, std::memory_order_acquire,
                                           std::memory_order_relaxed))
            return;
        Put(sample, count);
        expected = kOffering;
        // A Close came while this sample was put: the closer waits for this store.
        if (!state.compare_exchange_strong(expected, kOpen, std::memory_order_release,
                                           std::memory_order_relaxed))
            state.store(kClosed, std::memory_order_release);
    }
    // The same for the default format's frame: one channel, its 8-bit sample shifted up to 16 bits.
    void Offer(int8_t sample) {
        const auto fine = static_cast<Cell>(sample * kFinePerSample);
        Offer(&fine, 1);
    }

    // Starts copying into `buffer`, whose size must be a power of two; the tap must be closed, and nobody may
    // read until Open returns. The counts start again from 0.
    void Open(std::span<Cell> buffer);
    // Stops copying; returns once the painter is out of Offer. Does nothing to a closed tap.
    void Close();
    bool IsOpen() const { return state.load(std::memory_order_acquire) != kClosed; }

    // The reader's side: hands the samples written and not yet read to `take`, in order, as one or two spans
    // (the buffer wraps), then frees their cells. Returns how many it handed over.
    template <typename Take>
    int64_t Read(Take&& take) {
        const uint64_t end = written.load(std::memory_order_acquire);
        const uint64_t begin = read.load(std::memory_order_relaxed);
        if (end == begin) return 0;
        const size_t first = static_cast<size_t>(begin & mask);
        const size_t count = static_cast<size_t>(end - begin);
        const size_t beforeWrap = std::min(count, static_cast<size_t>(mask + 1) - first);
        take(std::span<const Cell>(cells + first, beforeWrap));
        if (count > beforeWrap) take(std::span<const Cell>(cells, count - beforeWrap));
        read.store(end, std::memory_order_release);
        return static_cast<int64_t>(count);
    }

    // Samples (cells) left out because the buffer was full, since Open.
    int64_t Dropped() const { return static_cast<int64_t>(dropped.load(std::memory_order_relaxed)); }
    // Samples (cells) written into the buffer since Open.
    int64_t Written() const { return static_cast<int64_t>(written.load(std::memory_order_acquire)); }

  private:
    enum : uint8_t { kClosed, kOpen, kOffering, kClosing };
    static constexpr int kFinePerSample = static_cast<int>(FINE_PER_SAMPLE);

    // On the painter's thread only, with the tap held in kOffering. Frames of a power of two of cells never
    // straddle the buffer's end, since the buffer holds a power of two of cells too.
    void Put(const Cell* sample, uint32_t count) {
        const uint64_t at = written.load(std::memory_order_relaxed);
        if (at + count - 1 - readSeen > mask) {
            readSeen = read.load(std::memory_order_acquire);
            if (at + count - 1 - readSeen > mask) {
                dropped.store(dropped.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
                return;
            }
        }
        for (uint32_t i = 0; i < count; ++i) cells[(at + i) & mask] = sample[i];
        written.store(at + count, std::memory_order_release);
    }

    std::atomic<uint8_t> state{kClosed};
    Cell* cells = nullptr;
    uint64_t mask = 0;
    // Written by the painter, read by the reader.
    std::atomic<uint64_t> written{0};
    // Written by the reader, read by the painter when the buffer looks full.
    std::atomic<uint64_t> read{0};
    // The painter's last look at `read`, so that it loads the reader's count only when the buffer looks full.
    uint64_t readSeen = 0;
    std::atomic<uint64_t> dropped{0};
};
