// What is read off a measured response: magnitude in dB, phase in degrees (wrapped or unwrapped), group
// delay, fractional-octave smoothing, and the -3 dB points. Plain functions of the points.
#pragma once

#include <optional>
#include <vector>

#include "Response.h"

double MagnitudeDb(const TResponsePoint& point);
// In (-180, 180].
double WrappedPhaseDegrees(const TResponsePoint& point);
// Along the points, each within 180 degrees of the one before.
std::vector<double> UnwrappedPhaseDegrees(const std::vector<TResponsePoint>& points);

// -d(phase)/d(angular frequency), in seconds, from the unwrapped phase between the neighbouring points.
std::vector<double> GroupDelaySeconds(const std::vector<TResponsePoint>& points);

// Each measurable point replaced by the mean over the measurable points within half of `octaves` each way:
// the power of its magnitude, the unwrapped phase. 0 leaves the points as they are. The smoothing the
// window offers: 1/48 to 1/1 octave.
std::vector<TResponsePoint> Smoothed(const std::vector<TResponsePoint>& points, double octaves);

// Where the magnitude has fallen 3 dB below its largest (the pass band's level), below and above that
// largest, interpolated in log frequency between the two points it falls between; among the measurable
// points. Either may be absent: a low-pass has no lower one within the range.
struct TCornerFrequencies {
    double passBandDb = 0;
    std::optional<double> lowerHz, upperHz;
};
TCornerFrequencies MinusThreeDbPoints(const std::vector<TResponsePoint>& points);

// The gain and phase at `hz`, interpolated in log frequency between the points either side; none outside
// the points or where either is not measurable.
struct TReading {
    double magnitudeDb, phaseDegrees;
};
std::optional<TReading> ReadingAt(const std::vector<TResponsePoint>& points, double hz);
