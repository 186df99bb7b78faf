#include "SaveImageDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// The folder of `fileName` when it is not an existing folder (missing, or a file); empty when it is one.
QString MissingFolderOf(const QString& fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    return QFileInfo(folder).isDir() ? QString() : folder;
}

}  // namespace

void TSaveImageDialog::accept() {
    const QStringList chosen = selectedFiles();
    const QString missing = chosen.isEmpty() ? QString() : MissingFolderOf(chosen.first());
    if (missing.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    // Worded as Qt's dialog words its own refusal of a missing folder, so that a translation finds it.
    QMessageBox::warning(
        this, windowTitle(),
        QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.")
            .arg(QDir::toNativeSeparators(missing)));
}
