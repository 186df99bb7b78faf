#include "OutputCalibration.h"

#include <cmath>

#include "Calibration.h"

namespace generator {

TOutputCalibrationOutcome CalibrateOutputFullScale(double voltsPeak) {
    // The same bounds as the input's full scale: beyond them a typing slip is likelier than a sound card.
    if (!std::isfinite(voltsPeak) || voltsPeak < kLeastFullScaleVolts || voltsPeak > kGreatestFullScaleVolts)
        return {std::nullopt, "The full scale must be between 1 µV and 10 kV peak."};
    return {TOutputCalibration{voltsPeak}, {}};
}

TOutputCalibrationOutcome CalibrateOutputFromRms(double voltsRms, double levelDbfs) {
    if (!std::isfinite(voltsRms) || voltsRms <= 0)
        return {std::nullopt, "The voltage read must be above 0 V."};
    if (!std::isfinite(levelDbfs) || levelDbfs > 0 || levelDbfs < -120)
        return {std::nullopt, "The level played must be between -120 and 0 dBFS."};
    // A sine of peak 10^(L/20) of full scale reads voltsRms: its peak is voltsRms·√2.
    return CalibrateOutputFullScale(voltsRms * std::sqrt(2.0) / std::pow(10.0, levelDbfs / 20));
}

double VoltsPeakFromDbfs(double levelDbfs, const TOutputCalibration& calibration) {
    return calibration.fullScaleVoltsPeak.value() * std::pow(10.0, levelDbfs / 20);
}

double DbfsFromVoltsPeak(double voltsPeak, const TOutputCalibration& calibration) {
    return 20 * std::log10(voltsPeak / calibration.fullScaleVoltsPeak.value());
}

}  // namespace generator
