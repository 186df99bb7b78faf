// The window's side of a setup (Setup.h): its choices gathered into one, and one applied to it. Applying
// chooses each entry the setup holds as the user would, through the same combo box, slider or menu entry, so
// that every consequence follows; an entry the window cannot take now (a device that is not listed, a format
// the device cannot record, the source while running, an entry disabled for want of a second channel) is
// left as it is and named among the problems, and every other entry is still applied.
#pragma once

#include <QList>

#include "Setup.h"

class TMainForm;

TSetup CollectSetup(const TMainForm& window);
QList<TSetupProblem> ApplySetup(TMainForm& window, const TSetup& setup);
