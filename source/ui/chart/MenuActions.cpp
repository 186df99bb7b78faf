/*
 * Builds menu actions and applies a setup's values to them by triggering the actions, so handlers
 * attached through OnTriggered run as they do for a click. A value that cannot be applied is
 * appended to the caller's list, and the work goes on with the next one.
 */
#include "MenuActions.h"

#include <QAction>
#include <QMenu>

#include "platform/Application.h"

QAction* NewMenuAction(QObject* owner, const QString& text, const QKeySequence& shortcut, bool checkable) {
    auto* action = new QAction(text, owner);
    action->setShortcut(shortcut);
    action->setShortcutVisibleInContextMenu(true);
    action->setCheckable(checkable);
    return action;
}

void OnTriggered(QAction* action, std::function<void()> handler) {
    // The action is sender and context alike, so the connection and the handler it holds go when
    // the action is deleted.
    QObject::connect(action, &QAction::triggered, action,
                     [handler = std::move(handler)] { platform::Application::RunHandler(handler); });
}

QString LiteralEntryText(const QString& text) {
    QString literal = text;
    return literal.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void ChooseEntry(QAction* entry, std::string_view key, TRefusals& refusals) {
    if (entry->isChecked()) return;
    if (!entry->isEnabled())
        refusals.append({key, QStringLiteral("\"%1\" cannot be chosen now").arg(entry->text())});
    else
        entry->trigger();
}

void SwitchEntry(QAction* entry, bool on, std::string_view key, TRefusals& refusals) {
    // trigger() toggles a checkable entry, so one already in the wanted state must be left alone.
    // Coming before the enabled test, this also spares a disabled entry a needless refusal.
    if (entry->isChecked() == on) return;
    if (!entry->isEnabled())
        refusals.append({key, QStringLiteral("\"%1\" cannot be switched now").arg(entry->text())});
    else
        entry->trigger();
}

void SwitchEntryIf(QAction* entry, const std::optional<bool>& on, std::string_view key, TRefusals& refusals) {
    if (on) SwitchEntry(entry, *on, key, refusals);
}

TRefusal NoSuchEntry(const QMenu* menu, std::string_view key) {
    return {key, QStringLiteral("the menu \"%1\" has no such entry").arg(menu->title())};
}
