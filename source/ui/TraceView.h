// The trace on the chart: the left axis (sample levels), the bottom axis (milliseconds) and the red line
// series, which follow the trace: each sweep it announces is drawn, one point per sample, 0.05 ms apart, and
// the bottom axis runs from 0 to the last point.
#pragma once

#include <QObject>

QT_BEGIN_NAMESPACE
class QChart;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

class TTrace;

class TTraceView : public QObject {
    Q_OBJECT

  public:
    // Adds the axes (left -128..127, bottom in milliseconds) and the series to `chart`, which owns them from
    // then on. `trace` outlives this view.
    TTraceView(const TTrace& trace, QChart* chart);

    QLineSeries* Series() const { return series; }
    QValueAxis* LeftAxis() const { return leftAxis; }
    QValueAxis* BottomAxis() const { return bottomAxis; }

  private:
    void Draw();

    const TTrace& trace;
    QValueAxis* leftAxis;
    QValueAxis* bottomAxis;
    QLineSeries* series;
};

// Sets an axis' range and spaces its ticks at a round step (TickStep).
void SetAxisRange(QValueAxis* axis, double minimum, double maximum);
