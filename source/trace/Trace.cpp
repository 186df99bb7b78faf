#include "Trace.h"

void TTrace::Plot(std::span<const int8_t> sweep, const TSweepStart& start) {
    ++handedOver;
    const bool wasArmed = hold.Current() == TSweepHold::Mode::Armed;
    if (!hold.Admit(start)) return;
    lastSweep.assign(sweep.begin(), sweep.end());
    emit changed();
    if (wasArmed) emit holdChanged();  // the single sweep has fired
}

void TTrace::Resume() {
    hold.Resume();
    emit holdChanged();
}

void TTrace::Hold() {
    hold.Hold();
    emit holdChanged();
}

void TTrace::ArmSingleSweep() {
    hold.Arm();
    emit holdChanged();
}
