#include "Trace.h"

#include <QChart>
#include <QLineSeries>
#include <QList>
#include <QPen>
#include <QValueAxis>
#include <cmath>

#include "Constants.h"

TTrace::TTrace(QChart* chart)
    : leftAxis(new QValueAxis()), bottomAxis(new QValueAxis()), series(new QLineSeries()) {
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
}

void TTrace::Plot(std::span<const int8_t> sweep, const TSweepStart& start) {
    ++handedOver;
    const bool wasArmed = hold.Current() == TSweepHold::Mode::Armed;
    if (!hold.Admit(start)) return;
    lastSweep.assign(sweep.begin(), sweep.end());
    QList<QPointF> points(static_cast<qsizetype>(sweep.size()));
    double x = 0.0;  // a running sum, as a time axis of 0.05 ms steps would be drawn by hand
    for (size_t i = 0; i < sweep.size(); ++i) {
        points[static_cast<qsizetype>(i)] = QPointF(x, sweep[i]);
        x += SAMPLE_PERIOD_MS;
    }
    // One call replaces every point; appending them one by one would redraw the line each time.
    series->replace(points);
    if (!points.isEmpty()) SetAxisRange(bottomAxis, 0.0, points.back().x());
    emit changed();
    if (wasArmed) emit holdChanged();  // the single sweep has fired
}

void TTrace::Resume() {
    hold.Resume();
    emit holdChanged();
}

void TTrace::Hold() {
    hold.Hold();
    emit holdChanged();
}

void TTrace::ArmSingleSweep() {
    hold.Arm();
    emit holdChanged();
}

void SetAxisRange(QValueAxis* axis, double minimum, double maximum) {
    // A round step (1, 2 or 5 times a power of ten) giving about eight intervals.
    const double rough = (maximum - minimum) / 8.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    const double step = (fraction < 1.5 ? 1.0 : fraction < 3.5 ? 2.0 : fraction < 7.5 ? 5.0 : 10.0) * power;
    axis->setRange(minimum, maximum);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0.0);
    axis->setTickInterval(step);
}
