/*
 * Turns the complex gains of measured points into curves and single readings. Phase is first
 * wrapped for each point, then unwrapped along the whole list; group delay, smoothing and readings
 * work from the unwrapped phase, since differences and means across a wrap would be wrong. The
 * functions count on points in order of frequency and keep no state between calls.
 */
#include "ResponseCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegrees = 180 / std::numbers::pi;

// Where `value` lies between a and b, from 0 at a to 1 at b.
double Fraction(double a, double b, double value) { return (value - a) / (b - a); }

double LogInterpolated(double lowHz, double highHz, double fraction) {
    return lowHz * std::pow(highHz / lowHz, fraction);
}

}  // namespace

double MagnitudeDb(const TResponsePoint& point) { return 20 * std::log10(std::abs(point.gain)); }

double WrappedPhaseDegrees(const TResponsePoint& point) {
    const double degrees = std::arg(point.gain) * kDegrees;
    // An angle of -pi, which std::arg gives for a negative real gain with imaginary part -0,
    // becomes 180.
    return degrees <= -180 ? degrees + 360 : degrees;
}

std::vector<double> UnwrappedPhaseDegrees(const std::vector<TResponsePoint>& points) {
    std::vector<double> phases;
    for (const TResponsePoint& point : points) {
        const double wrapped = WrappedPhaseDegrees(point);
        if (phases.empty()) {
            phases.push_back(wrapped);
            continue;
        }
        // The nearest whole turn is taken out of the step: after 170, a wrapped -170 differs by
        // -340, whose remainder is 20, so 190 is stored.
        phases.push_back(phases.back() + std::remainder(wrapped - phases.back(), 360.0));
    }
    return phases;
}

std::vector<double> GroupDelaySeconds(const std::vector<TResponsePoint>& points) {
    const std::vector<double> phases = UnwrappedPhaseDegrees(points);
    std::vector<double> delays;
    const size_t count = points.size();
    for (size_t i = 0; i < count; ++i) {
        if (count < 2) {
            delays.push_back(0);
            continue;
        }
        // An end point stands in for its own lacking neighbour. A phase falling 36 degrees over
        // 100 Hz is -0.628 rad over 628 rad/s, a delay of 1 ms.
        const size_t before = i == 0 ? 0 : i - 1, after = i + 1 == count ? i : i + 1;
        const double turn = (phases[after] - phases[before]) / kDegrees;
        const double span = 2 * std::numbers::pi * (points[after].frequencyHz - points[before].frequencyHz);
        delays.push_back(-turn / span);
    }
    return delays;
}

std::vector<TResponsePoint> Smoothed(const std::vector<TResponsePoint>& points, double octaves) {
    if (octaves <= 0) return points;
    const std::vector<double> phases = UnwrappedPhaseDegrees(points);
    std::vector<TResponsePoint> smoothed = points;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!points[i].Measurable()) continue;
        double power = 0, phase = 0;
        int count = 0;
        for (size_t j = 0; j < points.size(); ++j) {
            if (!points[j].Measurable()) continue;
            // For a third of an octave around 1000 Hz this takes in about 891 to 1122 Hz; the
            // 1e-12 keeps points right at the edge despite rounding. Point i itself is within it,
            // so count is at least 1.
            if (std::fabs(std::log2(points[j].frequencyHz / points[i].frequencyHz)) > octaves / 2 + 1e-12)
                continue;
            power += std::norm(points[j].gain);
            phase += phases[j];
            ++count;
        }
        smoothed[i].gain = std::polar(std::sqrt(power / count), phase / count / kDegrees);
    }
    return smoothed;
}

TCornerFrequencies MinusThreeDbPoints(const std::vector<TResponsePoint>& points) {
    TCornerFrequencies corners;
    // Weak points are dropped first, so a crossing may lie between two points that were not
    // neighbours.
    std::vector<const TResponsePoint*> measured;
    for (const TResponsePoint& point : points)
        if (point.Measurable()) measured.push_back(&point);
    if (measured.empty()) return corners;
    const auto largest = std::max_element(measured.begin(), measured.end(), [](auto a, auto b) {
        return std::abs(a->gain) < std::abs(b->gain);
    });
    corners.passBandDb = MagnitudeDb(**largest);
    const double level = corners.passBandDb - 3;
    // The first fall through the level on each side of the largest.
    const auto crossing = [&](auto from, auto to, auto step) -> std::optional<double> {
        // The walk stops one short of `to`, since each turn also looks at the next point.
        for (auto it = from; it != to; it += step) {
            const double here = MagnitudeDb(**it), next = MagnitudeDb(**(it + step));
            if (here >= level && next < level) {
                const double lowHz = (*it)->frequencyHz, highHz = (*(it + step))->frequencyHz;
                // Going down from 100 Hz at -2 dB to 50 Hz at -4 dB, with the level at -3, the
                // fraction is 0.5 and the result 100 x 0.5^0.5, 70.7 Hz.
                return LogInterpolated(lowHz, highHz, Fraction(here, next, level));
            }
        }
        return std::nullopt;
    };
    const auto first = measured.begin(), last = measured.end() - 1;
    if (largest != last) corners.upperHz = crossing(largest, last, 1);
    if (largest != first) corners.lowerHz = crossing(largest, first, -1);
    return corners;
}

std::optional<TReading> ReadingAt(const std::vector<TResponsePoint>& points, double hz) {
    const std::vector<double> phases = UnwrappedPhaseDegrees(points);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const double lowHz = points[i].frequencyHz, highHz = points[i + 1].frequencyHz;
        if (hz < lowHz || hz > highHz) continue;
        if (!points[i].Measurable() || !points[i + 1].Measurable()) return std::nullopt;
        const double fraction = std::log(hz / lowHz) / std::log(highHz / lowHz);
        const double db =
            MagnitudeDb(points[i]) + fraction * (MagnitudeDb(points[i + 1]) - MagnitudeDb(points[i]));
        const double phase = phases[i] + fraction * (phases[i + 1] - phases[i]);
        // Halfway between 170 and an unwrapped 190 is 180; the wrapped values 170 and -170 would
        // have given 0.
        return TReading{db, std::remainder(phase, 360.0)};
    }
    return std::nullopt;
}
