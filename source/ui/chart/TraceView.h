// The trace on the chart: the left axis (sample levels), the bottom axis (milliseconds) and the red line of
// the sweep, which follow the trace. Each sweep the trace announces is taken as data: the bottom axis runs
// from 0 to its last sample (a sample period apart: 0.05 ms at 20,000 samples/s), and the chart view is
// asked for a frame, in which the line is drawn from the trace's latest sweep (TraceRenderer). Sweeps that
// come faster than frames are all taken, and the frame shows the last of them. "Interpolation" on, a part of
// the sweep of fewer samples than pixel columns is drawn through the signal between its samples, with a dot
// on each sample; off (as at the start), as a straight line from sample to sample.
//
// The chart keeps an empty line series on both axes: it places the chart's points (mapToPosition) and is
// the chart's one series; the line itself is drawn over the chart, not through the series, which would lay
// out and stroke every point at each replace.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <cstddef>
#include <cstdint>

#include "TimeWindow.h"

QT_BEGIN_NAMESPACE
class QAction;
class QChart;
class QLineSeries;
class QPainter;
class QValueAxis;
QT_END_NAMESPACE

class TChartView;
class TTrace;
struct TPlotFrame;

class TTraceView : public QObject {
    Q_OBJECT

  public:
    // Adds the axes (left -128..127, bottom in milliseconds) and the series to `chart`, which owns them from
    // then on. `trace` outlives this view.
    TTraceView(const TTrace& trace, QChart* chart);
    // Takes its drawing off the view, which may paint on without it.
    ~TTraceView() override;

    // Draws the trace over `view`, which shows the chart, and asks it for frames. The view may paint on after
    // this object is gone; a view that goes first takes the chart with it, and this object may then only be
    // destroyed.
    void DrawOn(TChartView& view);

    QAction* const interpolationAction;  // "Interpolation", Ctrl+J, on/off; off at the start

    QLineSeries* Series() const { return series; }
    QValueAxis* LeftAxis() const { return leftAxis; }
    QValueAxis* BottomAxis() const { return bottomAxis; }

    // Sweeps taken, and which of them (by that count) the last paint drew.
    uint64_t SweepsTaken() const { return sweepsTaken; }
    uint64_t SweepPainted() const { return sweepPainted; }
    // Whether a channel's trace (0 or 1) is drawn while two are recorded; both are at first. A single
    // channel is always drawn.
    void ShowChannel(int channel, bool shown);
    bool ChannelShown(int channel) const { return channelShown[channel == 1 ? 1 : 0]; }

    // X-Y mode (XYMode.h): channel 2 drawn against channel 1, and the bottom axis left to it, not set to the
    // sweep's time; off, the sweep's time range is set again.
    void SetXY(bool on);
    bool XY() const { return xy; }

    // Where the trace lands: the chart's plot area and its axes' ranges.
    TPlotFrame Frame() const;

    // The time axis over a part of the sweep (zoomed and panned), kept within the sweep and at least
    // kShortestWindowSamples wide; a new sweep is shown at the same zoom and place (the same parts of it), a
    // reset shows the whole sweep again.
    static constexpr int kShortestWindowSamples = 10;
    void SetTimeWindow(double fromMs, double toMs);
    void ResetTimeWindow();
    bool Zoomed() const { return zoomed; }
    TTimeWindow TimeWindow() const;
    // The whole sweep's time span: 0 to its last sample.
    double SweepEndMs() const;
    // The samples the time axis shows: the first, and how many.
    struct Shown {
        size_t first, count;
    };
    Shown ShownSamples() const;

  signals:
    // A sweep has been taken: the trace's LastSweep() holds it.
    void sweepTaken();
    // The time axis shows another part of the sweep (zoom, pan or reset).
    void timeWindowChanged();

  private:
    void Take();
    void ShowTimeWindow(const TTimeWindow& window);
    void Paint(QPainter& painter, bool vector);
    // The samples drawn for a time window: those shown, and `beyond` more either side where the sweep has
    // them (so that the line, or the reconstruction, reaches the plot's edges as the samples make it).
    Shown DrawnSamples(size_t beyond) const;

    const TTrace& trace;
    QChart* chart;
    QValueAxis* leftAxis;
    QValueAxis* bottomAxis;
    QLineSeries* series;
    QPointer<TChartView> view;
    uint64_t sweepsTaken = 0;
    uint64_t sweepPainted = 0;
    bool channelShown[2] = {true, true};
    bool zoomed = false;
    TSweepPart part;  // of the sweep that the time axis shows while zoomed
    bool xy = false;
    // SweepEndMs of the last length and rate asked for.
    mutable struct {
        size_t samples = 0;
        double periodMs = 0, ms = 0;
    } endOf;
};

// A channel's colour on the chart: channel 1 red, channel 2 a blue that reads as well on white.
QColor ChannelColour(int channel);

// Sets an axis' range and spaces its ticks at a round step (TickStep).
void SetAxisRange(QValueAxis* axis, double minimum, double maximum);
