// Two number boxes of the instrument panel that stand for a bench scope's knobs. Neither keeps a value of
// its own.
//
// A step box shows a setting that moves in steps (a channel's scale per division, its position) as its
// holder writes it ("500 mV/div"), and steps it through two entries of the chart's menu (coarser and finer,
// up and down): its arrows, the arrow keys and the wheel trigger them, as the menu would. Nothing is typed.
//
// A level box holds a level in the setting's sample units, as the slider it mirrors does, and shows and
// reads it in another unit when it is given one (volts, for a calibrated channel): "-0.4 V" is typed, and
// the box holds the sample units nearest to it.
#pragma once

#include <QAbstractSpinBox>
#include <QSpinBox>
#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QAction;
QT_END_NAMESPACE

class TStepBox : public QAbstractSpinBox {
    Q_OBJECT

  public:
    // `shown` writes the setting as it is now.
    TStepBox(QAction* up, QAction* down, std::function<QString()> shown, QWidget* parent);

    // Reads the setting's text again.
    void ShowAgain();
    void stepBy(int steps) override;

  protected:
    StepEnabled stepEnabled() const override;

  private:
    QAction* up;
    QAction* down;
    std::function<QString()> shown;
};

// How a level box writes a level (in sample units) and reads a typed one back; empty: as a plain number.
struct TLevelText {
    std::function<QString(int units)> write;
    std::function<std::optional<double>(const QString& text)> read;  // in sample units
};

class TLevelBox : public QSpinBox {
    Q_OBJECT

  public:
    TLevelBox(TLevelText text, QWidget* parent);

    // Writes the level again: its unit may have changed.
    void ShowAgain();

  protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;

  private:
    TLevelText text;
};
