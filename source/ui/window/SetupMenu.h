// Setups in the chart's menu: "Save setup..." (Ctrl+S) writes the window's choices to a file, "Open setup..."
// (Ctrl+L) applies those of a file (WindowSetup.h). A file that cannot be read, or entries the window cannot
// take, are named in a box; the entries that can be taken are applied all the same.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "Setup.h"

QT_BEGIN_NAMESPACE
class QAction;
class QWidget;
QT_END_NAMESPACE

class TSaveDialog;

class TSetupMenu : public QObject {
    Q_OBJECT

  public:
    // The window's choices as a setup, and a setup applied to the window (WindowSetup.h): what the menu asks
    // of the window, given as functions so that it needs to know nothing else of it.
    using Collect = std::function<TSetup()>;
    using Apply = std::function<QList<TSetupProblem>(const TSetup&)>;

    // `window` owns this object, its entries and its dialogs.
    TSetupMenu(QWidget& window, Collect collect, Apply apply);

    // For the chart's menu, in its order.
    QList<QAction*> Actions() const { return {saveAction, openAction}; }

    QAction* const saveAction;  // Ctrl+S
    QAction* const openAction;  // Ctrl+L

    // Made when first needed: a file dialog starts a thread of its own.
    TSaveDialog* saveDialog = nullptr;
    TSaveDialog* openDialog = nullptr;

    // The handlers behind the entries, each after its dialog. Saving raises platform::Exception when the
    // file cannot be written; opening shows what it could not apply.
    void SaveTo(const QString& fileName);
    void OpenFrom(const QString& fileName);
    // The folder of the last setup opened or saved in this run; empty before the first.
    const QString& LastSetupFolder() const { return lastSetupFolder; }

  private:
    void SaveClick();
    void OpenClick();

    QWidget& window;
    const Collect collect;
    const Apply apply;
    QString lastSetupFolder;
};
