// Changes some of the painter's trigger settings and keeps the others, in one publication, as the window
// does.
#pragma once

#include "PainterThread.h"

namespace testing_support {

template <typename Change>
void ChangeTrigger(TPainterThread& painter, Change change) {
    TTriggerSettings trigger = painter.Trigger();
    change(trigger);
    painter.SetTrigger(trigger);
}

}  // namespace testing_support
