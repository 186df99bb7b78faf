#include "OutputOff.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <list>

#include "MenuActions.h"

namespace output_off {

namespace {

// Sees every key pressed in the application, before any widget does.
class TKeyWatch : public QObject {
  public:
    std::list<std::function<void()>> turnOffs;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (QKeySequence(key->keyCombination()) == Key()) {
                if (!key->isAutoRepeat()) TurnEverythingOff();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

TKeyWatch* Watch() {
    static TKeyWatch* watch = [] {
        auto* made = new TKeyWatch;
        made->setParent(qApp);
        qApp->installEventFilter(made);
        return made;
    }();
    return watch;
}

}  // namespace

QKeySequence Key() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O); }

std::shared_ptr<void> Register(std::function<void()> turnOff) {
    TKeyWatch* watch = Watch();
    const auto entry = watch->turnOffs.insert(watch->turnOffs.end(), std::move(turnOff));
    return std::shared_ptr<void>(nullptr, [watch, entry](void*) { watch->turnOffs.erase(entry); });
}

void TurnEverythingOff() {
    // A copy: turning an output off may let a registration go.
    const std::list<std::function<void()>> turnOffs = Watch()->turnOffs;
    for (const auto& turnOff : turnOffs) turnOff();
}

QAction* NewAction(QObject* owner) {
    QAction* action = NewMenuAction(owner, QStringLiteral("Output off"), Key());
    // The key is the application's filter's: the entry only shows it.
    action->setShortcutContext(Qt::WidgetShortcut);
    OnTriggered(action, [] { TurnEverythingOff(); });
    return action;
}

}  // namespace output_off
