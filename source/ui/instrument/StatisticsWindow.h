// The readings' statistics over sweeps, as a small table of its own beside the window: for each reading of
// each channel its value now and its smallest, mean and largest since the statistics began, and how many
// sweeps they hold. It shows texts made elsewhere (the instrument formats them as its readouts). Closed by
// the user (its title bar's button or Escape), it says so with QDialog::finished.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

QT_BEGIN_NAMESPACE
class QLabel;
class QTableWidget;
QT_END_NAMESPACE

class TStatisticsWindow : public QDialog {
    Q_OBJECT

  public:
    struct Row {
        QString reading;  // "Freq (Hz)", "Ch2 RMS"...
        QString now, minimum, mean, maximum;
    };

    explicit TStatisticsWindow(QWidget* mainWindow);

    void Show(const QList<Row>& rows, qint64 sweeps);
    QTableWidget* Table() const { return table; }
    QLabel* SweepCount() const { return sweepCount; }

  private:
    QTableWidget* table;
    QLabel* sweepCount;
};
