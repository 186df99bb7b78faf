// Drop-down lists named by their labels for a screen reader. Qt names a combo box on Linux by its current
// entry ("100 ms", "Ascendente"), leaving the label to a relation that not every reader follows; a labelled
// combo box is named by its label, its entry being its value.
#pragma once

#include <QComboBox>

class TLabelledComboBox : public QComboBox {
    Q_OBJECT

  public:
    // `label` is the text beside it ("Horiz. View"), its accessible name.
    TLabelledComboBox(const QString& label, QWidget* parent);
};
