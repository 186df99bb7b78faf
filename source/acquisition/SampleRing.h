// The sample ring: the road from the signal sources to the painter at the default format, the ring
// (Ring.h) of single 8-bit samples: 10,000 slots (0.5 s at 20,000 samples/s), a sample put and taken at a
// time, semFree and semFilled counting its free and filled slots.
#pragma once

#include <cstdint>

#include "Constants.h"
#include "Ring.h"

class SampleRing : public TRing<int8_t, SAMPLE_BUFFER_SIZE> {
  public:
    using TRing::Put;
    // A producer's put of one sample: waits for a free slot, fills it, announces it. Returns false, putting
    // nothing, once the ring is closing.
    bool Put(int8_t sample);
};
