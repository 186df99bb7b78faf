// Answers the save dialogs that the program opens, as a user would: types a name into the dialog's file name
// field, optionally picks a name filter, and saves (or cancels); answers "Yes" when asked whether to replace
// an existing file, and closes the warning with which the dialog refuses a name. Made before the action that
// opens the dialog; it watches for modal widgets every 5 ms while it exists.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace testing_support {

class FileDialogAnswer {
  public:
    enum class Answer { Save, Cancel };

    explicit FileDialogAnswer(const QString& path, Answer answer = Answer::Save,
                              const QString& nameFilter = {}) {
        QObject::connect(&timer, &QTimer::timeout, [=, this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && seen) {
                refused = true;  // still open after the answer: the dialog would not take the name
                dialog->reject();
            } else if (dialog) {
                seen = dialog;
                if (!nameFilter.isEmpty()) dialog->selectNameFilter(nameFilter);
                if (!nameFilter.isEmpty())
                    emit dialog->filterSelected(nameFilter);  // as the user's pick does
                if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    field->setText(path);
                else
                    dialog->selectFile(path);
                // Posted, so that this slot returns first: an overwrite question runs an event loop of its
                // own inside accept(), and a timer is not fired again while its slot still runs.
                QMetaObject::invokeMethod(
                    dialog,
                    [dialog, answer] {
                        if (answer == Answer::Cancel)
                            dialog->reject();
                        else
                            static_cast<QDialog*>(dialog)->accept();  // as the dialog's Save button does
                    },
                    Qt::QueuedConnection);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    overwriteAsked = true;  // whether to replace an existing file
                    yes->click();
                } else {
                    warning = box->text();  // the dialog's refusal of the name
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
        timer.start(5);
    }

    QFileDialog* seen = nullptr;
    bool overwriteAsked = false;
    bool refused = false;
    QString warning;

  private:
    QTimer timer;
};

}  // namespace testing_support
