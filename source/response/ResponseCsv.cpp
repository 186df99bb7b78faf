/*
 * Writes a response as text in a fixed order: how it was measured, then either the refusal, which
 * ends the output, or the corner frequencies, the ranges left out and the rows. The same test,
 * Measurable(), decides which points get rows and which fall into the ranges, so between them they
 * account for all the points.
 */
#include "ResponseCsv.h"

#include <cmath>
#include <cstdio>

#include "ResponseCurve.h"

namespace {

// Cuts anything longer than 63 characters, the array's size less the terminating zero.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The ranges of points too weak to trust, as "a Hz to b Hz" each.
void WriteWeakRanges(std::ostream& out, const std::vector<TResponsePoint>& points) {
    for (size_t i = 0; i < points.size();) {
        if (points[i].Measurable()) {
            ++i;
            continue;
        }
        // Both ends are weak points, so a single weak point gives a range from its frequency to
        // the same frequency.
        size_t last = i;
        while (last + 1 < points.size() && !points[last + 1].Measurable()) ++last;
        out << "# left out, less than " << Format("%.0f", kLeastSignalToNoiseDb)
            << " dB above the noise: " << Format("%.1f", points[i].frequencyHz) << " Hz to "
            << Format("%.1f", points[last].frequencyHz) << " Hz\n";
        i = last + 1;
    }
}

}  // namespace

void WriteResponseCsv(std::ostream& out, const TResponse& response, const TCsvDescription& description) {
    const TResponseSettings& settings = description.settings;
    out << "# frequency response: " << description.method << ", " << settings.averages
        << (settings.averages == 1 ? " average" : " averages") << "\n";
    // A peak of 0.5 is written as 20 log10(0.5), -6.0 dBFS; it is the limited peak, not the level
    // asked for.
    out << "# range " << Format("%.1f", settings.startHz) << " Hz to " << Format("%.1f", settings.stopHz)
        << " Hz at " << Format("%.0f", settings.rateHz) << " Hz, level "
        << Format("%.1f", 20 * std::log10(ExcitationPeak(settings))) << " dBFS peak\n";
    out << "# reference: " << (settings.withReference ? "channel 2" : "the generated signal");
    // A refusal built by Refused() leaves the latency NaN, and then no round trip is written.
    if (!std::isnan(response.latencySeconds))
        out << ", round trip " << Format("%.3f", response.latencySeconds * 1000) << " ms"
            << (settings.withReference ? "" : " (removed)");
    out << "\n";
    if (response.verdict != TResponseVerdict::Measured) {
        out << "# not measured: " << response.refusal << "\n";
        return;
    }
    const TCornerFrequencies corners = MinusThreeDbPoints(response.points);
    if (corners.lowerHz)
        out << "# -3 dB below the pass band: " << Format("%.2f", *corners.lowerHz) << " Hz\n";
    if (corners.upperHz)
        out << "# -3 dB above the pass band: " << Format("%.2f", *corners.upperHz) << " Hz\n";
    WriteWeakRanges(out, response.points);
    out << "frequency_hz,magnitude_db,phase_deg\n";
    for (const TResponsePoint& point : response.points)
        if (point.Measurable())
            out << Format("%.4f", point.frequencyHz) << "," << Format("%.4f", MagnitudeDb(point)) << ","
                << Format("%.3f", WrappedPhaseDegrees(point)) << "\n";
}
