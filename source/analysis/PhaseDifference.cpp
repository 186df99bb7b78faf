#include "PhaseDifference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegreesPerRadian = 180.0 / kPi;

// The span fitted: `whole` samples of weight 1, then one of weight `part` (0 where the periods end on a
// sample).
struct Span {
    size_t whole;
    double part;
    double Length() const { return static_cast<double>(whole) + part; }
};

// The basis of the fit at sample n: cos ωn, sin ωn and 1.
using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

// Worked out once for every sum of the fit: a sweep of 38,400 samples is summed over five times.
std::vector<Vector> BasisOver(const Span& span, double period) {
    std::vector<Vector> basis(span.whole + (span.part > 0 ? 1 : 0));
    for (size_t n = 0; n < basis.size(); ++n) {
        const double angle = 2 * kPi * static_cast<double>(n) / period;
        basis[n] = {std::cos(angle), std::sin(angle), 1.0};
    }
    return basis;
}

// Calls `visit(n, weight, basis at n)` for each sample of the span.
template <typename Visit>
void ForEachSample(const Span& span, const std::vector<Vector>& basis, Visit visit) {
    for (size_t n = 0; n < span.whole; ++n) visit(n, 1.0, basis[n]);
    if (span.part > 0) visit(span.whole, span.part, basis[span.whole]);
}

// The inverse of a symmetric 3×3 matrix by its cofactors; the fit's normal matrix over at least a whole
// period is close to diag(L/2, L/2, L), far from singular.
Matrix Inverse(const Matrix& m) {
    Matrix cofactors{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cofactors[r][c] = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
        }
    const double determinant =
        m[0][0] * cofactors[0][0] + m[0][1] * cofactors[0][1] + m[0][2] * cofactors[0][2];
    Matrix inverse{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inverse[r][c] = cofactors[c][r] / determinant;
    return inverse;
}

// One channel's fitted sine A·sin(ωn + φ) and how well the noise about it lets φ be known.
struct Fit {
    double amplitude;
    double phase;             // φ, radians
    double phaseUncertainty;  // standard, radians
};

// `inverse` is the inverse of the fit's normal matrix Σ w·basis·basisᵀ, the same for both channels;
// `period` is in samples and `step` is a sample's.
Fit FitSine(std::span<const float> samples, const Span& span, const std::vector<Vector>& basis,
            const Matrix& inverse, double period, double step) {
    Vector projections{};
    ForEachSample(span, basis, [&](size_t n, double weight, const Vector& at) {
        for (int k = 0; k < 3; ++k) projections[k] += weight * samples[n] * at[k];
    });
    Vector beta{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) beta[r] += inverse[r][c] * projections[c];
    // The noise: what the sine and the constant leave, over the samples less the three values fitted.
    double residual = 0;
    ForEachSample(span, basis, [&](size_t n, double weight, const Vector& at) {
        const double fitted = beta[0] * at[0] + beta[1] * at[1] + beta[2] * at[2];
        residual += weight * std::pow(samples[n] - fitted, 2);
    });
    const double variance = residual / std::max(1.0, span.Length() - 3);
    // a·cos ωn + b·sin ωn = A·sin(ωn + φ) with a = A·sin φ, b = A·cos φ. The fitted (a, b) scatter by
    // variance·inverse; φ = atan2(a, b) moves by (b·δa − a·δb)/A².
    const double a = beta[0], b = beta[1];
    const double squared = a * a + b * b;
    if (squared == 0) return {0, 0, std::numeric_limits<double>::infinity()};  // a silent channel
    const double phaseVariance = variance *
                                 (b * b * inverse[0][0] - 2 * a * b * inverse[0][1] + a * a * inverse[1][1]) /
                                 (squared * squared);
    // The rounding to a sample's step repeats with the wave wherever the wave repeats on the samples (a
    // 1 kHz tone at 48 kHz, a generator's tone): it is counted as averaging over one period only, not over
    // the whole span. At 8 bits it is what limits the phase, to some 0.03° a channel at amplitude 100.
    const double roundingVariance = step * step / 12 * 2 / (period * squared);
    return {std::sqrt(squared), std::atan2(a, b), std::sqrt(std::max(0.0, phaseVariance) + roundingVariance)};
}

// In (-180, 180].
double Wrapped(double radians) {
    double degrees = std::remainder(radians * kDegreesPerRadian, 360.0);
    if (degrees <= -180.0) degrees += 360.0;
    return degrees;
}

}  // namespace

std::optional<TPhaseDifference> MeasurePhaseDifference(std::span<const float> channel1,
                                                       std::span<const float> channel2, double sampleRateHz,
                                                       const TMeasurements& channel1Measured, double step) {
    if (!channel1Measured.frequencyHz) return std::nullopt;
    const double frequencyHz = *channel1Measured.frequencyHz;
    const double period = sampleRateHz / frequencyHz;  // in samples
    const size_t samples = std::min(channel1.size(), channel2.size());
    const double periods = std::floor(static_cast<double>(samples) / period);
    if (periods < 1) return std::nullopt;
    const double length = periods * period;
    Span span{std::min(samples, static_cast<size_t>(length)), 0.0};
    if (span.whole < samples) span.part = length - static_cast<double>(span.whole);
    if (span.part < 1e-9) span.part = 0;

    const std::vector<Vector> basis = BasisOver(span, period);
    Matrix normal{};
    ForEachSample(span, basis, [&](size_t, double weight, const Vector& at) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) normal[r][c] += weight * at[r] * at[c];
    });
    const Matrix inverse = Inverse(normal);
    const Fit first = FitSine(channel1, span, basis, inverse, period, step);
    const Fit second = FitSine(channel2, span, basis, inverse, period, step);
    if (first.amplitude < step / 2 || second.amplitude < step / 2) return std::nullopt;

    const double uncertainty =
        std::hypot(first.phaseUncertainty, second.phaseUncertainty) * kDegreesPerRadian;
    if (!(uncertainty <= kWidestPhaseUncertainty)) return std::nullopt;
    TPhaseDifference d;
    d.frequencyHz = frequencyHz;
    d.degrees = Wrapped(first.phase - second.phase);
    d.degreesUncertainty = uncertainty;
    d.delayMs = d.degrees / (360.0 * frequencyHz) * 1000.0;
    // δ(φ/f) = δφ/f and φ·δf/f².
    const double relativeFrequency = channel1Measured.frequencyUncertaintyHz.value_or(0) / frequencyHz;
    d.delayUncertaintyMs =
        std::hypot(uncertainty / (360.0 * frequencyHz) * 1000.0, d.delayMs * relativeFrequency);
    return d;
}
