// Ties the hand-over of calls to the GUI thread (platform/GuiThread.h) to Qt's event loop.
#pragma once

namespace platform::GuiThread {

// Makes the calling thread, which runs Qt's event loop, the GUI thread. A worker's queued call wakes the loop
// through a Qt event; needs a QCoreApplication.
void AttachToQtEventLoop();

}  // namespace platform::GuiThread
