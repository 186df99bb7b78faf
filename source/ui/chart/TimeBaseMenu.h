// The time base in the chart's menu: "Time base", a submenu of every span of settings::kTimeBase, the one
// shown checked, and two entries that step it, "Longer span" (Ctrl+Up) and "Shorter span" (Ctrl+Down),
// whose shortcuts work window-wide. The spans a format does not offer (shorter than its shortest) are
// disabled. The menu holds no span of its own: it asks for one (stepChosen) and shows what it is told (Show),
// so that the session stays the one place that keeps it.
#pragma once

#include <QList>
#include <QObject>
#include <vector>

QT_BEGIN_NAMESPACE
class QAction;
class QActionGroup;
class QMenu;
class QWidget;
QT_END_NAMESPACE

class TTimeBaseMenu : public QObject {
    Q_OBJECT

  public:
    // The submenu belongs to `window`.
    explicit TTimeBaseMenu(QWidget* window);

    QMenu* Menu() const { return menu; }
    // The entries that step the span, for the window to take their shortcuts.
    QList<QAction*> StepActions() const;
    QAction* StepAction(int step) const { return entries[static_cast<size_t>(step)]; }

    // Checks the entry of `step` (settings::kTimeBase).
    void Show(int step);
    int Shown() const { return shown; }
    // Enables the entries from `step` on: the spans the workers' format offers.
    void OfferFrom(int step);

  signals:
    // The user asked for this step, by its entry or by a shortcut.
    void stepChosen(int step);
    // The menu shows another step (Show): whoever else shows the time base follows it here.
    void stepShown(int step);

  private:
    void StepBy(int steps);

    QMenu* menu;
    QAction* longerAction;
    QAction* shorterAction;
    QActionGroup* group;
    std::vector<QAction*> entries;
    int shown = -1;
    int shortest = 0;
};
