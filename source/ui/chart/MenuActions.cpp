#include "MenuActions.h"

#include <QAction>

#include "platform/Application.h"

QAction* NewMenuAction(QObject* owner, const QString& text, const QKeySequence& shortcut, bool checkable) {
    auto* action = new QAction(text, owner);
    action->setShortcut(shortcut);
    action->setShortcutVisibleInContextMenu(true);
    action->setCheckable(checkable);
    return action;
}

void OnTriggered(QAction* action, std::function<void()> handler) {
    QObject::connect(action, &QAction::triggered, action,
                     [handler = std::move(handler)] { platform::Application::RunHandler(handler); });
}

QString LiteralEntryText(const QString& text) {
    QString literal = text;
    return literal.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
