// Where the cursors go when they are switched on, from the trace on screen: the time cursors one period
// apart, on two successive rising crossings of the level half-way between the trace's lowest and highest
// samples (at a quarter and three quarters of the samples shown where the trace crosses fewer than twice),
// the level cursors on its highest and lowest samples (at three quarters and a quarter of the vertical range
// where it is flat or empty). Plain arithmetic without Qt.
#pragma once

#include <array>
#include <cstddef>
#include <span>

struct TCursorPlaces {
    std::array<int, 2> timeSamples{};  // from the sweep's first sample
    std::array<int, 2> levels{};       // in whole sample units
    bool operator==(const TCursorPlaces&) const = default;
};

// `shown` is the part of the sweep on screen, which begins at sample `first`; the vertical range runs from
// `levelMin` to `levelMax`.
TCursorPlaces PlaceCursors(std::span<const float> shown, size_t first, double levelMin, double levelMax);

// The rising crossings of `level` in `samples`: the sample nearer to each, counted only once the samples have
// gone below `level - band` since the last (so that noise about the level counts one crossing, not many).
std::array<int, 2> FirstTwoRisingCrossings(std::span<const float> samples, double level, double band,
                                           int& found);
