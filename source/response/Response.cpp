/*
 * Settles what surrounds a measurement's analysis: where to measure, how loud to play, when to
 * give up with a refusal instead of points, and how harmonics sum up.
 */
#include "Response.h"

#include <algorithm>
#include <cmath>

double TResponsePoint::Distortion() const {
    double sum = 0;
    bool any = false;
    // Harmonics add as powers, so 0.03 and 0.04 give 0.05; a NaN one is left out.
    for (const double harmonic : harmonics)
        if (!std::isnan(harmonic)) {
            sum += harmonic * harmonic;
            any = true;
        }
    return any ? std::sqrt(sum) : std::numeric_limits<double>::quiet_NaN();
}

std::vector<double> LogFrequencies(double startHz, double stopHz, double perDecade) {
    std::vector<double> frequencies;
    const double decades = std::log10(stopHz / startHz);
    // Taking 1e-9 off keeps rounding from adding a step: 20 to 20000 Hz at 48 a decade is 3
    // decades, 144 steps and 145 frequencies.
    const int steps = std::max(1, static_cast<int>(std::ceil(decades * perDecade - 1e-9)));
    for (int i = 0; i <= steps; ++i)
        frequencies.push_back(startHz * std::pow(stopHz / startHz, double(i) / steps));
    return frequencies;
}

double ExcitationPeak(const TResponseSettings& settings) {
    return std::clamp(settings.level, 0.0, std::min(1.0, settings.levelLimit));
}

bool CaptureClipped(const TCapture& capture) {
    const auto clipped = [&](std::span<const float> channel) {
        return std::any_of(channel.begin(), channel.end(),
                           [&](float sample) { return std::fabs(sample) >= capture.clipLevel; });
    };
    // An empty reference counts as not clipped.
    return clipped(capture.measured) || clipped(capture.reference);
}

TResponse Refused(TResponseVerdict verdict, std::string why) {
    TResponse response;
    response.verdict = verdict;
    response.refusal = std::move(why);
    return response;
}
