// What turns a waveform's edges and kinks into band-limited ones. An ideal wave with a jump (a square's edge)
// or a bend (a triangle's corner) holds frequencies without end, and sampled as it is they fold back below
// half the rate as aliases. Filtered by a low-pass kernel h that passes up to 0.43 x the rate and stops
// everything from half the rate on (a Kaiser-windowed sinc, 120 dB down), the wave is the naive wave plus,
// at each jump of size a, a·R1(t - t_jump), and at each bend of the slope by b, b·R2(t - t_bend), where
//   R1(t) = ∫h up to t − step(t)      and      R2(t) = ∫R1 up to t,
// both zero beyond kHalfWidth samples of the edge. They are tabulated once, finely, and read between points.
#pragma once

#include <vector>

namespace generator {

class TBandLimitedEdges {
  public:
    static constexpr int kHalfWidth = 64;  // samples each side of an edge
    static constexpr int kPointsPerSample = 2048;

    // The one table (built on first use: ask for it before the real-time thread does).
    static const TBandLimitedEdges& Get();

    // R1 and R2 at `t` samples after the edge, for |t| < kHalfWidth.
    // At t = 0 the step is taken (the naive sample is already past it): R1(0) = -1/2.
    double Step(double t) const { return Read(m_integral, t) - (t >= 0 ? 1.0 : 0.0); }
    double Ramp(double t) const { return Read(m_ramp, t); }

  private:
    TBandLimitedEdges();
    double Read(const std::vector<float>& table, double t) const {
        const double x = (t + kHalfWidth) * kPointsPerSample;
        const auto i = static_cast<long>(x);
        const double f = x - static_cast<double>(i);
        return table[i] + f * (table[i + 1] - table[i]);
    }
    std::vector<float> m_integral, m_ramp;  // H = ∫h, and R2
};

}  // namespace generator
