/*
 * Turns sample units into text, in volts through ReadVolts for a calibrated channel, else with
 * decimals set by the sample width.
 */
#include "LevelText.h"

#include <cmath>

#include "Calibration.h"
#include "CaptureFormat.h"
#include "Constants.h"

namespace {

QString Volts(double volts, double resolutionVolts, double voltsPerUnit) {
    const TVoltsReading reading = ReadVolts(volts, resolutionVolts, voltsPerUnit * FULL_SCALE);
    return Decimals(reading.value, reading.decimals) + QLatin1Char(' ') + QString::fromUtf8(reading.unit);
}

}  // namespace

QString Decimals(double value, int decimals) {
    // The test reads the rounded text, since the value itself need not be zero: -0.04 to one
    // decimal gives "-0.0", which becomes "0.0".
    const QString text = QString::number(value, 'f', decimals);
    // A negative value that rounds to zero; "-500" keeps its sign.
    return text.startsWith(QLatin1Char('-')) && text.toDouble() == 0.0 ? text.mid(1) : text;
}

QString TLevelFormat::Level(double units) const {
    // 8-bit samples are whole numbers; 16-bit ones come in steps of 1/256, which three decimals tell apart.
    const double step = bits > 8 ? 1.0 / FINE_PER_SAMPLE : 1.0;
    // The step is scaled like the level: at 0.01 V per unit, 8-bit samples resolve 0.01 V.
    if (voltsPerUnit) return Volts(units * *voltsPerUnit, step * *voltsPerUnit, *voltsPerUnit);
    return bits > 8 ? Decimals(units, 3) : QString::number(units, 'f', 0);
}

QString TLevelFormat::Average(double units) const {
    const double step = bits > 8 ? 1.0 / FINE_PER_SAMPLE : 0.1;
    if (voltsPerUnit) return Volts(units * *voltsPerUnit, step * *voltsPerUnit, *voltsPerUnit);
    return bits > 8 ? Decimals(units, 3) : Decimals(units, 1);
}

QString TLevelFormat::Dbv(double rmsUnits, int decimals) const {
    if (!voltsPerUnit) return QString();
    // The leading :: reaches the free function, which this member's name hides.
    const double dbv = ::Dbv(rmsUnits * *voltsPerUnit);
    // Silence has no finite logarithm, and Decimals would write it as "-inf".
    return std::isinf(dbv) ? QString::fromUtf8("-∞") : Decimals(dbv, decimals);
}
