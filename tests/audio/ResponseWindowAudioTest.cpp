// The "Frequency response" window through a real sound server: run by response_under_pulseaudio.sh inside
// its private PulseAudio server, which plays to "dut" (LADSPA's one-pole low-pass at 1 kHz in front of the
// null sink "response_loop") and records that sink's monitor; and with the reference on, plays to
// "dut_and_reference" (the same low-pass on channel 1, channel 2 straight back, into the stereo null sink
// "reference_loop") and records both channels of its monitor. Both methods must match the filter's response
// within 0.2 dB and 2 degrees from 20 Hz to 20 kHz, and its -3 dB point within 1 %.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

#include "Output.h"
#include "ResponseCurve.h"
#include "ResponseWindow.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "platform/audio/PulseAudioWaveOut.h"
#include "support/Waiting.h"

namespace {

constexpr double kPi = std::numbers::pi;

// H(z) = (1 - a) / (1 - a z^-1), a = b - sqrt(b^2 - 1), b = 2 - cos(2 pi fc / fs).
std::complex<double> OnePole(double hz, double cornerHz, double rateHz) {
    const double b = 2 - std::cos(2 * kPi * cornerHz / rateHz), a = b - std::sqrt(b * b - 1);
    return (1 - a) / (1.0 - a * std::polar(1.0, -2 * kPi * hz / rateHz));
}

// Where the filter is 3 dB below its value at `lowestHz`: |H|^2 = T there, cos w = (1 + a^2 - (1 - a)^2 / T)
// / (2 a).
double OnePoleCorner(double lowestHz, double cornerHz, double rateHz) {
    const double b = 2 - std::cos(2 * kPi * cornerHz / rateHz), a = b - std::sqrt(b * b - 1);
    const double t = std::norm(OnePole(lowestHz, cornerHz, rateHz)) / std::pow(10.0, 0.3);
    return std::acos((1 + a * a - (1 - a) * (1 - a) / t) / (2 * a)) * rateHz / (2 * kPi);
}

struct TWiring {
    const char* name;
    const char* input;
    const char* output;
    bool reference;
};

class ResponseWindowAudio : public ::testing::TestWithParam<TWiring> {};

TEST_P(ResponseWindowAudio, BothMethodsMeasureTheLowPassBetweenOutputAndInput) {
    platform::audio::PulseAudioWaveIn input;
    input.ChooseInputDevice(GetParam().input);
    TOutput output(std::make_shared<platform::audio::PulseAudioWaveOut>());
    output.ChooseDevice(GetParam().output);
    TResponseWindow window(output, input, nullptr);
    window.reference->setChecked(GetParam().reference);
    for (const int method : {0, 1}) {
        SCOPED_TRACE(method == 0 ? "sweep" : "stepped");
        window.method->setCurrentIndex(method);
        window.Measure();
        ASSERT_TRUE(
            testing_support::WaitUntil([&] { return !window.Measuring(); }, std::chrono::seconds(120)));
        ASSERT_TRUE(window.Last()) << window.Readout().toStdString();
        const double rate = window.MeasurementSettings().rateHz;
        EXPECT_EQ(rate, 48000);
        double worstDb = 0, worstDegrees = 0;
        for (const TResponsePoint& point : window.Last()->points) {
            ASSERT_TRUE(point.Measurable()) << point.frequencyHz;
            const std::complex<double> expected = OnePole(point.frequencyHz, 1000, rate);
            worstDb = std::max(worstDb, std::fabs(MagnitudeDb(point) - 20 * std::log10(std::abs(expected))));
            worstDegrees = std::max(
                worstDegrees,
                std::fabs(std::remainder(std::arg(point.gain) - std::arg(expected), 2 * kPi)) * 180 / kPi);
        }
        EXPECT_LT(worstDb, 0.2);
        EXPECT_LT(worstDegrees, 2.0);
        const TCornerFrequencies corners = MinusThreeDbPoints(window.Last()->points);
        ASSERT_TRUE(corners.upperHz);
        const double corner = OnePoleCorner(window.Last()->points.front().frequencyHz, 1000, rate);
        EXPECT_NEAR(*corners.upperHz, corner, 0.01 * corner);
        std::printf("%s, %s: within %.4f dB and %.3f degrees, -3 dB at %.2f Hz against %.2f Hz\n",
                    GetParam().name, method == 0 ? "sweep" : "stepped", worstDb, worstDegrees,
                    *corners.upperHz, corner);
    }
}

INSTANTIATE_TEST_SUITE_P(Wirings, ResponseWindowAudio,
                         ::testing::Values(TWiring{"NoReference", "response_loop.monitor", "dut", false},
                                           TWiring{"Reference", "reference_loop.monitor", "dut_and_reference",
                                                   true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
