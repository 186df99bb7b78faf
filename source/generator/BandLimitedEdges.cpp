#include "BandLimitedEdges.h"

#include <cmath>
#include <numbers>

namespace generator {
namespace {

// The modified Bessel function I0, by its series (which converges fast for the β used here).
double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 200 && term > 1e-17 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The kernel's cutoff: at 0.465 x the rate, with its transition band (0.061 x the rate wide for β and the
// width here) ending just below half the rate; β for 120 dB of stopband.
constexpr double kCutoffPerRate = 0.465;
constexpr double kKaiserBeta = 12.26;

}  // namespace

const TBandLimitedEdges& TBandLimitedEdges::Get() {
    static const TBandLimitedEdges edges;
    return edges;
}

TBandLimitedEdges::TBandLimitedEdges() {
    constexpr int points = 2 * kHalfWidth * kPointsPerSample + 1;
    constexpr double dt = 1.0 / kPointsPerSample;
    std::vector<double> kernel(points);
    const double norm = BesselI0(kKaiserBeta);
    for (int i = 0; i < points; ++i) {
        const double t = -kHalfWidth + i * dt;
        const double x = 2 * kCutoffPerRate * t;
        const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double r = t / kHalfWidth;
        const double window = BesselI0(kKaiserBeta * std::sqrt(std::fmax(0.0, 1 - r * r))) / norm;
        kernel[i] = 2 * kCutoffPerRate * sinc * window;
    }
    // ∫h by the trapezoid rule, made exactly 1 at the end: H, which R1 is less the step.
    std::vector<double> integral(points, 0.0);
    for (int i = 1; i < points; ++i) integral[i] = integral[i - 1] + 0.5 * dt * (kernel[i - 1] + kernel[i]);
    const double total = integral[points - 1];
    for (double& value : integral) value /= total;
    // R2 = ∫R1, by the trapezoid rule over each interval, on either side of the step at t = 0 (a point of
    // the table): even, and 0 at both ends as h is symmetric.
    const int middle = kHalfWidth * kPointsPerSample;
    std::vector<double> ramp(points, 0.0);
    for (int i = 1; i < points; ++i) {
        const double stepTaken = i - 1 >= middle ? 1.0 : 0.0;
        ramp[i] = ramp[i - 1] + 0.5 * dt * ((integral[i - 1] - stepTaken) + (integral[i] - stepTaken));
    }
    m_integral.assign(integral.begin(), integral.end());
    m_ramp.assign(ramp.begin(), ramp.end());
    // One point more, so that reading just below the far end stays inside.
    m_integral.push_back(1);
    m_ramp.push_back(0);
}

}  // namespace generator
