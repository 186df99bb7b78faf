#include "SweepHold.h"

void TSweepHold::Arm() {
    // A sweep that began before this arming carries an older count and cannot fire the single sweep.
    arming.fetch_add(1, std::memory_order_relaxed);
    mode = Mode::Armed;
}

bool TSweepHold::Admit(const TSweepStart& start) {
    switch (mode) {
        case Mode::Live:
            return true;
        case Mode::Held:
            return false;
        case Mode::Armed: {
            const bool beganAfterArming = start.arming == Arming();
            const bool fires = beganAfterArming && (start.atTrigger || !start.triggerSet);
            if (fires) mode = Mode::Held;
            return fires;
        }
    }
    return false;
}
