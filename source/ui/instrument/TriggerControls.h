// The trigger's controls beyond the panel's type and level, in the chart's menu: the trigger position
// (pre-trigger), the hysteresis band, Normal mode, the hold-off, and whether the trigger's marks are drawn.
// Each submenu's shortcut steps to its next choice. It holds the choices and tells when they change; the
// window hands them to the painter (SweepGatherer.h). In Normal mode, while the painter lets sweeps pass for
// want of a crossing, the band above the plot says WAITING.
#pragma once

#include <QList>
#include <QObject>
#include <optional>

#include "MenuActions.h"
#include "Settings.h"
#include "SweepGatherer.h"

QT_BEGIN_NAMESPACE
class QAction;
class QActionGroup;
class QMenu;
QT_END_NAMESPACE

class TChartBand;
class TTrace;

// The controls' settings as values (Settings.h: the position in percent, the band, Normal mode, the hold-off
// in ms, the marks); one left empty is left as it is.
struct TTriggerSetup {
    std::optional<int> positionPercent;
    std::optional<int> hysteresis;
    std::optional<bool> normal;
    std::optional<int> holdOffMs;
    std::optional<bool> marks;

    bool operator==(const TTriggerSetup&) const = default;
};

class TTriggerControls : public QObject {
    Q_OBJECT

  public:
    TTriggerControls(const TTrace& trace, TChartBand& band, QWidget* window);

    // For the chart's menu, in its order.
    QList<QAction*> Actions() const;

    QMenu* const positionMenu;    // Ctrl+P steps through it
    QMenu* const hysteresisMenu;  // Ctrl+B
    QAction* const normalAction;  // Ctrl+N, on/off
    QMenu* const holdOffMenu;     // Ctrl+O
    QAction* const marksAction;   // Ctrl+G, off at the start

    int PositionPercent() const { return position; }
    // Any position from 0 to 90 % (the marker is dragged to it); the menu's check mark follows.
    void SetPositionPercent(int percent);
    int Band() const { return band; }
    bool Normal() const;
    int HoldOffMs() const { return holdOff; }
    // All of them as they are now.
    TTriggerSetup Settings() const;
    // Chooses each setting `setup` holds as its entry would be chosen (any position from 0 to 90 %, as the
    // marker is dragged); a value no entry has, or an entry that cannot be chosen now, is refused and the
    // others still apply.
    TRefusals Apply(const TTriggerSetup& setup);
    // Sets the rules' part of the whole trigger (the position, band, mode and hold-off).
    void ApplyTo(TTriggerSettings& trigger) const;

  signals:
    // A rule changed: the painter takes it at its next sweep.
    void rulesChanged();

  private:
    // The menu's entries (Settings.h), the first checked.
    QActionGroup* NewChoices(QMenu* menu, const settings::TSetting<settings::TNumberChoice<int>>& setting,
                             int* chosen);
    void Step(QActionGroup* group);
    // Chooses the entry of `group` whose value is `value`.
    void ChooseValue(QActionGroup* group, const QMenu* menu, std::optional<int> value, std::string_view key,
                     TRefusals& refusals);
    void ShowWaiting();

    const TTrace& trace;
    TChartBand& chartBand;
    int position = 0, band = 0, holdOff = 0;
    QActionGroup* positions;
    QActionGroup* bands;
    QActionGroup* holdOffs;
};
