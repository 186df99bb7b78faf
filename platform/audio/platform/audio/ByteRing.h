// A ring of bytes between one thread that writes and one that reads: neither ever waits or locks, and neither
// allocates, so that the writer can be a sound server's callback. Each side owns its own index; the other
// only reads it (acquire/release), so what the writer wrote is whole before the reader sees it.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace platform::audio {

class ByteRing {
  public:
    // Room for at least `capacity` bytes (a power of two, so that the indexes wrap by a mask).
    explicit ByteRing(size_t capacity)
        : size_(std::bit_ceil(std::max<size_t>(capacity, 1))), bytes_(std::make_unique<uint8_t[]>(size_)) {}
    ByteRing(const ByteRing&) = delete;
    ByteRing& operator=(const ByteRing&) = delete;

    size_t Capacity() const { return size_; }

    // The writer's side: how many bytes fit now, and writing them (count no more than Free()).
    size_t Free() const {
        return size_ - (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
    }
    void Write(const uint8_t* bytes, size_t count) {
        const size_t at = written_.load(std::memory_order_relaxed);
        const size_t first = std::min(count, size_ - (at & (size_ - 1)));
        std::memcpy(&bytes_[at & (size_ - 1)], bytes, first);
        std::memcpy(&bytes_[0], bytes + first, count - first);
        written_.store(at + count, std::memory_order_release);
    }

    // The reader's side: the bytes written and not yet read that lie together (up to the end of the storage),
    // and letting `count` of them go.
    std::span<const uint8_t> Readable() const {
        const size_t at = read_.load(std::memory_order_relaxed);
        const size_t available = written_.load(std::memory_order_acquire) - at;
        return {&bytes_[at & (size_ - 1)], std::min(available, size_ - (at & (size_ - 1)))};
    }
    void Consume(size_t count) {
        read_.store(read_.load(std::memory_order_relaxed) + count, std::memory_order_release);
    }

  private:
    const size_t size_;
    const std::unique_ptr<uint8_t[]> bytes_;
    alignas(64) std::atomic<size_t> written_{0};  // apart, so that the two sides do not share a cache line
    alignas(64) std::atomic<size_t> read_{0};
};

}  // namespace platform::audio
