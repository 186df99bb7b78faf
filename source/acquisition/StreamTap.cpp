/*
 * Publishing unrolls the full ring into the reader's block first and applies the requested
 * settings afterwards, so a block is always of one channel and length.
 */
#include "StreamTap.h"

#include <algorithm>
#include <stdexcept>

TStreamTap::TStreamTap() : recent(MAX_LENGTH), latest(MAX_LENGTH) {}

void TStreamTap::SetLength(int32_t blockLength) {
    // 4096 & 4095 is 0; Add's wrap-around mask needs this.
    if (blockLength < MIN_LENGTH || blockLength > MAX_LENGTH || (blockLength & (blockLength - 1)) != 0)
        throw std::invalid_argument("the stream tap's blocks are a power of two of 64 to 65,536 samples");
    lengthWanted = blockLength;
}

void TStreamTap::Publish() {
    if (collecting && collected == length) {
        // `position` is the oldest sample's slot: the block runs from there to the end, then from the start.
        const auto oldest = recent.begin() + position;
        const auto end = recent.begin() + length;
        // With length 64 and position 10, slots 10 to 63 fill 0 to 53, then slots 0 to 9 follow.
        const auto next = std::copy(oldest, end, latest.begin());
        std::copy(recent.begin(), oldest, next);
        latestLength = static_cast<size_t>(length);
        ++publications;
    }
    if (wanted != collecting || channelWanted != channel || lengthWanted != length) {
        collecting = wanted;
        channel = channelWanted;
        length = lengthWanted;
        // Until the ring refills, `latest` keeps the previous block.
        position = 0;
        collected = 0;
    }
}
