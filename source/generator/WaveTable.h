// One period of an arbitrary waveform, as the generator loops it: read from a WAV file (its first channel) or
// from a CSV file (a number a line, or the last number of each line), scaled so that its peak is 1.0.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace generator {

struct TWaveTable {
    std::vector<float> samples;  // at least 2, peak 1.0
    bool operator==(const TWaveTable&) const = default;
};

// The table, or the reason there is none (a sentence for the user); one of the two is set.
struct TWaveTableOutcome {
    std::shared_ptr<const TWaveTable> table;
    std::string refusal;
};

// From samples already in memory (at least 2, not all 0).
TWaveTableOutcome MakeWaveTable(std::vector<float> samples);
// From a file: ".wav" (any format libsndfile reads) or ".csv", by its name's ending.
TWaveTableOutcome LoadWaveTable(const std::string& path);

}  // namespace generator
