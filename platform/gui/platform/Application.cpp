#include "platform/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <mutex>

#include "platform/GuiThread.h"

namespace platform::Application {

namespace {

void ShowQMessageBox(const BoxRequest& request) {
    QMessageBox box(request.icon == BoxIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                    request.caption, request.text, QMessageBox::Ok);
    // Plain text, always: a box's text often carries a file name, a key or an error text from outside, which
    // Qt would otherwise take for markup whenever it looks like a tag (even load an image it names).
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::mutex presenterMutex;
BoxPresenter presenter = ShowQMessageBox;

// Returns a copy, so the mutex is not held while a box is open and the presenter can be replaced
// meanwhile.
BoxPresenter CurrentPresenter() {
    std::lock_guard lock(presenterMutex);
    return presenter;
}

}  // namespace

void SetTitle(const QString& title) { QCoreApplication::setApplicationName(title); }

QString Title() { return QCoreApplication::applicationName(); }

BoxPresenter SetBoxPresenter(BoxPresenter replacement) {
    std::lock_guard lock(presenterMutex);
    BoxPresenter previous = std::move(presenter);
    // An empty replacement restores the Qt box, so callers can invoke the presenter without
    // checking it.
    presenter = replacement ? std::move(replacement) : BoxPresenter(ShowQMessageBox);
    return previous;
}

void MessageBox(const QString& text, const QString& caption) {
    const BoxRequest request{text, caption, BoxIcon::None};
    GuiThread::RunAndWait([&] { CurrentPresenter()(request); });
}

QString StandardErrorText(const QString& message) {
    // Compares character codes: "failed" becomes "failed.", while an ending of '.', '!' or ')' is
    // not above the full stop and stays unchanged.
    if (!message.isEmpty() && message.back() > QChar('.')) return message + QLatin1Char('.');
    return message;
}

void ShowException(const std::exception& error) {
    const BoxRequest request{StandardErrorText(QString::fromUtf8(error.what())), Title(), BoxIcon::Critical};
    GuiThread::RunAndWait([&] { CurrentPresenter()(request); });
}

void RejectOpenDialogs() {
    // A modal dialog's exec may have opened another over it: rejected first, its loop returns first.
    for (QWidget* modal = QApplication::activeModalWidget(); auto* dialog = qobject_cast<QDialog*>(modal);) {
        dialog->reject();
        QWidget* next = QApplication::activeModalWidget();
        if (next == modal) break;  // one that would not go: the loop below tries once more
        modal = next;
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) dialog->reject();
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

}  // namespace platform::Application
