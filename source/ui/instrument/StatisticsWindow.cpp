/*
 * Shows ready-made texts in a table with one row a reading, below a line with the number of
 * sweeps. Each call of Show replaces the whole content, yet keeps the cells that exist and only
 * changes their texts, so it can be called again and again at little cost.
 */
#include "StatisticsWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

TStatisticsWindow::TStatisticsWindow(QWidget* mainWindow)
    : QDialog(mainWindow), table(new QTableWidget(this)), sweepCount(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Statistics"));
    setModal(false);
    // A readout beside the main window, which keeps the keyboard and its shortcuts when this one opens.
    setAttribute(Qt::WA_ShowWithoutActivating);
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Now"), QStringLiteral("Min"), QStringLiteral("Mean"), QStringLiteral("Max")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sweepCount);
    layout->addWidget(table);
    resize(480, 320);
    // Starts with no rows and "Sweeps: 0".
    Show({}, 0);
}

void TStatisticsWindow::Show(const QList<Row>& rows, qint64 sweeps) {
    sweepCount->setText(QStringLiteral("Sweeps: %1").arg(sweeps));
    // Growing adds rows without items and shrinking deletes the items of the rows cut off, so the
    // loop below makes whatever is missing.
    if (table->rowCount() != rows.size()) table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        auto* header = table->verticalHeaderItem(r);
        if (!header) table->setVerticalHeaderItem(r, header = new QTableWidgetItem);
        header->setText(row.reading);
        // In the order of the column titles set in the constructor.
        const QString cells[4] = {row.now, row.minimum, row.mean, row.maximum};
        for (int c = 0; c < 4; ++c) {
            auto* item = table->item(r, c);
            if (!item) {
                table->setItem(r, c, item = new QTableWidgetItem);
                // The alignment stays with the item, so it is set once, when the item is made.
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            item->setText(cells[c]);
        }
    }
}
