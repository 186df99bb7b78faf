#include "LabelledComboBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

namespace {

class TNamedComboBox : public QAccessibleWidget {
  public:
    explicit TNamedComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return Combo()->accessibleName();
        if (kind == QAccessible::Value) return Combo()->currentText();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction())
            Combo()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

  private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

// Asked with each class name of the object's, the most derived first: before Qt's own factory answers for
// "QComboBox".
QAccessibleInterface* LabelledComboFactory(const QString&, QObject* object) {
    auto* combo = qobject_cast<TLabelledComboBox*>(object);
    return combo ? new TNamedComboBox(combo) : nullptr;
}

}  // namespace

TLabelledComboBox::TLabelledComboBox(const QString& label, QWidget* parent) : QComboBox(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(LabelledComboFactory);
        return true;
    }();
    (void)installed;
    setAccessibleName(label);
}
