// What the program needs of its application object: a title, a message box that any thread may ask for
// (shown on the GUI thread while the caller waits), and the standard box for an error that escapes a handler.
//
// Boxes go through a presenter, by default a modal QMessageBox. Tests install a presenter that records what
// would have been shown, so that a box can be checked without a person.
#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace platform::Application {

void SetTitle(const QString& title);
QString Title();

enum class BoxIcon { None, Critical };

struct BoxRequest {
    QString text;
    QString caption;
    BoxIcon icon;
};

using BoxPresenter = std::function<void(const BoxRequest&)>;

// Replaces the presenter and returns the previous one. An empty presenter restores the QMessageBox.
BoxPresenter SetBoxPresenter(BoxPresenter presenter);

// Shows a box with one OK button and no icon; from any thread, returning once the user has closed it. Every
// box shows its text as plain text, as it is.
void MessageBox(const QString& text, const QString& caption);

// The standard error box: titled with the application's title, with an error icon, showing the text with a
// full stop added when its last character sorts after ".".
void ShowException(const std::exception& error);
QString StandardErrorText(const QString& message);

// For a program that is ending: rejects every dialog and message box on screen, the innermost first, so that
// the event loop of each one's exec returns (a box's as if its OK was pressed) and the threads waiting on a
// box go on.
void RejectOpenDialogs();

// Runs a GUI handler; an exception that leaves it is shown in the standard error box and the program goes on.
void RunHandler(const std::function<void()>& handler);

}  // namespace platform::Application
