// The window's side of a setup (Setup.h): its choices gathered into one, and one applied to it. Each part of
// the window gives and takes its settings as values (Settings(), Apply(): the panel, the trigger's controls,
// the capture format menu, the instrument, X-Y mode, the spectrum window, the calibrations); this unit only
// turns the setup's words and numbers into those values and back. Applying chooses each entry as the user
// would, so that every consequence follows; an entry the window cannot take now (a device that is not listed,
// a format the device cannot record, the source while running, an entry disabled for want of a second
// channel) is left as it is and named among the problems, and every other entry is still applied.
#pragma once

#include <QList>

#include "Setup.h"

class TMainForm;

TSetup CollectSetup(const TMainForm& window);
QList<TSetupProblem> ApplySetup(TMainForm& window, const TSetup& setup);
