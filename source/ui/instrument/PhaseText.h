// How the readouts write the phase and the delay of channel 2 behind channel 1 (PhaseDifference.h): in the
// band, "Phase 1→2: 45.00°  Delay 1→2: 125.0 µs", and as two rows of the statistics. Each in the digits its
// standard uncertainty resolves: the last digit shown is no finer than twice it (at most 0.001° and
// 0.001 µs); the delay in µs below 1 ms, else in ms.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "PhaseDifference.h"
#include "ReadingStatistics.h"
#include "StatisticsWindow.h"

// "—" for each where there is no phase.
QString PhaseDifferenceText(const std::optional<TPhaseDifference>& phase);
// "Phase 1→2" and "Delay 1→2": `now` (the sweep last counted) and the statistics over sweeps.
QList<TStatisticsWindow::Row> PhaseStatisticsRows(const TPhaseStatistics& statistics,
                                                  const std::optional<TPhaseDifference>& now);
