// The window's own shortcuts with Ctrl or Alt before its controls: a drop-down list (or any control) that
// claims such a key while it has the focus would otherwise keep it from the window, so that Ctrl+Up or
// Alt+PgDown did nothing until the plot was clicked. Keys without Ctrl or Alt (the arrows, PgUp, letters)
// stay the controls'.
#pragma once

#include <QObject>

QT_BEGIN_NAMESPACE
class QKeyEvent;
class QWidget;
QT_END_NAMESPACE

class TWindowShortcutsFirst : public QObject {
    Q_OBJECT

  public:
    // For the controls of `window`, which owns this object.
    explicit TWindowShortcutsFirst(QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool IsWindowShortcut(const QKeyEvent& key) const;

    QWidget* window;
};
