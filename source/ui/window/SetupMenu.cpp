/*
 * Carries a setup between the window and a file through two menu entries. Saving asks for a name,
 * gets the window's choices from `collect` and writes them. Opening reads a file, hands what it
 * understood to `apply` and names in one box whatever was left out. Both remember the file's
 * folder, where the next open dialog starts.
 */
#include "SetupMenu.h"

#include <QAction>
#include <QFileInfo>
#include <QWidget>

#include "FileWriting.h"
#include "MenuActions.h"
#include "SaveDialog.h"
#include "platform/Application.h"

namespace {

const QString kFilter = QStringLiteral("Oscilloscope setups (*.json)");
const QString kSuffix = QStringLiteral("json");

}  // namespace

TSetupMenu::TSetupMenu(QWidget& owner, Collect collectSetup, Apply applySetup)
    : QObject(&owner),
      saveAction(NewMenuAction(this, QStringLiteral("Save setup..."), QKeySequence(Qt::CTRL | Qt::Key_S))),
      openAction(NewMenuAction(this, QStringLiteral("Open setup..."), QKeySequence(Qt::CTRL | Qt::Key_L))),
      window(owner),
      collect(std::move(collectSetup)),
      apply(std::move(applySetup)) {
    OnTriggered(saveAction, [this] { SaveClick(); });
    OnTriggered(openAction, [this] { OpenClick(); });
}

void TSetupMenu::SaveClick() {
    // The dialog is kept for the next save; an empty name ends the click with nothing written.
    if (!saveDialog) saveDialog = new TSaveDialog(&window, QStringLiteral("Save setup"), {kFilter}, kSuffix);
    if (const QString name = saveDialog->AskFileName(); !name.isEmpty()) SaveTo(name);
}

void TSetupMenu::OpenClick() {
    if (!openDialog)
        openDialog = new TSaveDialog(&window, QStringLiteral("Open setup"), {kFilter}, kSuffix,
                                     QFileDialog::AcceptOpen);
    // In the folder of the setups, where the last one was opened or saved; else where files are saved.
    if (const QString name = openDialog->AskFileName(lastSetupFolder); !name.isEmpty()) OpenFrom(name);
}

void TSetupMenu::SaveTo(const QString& fileName) {
    // A write that raises leaves the remembered folder as it was.
    WriteWholeFile(fileName, WriteSetup(collect()));
    lastSetupFolder = QFileInfo(fileName).absolutePath();
}

void TSetupMenu::OpenFrom(const QString& fileName) {
    // Remembered before the read, so a file that turns out unusable still moves the folder.
    lastSetupFolder = QFileInfo(fileName).absolutePath();
    TSetupReading reading = ReadSetupFile(fileName);
    const QString name = QFileInfo(fileName).fileName();
    // Nothing to apply: the file is no setup this program reads, or every entry of it is wrong.
    if (reading.setup == TSetup{} && !reading.problems.isEmpty()) {
        platform::Application::MessageBox(
            QStringLiteral("The setup %1 cannot be opened:\n%2").arg(name, ProblemLines(reading.problems)),
            QStringLiteral("Open setup"));
        return;
    }
    // The window's refusals join the reading's problems, so that one box names both.
    reading.problems += apply(reading.setup);
    if (reading.problems.isEmpty()) return;
    platform::Application::MessageBox(
        QStringLiteral("These entries of the setup %1 were not applied; the others were:\n%2")
            .arg(name, ProblemLines(reading.problems)),
        QStringLiteral("Open setup"));
}
