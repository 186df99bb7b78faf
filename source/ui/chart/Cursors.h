// Two time cursors and two level cursors on the trace's chart: dashed lines across the plot area that the
// user drags with the left mouse button, or moves with the keys: Alt and the arrows move the chosen pair's
// time cursor by a sample and its level cursor by a unit (Alt+Shift: by a division of the axis), and "Next
// cursor" chooses the other pair, whose lines are then drawn solid. A time cursor stands on a sample (a
// multiple of the sample period: 0.05 ms at 20,000 samples/s), a level cursor on a whole sample value. Both
// keep their times and levels across replots, at any rate (standing on the sample nearest to their time),
// keep within the axes when those change (a new time span, a zoom, a new vertical range), and tell each
// change with moved(), so that what reads them reads them anew.
#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <array>

QT_BEGIN_NAMESPACE
class QAction;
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

    // Shown, the cursors start where the trace is (PlaceCursors): the time cursors a period apart on two
    // rising crossings of its mid level, the level cursors on its highest and lowest samples on screen.
    void Show(bool on);
    bool Shown() const { return shown; }

    // The keys' entries, for the chart's menu: "Next cursor" (Ctrl+Shift+K), and the moves by a sample or a
    // unit (Alt+Left, Alt+Right, Alt+Up, Alt+Down); enabled while the cursors are shown.
    QList<QAction*> Actions() const;
    // The moves by a division (Alt+Shift and the arrows), for the window's shortcuts alone.
    QList<QAction*> DivisionActions() const;
    // The pair that the keys move: 0 (t1, level 1) or 1 (t2, level 2).
    int Chosen() const { return chosen; }

    // In samples from the start of the sweep, and in sample units.
    int TimeSample(int cursor) const;
    int Level(int cursor) const { return levels[cursor]; }
    // On the sample the cursor stands on.
    double TimeMs(int cursor) const;
    // The sample nearest to a time on the axis.
    int SampleAt(double ms) const;
    void SetTimeSample(int cursor, int sample);
    void SetLevel(int cursor, int level);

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
    // Moves the chosen pair's time cursor by `samples`, or its level cursor by `units`.
    void MoveTime(double samples);
    void MoveLevel(double units);
    // Within the axes, drawn anew and told: after a new sweep, rate, span, zoom or range.
    void Follow();
    void KeepWithinAxes();
    void Redraw();

    const TTrace& trace;
    const TTraceView& view;
    QPointer<QChart> chart;  // the chart deletes the lines with itself, perhaps before this object
    std::array<Line*, 2> timeLines{};
    std::array<Line*, 2> levelLines{};
    std::array<double, 2> timesMs{};
    std::array<int, 2> levels{};
    bool shown = false;
    int chosen = 0;
    QAction* nextAction;
    std::array<QAction*, 4> moveActions{};      // left, right, up, down
    std::array<QAction*, 4> divisionActions{};  // the same by a division
};
