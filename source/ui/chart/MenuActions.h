// The chart menu's entries, made one way: a text, a shortcut that works window-wide and is shown beside the
// entry, a check mark for the entries that switch something on and off.
#pragma once

#include <QKeySequence>
#include <QString>
#include <functional>

QT_BEGIN_NAMESPACE
class QAction;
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
