// The trace as data: the last sweep the painter handed over, kept apart from the chart, together with the
// line series that draws it and the chart's two axes. It lives on the GUI thread; the painter hands each full
// sweep to Plot through its synchronised call. The chart is its first reader; whoever else needs the sweep
// reads LastSweep() and follows changed().
#pragma once

#include <QObject>
#include <cstdint>
#include <span>
#include <vector>

QT_BEGIN_NAMESPACE
class QChart;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

class TTrace : public QObject {
    Q_OBJECT

  public:
    // Adds the axes (left -128..127, bottom in milliseconds) and the red line series to `chart`, which owns
    // them from then on.
    explicit TTrace(QChart* chart);

    // On the GUI thread: keeps `sweep` as the last sweep and draws it, one point per sample, 0.05 ms apart;
    // the bottom axis runs from 0 to the last point.
    void Plot(std::span<const int8_t> sweep);

    const std::vector<int8_t>& LastSweep() const { return lastSweep; }

    QLineSeries* Series() const { return series; }
    QValueAxis* LeftAxis() const { return leftAxis; }
    QValueAxis* BottomAxis() const { return bottomAxis; }

  signals:
    void changed();

  private:
    std::vector<int8_t> lastSweep;
    QValueAxis* leftAxis;
    QValueAxis* bottomAxis;
    QLineSeries* series;
};

// Sets an axis' range and spaces its ticks at a round step, so that the labels stay readable at every range.
void SetAxisRange(QValueAxis* axis, double minimum, double maximum);
