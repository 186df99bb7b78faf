/*
 * Two spin boxes whose text comes from callbacks given to them. The step box only triggers menu
 * entries and then reads its holder's text again, so a step the holder turns down shows no change.
 * The level box does hold an integer, in sample units, and converts at its edges: out through
 * `write`, back through `read`, with `validate` judging the same conversion before a value is
 * taken.
 */
#include "PanelKnobs.h"

#include <QAction>
#include <QLineEdit>
#include <cmath>

// `shown` is called from here on, so it must not be empty; the entries are used unchecked at each
// step and must outlive the box.
TStepBox::TStepBox(QAction* upEntry, QAction* downEntry, std::function<QString()> text, QWidget* parent)
    : QAbstractSpinBox(parent), up(upEntry), down(downEntry), shown(std::move(text)) {
    // Stepped, never typed: the text is the holder's.
    lineEdit()->setReadOnly(true);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(false);
    ShowAgain();
}

void TStepBox::ShowAgain() {
    const QString text = shown();
    if (lineEdit()->text() != text) lineEdit()->setText(text);
    // The buttons' enabled look follows the entries.
    update();
}

// Only the sign of `steps` counts: a jump of 10 triggers the entry once.
void TStepBox::stepBy(int steps) {
    QAction* entry = steps > 0 ? up : down;
    if (steps != 0 && entry->isEnabled()) entry->trigger();
    ShowAgain();
}

QAbstractSpinBox::StepEnabled TStepBox::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (up->isEnabled()) enabled |= StepUpEnabled;
    if (down->isEnabled()) enabled |= StepDownEnabled;
    return enabled;
}

TLevelBox::TLevelBox(TLevelText levelText, QWidget* parent) : QSpinBox(parent), text(std::move(levelText)) {}

void TLevelBox::ShowAgain() {
    const QString written = textFromValue(value());
    if (lineEdit()->text() != written) lineEdit()->setText(written);
}

QString TLevelBox::textFromValue(int value) const {
    return text.write ? text.write(value) : QSpinBox::textFromValue(value);
}

int TLevelBox::valueFromText(const QString& typed) const {
    // Without `read` the text is taken as a plain number.
    if (!text.read) return QSpinBox::valueFromText(typed);
    const std::optional<double> units = text.read(typed);
    // Rounds to the nearest unit, so -12.6 becomes -13.
    return units ? static_cast<int>(std::lround(*units)) : value();
}

// A level in another unit is checked once typed (Enter, or the focus leaving): what cannot be read keeps the
// level as it was.
QValidator::State TLevelBox::validate(QString& input, int& pos) const {
    if (!text.read) return QSpinBox::validate(input, pos);
    const std::optional<double> units = text.read(input);
    // Intermediate, not Invalid, since Invalid would block the keystroke and half-typed text could
    // never be finished.
    if (!units) return QValidator::Intermediate;
    return std::lround(*units) >= minimum() && std::lround(*units) <= maximum() ? QValidator::Acceptable
                                                                                : QValidator::Intermediate;
}
