/*
 * Counts each sweep handed over, then lets the hold decide whether it replaces the stored samples
 * and is announced.
 */
#include "Trace.h"

void TTrace::Plot(const TSweep& sweep, const TSweepStart& start) {
    ++handedOver;
    if (waiting) {
        waiting = false;
        emit waitingChanged();
    }
    // Read before Admit, which turns Armed into Held as the single sweep fires; afterwards that
    // change could no longer be told.
    const bool wasArmed = hold.Current() == TSweepHold::Mode::Armed;
    if (!hold.Admit(start)) return;
    for (size_t c = 0; c < lastSweep.size(); ++c)
        lastSweep[c].assign(sweep.channels[c].begin(), sweep.channels[c].end());
    sampleRateHz = sweep.sampleRateHz;
    spanFrames = sweep.spanFrames;
    emit changed();
    if (wasArmed) emit holdChanged();  // the single sweep has fired
}

void TTrace::Waiting() {
    if (waiting) return;
    waiting = true;
    emit waitingChanged();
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
