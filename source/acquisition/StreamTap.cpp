#include "StreamTap.h"

#include <algorithm>

void TStreamTap::Publish() {
    if (collecting && collected == LENGTH) {
        // `position` is the oldest sample's slot: the block runs from there to the end, then from the start.
        const auto oldest = recent.begin() + position;
        const auto next = std::copy(oldest, recent.end(), latest.begin());
        std::copy(recent.begin(), oldest, next);
        ++publications;
    }
    if (wanted != collecting || channelWanted != channel) {
        collecting = wanted;
        channel = channelWanted;
        position = 0;
        collected = 0;
    }
}
