// The dialog that asks where to save, the same for every file the program writes (BMP, CSV, PNG or SVG,
// WAV, setups), and that asks which setup to open: Qt's own file dialog, which
// - refuses, inside the dialog, a name in a folder that does not exist;
// - opens in the folder where the last file of this run was saved, whichever dialog saved it;
// - never reads a file's contents: its icons and types come from names alone, so a path typed into it (a
//   file under /proc that blocks its reader, a pipe) can never hold the window up.
#pragma once

#include <QFileDialog>

class TSaveDialog : public QFileDialog {
    Q_OBJECT

  public:
    // A dialog for saving under `parent`, titled `title`, with `filters` (the first chosen) and the extension
    // `suffix` added to a name typed without one; with `mode` AcceptOpen, a dialog that opens an existing
    // file.
    TSaveDialog(QWidget* parent, const QString& title, const QStringList& filters, const QString& suffix,
                QFileDialog::AcceptMode mode = QFileDialog::AcceptSave);

    // Shows the dialog (modal: the painter's plots go on behind it) and returns the chosen name, or an empty
    // one when the user cancels. It opens in `folder` when one is given, else where the last file was saved.
    QString AskFileName(const QString& folder = QString());

  public slots:
    // Refuses a name whose folder does not exist with a warning over the dialog, which stays open; any other
    // name goes on as Qt's dialog takes it (a folder is opened, an existing file is asked about).
    void accept() override;

  private:
    static QString lastFolder;  // of this run, shared by every save dialog
};
