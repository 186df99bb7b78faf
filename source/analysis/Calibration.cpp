#include "Calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "CaptureFormat.h"
#include "Constants.h"

namespace {

// The units a reading takes, smallest first, with their size in volts.
struct Unit {
    const char* name;
    double volts;
};
constexpr Unit kUnits[] = {{"µV", 1e-6}, {"mV", 1e-3}, {"V", 1.0}};
constexpr int kUnitCount = static_cast<int>(std::size(kUnits));
// A value smaller than this part of the channel's full scale reads in the unit of that part: a mean of 0
// reads "0.0 mV" beside an RMS of "176.8 mV", not "0 µV".
constexpr double kSmallPartOfFullScale = 0.1;
// The finest a reading goes: a millionth of its unit.
constexpr int kMostDecimals = 6;

std::string VoltsText(double volts) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g V", volts);
    return text;
}

const std::string kAllowedRange = "a calibration's full scale lies between 1 µV and 10 kV peak";

TCalibrationOutcome Refused(std::string reason) { return {std::nullopt, std::move(reason)}; }

// Whether a full scale is one a calibration may have; else why not.
TCalibrationOutcome FromFullScale(double voltsPeak, const char* what) {
    if (!(voltsPeak >= kLeastFullScaleVolts && voltsPeak <= kGreatestFullScaleVolts))
        return Refused(std::string(what) + VoltsText(voltsPeak) + " peak, but " + kAllowedRange + ".");
    return {TCalibration{voltsPeak / FULL_SCALE}, std::string()};
}

int DecimalsFor(double resolutionInUnit) {
    if (!(resolutionInUnit > 0)) return kMostDecimals;
    // A hair below a power of ten, so that a resolution of exactly 0.1 takes one decimal, not two.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(resolutionInUnit) - 1e-9)), 0, kMostDecimals);
}

double RoundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

}  // namespace

TCalibrationOutcome CalibrateFullScale(double voltsPeak) {
    if (!std::isfinite(voltsPeak) || voltsPeak <= 0)
        return Refused("The full scale must be a number of volts above zero.");
    return FromFullScale(voltsPeak, "The full scale would be ");
}

TCalibrationOutcome CalibrateFromRms(double voltsRms, double rmsUnits) {
    if (!std::isfinite(voltsRms) || voltsRms <= 0)
        return Refused("The RMS must be a number of volts above zero.");
    if (!std::isfinite(rmsUnits) || rmsUnits <= 0)
        return Refused("The channel's RMS is 0: there is no signal to calibrate against.");
    return FromFullScale(voltsRms / rmsUnits * FULL_SCALE, "That signal makes the full scale ");
}

bool IsSensible(const TCalibration& calibration) {
    return !calibration.voltsPerUnit ||
           CalibrateFullScale(FullScaleVolts(calibration)).calibration.has_value();
}

double FullScaleVolts(const TCalibration& calibration) {
    return calibration.voltsPerUnit.value_or(0.0) * FULL_SCALE;
}

std::optional<int> LevelAxisChannel(const TCalibrations& calibrations, int channelsRecorded, bool xy) {
    for (int channel = xy ? 1 : 0; channel < std::min(channelsRecorded, MAX_CHANNELS); ++channel)
        if (calibrations[channel].voltsPerUnit) return channel;
    return std::nullopt;
}

double Dbv(double voltsRms) {
    return voltsRms == 0.0 ? -std::numeric_limits<double>::infinity() : 20.0 * std::log10(voltsRms);
}

TVoltsReading ReadVolts(double volts, double resolutionVolts, double fullScaleVolts) {
    const double magnitude = std::max(std::fabs(volts), kSmallPartOfFullScale * fullScaleVolts);
    int unit = 0;
    while (unit + 1 < kUnitCount && magnitude >= kUnits[unit + 1].volts) ++unit;
    for (;; ++unit) {
        const int decimals = DecimalsFor(resolutionVolts / kUnits[unit].volts);
        const double value = RoundTo(volts / kUnits[unit].volts, decimals);
        // 999.96 mV rounds to 1000.0 mV: read as 1.000 V.
        if (std::fabs(value) < 1000.0 || unit + 1 == kUnitCount) return {value, kUnits[unit].name, decimals};
    }
}
