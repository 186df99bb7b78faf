// A channel's vertical controls as numbers, and what they put on the plot: its scale per division in 1-2-5
// steps, its position in divisions, and so the levels the plot's height shows of it. The channel's unit is
// volts for a calibrated channel and sample units otherwise; `unit` below is one sample unit in the
// channel's unit (the calibration's volts per unit, or 1). No Qt.
#pragma once

struct TChannelVertical {
    double scale = 0;     // per division in the channel's unit; 0 follows the panel's "Vert. View" range
    double position = 0;  // divisions that the channel's zero stands above the plot's centre
    bool ac = false;      // AC coupling (ChannelConditioning.h)
    bool inverted = false;

    bool FollowsPanel() const { return !(scale > 0); }
    // Where the channel lies on the plot as it always did: on the panel's range, not moved.
    bool OnPanelAxis() const { return FollowsPanel() && position == 0; }
    bool operator==(const TChannelVertical&) const = default;
};

// The 1-2-5 steps: 1, 2 and 5 times a power of ten.
bool IsScaleStep(double value);
// The step nearest to `value` on a logarithmic scale.
double NearestScaleStep(double value);
// The next step above `value` (direction > 0) or below it (direction < 0), `value` itself a step or not.
double NextScaleStep(double value, int direction);

// The finest and coarsest steps a channel whose sample unit is `unit` may take (settings::kFinestScaleUnits
// to kCoarsestScaleUnits sample units, in the channel's unit), and a scale kept between them.
double FinestScale(double unit);
double CoarsestScale(double unit);
double ClampScale(double scale, double unit);

// The channel's levels, in sample units, at the plot's bottom and top: the panel's range (`panelMinimum` to
// `panelMaximum`) while it follows the panel, else kVerticalDivisions divisions of its scale about its zero;
// either moved down by the position (a division being an eighth of the height while it follows the panel).
struct TLevelWindow {
    double minimum, maximum;
};
TLevelWindow LevelWindow(const TChannelVertical& vertical, double panelMinimum, double panelMaximum,
                         double unit);

// A position kept between settings::kLowestPosition and kHighestPosition.
double ClampPosition(double position);
