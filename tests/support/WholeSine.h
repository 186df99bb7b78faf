// What the output tests ask of a 1 kHz sine at half scale (-6.02 dBFS), TPDF-dithered to 16 bits and played
// at 16-bit stereo, as parec recorded it from the sink's monitor (MonitorRecorder): from half a second after
// its onset (past any fade-in), 30 s of each channel read 1000.000 Hz within 0.01 %, -6.02 dBFS within
// 0.05 dB, a THD+N within 1 dB of the dithered 16-bit floor (98.1 - 6.02 - 4.8 = -87.3 dB) or lower, and no
// gap or click: no sample of the residue beyond 16 codes, no block of 100 ms softer or louder than another by
// 0.05 dB.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/ToneAnalysis.h"

namespace testing_support {

// `recorded`: interleaved stereo at `rateHz`, holding the sine's onset and at least 30.5 s after it.
inline void ExpectAWholeSineAtHalfScale(const std::vector<int16_t>& recorded, uint32_t rateHz) {
    size_t onset = 0;  // the sine's first sample loud enough to be the sine's
    while (onset < recorded.size() && std::abs(recorded[onset]) < 1000) ++onset;
    const size_t begin = onset / 2 + rateHz / 2;
    const size_t frames = 30 * size_t{rateHz};
    ASSERT_GE(recorded.size() / 2, begin + frames);
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        std::vector<double> samples(frames);
        for (size_t i = 0; i < frames; ++i) samples[i] = recorded[(begin + i) * 2 + channel];
        const ToneReading reading = ReadTone(samples, rateHz, 1000, rateHz / 10);
        std::printf(
            "channel %d: %.5f Hz, %.3f dBFS, THD+N %.2f dB, largest residue %.1f codes, spread %.4f dB\n",
            channel + 1, reading.frequencyHz, reading.levelDbfs, reading.thdPlusNoiseDb,
            reading.largestResidue, reading.levelSpreadDb);
        EXPECT_NEAR(reading.frequencyHz, 1000.0, 0.1);
        EXPECT_NEAR(reading.levelDbfs, -6.02, 0.05);
        EXPECT_LE(reading.thdPlusNoiseDb, -87.3 + 1.0);
        EXPECT_LE(reading.largestResidue, 16.0) << "no gap and no click";
        EXPECT_LE(reading.levelSpreadDb, 0.05);
    }
}

}  // namespace testing_support
