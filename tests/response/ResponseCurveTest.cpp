// What is read off a response: the -3 dB points of filters whose corners are known by formula, group
// delay of a pure delay, smoothing, the reading at a cursor, and the CSV.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

#include "ResponseCsv.h"
#include "ResponseCurve.h"
#include "response/SyntheticSystem.h"

namespace {

using namespace synthetic;
constexpr double kRate = 48000, kPi = std::numbers::pi;

template <typename Gain>
std::vector<TResponsePoint> Curve(double startHz, double stopHz, double perDecade, Gain gain) {
    std::vector<TResponsePoint> points;
    for (const double hz : LogFrequencies(startHz, stopHz, perDecade)) {
        TResponsePoint point;
        point.frequencyHz = hz;
        point.gain = gain(hz);
        point.signalToNoiseDb = 100;
        points.push_back(point);
    }
    return points;
}

// The one-pole low-pass (1 - a) / (1 - a z^-1), a = b - sqrt(b^2 - 1), b = 2 - cos(2 pi fc / fs).
std::complex<double> OnePole(double hz, double cornerHz) {
    const double b = 2 - std::cos(2 * kPi * cornerHz / kRate), a = b - std::sqrt(b * b - 1);
    return (1 - a) / (1.0 - a * std::polar(1.0, -2 * kPi * hz / kRate));
}

TEST(MinusThreeDbPoints, OfFiltersWithCornersKnownByFormula) {
    // The one-pole's |H|^2 = (1 - a)^2 / (1 - 2 a cos w + a^2); 3 dB under its value T0 at 20 Hz where
    // cos w = (1 + a^2 - (1 - a)^2 / T) / (2 a), T = T0 / 10^0.3.
    const double b = 2 - std::cos(2 * kPi * 1000 / kRate), a = b - std::sqrt(b * b - 1);
    const double t = std::norm(OnePole(20, 1000)) / std::pow(10.0, 0.3);
    const double onePoleCorner = std::acos((1 + a * a - (1 - a) * (1 - a) / t) / (2 * a)) * kRate / (2 * kPi);
    const TCornerFrequencies lowPass =
        MinusThreeDbPoints(Curve(20, 20000, 48, [](double hz) { return OnePole(hz, 1000); }));
    EXPECT_FALSE(lowPass.lowerHz);
    ASSERT_TRUE(lowPass.upperHz);
    EXPECT_NEAR(*lowPass.upperHz, onePoleCorner, 1e-3 * onePoleCorner);
    EXPECT_NEAR(lowPass.passBandDb, 20 * std::log10(std::abs(OnePole(20, 1000))), 1e-12);

    // Butterworth sections of the cookbook are 3.01 dB down at their own corner; far apart, each leaves
    // the other's corner where it is.
    const TBiquad highPass = HighPass(100, std::sqrt(0.5), kRate),
                  lowPass2 = LowPass(5000, std::sqrt(0.5), kRate);
    const TCornerFrequencies band = MinusThreeDbPoints(
        Curve(20, 20000, 48, [&](double hz) { return highPass.At(hz, kRate) * lowPass2.At(hz, kRate); }));
    ASSERT_TRUE(band.lowerHz && band.upperHz);
    EXPECT_NEAR(*band.lowerHz, 100, 1.0);
    EXPECT_NEAR(*band.upperHz, 5000, 50);

    const TCornerFrequencies flat = MinusThreeDbPoints(Curve(20, 20000, 48, [](double) { return 0.5; }));
    EXPECT_FALSE(flat.lowerHz || flat.upperHz);
    EXPECT_NEAR(flat.passBandDb, 20 * std::log10(0.5), 1e-12);
}

TEST(MinusThreeDbPoints, PassOverPointsTooWeakToTrust) {
    std::vector<TResponsePoint> points = Curve(20, 20000, 12, [](double hz) { return OnePole(hz, 1000); });
    points[3].gain = 0.01;           // a dip at 35 Hz...
    points[3].signalToNoiseDb = 10;  // ...that the noise made
    points.back().gain = 10;         // and a peak likewise
    points.back().signalToNoiseDb = 0;
    const TCornerFrequencies corners = MinusThreeDbPoints(points);
    EXPECT_FALSE(corners.lowerHz);
    ASSERT_TRUE(corners.upperHz);
    EXPECT_NEAR(*corners.upperHz, 1000, 20);
    EXPECT_FALSE(MinusThreeDbPoints({}).upperHz);
}

TEST(GroupDelay, OfAPureDelayIsTheDelayAtEveryFrequency) {
    // e^(-j w 5): the phase falls 360 degrees every 9.6 kHz, unwrapped into a straight line.
    const auto points =
        Curve(20, 20000, 48, [](double hz) { return std::polar(1.0, -2 * kPi * hz * 5 / kRate); });
    for (const double delay : GroupDelaySeconds(points)) EXPECT_NEAR(delay, 5 / kRate, 1e-12);
    const std::vector<double> phases = UnwrappedPhaseDegrees(points);
    EXPECT_NEAR(phases.back(), -360 * 20000 * 5 / kRate, 1e-9);
    EXPECT_NEAR(WrappedPhaseDegrees(points.back()), std::remainder(-360 * 20000 * 5 / kRate, 360), 1e-9);
}

TEST(Smoothing, EvensOutRippleAndKeepsWhatIsSmooth) {
    // +-1 dB on alternate points, 96 a decade: a third of an octave holds 9 of them, 5 of one and 4 of the
    // other, whose powers' mean lies within 0.22 dB of 0.
    std::vector<TResponsePoint> ripple = Curve(20, 20000, 96, [](double) { return 1.0; });
    for (size_t i = 0; i < ripple.size(); ++i) ripple[i].gain = std::pow(10.0, (i % 2 ? 1 : -1) / 20.0);
    const std::vector<TResponsePoint> smoothed = Smoothed(ripple, 1.0 / 3);
    for (size_t i = 10; i + 10 < smoothed.size(); ++i)
        EXPECT_LT(std::fabs(MagnitudeDb(smoothed[i])), 0.23) << i;
    const std::vector<TResponsePoint> untouched = Smoothed(ripple, 0);
    for (size_t i = 0; i < ripple.size(); ++i) EXPECT_EQ(untouched[i].gain, ripple[i].gain);

    // A flat magnitude and a phase straight in log frequency stay as they are, the ends apart.
    const auto sloped = Curve(20, 20000, 96, [](double hz) { return std::polar(0.5, -std::log10(hz)); });
    const std::vector<TResponsePoint> octave = Smoothed(sloped, 1.0);
    for (size_t i = 30; i + 30 < sloped.size(); ++i) {
        EXPECT_NEAR(MagnitudeDb(octave[i]), MagnitudeDb(sloped[i]), 1e-9);
        EXPECT_NEAR(WrappedPhaseDegrees(octave[i]), WrappedPhaseDegrees(sloped[i]), 1e-6);
    }
}

TEST(ReadingAt, InterpolatesInLogFrequencyBetweenMeasurablePoints) {
    std::vector<TResponsePoint> points(3);
    points[0].frequencyHz = 100, points[0].gain = 1.0, points[0].signalToNoiseDb = 60;
    points[1].frequencyHz = 1000, points[1].gain = std::polar(0.1, -kPi / 2), points[1].signalToNoiseDb = 60;
    points[2].frequencyHz = 10000, points[2].gain = 0.01, points[2].signalToNoiseDb = 5;
    // sqrt(100 x 1000), halfway: -10 dB, -45 degrees.
    const auto halfway = ReadingAt(points, std::sqrt(1e5));
    ASSERT_TRUE(halfway);
    EXPECT_NEAR(halfway->magnitudeDb, -10, 1e-9);
    EXPECT_NEAR(halfway->phaseDegrees, -45, 1e-9);
    EXPECT_NEAR(ReadingAt(points, 100)->magnitudeDb, 0, 1e-12);
    EXPECT_FALSE(ReadingAt(points, 2000));  // towards a point too weak to trust
    EXPECT_FALSE(ReadingAt(points, 50));
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ResponseCsv, CommentsThenTheMeasurablePointsAndTheRangesLeftOut) {
    TResponse response;
    response.verdict = TResponseVerdict::Measured;
    response.latencySeconds = 0.0125;
    response.points.resize(4);
    const double hz[] = {100, 1000, 2000, 10000};
    const std::complex<double> gains[] = {1.0, std::polar(0.5, -kPi / 2), 0.1, std::polar(0.1, kPi)};
    const double snr[] = {60, 60, 5, 60};
    for (size_t i = 0; i < 4; ++i) {
        response.points[i].frequencyHz = hz[i];
        response.points[i].gain = gains[i];
        response.points[i].signalToNoiseDb = snr[i];
    }
    TCsvDescription description{"exponential sine sweep, 1 s", {}};
    description.settings.level = 0.5;
    std::ostringstream out;
    WriteResponseCsv(out, response, description);
    const std::vector<std::string> lines = Lines(out.str());
    const std::vector<std::string> expected = {
        "# frequency response: exponential sine sweep, 1 s, 1 average",
        "# range 20.0 Hz to 20000.0 Hz at 48000 Hz, level -6.0 dBFS peak",
        "# reference: the generated signal, round trip 12.500 ms (removed)",
        "# -3 dB above the pass band: " + std::string("[any]"),
        "# left out, less than 20 dB above the noise: 2000.0 Hz to 2000.0 Hz",
        "frequency_hz,magnitude_db,phase_deg",
        "100.0000,0.0000,0.000",
        "1000.0000,-6.0206,-90.000",
        "10000.0000,-20.0000,180.000"};
    ASSERT_EQ(lines.size(), expected.size()) << out.str();
    for (size_t i = 0; i < lines.size(); ++i)
        if (expected[i].find("[any]") == std::string::npos) {
            EXPECT_EQ(lines[i], expected[i]);
        }
    // From 0 dB at 100 Hz to -6.02 dB at 1 kHz: -3 dB at 10^(2 + 3 / 6.0206).
    EXPECT_EQ(lines[3], "# -3 dB above the pass band: " +
                            std::to_string(std::pow(10.0, 2 + 3 / 6.0206)).substr(0, 6) + " Hz");
}

TEST(ResponseCsv, ARefusalHasCommentsOnly) {
    TResponse response;
    response.verdict = TResponseVerdict::ClippedInput;
    response.refusal = "The input clipped: lower the level or the input gain.";
    TCsvDescription description{"stepped sine, 48 points a decade", {}};
    description.settings.withReference = true;
    std::ostringstream out;
    WriteResponseCsv(out, response, description);
    const std::vector<std::string> lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 4u) << out.str();
    EXPECT_EQ(lines[2], "# reference: channel 2");
    EXPECT_EQ(lines[3], "# not measured: The input clipped: lower the level or the input gain.");
}

}  // namespace
