// A count played as frames, whose every sample is known: channel 1 counts up, channel 2 down, through the
// codes of the sample's width but the last, so that the period (255 or 65,535 frames) divides none of the
// lengths a fault would skip or repeat by (an 8-bit count of 256 would hide a step of 512 frames). The codes
// are PCM as a sound card records them: 8-bit samples unsigned, 16-bit ones the bits of a signed sample.
#pragma once

#include <cmath>
#include <cstdint>
#include <ostream>

#include "CaptureFormat.h"

namespace testing_support {

// A row of a table of capture formats, named for the test's name and its failures.
struct FormatRow {
    const char* name;
    TCaptureFormat format;
};
inline void PrintTo(const FormatRow& row, std::ostream* out) { *out << row.name; }

inline int64_t CountPeriod(const TCaptureFormat& format) { return format.bits == 16 ? 65535 : 255; }

// The PCM code of frame `n` of the count on `channel`.
inline uint32_t CountCode(const TCaptureFormat& format, int64_t n, int channel) {
    const auto up = static_cast<uint32_t>(n % CountPeriod(format));
    return channel == 0 ? up : static_cast<uint32_t>(CountPeriod(format) - 1) - up;
}

// The code of a sample as the program hands it on, in sample units (a 16-bit sample is its value / 256).
inline uint32_t CodeOf(const TCaptureFormat& format, double sample) {
    if (format.bits == 16) return static_cast<uint16_t>(static_cast<int16_t>(std::lround(sample * 256)));
    return static_cast<uint32_t>(std::lround(sample) + 128);
}

}  // namespace testing_support
