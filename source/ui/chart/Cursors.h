// Two time cursors and two level cursors on the trace's chart: dashed lines across the plot area that the
// user drags with the left mouse button. A time cursor stands on a sample (a multiple of the sample period:
// 0.05 ms at 20,000 samples/s), a level cursor on a whole sample value. Both stay where they are across
// replots and keep within the axes when those change (a new time span, a new vertical range).
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <array>

QT_BEGIN_NAMESPACE
class QChart;
class QGraphicsLineItem;
QT_END_NAMESPACE

class TTrace;
class TTraceView;

class TCursors : public QObject {
    Q_OBJECT

  public:
    // Draws on the chart of `view`, which shows `trace`; hidden until shown.
    TCursors(const TTrace& trace, const TTraceView& view);
    ~TCursors() override;

    // Shown, the cursors start at sensible places: the time cursors at a quarter and three quarters of the
    // time axis, the level cursors at the minimum and maximum of the trace on screen (at a quarter and three
    // quarters of the vertical range when it is flat or empty).
    void Show(bool on);
    bool Shown() const { return shown; }

    // In samples from the start of the sweep, and in sample units.
    int TimeSample(int cursor) const { return timeSamples[cursor]; }
    int Level(int cursor) const { return levels[cursor]; }
    double TimeMs(int cursor) const;
    // The sample nearest to a time on the axis.
    int SampleAt(double ms) const;
    void SetTimeSample(int cursor, int sample);
    void SetLevel(int cursor, int level);

    // The axes changed their meaning (X-Y mode entered or left): in X-Y mode the time cursors are hidden,
    // as the bottom axis is channel 1's level, and keep their samples.
    void FollowView();
    // Draws cursor `cursor` (0 or 1) of each pair twice as thick: the one the keys move. -1 for none, as at
    // the start.
    void Emphasise(int cursor);
    int Emphasised() const { return emphasised; }
    // Moves a cursor by `steps` samples, or whole levels.
    void MoveTime(int cursor, int steps) { SetTimeSample(cursor, timeSamples[cursor] + steps); }
    void MoveLevel(int cursor, int steps) { SetLevel(cursor, levels[cursor] + steps); }

    // Where a cursor's line crosses the plot area, in the chart's coordinates: a point on the time cursor's
    // line half-way up, or on the level cursor's line half-way across.
    QPointF TimeLineAt(int cursor) const;
    QPointF LevelLineAt(int cursor) const;

  signals:
    void moved();

  private:
    class Line;
    void DragTime(int cursor, QPointF chartPosition);
    void DragLevel(int cursor, QPointF chartPosition);
    void KeepWithinAxes();
    void Redraw();

    const TTrace& trace;
    const TTraceView& view;
    QPointer<QChart> chart;  // the chart deletes the lines with itself, perhaps before this object
    std::array<Line*, 2> timeLines{};
    std::array<Line*, 2> levelLines{};
    std::array<int, 2> timeSamples{};
    std::array<int, 2> levels{};
    bool shown = false;
    int emphasised = -1;
};
