// The frame ring: the road from the sources to the painter at every format but the default, the ring
// (Ring.h) of blocks of frames: 128 blocks of up to 1,024 frames (0.68 s at 192,000 Hz), a block put and
// taken at a time, so that 192,000 stereo frames a second cost a semaphore per block. A frame is a sample
// per channel, 16-bit, channel 1 first; 8-bit samples are shifted up to 16 bits.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "CaptureFormat.h"
#include "Ring.h"

struct TFrameBlock {
    static constexpr int32_t BLOCK_FRAMES = 1024;
    int32_t frames = 0;
    int32_t channels = 1;
    std::array<int16_t, BLOCK_FRAMES * MAX_CHANNELS> samples{};
};

class TFrameRing : public TRing<TFrameBlock, 128> {
  public:
    static constexpr int32_t BLOCK_FRAMES = TFrameBlock::BLOCK_FRAMES;
    static constexpr int32_t BLOCK_COUNT = SLOTS;
    using Block = TFrameBlock;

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
        const int32_t blocks = (frames + BLOCK_FRAMES - 1) / BLOCK_FRAMES;
        return TRing::Put(blocks, [&](Block& block) {
            block.frames = std::min(frames, BLOCK_FRAMES);
            block.channels = channels;
            interleaved = convert(interleaved, block.samples.data(), block.frames * channels);
            frames -= block.frames;
        });
    }
};
