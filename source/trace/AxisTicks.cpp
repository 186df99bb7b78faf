/*
 * Rounds an eighth of an axis's range to a tidy tick step: 0 to 100 gives 12.5, hence 10.
 */
#include "AxisTicks.h"

#include <cmath>

double TickStep(double minimum, double maximum) {
    const double rough = (maximum - minimum) / 8.0;
    if (!std::isfinite(rough) || rough <= 0.0) return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    return (fraction < 1.5 ? 1.0 : fraction < 3.5 ? 2.0 : fraction < 7.5 ? 5.0 : 10.0) * power;
}
