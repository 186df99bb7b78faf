// A phase that advances by a fraction of a cycle each sample: whole cycles counted apart (64 bits) and the
// fraction of the present cycle in double precision, so that the fraction's rounding (about 1e-16 of a cycle
// a sample) is all the error there is, whatever the run's length: over 10^9 samples, under 1e-7 of a cycle.
#pragma once

#include <cstdint>

namespace generator {

struct TPhaseAccumulator {
    std::uint64_t cycles = 0;
    double fraction = 0;  // in [0, 1)

    // Advances by `step` cycles (0 to 1); returns whether a new cycle began.
    bool Advance(double step) {
        fraction += step;
        if (fraction < 1) return false;
        fraction -= 1;
        ++cycles;
        return true;
    }
};

}  // namespace generator
