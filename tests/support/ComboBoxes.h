// What a user does with, and sees in, a drop-down list.
#pragma once

#include <QComboBox>
#include <QStringList>

namespace testing_support {

// The entries, top to bottom.
inline QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

// What a user's pick does: the entry becomes current and the combo box reports it as activated.
inline void Pick(QComboBox* combo, int entry) {
    combo->setCurrentIndex(entry);
    emit combo->activated(entry);
}

}  // namespace testing_support
