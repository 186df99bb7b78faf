/*
 * Keeps the trigger's position, hysteresis band and hold-off as numbers, and Normal mode and the
 * marks as the check marks of their actions. A choice in a menu, a shortcut's step or a call of
 * Apply ends in the same entries, which store the value and emit rulesChanged. The receiver then
 * reads the rules back through ApplyTo or Settings. The waiting notice is kept apart: it follows
 * both the mode and the trace.
 */
#include "TriggerControls.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <algorithm>

#include "ChartBand.h"
#include "MenuActions.h"
#include "Trace.h"

namespace {

// The band's text is set and cleared under this one key.
const QString kWaitingKey = QStringLiteral("waiting");

// The shortcut sits on the action that opens the submenu, so pressing it triggers that action,
// which the constructor connects to Step.
QMenu* NewSubmenu(QWidget* window, const QString& title, QKeySequence shortcut) {
    auto* menu = new QMenu(title, window);
    menu->menuAction()->setShortcut(shortcut);
    menu->menuAction()->setShortcutVisibleInContextMenu(true);
    return menu;
}

}  // namespace

TTriggerControls::TTriggerControls(const TTrace& sweepTrace, TChartBand& band_, QWidget* window)
    : QObject(window),
      positionMenu(
          NewSubmenu(window, QStringLiteral("Trigger position"), QKeySequence(Qt::CTRL | Qt::Key_P))),
      hysteresisMenu(NewSubmenu(window, QStringLiteral("Hysteresis"), QKeySequence(Qt::CTRL | Qt::Key_B))),
      normalAction(
          NewMenuAction(this, QStringLiteral("Normal mode"), QKeySequence(Qt::CTRL | Qt::Key_N), true)),
      holdOffMenu(NewSubmenu(window, QStringLiteral("Hold-off"), QKeySequence(Qt::CTRL | Qt::Key_O))),
      marksAction(
          NewMenuAction(this, QStringLiteral("Trigger marks"), QKeySequence(Qt::CTRL | Qt::Key_G), true)),
      trace(sweepTrace),
      chartBand(band_) {
    // Each group writes to the member whose address it is given, so these members must live as
    // long as the entries' handlers.
    positions = NewChoices(positionMenu, settings::kTriggerPositionMenu, &position);
    bands = NewChoices(hysteresisMenu, settings::kHysteresis, &band);
    holdOffs = NewChoices(holdOffMenu, settings::kHoldOff, &holdOff);
    // Off at the start, as every added feature: a rising or falling trigger leaves the chart as it was.
    marksAction->setChecked(settings::kTriggerMarks.defaultOn);
    // Set before toggled is connected below, so the starting value emits no rulesChanged.
    normalAction->setChecked(settings::kTriggerMode.Default().value);
    chartBand.SetText(kWaitingKey, QString());
    // A submenu's shortcut steps to its next choice, round to the first.
    connect(positionMenu->menuAction(), &QAction::triggered, this, [this] { Step(positions); });
    connect(hysteresisMenu->menuAction(), &QAction::triggered, this, [this] { Step(bands); });
    connect(holdOffMenu->menuAction(), &QAction::triggered, this, [this] { Step(holdOffs); });
    // Toggled also fires when the mode is switched by code, so the notice and the rules follow
    // either way.
    connect(normalAction, &QAction::toggled, this, [this] {
        ShowWaiting();
        emit rulesChanged();
    });
    connect(&trace, &TTrace::waitingChanged, this, [this] { ShowWaiting(); });
}

// Makes one checkable entry for each choice of the setting and puts the default in `chosen`. The
// value is kept as the entry's data too, where SetPositionPercent and ChooseValue look for it.
QActionGroup* TTriggerControls::NewChoices(QMenu* menu,
                                           const settings::TSetting<settings::TNumberChoice<int>>& setting,
                                           int* chosen) {
    auto* group = new QActionGroup(this);
    // A dragged marker may stand between the menu's positions: then no entry is checked.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    *chosen = setting.Default().value;
    for (const settings::TNumberChoice<int>& choice : setting.choices) {
        const int value = choice.value;
        QAction* entry = menu->addAction(QString::fromUtf8(choice.text));
        entry->setCheckable(true);
        entry->setChecked(value == *chosen);
        entry->setData(value);
        group->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, entry, chosen, value] {
            entry->setChecked(true);  // choosing the checked entry again leaves it checked
            *chosen = value;
            // Sent even when the value was already chosen.
            emit rulesChanged();
        });
    }
    return group;
}

// Triggers the next entry instead of checking it, so its handler stores the value and emits
// rulesChanged. Of three entries, the last (2) leads to (2 + 1) % 3 = 0, the first.
void TTriggerControls::Step(QActionGroup* group) {
    const QList<QAction*> entries = group->actions();
    const QAction* checked = group->checkedAction();
    // With no entry checked, as after a drag to a position between the choices, -1 makes the step
    // land on the first entry.
    const qsizetype at = checked ? entries.indexOf(checked) : -1;
    entries[(at + 1) % entries.size()]->trigger();
}

QList<QAction*> TTriggerControls::Actions() const {
    return {positionMenu->menuAction(), hysteresisMenu->menuAction(), normalAction, holdOffMenu->menuAction(),
            marksAction};
}

// A value out of range is moved to the nearest end: 120 becomes 90, -5 becomes 0.
void TTriggerControls::SetPositionPercent(int percent) {
    percent = std::clamp(percent, 0, TTriggerRules::kMaxPositionPercent);
    // Checking an entry by code does not emit triggered, so its handler does not run and
    // rulesChanged is left to the end of this method.
    for (QAction* entry : positions->actions()) entry->setChecked(entry->data().toInt() == percent);
    // Tested after the check marks are set, so they are brought into line even when the position
    // stays the same.
    if (percent == position) return;
    position = percent;
    emit rulesChanged();
}

TTriggerSetup TTriggerControls::Settings() const {
    return {position, band, Normal(), holdOff, marksAction->isChecked()};
}

// The position is clamped and never refused; the other settings go through their entries and may
// add a refusal. An empty setting is passed over.
TRefusals TTriggerControls::Apply(const TTriggerSetup& setup) {
    TRefusals refusals;
    if (setup.positionPercent) SetPositionPercent(*setup.positionPercent);
    ChooseValue(bands, hysteresisMenu, setup.hysteresis, settings::kHysteresis.key, refusals);
    SwitchEntryIf(normalAction, setup.normal, settings::kTriggerMode.key, refusals);
    ChooseValue(holdOffs, holdOffMenu, setup.holdOffMs, settings::kHoldOff.key, refusals);
    SwitchEntryIf(marksAction, setup.marks, settings::kTriggerMarks.key, refusals);
    return refusals;
}

// Looks the value up among the entries' data. A value found is left to ChooseEntry, which can
// still refuse it; one not found is added to the refusals here.
void TTriggerControls::ChooseValue(QActionGroup* group, const QMenu* menu, std::optional<int> value,
                                   std::string_view key, TRefusals& refusals) {
    if (!value) return;
    for (QAction* entry : group->actions())
        if (entry->data().toInt() == *value) return ChooseEntry(entry, key, refusals);
    refusals.append(NoSuchEntry(menu, key));
}

bool TTriggerControls::Normal() const { return normalAction->isChecked(); }

// Fills only these four fields and leaves the rest of `trigger` as the caller set it. The position
// fits eight bits, as it is kept within 0 to 90.
void TTriggerControls::ApplyTo(TTriggerSettings& trigger) const {
    trigger.positionPercent = static_cast<uint8_t>(position);
    trigger.hysteresis = static_cast<uint8_t>(band);
    trigger.mode = Normal() ? TTriggerMode::Normal : TTriggerMode::Auto;
    trigger.holdOffMs = static_cast<uint16_t>(holdOff);
}

// An empty text takes the notice away, both when Normal mode is switched off and when the trace
// stops waiting.
void TTriggerControls::ShowWaiting() {
    chartBand.SetText(kWaitingKey, Normal() && trace.IsWaiting() ? QStringLiteral("WAITING") : QString());
}
