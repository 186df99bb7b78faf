#include "WindowShortcutsFirst.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

TWindowShortcutsFirst::TWindowShortcutsFirst(QWidget* owner) : QObject(owner), window(owner) {
    // The focused control hears of a shortcut first (ShortcutOverride): only the application sees that
    // event before the control does.
    qApp->installEventFilter(this);
}

bool TWindowShortcutsFirst::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || !window->isAncestorOf(control)) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || !IsWindowShortcut(key)) return false;
    // Left unclaimed, the key goes to the window's shortcut.
    event->ignore();
    return true;
}

bool TWindowShortcutsFirst::IsWindowShortcut(const QKeyEvent& key) const {
    const QKeySequence pressed(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
    for (const QAction* action : window->findChildren<QAction*>())
        if (action->isEnabled() && action->shortcuts().contains(pressed)) return true;
    return false;
}
