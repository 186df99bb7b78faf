#include "CursorReadings.h"

#include <algorithm>
#include <cmath>

namespace {

// The noise band about the mid level, as a part of the peak-to-peak: as the measurements count crossings.
constexpr double kBandOfPeakToPeak = 0.1;

}  // namespace

std::array<int, 2> FirstTwoRisingCrossings(std::span<const float> samples, double level, double band,
                                           int& found) {
    std::array<int, 2> crossings{};
    found = 0;
    bool below = false;
    for (size_t i = 0; i < samples.size() && found < 2; ++i) {
        if (samples[i] < level - band) below = true;
        if (!below || i == 0 || samples[i] < level) continue;
        // Between sample i - 1 (below the level) and sample i (at or above it): the nearer of the two.
        const bool earlier = level - samples[i - 1] < samples[i] - level;
        crossings[found++] = static_cast<int>(earlier ? i - 1 : i);
        below = false;
    }
    return crossings;
}

TCursorPlaces PlaceCursors(std::span<const float> shown, size_t first, double levelMin, double levelMax) {
    TCursorPlaces places;
    const int start = static_cast<int>(first), count = static_cast<int>(shown.size());
    places.timeSamples = {start + count / 4, start + count * 3 / 4};
    const double range = levelMax - levelMin;
    places.levels = {static_cast<int>(std::lround(levelMin + range * 3 / 4)),
                     static_cast<int>(std::lround(levelMin + range / 4))};
    if (shown.empty()) return places;
    const auto [lowest, highest] = std::minmax_element(shown.begin(), shown.end());
    if (std::lround(*lowest) == std::lround(*highest)) return places;
    places.levels = {static_cast<int>(std::lround(*highest)), static_cast<int>(std::lround(*lowest))};
    int found = 0;
    const double middle = (*lowest + *highest) / 2, band = (*highest - *lowest) * kBandOfPeakToPeak;
    const std::array<int, 2> crossings = FirstTwoRisingCrossings(shown, middle, band, found);
    if (found == 2) places.timeSamples = {start + crossings[0], start + crossings[1]};
    return places;
}
