#include "Autoset.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Periodicity.h"
#include "Settings.h"
#include "VerticalScale.h"

namespace {

// A swing of at most this many steps is a flat record.
constexpr double kFlatSteps = 2;
// Noise at most this part of its level is a steady level.
constexpr double kSteadyNoise = 0.05;
// The fill aimed at: the middle of the band, on a logarithmic scale.
const double kAimedFill = std::sqrt(kLeastFill * kMostFill);

struct Levels {
    double minimum = 0, maximum = 0, mean = 0, rms = 0;  // the RMS about the mean
};

Levels LevelsOf(std::span<const float> samples) {
    Levels levels;
    if (samples.empty()) return levels;
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    levels.minimum = *low;
    levels.maximum = *high;
    double sum = 0;
    for (float s : samples) sum += s;
    levels.mean = sum / static_cast<double>(samples.size());
    double squares = 0;
    for (float s : samples) squares += (s - levels.mean) * (s - levels.mean);
    levels.rms = std::sqrt(squares / static_cast<double>(samples.size()));
    return levels;
}

// Of the candidates, the one nearest (logarithmically) to `aimed` that lies within `low`..`high`; else the
// one nearest to that band.
double NearestWithin(const std::vector<double>& candidates, double low, double high, double aimed) {
    double best = candidates.front(), bestDistance = std::numeric_limits<double>::infinity();
    for (double candidate : candidates) {
        const bool inside = candidate >= low * (1 - 1e-9) && candidate <= high * (1 + 1e-9);
        const double outside =
            inside ? 0
                   : std::min(std::fabs(std::log(candidate / low)), std::fabs(std::log(candidate / high)));
        // Inside the band, the nearest to the aim; outside it, whatever is nearest to it comes after.
        const double distance = inside ? std::fabs(std::log(candidate / aimed)) : 1e6 + outside;
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::vector<double> StepsAround(double value, std::span<const double> mantissas) {
    std::vector<double> steps;
    const int decade = static_cast<int>(std::floor(std::log10(value)));
    for (int d = decade - 1; d <= decade + 1; ++d)
        for (double m : mantissas) steps.push_back(m * std::pow(10.0, d));
    return steps;
}

// The scale at which a channel's swing fills the band, its middle at the centre; none for a flat channel.
std::optional<TAutosetFit> FitOf(const Levels& levels, double unit, double step) {
    const double swing = levels.maximum - levels.minimum;
    if (swing <= kFlatSteps * step) return std::nullopt;
    TAutosetFit fit;
    fit.scale = ScaleToFill(swing * unit, unit);
    fit.position = ClampPosition(-(levels.maximum + levels.minimum) / 2 * unit / fit.scale);
    return fit;
}

}  // namespace

double ScaleToFill(double swing, double unit) {
    constexpr double kDivisions = settings::kVerticalDivisions;
    if (!(swing > 0)) return ClampScale(1.0 * unit, unit);
    // The swing fills swing / (divisions · scale) of the height.
    const double least = swing / (kDivisions * kMostFill), most = swing / (kDivisions * kLeastFill);
    const double aimed = swing / (kDivisions * kAimedFill);
    constexpr double kSteps[] = {1, 2, 5};
    constexpr double kFineSteps[] = {1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8};
    double scale = NearestWithin(StepsAround(aimed, kSteps), least, most, aimed);
    if (scale < least * (1 - 1e-9) || scale > most * (1 + 1e-9))
        scale = NearestWithin(StepsAround(aimed, kFineSteps), least, most, aimed);
    return std::clamp(scale, FinestScale(unit), CoarsestScale(unit));
}

TAutosetChoice ChooseAutoset(const TAutosetInput& input) {
    TAutosetChoice choice;
    const int channels = input.channels[1].empty() ? 1 : 2;
    std::array<Levels, 2> levels{LevelsOf(input.channels[0]), LevelsOf(input.channels[1])};
    choice.channel = channels == 2 && levels[1].rms > levels[0].rms ? 1 : 0;
    const Levels& strongest = levels[choice.channel];
    const double unit = input.unit[choice.channel];
    choice.minimum = strongest.minimum;
    choice.maximum = strongest.maximum;
    const double swing = strongest.maximum - strongest.minimum;
    const double middle = (strongest.maximum + strongest.minimum) / 2;

    // The other channel, where it swings, on a scale of its own.
    const auto fitOthers = [&] {
        const int other = 1 - choice.channel;
        if (other < channels) choice.fits[other] = FitOf(levels[other], input.unit[other], input.step);
    };
    const auto steadyLevel = [&] {
        choice.finding = TAutosetFinding::SteadyLevel;
        // The level itself fills the band of the half of the height above (or below) the centre.
        choice.scale = ScaleToFill(2 * std::fabs(strongest.mean) * unit, unit);
        choice.fits[choice.channel] = TAutosetFit{choice.scale, choice.position};
        fitOthers();
        return choice;
    };
    if (swing <= kFlatSteps * input.step) {
        if (std::fabs(strongest.mean) <= kFlatSteps * input.step) return choice;  // silence
        return steadyLevel();
    }
    const std::span<const float> samples = input.channels[choice.channel];
    const std::vector<double> record(samples.begin(), samples.end());
    const std::optional<TPeriod> period = FindPeriod(record, input.step);
    if (!period) {
        if (strongest.rms <= kSteadyNoise * std::fabs(strongest.mean)) return steadyLevel();
        choice.finding = TAutosetFinding::Noise;
        return choice;
    }
    choice.finding = TAutosetFinding::Periodic;
    choice.periodMs = period->samples * 1000.0 / input.rateHz;
    if (!input.spansMs.empty()) {
        const std::vector<double> spans(input.spansMs.begin(), input.spansMs.end());
        choice.spanMs = NearestWithin(spans, kFewestPeriods * choice.periodMs, kMostPeriods * choice.periodMs,
                                      kAimedPeriods * choice.periodMs);
    }
    choice.fits[choice.channel] = FitOf(strongest, unit, input.step);
    choice.scale = choice.fits[choice.channel]->scale;
    choice.position = choice.fits[choice.channel]->position;
    fitOthers();
    choice.triggerLevel = static_cast<int>(std::clamp(std::round(middle), double{settings::kTriggerLevel.min},
                                                      double{settings::kTriggerLevel.max}));
    return choice;
}
