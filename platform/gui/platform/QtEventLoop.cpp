#include "platform/QtEventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>

#include "platform/GuiThread.h"

namespace platform::GuiThread {

namespace {

// Lives on the GUI thread; QCoreApplication::postEvent is Qt's thread-safe way for a worker to reach it. One
// wake-up is outstanding at a time: the flag is cleared before the pending calls are served, so a call queued
// after that clearing posts a new wake-up, and one queued before it is served by the round under way.
class EventLoopWaker : public QObject {
  public:
    void Wake() {
        if (!wakeQueued_.exchange(true)) QCoreApplication::postEvent(this, new QEvent(kServeEvent));
    }

  protected:
    bool event(QEvent* event) override {
        if (event->type() != kServeEvent) return QObject::event(event);
        wakeQueued_.store(false);
        ServePending();
        return true;
    }

  private:
    static inline const QEvent::Type kServeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
    std::atomic<bool> wakeQueued_{false};
};

}  // namespace

void AttachToQtEventLoop() {
    // Lives as long as the process and is never destroyed: a worker may still wake it while the application
    // object goes away, or while exit() runs the static destructors (Qt calls exit() when the display goes
    // away, the workers still running).
    static EventLoopWaker& waker = *new EventLoopWaker;
    Attach([] { waker.Wake(); });
}

}  // namespace platform::GuiThread
