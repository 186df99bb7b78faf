// The output's calibration: how many volts peak the card's output gives at full scale, so that a level can be
// set in volts. Found the two ways the input's calibration is (Calibration.h): typed in as the full scale in
// volts peak, or worked out from a sine the generator plays at a known level and a meter reads in volts RMS.
#pragma once

#include <optional>
#include <string>

namespace generator {

struct TOutputCalibration {
    // Empty: levels are in dBFS only.
    std::optional<double> fullScaleVoltsPeak;
    bool operator==(const TOutputCalibration&) const = default;
};

// A calibration, or the reason there is none (a sentence for the user); one of the two is set.
struct TOutputCalibrationOutcome {
    std::optional<TOutputCalibration> calibration;
    std::string refusal;
};

TOutputCalibrationOutcome CalibrateOutputFullScale(double voltsPeak);
// A sine played at `levelDbfs` (peak) reads `voltsRms` on a meter.
TOutputCalibrationOutcome CalibrateOutputFromRms(double voltsRms, double levelDbfs);

// A level in dBFS (peak) as volts peak, and back; `calibration` must hold a full scale.
double VoltsPeakFromDbfs(double levelDbfs, const TOutputCalibration& calibration);
double DbfsFromVoltsPeak(double voltsPeak, const TOutputCalibration& calibration);

}  // namespace generator
