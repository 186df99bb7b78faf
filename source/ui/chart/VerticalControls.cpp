/*
 * Keeps the vertical scale, position, AC coupling and inversion of two channels, and lays out the
 * chart's vertical axes from them. Menu entries and setups pass through SetVertical, which clamps
 * and stores the values, updates the check marks, lays out the axes and signals the change. The
 * panel's range, the units, the number of channels and the X-Y mode come in through their own
 * setters, and each of these ends in Layout, which derives the axes afresh from the stored state.
 * Scales are in volts a division for a calibrated channel and in sample units otherwise, while the
 * panel's range stays in sample units.
 */
#include "VerticalControls.h"

#include <QAction>
#include <QChart>
#include <QMenu>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "Settings.h"
#include "TraceView.h"

namespace {

constexpr double kDivisions = settings::kVerticalDivisions;
// A scale within this part of a bound is on it: a setup's 0.01 is the finest.
constexpr double kOnBound = 1e-9;

// The prefix a calibrated channel's axis reads in, from its scale: V from 1 V a division, mV from 1 mV, else
// µV.
struct Prefix {
    // Multiplies volts into the prefix's unit: 0.5 V with 1e3 is 500 mV.
    double factor;
    // UTF-8, because of the µ; it is read with QString::fromUtf8.
    const char* name;
};
// The margin keeps a scale that rounding left just under 1 V from being written as 1000 mV. Zero
// falls through to µV.
Prefix PrefixFor(double voltsPerDivision) {
    if (voltsPerDivision >= 1 - kOnBound) return {1, "V"};
    if (voltsPerDivision >= 1e-3 * (1 - kOnBound)) return {1e3, "mV"};
    return {1e6, "µV"};
}

// The fewest decimals (up to 4) that write every one of `values` exactly.
int DecimalsFor(std::initializer_list<double> values) {
    // For -2 and 0.5, no decimals fail on the 0.5, and one decimal gives -20 and 5, both whole, so
    // the result is 1. The tolerance grows with the scaled value, so that rounding errors in large
    // numbers do not ask for more decimals.
    for (int decimals = 0; decimals < 4; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        if (std::all_of(values.begin(), values.end(), [&](double v) {
                return std::fabs(v * scale - std::round(v * scale)) <
                       1e-6 * std::max(1.0, std::fabs(v * scale));
            }))
            return decimals;
    }
    // Also the answer for values that would need more than four, which are then written rounded.
    return 4;
}

// Six significant digits without trailing zeros, which hides the rounding left by unit
// conversions.
QString Number(double value) { return QString::number(value, 'g', 6); }

// A scale per division as the axis' title and the menu write it: "500 mV/div", "10 units/div".
QString ScaleText(double scale, const std::optional<double>& voltsPerUnit) {
    if (!voltsPerUnit) return QStringLiteral("%1 units/div").arg(Number(scale));
    const Prefix prefix = PrefixFor(scale);
    return QStringLiteral("%1 %2/div").arg(Number(scale * prefix.factor), QString::fromUtf8(prefix.name));
}

QKeySequence Keys(int channel, QKeyCombination keys) {
    // Channel 2's keys are channel 1's with Shift.
    return QKeySequence(
        channel == 1 ? QKeyCombination(keys.keyboardModifiers() | Qt::ShiftModifier, keys.key()) : keys);
}

}  // namespace

TVerticalControls::TVerticalControls(TTraceView& traceView, QWidget* window)
    : QObject(window),
      view(traceView),
      defaultLabels(traceView.LeftAxis()->labelsBrush()),
      panelMinimum(settings::kVerticalRange.Default().value.minimum),
      panelMaximum(settings::kVerticalRange.Default().value.maximum) {
    // Both menus must exist before the two calls below: ShowChecks sets the entries of both
    // channels, and SetChannelsRecorded disables those of channel 2 and makes the first layout.
    for (int channel = 0; channel < 2; ++channel) CreateMenu(channel, window);
    ShowChecks();
    SetChannelsRecorded(1);
}

void TVerticalControls::CreateMenu(int channel, QWidget* window) {
    QMenu* menu = new QMenu(QStringLiteral("Channel %1 vertical").arg(channel + 1), window);
    menus[channel] = menu;
    ChannelActions& a = actions[channel];
    a.panelScale =
        NewMenuAction(this, QStringLiteral("Vert. View scale"), Keys(channel, Qt::ALT | Qt::Key_End), true);
    a.coarser = NewMenuAction(this, QStringLiteral("Scale coarser"), Keys(channel, Qt::ALT | Qt::Key_PageUp));
    a.finer = NewMenuAction(this, QStringLiteral("Scale finer"), Keys(channel, Qt::ALT | Qt::Key_PageDown));
    a.up = NewMenuAction(this, QStringLiteral("Position up"), Keys(channel, Qt::ALT | Qt::Key_U));
    a.down = NewMenuAction(this, QStringLiteral("Position down"), Keys(channel, Qt::ALT | Qt::Key_D));
    a.centre =
        NewMenuAction(this, QStringLiteral("Position to the centre"), Keys(channel, Qt::ALT | Qt::Key_Home));
    a.ac = NewMenuAction(this, QStringLiteral("AC coupling"), Keys(channel, Qt::ALT | Qt::Key_A), true);
    a.invert = NewMenuAction(this, QStringLiteral("Invert"), Keys(channel, Qt::ALT | Qt::Key_I), true);
    menu->addActions({a.panelScale, a.coarser, a.finer});
    menu->addSeparator();
    menu->addActions({a.up, a.down, a.centre});
    menu->addSeparator();
    menu->addActions({a.ac, a.invert});

    OnTriggered(a.panelScale, [this, channel] {
        // The entry has already toggled when its handler runs. Switched off, the channel gets a
        // scale of its own at the step nearest to the one on screen, so that the trace hardly
        // changes size.
        TChannelVertical vertical = verticals[channel];
        vertical.scale = actions[channel].panelScale->isChecked() ? settings::kFollowPanel
                                                                  : NearestScaleStep(ShownScale(channel));
        SetVertical(channel, vertical);
    });
    OnTriggered(a.coarser, [this, channel] { StepScale(channel, 1); });
    OnTriggered(a.finer, [this, channel] { StepScale(channel, -1); });
    OnTriggered(a.up, [this, channel] { StepPosition(channel, settings::kPositionStep); });
    OnTriggered(a.down, [this, channel] { StepPosition(channel, -settings::kPositionStep); });
    // Stepping by the negated position lands on 0.
    OnTriggered(a.centre, [this, channel] { StepPosition(channel, -verticals[channel].position); });
    OnTriggered(a.ac, [this, channel] {
        TChannelVertical vertical = verticals[channel];
        vertical.ac = actions[channel].ac->isChecked();
        SetVertical(channel, vertical);
    });
    OnTriggered(a.invert, [this, channel] {
        TChannelVertical vertical = verticals[channel];
        vertical.inverted = actions[channel].invert->isChecked();
        SetVertical(channel, vertical);
    });
}

QList<QAction*> TVerticalControls::Actions() const {
    return {menus[0]->menuAction(), menus[1]->menuAction()};
}

// An uncalibrated channel counts as 1, so the same formulas serve volts and sample units.
double TVerticalControls::Unit(int channel) const { return voltsPerUnit[channel == 1 ? 1 : 0].value_or(1.0); }

double TVerticalControls::ShownScale(int channel) const {
    const TChannelVertical& vertical = Vertical(channel);
    if (!vertical.FollowsPanel()) return vertical.scale;
    // With a panel range of -100 to 100 and 0.01 V a sample unit, this is 2 V shared among the
    // divisions.
    return (panelMaximum - panelMinimum) / kDivisions * Unit(channel);
}

QString TVerticalControls::ScaleShown(int channel) const {
    return ScaleText(ShownScale(channel), voltsPerUnit[channel == 1 ? 1 : 0]);
}

QString TVerticalControls::PositionShown(int channel) const {
    return QStringLiteral("%1 div").arg(Number(Vertical(channel).position));
}

// Steps from the scale on screen, so a channel that follows the panel leaves it at the first step
// and keeps a scale of its own. A direction of 1 is coarser, -1 finer.
void TVerticalControls::StepScale(int channel, int direction) {
    TChannelVertical vertical = verticals[channel];
    vertical.scale = ClampScale(NextScaleStep(ShownScale(channel), direction), Unit(channel));
    SetVertical(channel, vertical);
}

void TVerticalControls::StepPosition(int channel, double divisions) {
    TChannelVertical vertical = verticals[channel];
    vertical.position = ClampPosition(vertical.position + divisions);
    SetVertical(channel, vertical);
}

// The clamps here cover all callers, so a position from a setup is limited to its range rather
// than refused. A channel number other than 1 means channel 1.
void TVerticalControls::SetVertical(int channel, const TChannelVertical& wanted) {
    channel = channel == 1 ? 1 : 0;
    TChannelVertical vertical = wanted;
    if (!vertical.FollowsPanel()) vertical.scale = ClampScale(vertical.scale, Unit(channel));
    vertical.position = ClampPosition(vertical.position);
    // Taken before the new values are stored, so that conditioningChanged goes out only when
    // coupling or inversion differs; a change of scale or position sends changed alone.
    const TConditioning before = Conditioning();
    verticals[channel] = vertical;
    ShowChecks();
    Layout();
    if (!(Conditioning() == before)) emit conditioningChanged();
    emit changed();
}

TConditioning TVerticalControls::Conditioning() const {
    TConditioning conditioning;
    for (int c = 0; c < 2; ++c) {
        conditioning.ac[c] = verticals[c].ac;
        conditioning.inverted[c] = verticals[c].inverted;
    }
    return conditioning;
}

// Called after each SetVertical, so the entries show what was stored. For example, Scale coarser
// on a channel that follows the panel also clears its Vert. View scale entry.
void TVerticalControls::ShowChecks() {
    for (int c = 0; c < 2; ++c) {
        actions[c].panelScale->setChecked(verticals[c].FollowsPanel());
        actions[c].ac->setChecked(verticals[c].ac);
        actions[c].invert->setChecked(verticals[c].inverted);
    }
}

TVerticalSetup TVerticalControls::Settings() const {
    TVerticalSetup setup;
    for (int c = 0; c < 2; ++c) {
        // The stored value, not the one on screen: a channel that follows the panel hands on
        // kFollowPanel, so applying the setup later makes it follow again.
        setup.scale[c] = verticals[c].scale;
        setup.position[c] = verticals[c].position;
        setup.ac[c] = verticals[c].ac;
        setup.inverted[c] = verticals[c].inverted;
    }
    return setup;
}

// Each channel starts from its present values, and a field the setup leaves empty keeps its value.
// A refused scale does not hold back the channel's position, coupling or inversion.
TRefusals TVerticalControls::Apply(const TVerticalSetup& setup) {
    TRefusals refusals;
    for (int c = 0; c < 2; ++c) {
        TChannelVertical vertical = verticals[c];
        if (const std::optional<double>& scale = setup.scale[c]) {
            const double finest = FinestScale(Unit(c)), coarsest = CoarsestScale(Unit(c));
            // The margin at both bounds accepts a scale that misses one only by rounding.
            if (*scale == settings::kFollowPanel ||
                (*scale >= finest * (1 - kOnBound) && *scale <= coarsest * (1 + kOnBound)))
                vertical.scale = *scale;
            else
                refusals.append(
                    {settings::kChannelScaleKeys[c],
                     QStringLiteral("takes from %1 to %2 a division, or \"%3\"")
                         .arg(ScaleText(finest, voltsPerUnit[c]), ScaleText(coarsest, voltsPerUnit[c]),
                              QString::fromUtf8(settings::kFollowPanelWord))});
        }
        if (const std::optional<double>& position = setup.position[c]) vertical.position = *position;
        if (setup.ac[c]) vertical.ac = *setup.ac[c];
        if (setup.inverted[c]) vertical.inverted = *setup.inverted[c];
        // Comes before the check on recorded channels, so a setup that merely repeats channel 2's
        // values is not refused. It also spares a layout and signals when nothing differs.
        if (vertical == verticals[c]) continue;
        // As its entries are disabled, channel 2's controls stay as they are while one channel is recorded.
        if (c == 1 && channelsRecorded < 2) {
            refusals.append(
                {settings::kChannelScaleKeys[1], QStringLiteral("channel 2 is not recorded now")});
            continue;
        }
        SetVertical(c, vertical);
    }
    return refusals;
}

// Signals the change although no channel's own values moved, because the scale shown for a channel
// that follows the panel is derived from this range.
void TVerticalControls::SetPanelRange(double minimum, double maximum) {
    panelMinimum = minimum;
    panelMaximum = maximum;
    Layout();
    emit changed();
}

void TVerticalControls::SetUnits(const std::array<std::optional<double>, 2>& units) {
    for (int c = 0; c < 2; ++c) {
        if (units[c] == voltsPerUnit[c]) continue;
        // Needed once the unit has been replaced: the old scale is divided by it to get sample
        // units a division. At 50 units/div uncalibrated, a new unit of 0.01 V gives 50 / 1 * 0.01
        // = 0.5 V/div.
        const double before = Unit(c);
        voltsPerUnit[c] = units[c];
        // A scale of its own keeps the trace's size on screen, at the nearest step in the new unit.
        if (!verticals[c].FollowsPanel())
            verticals[c].scale = ClampScale(NearestScaleStep(verticals[c].scale / before * Unit(c)), Unit(c));
    }
    Layout();
    emit changed();
}

void TVerticalControls::SetChannelsRecorded(int channels) {
    // Any count but 2 is taken as one channel.
    channelsRecorded = channels == 2 ? 2 : 1;
    menus[1]->setEnabled(channelsRecorded == 2);
    // A disabled action ignores its shortcut, so channel 2's keys go dead together with its menu.
    for (QAction* action : menus[1]->actions()) action->setEnabled(channelsRecorded == 2);
    Layout();
}

void TVerticalControls::SetChannelShown(int channel, bool on) {
    shown[channel == 1 ? 1 : 0] = on;
    Layout();
}

void TVerticalControls::SetXY(bool on) {
    xy = on;
    Layout();
}

void TVerticalControls::SetPanelTitle(const QString& title) {
    panelTitle = title;
    Layout();
}

bool TVerticalControls::AxesPerChannel() const {
    if (xy) return false;
    // One recorded channel off the panel's axis is enough to give both their own levels. Channel
    // 2's settings are kept but do not count while it is not recorded.
    return !verticals[0].OnPanelAxis() || (channelsRecorded == 2 && !verticals[1].OnPanelAxis());
}

void TVerticalControls::Layout() {
    QValueAxis* left = view.LeftAxis();
    QChart* owner = view.Chart();
    const bool perChannel = AxesPerChannel();
    // The right axis belongs to channel 2 and is there only while that channel is both recorded
    // and shown.
    const bool right = perChannel && channelsRecorded == 2 && shown[1];
    if (!right && rightAxis) {
        // removeAxis hands ownership back to the caller, hence the delete. The pointer is cleared
        // because later layouts test it to decide whether to create the axis.
        owner->removeAxis(rightAxis);
        delete rightAxis;
        rightAxis = nullptr;
    }
    if (!perChannel) {
        // As the chart has always been: both channels on the left axis, over the panel's range.
        view.SetChannelLevels(0, std::nullopt);
        view.SetChannelLevels(1, std::nullopt);
        SetAxisRange(left, panelMinimum, panelMaximum);
        left->setLabelFormat(QStringLiteral("%d"));
        left->setTitleText(panelTitle);
        left->setLabelsBrush(defaultLabels);
        return;
    }
    for (int c = 0; c < 2; ++c) {
        // The same window is computed again in LayOutAxis, so that the trace and its axis labels
        // agree; both must use the same inputs.
        const TLevelWindow window = LevelWindow(verticals[c], panelMinimum, panelMaximum, Unit(c));
        view.SetChannelLevels(c, window);
    }
    LayOutAxis(left, 0);
    if (right) {
        if (!rightAxis) {
            // Created when first needed and reused by later layouts; addAxis makes the chart its
            // owner. Its grid is off, so only the left axis rules the plot. No series is attached
            // to it here: it only labels channel 2's levels.
            rightAxis = new QValueAxis();
            rightAxis->setGridLineVisible(false);
            rightAxis->setMinorGridLineVisible(false);
            owner->addAxis(rightAxis, Qt::AlignRight);
        }
        LayOutAxis(rightAxis, 1);
    }
    // Two axes: each coloured like its trace.
    left->setLabelsBrush(right ? QBrush(ChannelColour(0)) : defaultLabels);
    if (rightAxis) rightAxis->setLabelsBrush(QBrush(ChannelColour(1)));
}

void TVerticalControls::LayOutAxis(QValueAxis* axis, int channel) {
    const TChannelVertical& vertical = verticals[channel];
    const TLevelWindow window = LevelWindow(vertical, panelMinimum, panelMaximum, Unit(channel));
    const QString name = QStringLiteral("Ch%1").arg(channel + 1);
    if (vertical.FollowsPanel()) {
        // The panel's range moved: in sample units, at the panel's round ticks.
        SetAxisRange(axis, window.minimum, window.maximum);
        axis->setLabelFormat(QStringLiteral("%d"));
        axis->setTitleText(name + QStringLiteral(" level"));
        return;
    }
    // A division a tick, from the bottom of the plot.
    const double factor = voltsPerUnit[channel] ? PrefixFor(vertical.scale).factor : 1.0;
    // The window is in sample units. With 0.01 V a unit and 0.5 V a division, a bottom of -200
    // becomes -200 * 0.01 * 1000 = -2000 mV and the interval 500, with ticks at -2000, -1500 and
    // so on.
    const double minimum = window.minimum * Unit(channel) * factor;
    const double maximum = window.maximum * Unit(channel) * factor;
    const double interval = vertical.scale * factor;
    axis->setRange(minimum, maximum);
    axis->setTickType(QValueAxis::TicksDynamic);
    // Ticks counted from the bottom stay on the plot's divisions when the position is not a whole
    // number of them; counted from 0 they would shift against it.
    axis->setTickAnchor(minimum);
    axis->setTickInterval(interval);
    // Each tick is the minimum plus whole intervals, so the decimals that write these two write
    // every label. With one decimal the format becomes %.1f.
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(DecimalsFor({minimum, interval})));
    axis->setTitleText(name + QStringLiteral(": ") + ScaleText(vertical.scale, voltsPerUnit[channel]));
}

QString LevelText(double units, const std::optional<double>& voltsPerUnit) {
    if (!voltsPerUnit) return Number(units);
    const double volts = units * *voltsPerUnit;
    // The prefix is chosen by magnitude, so -0.25 V reads -250 mV, just as 0.25 V reads 250 mV.
    const Prefix prefix = PrefixFor(std::fabs(volts));
    return QStringLiteral("%1 %2").arg(Number(volts * prefix.factor), QString::fromUtf8(prefix.name));
}
