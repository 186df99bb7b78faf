// "Output off": one key for the whole program that silences every output at once, whichever of its windows
// (a main window, the spectrum window, a dialog) has the keyboard. Each main window registers how to turn
// its output off; the key, or the entry in a chart's menu, turns them all off.
#pragma once

#include <QKeySequence>
#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QAction;
class QObject;
QT_END_NAMESPACE

namespace output_off {

QKeySequence Key();

// Calls `turnOff` at the key, from any window, until the registration returned is let go. On the GUI thread.
std::shared_ptr<void> Register(std::function<void()> turnOff);

// Every registered output off.
void TurnEverythingOff();

// The chart menu's entry, showing the key, owned by `owner`.
QAction* NewAction(QObject* owner);

}  // namespace output_off
