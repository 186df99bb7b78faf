/*
 * Puts each sample in its own producer turn, so two producers' samples may interleave.
 */
#include "SampleRing.h"

bool SampleRing::Put(int8_t sample) {
    return Put(1, [sample](int8_t& slot) { slot = sample; });
}
