// A stretch of a deconvolved signal cut out around a response's time 0, with a window that tapers its two
// ends, and its transform at any one frequency: where a method reads its gain and phase.
#pragma once

#include <complex>
#include <span>
#include <vector>

struct TSegment {
    std::vector<double> values;
    int origin = 0;  // the element at time 0
};

// `signal` from `before` samples ahead of `origin` to `after` samples after it, read round the end as a
// circular transform's result is; a half-Hann taper over the first `taperBefore` and the last `taperAfter`.
TSegment CutSegment(std::span<const double> signal, int origin, int before, int after, int taperBefore,
                    int taperAfter);

// The segment's transform at `radiansPerSample`: the sum of values[n] e^(-j w (n - origin)).
std::complex<double> Transform(const TSegment& segment, double radiansPerSample);
