// What a user sees in a submenu.
#pragma once

#include <QAction>
#include <QMenu>
#include <string>

namespace testing_support {

// The text of a submenu's checked entry, or "-" when none is.
inline std::string CheckedIn(const QMenu* menu) {
    for (const QAction* entry : menu->actions())
        if (entry->isChecked()) return entry->text().toStdString();
    return "-";
}

}  // namespace testing_support
