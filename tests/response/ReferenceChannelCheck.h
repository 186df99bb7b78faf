// The reference channel's check, for either method: the card's own response (a high-pass at 8 Hz, 200
// samples of latency, a gain of 0.8) reaches both channels, the device under test (a low-pass at 2 kHz, 5
// samples, a gain of 2) only channel 1. What is left is the device's, its own delay in the phase.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "response/SyntheticSystem.h"

namespace synthetic {

template <typename Measurement>
void ExpectTheDeviceOverTheReference(Measurement& measurement, double rateHz) {
    const TBiquad card = HighPass(8, 0.707, rateHz), device = LowPass(2000, 0.707, rateHz);
    const std::vector<float> reference = Through(measurement.Excitation(), card, 200, 0.8);
    const std::vector<float> measured = Through(reference, device, 5, 2.0);
    const auto response = measurement.Analyse({measured, reference});
    ASSERT_EQ(response.verdict, decltype(response.verdict)::Measured) << response.refusal;
    EXPECT_DOUBLE_EQ(response.latencySeconds, 200 / rateHz);
    for (const auto& point : response.points) {
        SCOPED_TRACE(std::to_string(point.frequencyHz) + " Hz");
        const std::complex<double> expected =
            2.0 * device.At(point.frequencyHz, rateHz) *
            std::polar(1.0, -2 * std::numbers::pi * point.frequencyHz * 5 / rateHz);
        EXPECT_LT(DbApart(point.gain, expected), 0.05);
        EXPECT_LT(PhaseDistance(point.gain, expected), 0.5);
    }
}

}  // namespace synthetic
