/*
 * Lists the shortcuts in a two-column table under a search line. SetRows fills the table from a
 * list of headings and entries, runs the current search over it, then sizes the window. Typing
 * runs Find, which only hides or shows table rows. The stored list stays whole and in the same
 * order as the table, so a row's index means the same in both.
 */
#include "ShortcutsWindow.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The part of the screen's height the window may take at most: its frame and title bar fit too.
constexpr double kMostOfTheScreen = 0.9;

}  // namespace

TShortcutsWindow::TShortcutsWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Shortcuts"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    findLine = new QLineEdit(this);
    findLine->setPlaceholderText(QStringLiteral("Find"));
    findLine->setAccessibleName(QStringLiteral("Find"));
    findLine->setClearButtonEnabled(true);
    layout->addWidget(findLine);
    table = new QTableWidget(0, 2, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Keys"), QStringLiteral("Entry")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setAccessibleName(QStringLiteral("Shortcuts"));
    layout->addWidget(table, 1);
    buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A Close button has the reject role, so the box reports it as rejected and not as accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    connect(findLine, &QLineEdit::textChanged, this, &TShortcutsWindow::Find);
}

// Every cell is made anew; the table owns the items and deletes those they replace.
void TShortcutsWindow::SetRows(const QList<Row>& listed) {
    rows = listed;
    // Spans belong to row numbers, so those of an earlier list would merge cells of ordinary rows
    // in the new one.
    table->clearSpans();
    table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // A heading's title goes in the first column, which is then stretched over both.
        auto* keys = new QTableWidgetItem(row.heading ? row.entry : row.keys);
        auto* entry = new QTableWidgetItem(row.heading ? QString() : row.entry);
        if (row.heading) {
            QFont bold = keys->font();
            bold.setBold(true);
            keys->setFont(bold);
        }
        table->setItem(i, 0, keys);
        table->setItem(i, 1, entry);
        if (row.heading) table->setSpan(i, 0, 1, 2);
    }
    // The column width and row heights are settled here because FitToScreen adds them up.
    table->resizeColumnToContents(0);
    table->resizeRowsToContents();
    // The hidden rows were chosen for the old list, so the text still in the search line is
    // applied to the new one.
    Find(findLine->text());
    FitToScreen();
}

// Taken from the stored list and not from the table, so rows hidden by a search are included.
QString TShortcutsWindow::Text() const {
    QStringList lines;
    for (const Row& row : rows) lines << (row.heading ? row.entry : row.keys + QLatin1Char('\t') + row.entry);
    return lines.join(QLatin1Char('\n'));
}

// A heading's own title is not searched. With File, Open, Save, View, Zoom (File and View being
// headings) and "save" typed, the walk hides Zoom and View, shows Save, hides Open and shows File.
void TShortcutsWindow::Find(const QString& text) {
    const auto matches = [&](const Row& row) {
        return !row.heading && (row.keys.contains(text, Qt::CaseInsensitive) ||
                                row.entry.contains(text, Qt::CaseInsensitive));
    };
    // From the end, so that a heading knows whether a row of its own is shown.
    bool anyBelow = false;
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
        const bool shown = text.isEmpty() || (rows[i].heading ? anyBelow : matches(rows[i]));
        table->setRowHidden(i, !shown);
        // A heading ends its group: the flag starts again at false for the rows above it.
        anyBelow = rows[i].heading ? false : anyBelow || shown;
    }
}

// As wide as the keys and the longest entry, as high as every row but never higher than the screen: beyond
// that the table scrolls.
void TShortcutsWindow::FitToScreen() {
    // The parent's screen is preferred, as the box is meant to open beside it.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QRect available = screen->availableGeometry();
    int rowsHeight = 0;
    for (int i = 0; i < table->rowCount(); ++i) rowsHeight += table->rowHeight(i);
    // The longest entry, with the room a cell leaves about its text.
    int entryWidth = 0;
    // Headings are left out, since they span both columns.
    for (const Row& row : rows)
        if (!row.heading)
            entryWidth = std::max(entryWidth, table->fontMetrics().horizontalAdvance(row.entry));
    entryWidth += 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 8;
    // The scroll bar's width is counted whether or not it is needed, so that it does not cover the
    // entries.
    const int tableWidth = table->columnWidth(0) + entryWidth +
                           table->verticalScrollBar()->sizeHint().width() + 2 * table->frameWidth() + 8;
    const int tableHeight =
        rowsHeight + table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    const QMargins margins = layout()->contentsMargins();
    // Three items stand in the layout, hence two spacings between them.
    const int chrome = findLine->sizeHint().height() + buttons->sizeHint().height() +
                       2 * layout()->spacing() + margins.top() + margins.bottom();
    // On a screen with 1000 pixels available, a table and chrome of 1300 give a window 900 high.
    const int height =
        std::min(tableHeight + chrome, static_cast<int>(available.height() * kMostOfTheScreen));
    const int width = std::min(tableWidth + margins.left() + margins.right(), available.width());
    resize(width, height);
}
