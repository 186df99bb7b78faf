// The dialog that asks where to save the chart: Qt's own file dialog, which also refuses, inside the dialog,
// a name in a folder that does not exist.
#pragma once

#include <QFileDialog>

class TSaveImageDialog : public QFileDialog {
    Q_OBJECT

  public:
    using QFileDialog::QFileDialog;

  public slots:
    // Refuses a name whose folder does not exist with a warning over the dialog, which stays open; any other
    // name goes on as Qt's dialog takes it (a folder is opened, an existing file is asked about).
    void accept() override;
};
