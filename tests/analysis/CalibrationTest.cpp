// Calibrations from a full scale and from a signal of known RMS, the values refused, the vertical axis'
// channel, dBV, and the unit and decimals a number of volts reads in: every expected value worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Calibration.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(Calibration, AFullScaleInVoltsPeakIsThatOver128PerUnit) {
    struct Case {
        double voltsPeak, voltsPerUnit;
    };
    const Case cases[] = {
        {0.5, 0.00390625},  // 0.5 / 128
        {2.56, 0.02},       // 2.56 / 128
        {1e-6, 7.8125e-9},  // the least full scale
        {1e4, 78.125},      // the greatest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voltsPeak);
        const TCalibrationOutcome outcome = CalibrateFullScale(c.voltsPeak);
        ASSERT_TRUE(outcome.calibration.has_value()) << outcome.refusal;
        EXPECT_TRUE(outcome.refusal.empty());
        EXPECT_DOUBLE_EQ(*outcome.calibration->voltsPerUnit, c.voltsPerUnit);
        EXPECT_DOUBLE_EQ(FullScaleVolts(*outcome.calibration), c.voltsPeak);
    }
}

TEST(Calibration, ASignalOfKnownRmsGivesTheVoltsPerUnit) {
    // A sine of amplitude 64 units has an RMS of 64/√2 = 45.2548 units; said to be 0.5 V RMS, one unit is
    // 0.5/45.2548 = 0.0110485 V, and full scale (128 units) 0.5·128/45.2548 = √2 = 1.41421 V peak.
    const TCalibrationOutcome sine = CalibrateFromRms(0.5, 64 / std::sqrt(2.0));
    ASSERT_TRUE(sine.calibration.has_value()) << sine.refusal;
    EXPECT_NEAR(*sine.calibration->voltsPerUnit, 0.0110485435, 1e-10);
    EXPECT_NEAR(FullScaleVolts(*sine.calibration), 1.41421356, 1e-8);
    // A square of ±50 units (RMS 50) said to be 1 V RMS: 0.02 V a unit, 2.56 V full scale.
    const TCalibrationOutcome square = CalibrateFromRms(1.0, 50.0);
    ASSERT_TRUE(square.calibration.has_value()) << square.refusal;
    EXPECT_DOUBLE_EQ(*square.calibration->voltsPerUnit, 0.02);
}

TEST(Calibration, RefusesWhatMakesNoSensibleCalibrationAndSaysWhy) {
    struct Case {
        const char* name;
        TCalibrationOutcome outcome;
        const char* reasonHolds;
    };
    const Case cases[] = {
        {"zero full scale", CalibrateFullScale(0.0), "above zero"},
        {"negative full scale", CalibrateFullScale(-1.0), "above zero"},
        {"NaN full scale", CalibrateFullScale(kNaN), "above zero"},
        {"infinite full scale", CalibrateFullScale(kInf), "above zero"},
        {"minus infinite full scale", CalibrateFullScale(-kInf), "above zero"},
        {"above 10 kV", CalibrateFullScale(10001.0), "between 1 µV and 10 kV"},
        {"below 1 µV", CalibrateFullScale(0.9e-6), "between 1 µV and 10 kV"},
        {"zero volts RMS", CalibrateFromRms(0.0, 45.0), "above zero"},
        {"negative volts RMS", CalibrateFromRms(-0.5, 45.0), "above zero"},
        {"NaN volts RMS", CalibrateFromRms(kNaN, 45.0), "above zero"},
        {"infinite volts RMS", CalibrateFromRms(kInf, 45.0), "above zero"},
        {"no signal", CalibrateFromRms(0.5, 0.0), "RMS is 0"},
        {"an RMS not measured", CalibrateFromRms(0.5, kNaN), "RMS is 0"},
        // 100 V RMS on an RMS of 1 unit: full scale 12,800 V.
        {"a full scale beyond 10 kV from the RMS", CalibrateFromRms(100.0, 1.0), "1.28e+04 V"},
        // 1 nV RMS on an RMS of 100 units: full scale 1.28 nV.
        {"a full scale below 1 µV from the RMS", CalibrateFromRms(1e-9, 100.0), "between 1 µV and 10 kV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.outcome.calibration.has_value());
        EXPECT_NE(c.outcome.refusal.find(c.reasonHolds), std::string::npos) << c.outcome.refusal;
    }
    // 1 µV RMS on an RMS of 127 units: full scale 1.008 µV, just within.
    EXPECT_TRUE(CalibrateFromRms(1e-6, 127.0).calibration.has_value());
}

TEST(Calibration, CalibrationsFromElsewhereAreSensibleOnlyWithinTheSameBounds) {
    struct Case {
        std::optional<double> voltsPerUnit;
        bool sensible;
    };
    const Case cases[] = {
        {std::nullopt, true},  // none
        {0.5 / 128, true},     // 0.5 V full scale
        {1e-6 / 128, true},    // the least full scale
        {1e4 / 128, true},     // the greatest
        {1.0, true},           // 128 V
        {1e3, false},          // 128 kV
        {1e-9, false},         // 0.128 µV
        {0.0, false},         {-0.01, false}, {kNaN, false}, {kInf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voltsPerUnit.value_or(-1));
        EXPECT_EQ(IsSensible(TCalibration{c.voltsPerUnit}), c.sensible);
    }
}

TEST(Calibration, TheVerticalAxisReadsInChannel1sCalibrationElseChannel2sAndInXYModeChannel2s) {
    const TCalibration none{}, some{0.01}, other{0.02};
    struct Case {
        const char* name;
        TCalibrations calibrations;
        int channelsRecorded;
        bool xy;
        std::optional<int> axisChannel;
    };
    const Case cases[] = {
        {"none", {none, none}, 2, false, std::nullopt},
        {"channel 1", {some, none}, 1, false, 0},
        {"both", {some, other}, 2, false, 0},
        {"channel 2 alone", {none, other}, 2, false, 1},
        {"channel 2 alone, not recorded", {none, other}, 1, false, std::nullopt},
        {"X-Y, both", {some, other}, 2, true, 1},
        {"X-Y, channel 1 alone", {some, none}, 2, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LevelAxisChannel(c.calibrations, c.channelsRecorded, c.xy), c.axisChannel);
    }
}

TEST(Calibration, DbvIsTwentyLogTenOfTheVoltsRms) {
    EXPECT_DOUBLE_EQ(Dbv(1.0), 0.0);
    EXPECT_DOUBLE_EQ(Dbv(0.1), -20.0);
    EXPECT_DOUBLE_EQ(Dbv(10.0), 20.0);
    EXPECT_NEAR(Dbv(0.5), -6.0206, 1e-4);  // 20·log10(0.5)
    EXPECT_EQ(Dbv(0.0), -kInf);
}

TEST(Calibration, VoltsReadInTheUnitOfTheirMagnitudeWithTheDecimalsTheResolutionTellsApart) {
    struct Case {
        const char* name;
        double volts, resolution, fullScale;
        double value;
        const char* unit;
        int decimals;
    };
    const Case cases[] = {
        // 0.25 V in steps of 3.906 mV (0.5 V full scale at 8 bits): a whole millivolt is finer than a step.
        {"8-bit level", 0.25, 0.00390625, 0.5, 250.0, "mV", 0},
        // The same at 16 bits, steps of 0.0153 mV: two decimals tell them apart.
        {"16-bit level", 0.25, 0.00390625 / 256, 0.5, 250.0, "mV", 2},
        {"volts", 1.5, 0.001, 2.0, 1.5, "V", 3},
        {"negative", -0.0125, 1e-4, 0.1, -12.5, "mV", 1},
        {"microvolts", 12.3e-6, 1e-8, 1e-4, 12.3, "µV", 2},
        {"thousands of volts", 5000.0, 0.5, 1e4, 5000.0, "V", 1},
        // Zero, and values under a tenth of the full scale, read in the unit of that tenth.
        {"zero", 0.0, 0.00390625, 0.5, 0.0, "mV", 0},
        {"zero of an average", 0.0, 0.000390625, 0.5, 0.0, "mV", 1},
        {"a small value", 0.0005, 1e-4, 0.1, 0.5, "mV", 1},
        {"a small value on a 20 V full scale", 0.05, 0.001, 20.0, 0.05, "V", 3},
        // 999.9996 mV to one decimal is 1000.0 mV: it reads as volts, to four decimals (0.1 mV).
        {"rounding up to the next unit", 0.9999996, 1e-4, 2.0, 1.0, "V", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TVoltsReading reading = ReadVolts(c.volts, c.resolution, c.fullScale);
        EXPECT_NEAR(reading.value, c.value, 1e-9);
        EXPECT_STREQ(reading.unit, c.unit);
        EXPECT_EQ(reading.decimals, c.decimals);
    }
}

}  // namespace
