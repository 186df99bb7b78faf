// Each channel's vertical controls, in the chart's menu ("Channel 1 vertical", "Channel 2 vertical"): its
// scale per division in 1-2-5 steps (volts per division for a calibrated channel, sample units otherwise),
// its position on the plot, AC coupling and inversion. A channel starts on "Vert. View scale": on the panel's
// range, where both traces share the left axis as they always did, and the chart is as without these
// controls. Once a channel leaves it (a scale of its own, or a position), each channel recorded gets an axis
// of its own, labelled in its unit and coloured like its trace: channel 1 on the left, channel 2 on the
// right.
//
// The scale and position are drawing only (the trace view's level windows); coupling and inversion change the
// samples themselves, before the trigger (ChannelConditioning.h), so whoever owns the acquisition follows
// conditioningChanged().
#pragma once

#include <QBrush>
#include <QObject>
#include <QString>
#include <array>
#include <optional>

#include "ChannelConditioning.h"
#include "MenuActions.h"
#include "VerticalScale.h"

QT_BEGIN_NAMESPACE
class QAction;
class QChart;
class QMenu;
class QValueAxis;
class QWidget;
QT_END_NAMESPACE

class TTraceView;

// The controls' settings as values; one left empty is left as it is. The scale is in the channel's unit, 0
// for "Vert. View scale".
struct TVerticalSetup {
    std::array<std::optional<double>, 2> scale;
    std::array<std::optional<double>, 2> position;
    std::array<std::optional<bool>, 2> ac;
    std::array<std::optional<bool>, 2> inverted;

    bool operator==(const TVerticalSetup&) const = default;
};

class TVerticalControls : public QObject {
    Q_OBJECT

  public:
    // `view` draws the trace on its chart; both outlive this object. The submenus' parent is `window`.
    TVerticalControls(TTraceView& view, QWidget* window);

    // The two submenus, each with its entries.
    QList<QAction*> Actions() const;
    QMenu* Menu(int channel) const { return menus[channel == 1 ? 1 : 0]; }
    struct ChannelActions {
        QAction *panelScale, *coarser, *finer, *up, *down, *centre, *ac, *invert;
    };
    const ChannelActions& ActionsOf(int channel) const { return actions[channel == 1 ? 1 : 0]; }

    const TChannelVertical& Vertical(int channel) const { return verticals[channel == 1 ? 1 : 0]; }
    // A channel's scale in its unit as the plot shows it: its own, or what a division of the panel's range
    // is worth (a division being an eighth of it).
    double ShownScale(int channel) const;
    // That scale and the channel's position as text: "500 mV/div", "31.875 units/div"; "0.25 div".
    QString ScaleShown(int channel) const;
    QString PositionShown(int channel) const;
    // Sets a channel's scale (kept within its bounds; 0: the panel's), position (kept within ±4 divisions),
    // coupling and inversion.
    void SetVertical(int channel, const TChannelVertical& vertical);
    TConditioning Conditioning() const;

    TVerticalSetup Settings() const;
    // Takes each setting `setup` holds; a scale or position beyond the channel's bounds is refused, naming
    // them, and so is channel 2's while one is recorded.
    TRefusals Apply(const TVerticalSetup& setup);

    // What the controls follow: the panel's range, each channel's unit (a sample unit in volts, or empty for
    // sample units), the channels recorded and shown, X-Y mode (which keeps the panel's range), and the left
    // axis' title while both channels are on the panel's range.
    void SetPanelRange(double minimum, double maximum);
    void SetUnits(const std::array<std::optional<double>, 2>& voltsPerUnit);
    void SetChannelsRecorded(int channels);
    void SetChannelShown(int channel, bool shown);
    void SetXY(bool on);
    void SetPanelTitle(const QString& title);

    // The right axis, channel 2's, while it is shown; null otherwise.
    QValueAxis* RightAxis() const { return rightAxis; }
    // Whether the chart shows each channel on an axis of its own.
    bool AxesPerChannel() const;

  signals:
    // Coupling or inversion changed: the samples are to be conditioned anew.
    void conditioningChanged();
    // Anything changed.
    void changed();

  private:
    void CreateMenu(int channel, QWidget* window);
    void StepScale(int channel, int direction);
    void StepPosition(int channel, double divisions);
    double Unit(int channel) const;
    void Layout();
    void LayOutAxis(QValueAxis* axis, int channel);
    void ShowChecks();

    TTraceView& view;
    const QBrush defaultLabels;  // the left axis' own, put back once both channels share it again
    std::array<QMenu*, 2> menus{};
    std::array<ChannelActions, 2> actions{};
    std::array<TChannelVertical, 2> verticals{};
    std::array<std::optional<double>, 2> voltsPerUnit{};
    double panelMinimum, panelMaximum;
    int channelsRecorded = 1;
    std::array<bool, 2> shown{true, true};
    bool xy = false;
    QString panelTitle;
    QValueAxis* rightAxis = nullptr;
};

// A level of a channel, `units` sample units, as text in the channel's unit: "0.250 V", "-12 mV", "40".
QString LevelText(double units, const std::optional<double>& voltsPerUnit);
