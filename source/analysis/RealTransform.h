// FFTW's transform of real samples, and its inverse, over a fixed number of points, with the buffers it works
// in. FFTW's planner is not thread-safe (only executing a plan is), so every plan of this program is made and
// destroyed here, under one lock.
#pragma once

#include <fftw3.h>

#include <span>

class RealTransform {
  public:
    explicit RealTransform(int points);
    ~RealTransform();
    RealTransform(const RealTransform&) = delete;
    RealTransform& operator=(const RealTransform&) = delete;

    // The samples into `real`, zero after them.
    void Load(std::span<const double> samples);
    // `real` to `spectrum` (points / 2 + 1 bins).
    void Forward() { fftw_execute(forward); }
    // `spectrum` back to `real`, times `points`; `spectrum` is overwritten. Planned when first asked for.
    void Inverse();
    double Power(int bin) const {
        return spectrum[bin][0] * spectrum[bin][0] + spectrum[bin][1] * spectrum[bin][1];
    }

    const int points;
    double* const real;
    fftw_complex* const spectrum;

  private:
    fftw_plan forward = nullptr, inverse = nullptr;
};
