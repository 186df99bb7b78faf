// The frame ring: the path from the sources to the painter at every format but the default. The same
// protocol as the sample ring (SampleRing.h), a block at a time: 128 blocks of up to 1,024 frames (0.68 s at
// 192,000 Hz), two counting semaphores for the free and the filled blocks, one producer at a time, and a
// Close that wakes a producer waiting for a free block. A frame is a sample per channel, 16-bit, channel 1
// first; 8-bit samples are shifted up to 16 bits.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>

#include "CaptureFormat.h"
#include "platform/SyncObjects.h"

class TFrameRing {
  public:
    static constexpr int32_t BLOCK_FRAMES = 1024;
    static constexpr int32_t BLOCK_COUNT = 128;

    struct Block {
        int32_t frames = 0;
        int32_t channels = 1;
        std::array<int16_t, BLOCK_FRAMES * MAX_CHANNELS> samples{};
    };

    TFrameRing() : blocks(std::make_unique<Block[]>(BLOCK_COUNT)) {}

    // A producer's put of `frames` frames of `channels` interleaved samples, in as many blocks as they need;
    // `convert(from, to, count)` turns the source's `count` samples from `from` into 16-bit ones at `to` and
    // returns where it stopped in the source, where the next block's samples begin. Only the converter knows
    // how wide a source's sample is (16-bit samples read bytewise take two of their pointer's steps), so the
    // ring never steps through the source itself.
    // Waits for free blocks; returns false, leaving the rest unput, once the ring is closing.
    template <typename Source, typename Convert>
    bool Put(const Source* interleaved, int32_t frames, int32_t channels, Convert&& convert) {
        static_assert(
            std::is_same_v<std::invoke_result_t<Convert&, const Source*, int16_t*, int32_t>, const Source*>,
            "the converter returns where it stopped in the source");
        std::lock_guard turn(producerTurn);
        while (frames > 0) {
            if (!TakeFreeBlock()) return false;
            Block& block = blocks[writeIndex];
            block.frames = std::min(frames, BLOCK_FRAMES);
            block.channels = channels;
            interleaved = convert(interleaved, block.samples.data(), block.frames * channels);
            frames -= block.frames;
            writeIndex = (writeIndex + 1) % BLOCK_COUNT;
            semFilled.Release(1);
        }
        return true;
    }

    // The painter's take: waits until `quit` is signalled (returns false) or a block is there; hands it to
    // `process` and frees it only when `process` has returned.
    template <typename Process>
    bool Take(platform::Event& quit, Process&& process) {
        if (quit.IsSignalled()) return false;
        if (!platform::TryWaitForOne(semFilled)) {
            platform::WaitableObject* const handles[] = {&quit, &semFilled};
            if (platform::WaitForAny(handles, 2) != 1) return false;
        }
        process(static_cast<const Block&>(blocks[readIndex]));
        readIndex = (readIndex + 1) % BLOCK_COUNT;
        semFree.Release(1);
        return true;
    }

    // Wakes every producer waiting for a free block, now and from now on.
    void Close() { closing.SetEvent(); }

    int32_t FilledBlocks() { return semFilled.Count(); }

  private:
    bool TakeFreeBlock() {
        if (closing.IsSignalled()) return false;
        if (platform::TryWaitForOne(semFree)) return true;
        platform::WaitableObject* const handles[] = {&closing, &semFree};
        return platform::WaitForAny(handles, 2) == 1;
    }

    std::unique_ptr<Block[]> blocks;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;  // under producerTurn
    platform::Semaphore semFree{BLOCK_COUNT, BLOCK_COUNT};
    platform::Semaphore semFilled{0, BLOCK_COUNT};
    platform::Event closing{platform::EventReset::Manual, false};
    std::mutex producerTurn;  // a producer holds it for a whole put
};
