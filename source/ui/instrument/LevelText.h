// How the readouts write a level of a channel: in sample units, with the decimals the capture format's
// resolution tells apart, or, for a calibrated channel, in volts (V, mV or µV as reads best) with the
// decimals its volts per unit tell apart. The measurements, the cursors and anything else that shows a
// level write it through here, so that a channel reads alike everywhere.
#pragma once

#include <QString>
#include <optional>

struct TLevelFormat {
    int bits = 8;                        // of the samples recorded (8 or 16)
    std::optional<double> voltsPerUnit;  // the channel's calibration; empty in sample units

    // A level or a difference of two (peak-to-peak, minimum, maximum, a cursor's level): to a sample's
    // step.
    QString Level(double units) const;
    // An average (mean, RMS): a tenth of a step finer at 8 bits, where a sample's step is a whole unit.
    QString Average(double units) const;
    // Volts RMS in dBV (20·log10 of volts RMS over 1 V) with `decimals` decimals, "-∞" for 0; empty in sample
    // units.
    QString Dbv(double rmsUnits, int decimals) const;
};

// `decimals` decimals, without a "-0.0".
QString Decimals(double value, int decimals);
