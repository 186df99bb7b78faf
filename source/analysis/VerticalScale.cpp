/*
 * Numbers the 1-2-5 steps with an integer index, so that rounding, stepping and limiting a scale
 * are index arithmetic, and turns a scale and position into the sample levels at the plot's edges.
 */
#include "VerticalScale.h"

#include <algorithm>
#include <cmath>

#include "Settings.h"

namespace {

constexpr double kMantissas[] = {1.0, 2.0, 5.0};
// A value this close to a step (relatively) is that step: 0.1 + 0.2 is 0.3 here.
constexpr double kSameStep = 1e-9;

// The step at `index`: 3 steps a decade, index 0 being 1.
double StepAt(int index) {
    // Floor, not integer division, keeps the mantissa's index in 0 to 2 below 1: index -1 gives
    // decade -1 and mantissa 5, so 0.5.
    const int decade = static_cast<int>(std::floor(index / 3.0));
    return kMantissas[index - 3 * decade] * std::pow(10.0, decade);
}

// The index of the largest step at or below `value` (within kSameStep).
int IndexAtOrBelow(double value) {
    // Needs a positive, finite value. The logarithm gives the decade's first step, and the loops
    // correct it: 30 starts at 10, moves to 20 and stops before 50.
    int index = static_cast<int>(std::floor(std::log10(value))) * 3;
    while (StepAt(index + 1) <= value * (1 + kSameStep)) ++index;
    while (StepAt(index) > value * (1 + kSameStep)) --index;
    return index;
}

}  // namespace

bool IsScaleStep(double value) {
    if (!(value > 0) || !std::isfinite(value)) return false;
    return std::fabs(StepAt(IndexAtOrBelow(value)) / value - 1) <= kSameStep;
}

double NearestScaleStep(double value) {
    if (!(value > 0) || !std::isfinite(value)) return 1.0;
    const int below = IndexAtOrBelow(value);
    const double low = StepAt(below), high = StepAt(below + 1);
    // Compares ratios, not differences: 3.5 is 1.75 times 2 but 5 only 1.43 times it, so 5 wins.
    return std::log(value / low) <= std::log(high / value) ? low : high;
}

double NextScaleStep(double value, int direction) {
    if (!(value > 0) || !std::isfinite(value)) return 1.0;
    const int below = IndexAtOrBelow(value);
    if (direction > 0) return StepAt(below + 1);
    // Between steps, the step below is already the next one down: 3 gives 2, while 2 gives 1.
    return IsScaleStep(value) ? StepAt(below - 1) : StepAt(below);
}

double FinestScale(double unit) {
    const double finest = settings::kFinestScaleUnits * unit;
    const double step = StepAt(IndexAtOrBelow(finest));
    // Rounds up, as CoarsestScale() rounds down, so both limits stay within the settings' range.
    return IsScaleStep(finest) ? step : NextScaleStep(step, 1);
}

double CoarsestScale(double unit) { return StepAt(IndexAtOrBelow(settings::kCoarsestScaleUnits * unit)); }

double ClampScale(double scale, double unit) {
    return std::clamp(scale, FinestScale(unit), CoarsestScale(unit));
}

TLevelWindow LevelWindow(const TChannelVertical& vertical, double panelMinimum, double panelMaximum,
                         double unit) {
    constexpr double kDivisions = settings::kVerticalDivisions;
    if (vertical.FollowsPanel()) {
        const double shift = vertical.position * (panelMaximum - panelMinimum) / kDivisions;
        return {panelMinimum - shift, panelMaximum - shift};
    }
    const double division = vertical.scale / unit;
    // With 8 divisions of 50 sample units and position 1, the window is -250 to 150, which puts
    // zero one division above the centre.
    return {(-kDivisions / 2 - vertical.position) * division,
            (kDivisions / 2 - vertical.position) * division};
}

double ClampPosition(double position) {
    return std::clamp(position, settings::kLowestPosition, settings::kHighestPosition);
}
