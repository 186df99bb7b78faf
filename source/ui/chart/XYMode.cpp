#include "XYMode.h"

#include <QAction>
#include <QChart>
#include <QGraphicsLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "MenuActions.h"
#include "Settings.h"
#include "TraceView.h"

TXYMode::TXYMode(TTraceView& traceView, QChart* owner, QObject* parent)
    : QObject(parent),
      action(NewMenuAction(this, QStringLiteral("X-Y mode"), QKeySequence(Qt::CTRL | Qt::Key_Y), true)),
      view(traceView),
      chart(owner) {
    connect(action, &QAction::toggled, this, [this](bool on) { on ? Enter() : Leave(); });
    SetChannelsRecorded(1);
}

bool TXYMode::On() const { return action->isChecked(); }

TRefusals TXYMode::Apply(bool on) {
    TRefusals refusals;
    SwitchEntry(action, on, settings::kXYMode.key, refusals);
    return refusals;
}

void TXYMode::SetChannelsRecorded(int channels) {
    const bool two = channels == 2;
    if (!two) action->setChecked(false);
    action->setEnabled(two);
}

void TXYMode::SetChannel1Title(const QString& title) {
    channel1Title = title;
    if (On()) view.BottomAxis()->setTitleText(channel1Title);
}

void TXYMode::FitAgain() {
    if (On()) SquarePlotArea();
}

void TXYMode::Enter() {
    view.ResetTimeWindow();  // the range kept is the whole sweep's, which a new sweep would show anyway
    QValueAxis* bottom = view.BottomAxis();
    timeAxis = {
        bottom->titleText(),      bottom->labelFormat(),     bottom->min(),          bottom->max(),
        bottom->tickType(),       bottom->tickAnchor(),      bottom->tickInterval(), bottom->tickCount(),
        bottom->minorTickCount(), bottom->minorGridLinePen()};
    bottom->setTitleText(channel1Title);
    bottom->setLabelFormat(view.LeftAxis()->labelFormat());
    view.SetXY(true);
    FollowLeftAxis();
    leftRangeFollowed =
        connect(view.LeftAxis(), &QValueAxis::rangeChanged, this, [this] { FollowLeftAxis(); });
    // The chart lays its plot area out anew when resized: made square again each time.
    resizeFollowed = connect(chart, &QGraphicsWidget::geometryChanged, this, [this] { SquarePlotArea(); });
    SquarePlotArea();
}

void TXYMode::Leave() {
    disconnect(leftRangeFollowed);
    disconnect(resizeFollowed);
    chart->setPlotArea(QRectF());  // the chart's own layout again
    LayOutNow();
    QValueAxis* bottom = view.BottomAxis();
    bottom->setTitleText(timeAxis.title);
    bottom->setLabelFormat(timeAxis.labelFormat);
    bottom->setRange(timeAxis.min, timeAxis.max);
    bottom->setTickType(timeAxis.tickType);
    bottom->setTickAnchor(timeAxis.tickAnchor);
    bottom->setTickInterval(timeAxis.tickInterval);
    bottom->setTickCount(timeAxis.tickCount);
    bottom->setMinorTickCount(timeAxis.minorTickCount);
    bottom->setMinorGridLinePen(timeAxis.minorGridLinePen);
    view.SetXY(false);  // the sweeps taken meanwhile set the time axis' range anew
}

// The same scale on both axes: channel 1 over channel 2's range. The bottom axis is as long as the left, but
// its labels stand side by side: every other grid line is labelled, the others are minor lines.
void TXYMode::FollowLeftAxis() {
    QValueAxis* bottom = view.BottomAxis();
    SetAxisRange(bottom, view.LeftAxis()->min(), view.LeftAxis()->max());
    bottom->setTickInterval(2 * view.LeftAxis()->tickInterval());
    bottom->setMinorTickCount(1);
    bottom->setMinorGridLinePen(bottom->gridLinePen());  // a square grid, not dashed between labels
}

// The largest square that fits where the chart's own layout puts the plot area, centred in it.
void TXYMode::SquarePlotArea() {
    chart->setPlotArea(QRectF());
    LayOutNow();
    const QRectF room = chart->plotArea();
    const qreal side = std::floor(std::min(room.width(), room.height()));
    if (side <= 0) return;
    const QRectF square(std::round(room.center().x() - side / 2), std::round(room.center().y() - side / 2),
                        side, side);
    chart->setPlotArea(square);
    // A fixed plot area moves the series' domain at once, the axes only when the chart is laid out again.
    LayOutNow();
}

void TXYMode::LayOutNow() {
    QGraphicsLayout* layout = chart->layout();
    if (!layout) return;
    layout->invalidate();
    layout->activate();
}
