/*
 * Turns clicks and shortcuts into requests for a time base step, and shows the step its owner
 * settles on. A request leaves as stepChosen without touching the step recorded here; only Show
 * records it, and stepping counts from there.
 */
#include "TimeBaseMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <algorithm>

#include "MenuActions.h"
#include "Settings.h"

TTimeBaseMenu::TTimeBaseMenu(QWidget* window)
    : QObject(window),
      menu(new QMenu(QStringLiteral("Time base"), window)),
      longerAction(NewMenuAction(this, QStringLiteral("Longer span"), QKeySequence(Qt::CTRL | Qt::Key_Up))),
      shorterAction(
          NewMenuAction(this, QStringLiteral("Shorter span"), QKeySequence(Qt::CTRL | Qt::Key_Down))),
      group(new QActionGroup(this)) {
    menu->addAction(longerAction);
    menu->addAction(shorterAction);
    menu->addSeparator();
    for (int step = 0; step < settings::kTimeBase.Count(); ++step) {
        QAction* entry =
            NewMenuAction(this, QString::fromUtf8(settings::kTimeBase.choices[step].text), {}, true);
        group->addAction(entry);
        menu->addAction(entry);
        entries.push_back(entry);
        OnTriggered(entry, [this, step] { emit stepChosen(step); });
    }
    OnTriggered(longerAction, [this] { StepBy(1); });
    OnTriggered(shorterAction, [this] { StepBy(-1); });
}

QList<QAction*> TTimeBaseMenu::StepActions() const { return {longerAction, shorterAction}; }

void TTimeBaseMenu::Show(int step) {
    // OfferFrom passes on the recorded step, which is -1 until a first Show.
    if (!settings::kTimeBase.Has(step)) return;
    const bool changed = step != shown;
    // Recorded before stepShown goes out, so a listener that calls Show with the same step sets
    // off no second signal.
    shown = step;
    entries[static_cast<size_t>(step)]->setChecked(true);
    longerAction->setEnabled(step < settings::kTimeBase.Count() - 1);
    shorterAction->setEnabled(step > shortest);
    if (changed) emit stepShown(step);
}

void TTimeBaseMenu::OfferFrom(int step) {
    shortest = std::clamp(step, 0, settings::kTimeBase.Count() - 1);
    for (int i = 0; i < settings::kTimeBase.Count(); ++i)
        entries[static_cast<size_t>(i)]->setEnabled(i >= shortest);
    // Refreshes the two stepping entries against the new limit; the step shown stays, even if it
    // is now disabled.
    Show(shown);
}

void TTimeBaseMenu::StepBy(int steps) {
    // With step 1 shown and 3 the shortest offered, "Longer span" asks for 3, not 2.
    const int step = std::clamp(shown + steps, shortest, settings::kTimeBase.Count() - 1);
    if (step != shown) emit stepChosen(step);
}
