// The window system's requests to close a window (a window manager's close button), seen even while a modal
// dialog blocks the window. Qt drops such a request then, so that a window with a dialog open over it cannot
// be closed; a window that should close anyway, ending the program, watches for the request here.
#pragma once

#include <QtGlobal>
#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace platform {

// From now on, for as long as `window` exists, a request of the window system to close it that Qt drops
// because a modal dialog blocks it calls `requested` on the GUI thread, from the event loop, once the event
// that carried the request has been handled. A request that Qt takes reaches the window's closeEvent as ever.
// Only on X11 (a WM_DELETE_WINDOW message); on any other platform, nothing changes.
void WatchCloseRequests(QWidget& window, std::function<void()> requested);

}  // namespace platform
