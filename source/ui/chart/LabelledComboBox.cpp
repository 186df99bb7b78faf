#include "LabelledComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

namespace {

class TNamedComboBox : public QAccessibleWidget {
  public:
    explicit TNamedComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    // The entry chosen is its value, and its description too, which every reader reads after the name.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return Combo()->accessibleName();
        if (kind == QAccessible::Value || kind == QAccessible::Description) return Combo()->currentText();
        return QAccessibleWidget::text(kind);
    }
    // Its one child is the list that drops down, as in Qt's own, so that its entries are read there.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(Combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == Combo()->view() ? 0 : -1;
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
