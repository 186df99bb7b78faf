// The shortcut box (F1): every entry of the menus with its keys, in a window that fits the screen and
// scrolls, with a line that narrows the list to the rows holding what is typed in it. It is not modal: it
// stays open beside the window while the keys are tried.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

QT_BEGIN_NAMESPACE
class QDialogButtonBox;
class QLineEdit;
class QTableWidget;
QT_END_NAMESPACE

class TShortcutsWindow : public QDialog {
    Q_OBJECT

  public:
    // A row: the keys and the entry, or (`heading`) the title of the menu whose entries follow.
    struct Row {
        QString keys;
        QString entry;
        bool heading = false;

        bool operator==(const Row&) const = default;
    };

    explicit TShortcutsWindow(QWidget* parent);

    // The rows listed anew; the window sized to them, at most the height of the screen it is on.
    void SetRows(const QList<Row>& rows);
    const QList<Row>& Rows() const { return rows; }
    // The rows as text, one a line: a heading's title, or the keys and the entry with a tab between.
    QString Text() const;
    // Shows only the rows whose keys or entry hold `text` (any case), under their headings; all when empty.
    void Find(const QString& text);

    QTableWidget* Table() const { return table; }
    QLineEdit* FindLine() const { return findLine; }

  private:
    void FitToScreen();

    QLineEdit* findLine;
    QTableWidget* table;
    QDialogButtonBox* buttons;
    QList<Row> rows;
};
