#include "TraceView.h"

#include <QChart>
#include <QLineSeries>
#include <QList>
#include <QPen>
#include <QValueAxis>

#include "AxisTicks.h"
#include "Constants.h"
#include "Trace.h"

TTraceView::TTraceView(const TTrace& sweepTrace, QChart* chart)
    : trace(sweepTrace), leftAxis(new QValueAxis()), bottomAxis(new QValueAxis()), series(new QLineSeries()) {
    leftAxis->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(leftAxis, Qt::AlignLeft);
    SetAxisRange(leftAxis, SAMPLE_MIN, SAMPLE_MAX);

    bottomAxis->setTitleText(QStringLiteral("time (ms)"));
    bottomAxis->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(bottomAxis, Qt::AlignBottom);

    // A thin red line without antialiasing: drawing 4,000 points stays well under a millisecond.
    series->setPen(QPen(Qt::red, 1));
    series->setPointsVisible(false);
    chart->addSeries(series);
    series->attachAxis(bottomAxis);
    series->attachAxis(leftAxis);
    connect(&trace, &TTrace::changed, this, &TTraceView::Draw);
}

void TTraceView::Draw() {
    const std::vector<int8_t>& sweep = trace.LastSweep();
    QList<QPointF> points(static_cast<qsizetype>(sweep.size()));
    double x = 0.0;  // a running sum, as a time axis of 0.05 ms steps would be drawn by hand
    for (size_t i = 0; i < sweep.size(); ++i) {
        points[static_cast<qsizetype>(i)] = QPointF(x, sweep[i]);
        x += SAMPLE_PERIOD_MS;
    }
    // One call replaces every point; appending them one by one would redraw the line each time.
    series->replace(points);
    if (!points.isEmpty()) SetAxisRange(bottomAxis, 0.0, points.back().x());
}

void SetAxisRange(QValueAxis* axis, double minimum, double maximum) {
    axis->setRange(minimum, maximum);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0.0);
    axis->setTickInterval(TickStep(minimum, maximum));
}
