// The chart menu's entries, made one way: a text, a shortcut that works window-wide and is shown beside the
// entry, a check mark for the entries that switch something on and off.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>

QT_BEGIN_NAMESPACE
class QAction;
class QMenu;
class QObject;
QT_END_NAMESPACE

QAction* NewMenuAction(QObject* owner, const QString& text, const QKeySequence& shortcut = {},
                       bool checkable = false);

// Runs `handler` each time the user triggers `action`, through the application's guard: an error that
// leaves it is shown in the standard error box, and the program goes on.
void OnTriggered(QAction* action, std::function<void()> handler);

// A text from outside the program (a device's name or description, a file name) as an entry's text that
// shows it as it is: each "&" doubled, so that none is taken for a mnemonic and left out.
QString LiteralEntryText(const QString& text);

// A setting a setup asked for that its owner could not take now: the setting's key (Settings.h) and why.
struct TRefusal {
    std::string_view key;
    QString why;
};
using TRefusals = QList<TRefusal>;

// Chooses `entry` of an exclusive group as a click on it would; a disabled one is refused: "\"16\" cannot be
// chosen now".
void ChooseEntry(QAction* entry, std::string_view key, TRefusals& refusals);
// Switches a checkable entry on or off as a click on it would; a disabled one is refused: "\"X-Y mode\"
// cannot be switched now".
void SwitchEntry(QAction* entry, bool on, std::string_view key, TRefusals& refusals);
// The same, for a switch a setup may leave out.
void SwitchEntryIf(QAction* entry, const std::optional<bool>& on, std::string_view key, TRefusals& refusals);
// The refusal of a value that no entry of `menu` has.
TRefusal NoSuchEntry(const QMenu* menu, std::string_view key);
