// A channel's calibration: how many volts one sample unit is worth, so that levels read in volts. Samples
// are in sample units whatever the capture format (full scale ±128), and a calibration is one number per
// channel, either typed in as the full scale in volts peak or worked out from a signal of known RMS. Plain
// values and functions without Qt: the window keeps the calibrations for the run, and anything that saves
// or restores them reads and sets these values.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "CaptureFormat.h"

struct TCalibration {
    // Empty: the channel reads in sample units.
    std::optional<double> voltsPerUnit;

    bool operator==(const TCalibration&) const = default;
};

// One per channel, channel 1 first.
using TCalibrations = std::array<TCalibration, MAX_CHANNELS>;

// The full scales a calibration may have, in volts peak: beyond them a typing slip is more likely than a
// sound card's input.
constexpr double kLeastFullScaleVolts = 1e-6;
constexpr double kGreatestFullScaleVolts = 1e4;

// A calibration, or the reason there is none (a sentence for the user); one of the two is set.
struct TCalibrationOutcome {
    std::optional<TCalibration> calibration;
    std::string refusal;
};

// Full scale (a sample of ±128) is `voltsPeak`: one unit is voltsPeak / 128.
TCalibrationOutcome CalibrateFullScale(double voltsPeak);
// The signal now present measures `rmsUnits` (in sample units, as the readouts measure it) and is
// `voltsRms` volts RMS: one unit is voltsRms / rmsUnits.
TCalibrationOutcome CalibrateFromRms(double voltsRms, double rmsUnits);

// Whether a calibration is one of those the two ways above can give, or none: what comes from elsewhere (a
// saved setup) is checked with it.
bool IsSensible(const TCalibration& calibration);

// The full scale of a calibration, in volts peak: 128 units.
double FullScaleVolts(const TCalibration& calibration);

// The channel (0 or 1) whose calibration the chart's vertical axis, which both traces share, and the level
// cursors on it read in: channel 1's when it has one, else channel 2's while two channels are recorded;
// empty when neither is calibrated. In X-Y mode the vertical axis is channel 2's alone.
std::optional<int> LevelAxisChannel(const TCalibrations& calibrations, int channelsRecorded, bool xy = false);

// 20·log10(voltsRms / 1 V); minus infinity for 0.
double Dbv(double voltsRms);

// A number of volts of a channel whose full scale is `fullScaleVolts`, as it reads best: in V, mV or µV,
// chosen from its magnitude (for a value under a tenth of the full scale, from that tenth, so that a zero
// reads in the unit of the channel's signals), with the decimals that tell apart two values
// `resolutionVolts` apart and no more.
struct TVoltsReading {
    double value;      // in `unit`, rounded to `decimals`
    const char* unit;  // "V", "mV" or "µV" (UTF-8)
    int decimals;
};
TVoltsReading ReadVolts(double volts, double resolutionVolts, double fullScaleVolts);
