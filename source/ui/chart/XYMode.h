// X-Y mode (Ctrl+Y), in the chart's menu: channel 2 against channel 1 over the sweep, a Lissajous figure. The
// bottom axis shows channel 1's level over the left axis' range, the left axis channel 2, on a square plot
// area centred in the room the chart gives it, so that both axes have the same scale; the trace is a line
// through (channel 1, channel 2) of each sample. It needs two channels: with one recorded the entry is
// disabled and the mode left. Leaving it gives the chart back as it was: the time axis, its title and range,
// the chart's own plot area.
#pragma once

#include <QObject>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QValueAxis>

#include "MenuActions.h"

QT_BEGIN_NAMESPACE
class QAction;
class QChart;
QT_END_NAMESPACE

class TTraceView;

class TXYMode : public QObject {
    Q_OBJECT

  public:
    // `view` draws the trace on `chart`; both outlive this object.
    TXYMode(TTraceView& view, QChart* chart, QObject* owner);

    QAction* const action;  // "X-Y mode", Ctrl+Y, checkable

    bool On() const;
    // Enters or leaves the mode as the entry would; refused while the entry is disabled (one channel).
    TRefusals Apply(bool on);
    // Enables the entry while two channels are recorded; with one, leaves the mode.
    void SetChannelsRecorded(int channels);
    // The horizontal axis' title in X-Y mode ("channel 1", or with its calibration).
    void SetChannel1Title(const QString& title);
    // The square plot area fitted anew to the room the chart's layout gives it (the band above grew).
    void FitAgain();

  private:
    void Enter();
    void Leave();
    void FollowLeftAxis();
    void SquarePlotArea();
    void LayOutNow();

    // What X-Y mode changes on the bottom axis, kept to be put back.
    struct AxisState {
        QString title, labelFormat;
        double min = 0, max = 0;
        QValueAxis::TickType tickType = QValueAxis::TicksFixed;
        double tickAnchor = 0, tickInterval = 0;
        int tickCount = 0, minorTickCount = 0;
        QPen minorGridLinePen;
    };

    TTraceView& view;
    QChart* chart;
    AxisState timeAxis;
    QString channel1Title = QStringLiteral("channel 1");
    QMetaObject::Connection leftRangeFollowed, resizeFollowed;
};
