#include "platform/CloseRequests.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::strlen(name), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Watches the X events that reach the program for the window manager's WM_DELETE_WINDOW to one window, while
// Qt holds that window blocked (it tells its widget with WindowBlocked and WindowUnblocked).
class CloseRequestWatcher : public QObject, public QAbstractNativeEventFilter {
  public:
    CloseRequestWatcher(QWidget& window, xcb_connection_t* connection, std::function<void()> requested)
        : QObject(&window),
          window_(window),
          wmProtocols_(InternAtom(connection, "WM_PROTOCOLS")),
          wmDeleteWindow_(InternAtom(connection, "WM_DELETE_WINDOW")),
          requested_(std::move(requested)) {
        window.installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    // QAbstractNativeEventFilter's destructor takes the filter out of the application.

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (!blocked_ || eventType != "xcb_generic_event_t" ||
            !IsCloseRequest(*static_cast<xcb_generic_event_t*>(message)))
            return false;
        // Posted: the request is taken in the middle of Qt's reading of X events.
        QMetaObject::invokeMethod(this, requested_, Qt::QueuedConnection);
        return true;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowBlocked) blocked_ = true;
        if (event->type() == QEvent::WindowUnblocked) blocked_ = false;
        return QObject::eventFilter(watched, event);
    }

  private:
    bool IsCloseRequest(const xcb_generic_event_t& event) const {
        if ((event.response_type & ~0x80) != XCB_CLIENT_MESSAGE) return false;
        const auto& client = reinterpret_cast<const xcb_client_message_event_t&>(event);
        return client.window == window_.internalWinId() && client.format == 32 &&
               client.type == wmProtocols_ && client.data.data32[0] == wmDeleteWindow_;
    }

    QWidget& window_;
    const xcb_atom_t wmProtocols_;
    const xcb_atom_t wmDeleteWindow_;
    const std::function<void()> requested_;
    bool blocked_ = false;
};

}  // namespace

void WatchCloseRequests(QWidget& window, std::function<void()> requested) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    new CloseRequestWatcher(window, x11->connection(), std::move(requested));
}

}  // namespace platform
