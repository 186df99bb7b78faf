// Shows the message boxes the program asks for as the user gets them, in the real QMessageBox, for as long as
// it exists: each box is looked at when it is shown, what its label holds is kept, and its OK button is then
// clicked. For a test of what a box shows, where BoxRecorder keeps only what was asked for.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <vector>

#include "platform/Application.h"

namespace testing_support {

class ShownBoxes : public QObject {
  public:
    struct Shown {
        QString caption;
        QString text;               // the label's text
        Qt::TextFormat textFormat;  // how the label reads it
    };

    ShownBoxes() {
        previous_ = platform::Application::SetBoxPresenter({});  // the QMessageBox
        qApp->installEventFilter(this);
    }
    ~ShownBoxes() override {
        qApp->removeEventFilter(this);
        platform::Application::SetBoxPresenter(previous_);
    }

    std::vector<Shown> boxes;  // on the GUI thread only

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || event->type() != QEvent::Show) return false;
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label) {
            ADD_FAILURE() << "a message box without its label";
        } else {
            boxes.push_back({box->windowTitle(), label->text(), label->textFormat()});
        }
        // Posted, so that the box is fully shown first; dropped if it has gone meanwhile.
        QMetaObject::invokeMethod(
            box,
            [box] {
                if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                    ok->click();
                else
                    box->reject();
            },
            Qt::QueuedConnection);
        return false;
    }

  private:
    platform::Application::BoxPresenter previous_;
};

}  // namespace testing_support
