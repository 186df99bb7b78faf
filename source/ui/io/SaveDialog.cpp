#include "SaveDialog.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>

namespace {

// The folder of `fileName` when it is not an existing folder (missing, or a file); empty when it is one.
QString MissingFolderOf(const QString& fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    return QFileInfo(folder).isDir() ? QString() : folder;
}

// Icons and type names by a file's name alone. Qt's own provider asks the MIME database, which reads the
// first bytes of a file whose name says nothing (such as /proc/kmsg, which blocks its reader until the
// kernel logs something), on the GUI thread as the user types a path.
class NameOnlyIconProvider : public QFileIconProvider {
  public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override {
        return icon(info.isDir() ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QFileDialog::tr("Folder");
        return mimeTypes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).comment();
    }

  private:
    QMimeDatabase mimeTypes;
};

}  // namespace

QString TSaveDialog::lastFolder;

TSaveDialog::TSaveDialog(QWidget* parent, const QString& title, const QStringList& filters,
                         const QString& suffix, QFileDialog::AcceptMode mode)
    : QFileDialog(parent, title) {
    // Qt's dialog, not the desktop's: the checks below are made in accept(), which a native one bypasses.
    setOption(QFileDialog::DontUseNativeDialog);
    // Before anything lists a folder. The dialog does not own the provider, and its file system model's own
    // thread may still ask it while the dialog goes: one provider serves every dialog for the whole run.
    static NameOnlyIconProvider* const icons = new NameOnlyIconProvider();
    setIconProvider(icons);
    setNameFilters(filters);
    setAcceptMode(mode);
    setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    setDefaultSuffix(suffix);
}

QString TSaveDialog::AskFileName(const QString& folder) {
    if (!folder.isEmpty())
        setDirectory(folder);
    else if (!lastFolder.isEmpty())
        setDirectory(lastFolder);
    if (exec() != QDialog::Accepted) return QString();
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty()) return QString();
    lastFolder = QFileInfo(chosen.first()).absolutePath();
    return chosen.first();
}

void TSaveDialog::accept() {
    const QStringList chosen = selectedFiles();
    const QString missing = chosen.isEmpty() ? QString() : MissingFolderOf(chosen.first());
    if (missing.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    // Worded as Qt's dialog words its own refusal of a missing folder, so that a translation finds it; as
    // plain text, for the folder is named as the user typed it.
    QMessageBox refusal(
        QMessageBox::Warning, windowTitle(),
        QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.")
            .arg(QDir::toNativeSeparators(missing)),
        QMessageBox::Ok, this);
    refusal.setTextFormat(Qt::PlainText);
    refusal.exec();
}
