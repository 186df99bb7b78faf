#include "PhaseText.h"

#include <algorithm>
#include <cmath>

#include "LevelText.h"

namespace {

const QString kNothing = QString::fromUtf8("—");

constexpr int kFinestDegreeDecimals = 3;  // 0.001°
constexpr int kFinestMicrosecondDecimals = 3;

// The decimals whose last digit is no finer than twice the standard uncertainty, at most `finest`; negative
// where that digit lies left of the point (-1: tens).
int DecimalsFor(double uncertainty, int finest) {
    if (!(uncertainty > 0)) return finest;
    return std::min(finest, static_cast<int>(std::floor(-std::log10(2 * uncertainty))));
}

double RoundedTo(double value, int decimals) {
    const double unit = std::pow(10.0, -decimals);
    return std::round(value / unit) * unit;
}

QString Written(double rounded, int decimals) { return Decimals(rounded, std::max(0, decimals)); }

QString Degrees(double degrees, int decimals) { return Written(degrees, decimals) + QString::fromUtf8("°"); }

// In µs below 1 ms, else in ms.
QString Delay(double ms, double uncertaintyMs) {
    const bool micro = std::fabs(ms) < 1.0;
    const double value = micro ? ms * 1000 : ms, uncertainty = micro ? uncertaintyMs * 1000 : uncertaintyMs;
    const int decimals = DecimalsFor(uncertainty, kFinestMicrosecondDecimals + (micro ? 0 : 3));
    return Written(RoundedTo(value, decimals), decimals) + QString::fromUtf8(micro ? " µs" : " ms");
}

struct Shown {
    QString phase, delay;
};

// A sweep's phase in (-180, 180] once rounded too (-179.96° to a tenth is 180.0°, and its delay half a
// period, not minus half).
Shown Reading(const TPhaseDifference& d) {
    const int decimals = DecimalsFor(d.degreesUncertainty, kFinestDegreeDecimals);
    double degrees = RoundedTo(d.degrees, decimals), delayMs = d.delayMs;
    if (degrees <= -180.0) degrees += 360.0, delayMs += 1000.0 / d.frequencyHz;
    return {Degrees(degrees, decimals), Delay(delayMs, d.delayUncertaintyMs)};
}

}  // namespace

QString PhaseDifferenceText(const std::optional<TPhaseDifference>& phase) {
    const Shown shown = phase ? Reading(*phase) : Shown{kNothing, kNothing};
    return QString::fromUtf8("Phase 1→2: %1  Delay 1→2: %2").arg(shown.phase, shown.delay);
}

QList<TStatisticsWindow::Row> PhaseStatisticsRows(const TPhaseStatistics& statistics,
                                                  const std::optional<TPhaseDifference>& now) {
    const Shown current = now ? Reading(*now) : Shown{kNothing, kNothing};
    // Over sweeps, in the digits of the least certain of them; the phase as followed across ±180°.
    const int decimals = DecimalsFor(statistics.DegreesUncertainty(), kFinestDegreeDecimals);
    const auto degrees = [&](const std::optional<double>& v) {
        return v ? Degrees(RoundedTo(*v, decimals), decimals) : kNothing;
    };
    const auto delay = [&](const std::optional<double>& v) {
        return v ? Delay(*v, statistics.DelayUncertaintyMs()) : kNothing;
    };
    const TRunningStatistic& p = statistics.Degrees();
    const TRunningStatistic& t = statistics.DelayMs();
    return {{QString::fromUtf8("Phase 1→2"), current.phase, degrees(p.Minimum()), degrees(p.Mean()),
             degrees(p.Maximum())},
            {QString::fromUtf8("Delay 1→2"), current.delay, delay(t.Minimum()), delay(t.Mean()),
             delay(t.Maximum())}};
}
