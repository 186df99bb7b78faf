#include "TraceView.h"

#include <QChart>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QValueAxis>

#include "AxisTicks.h"
#include "ChartView.h"
#include "Constants.h"
#include "Trace.h"
#include "TraceRenderer.h"

namespace {

// The time of a sweep's last sample, summed a step at a time as the points' times are.
double LastSampleTimeMs(size_t samples, double samplePeriodMs) {
    // A product could differ from the running sum in its last bits and end the axis just short of
    // the last of Points(). 4,000 samples at 0.05 ms give about 199.95, not 200; one sample or
    // none gives 0.
    double x = 0.0;
    for (size_t i = 1; i < samples; ++i) x += samplePeriodMs;
    return x;
}

}  // namespace

TTraceView::TTraceView(const TTrace& sweepTrace, QChart* owner)
    : trace(sweepTrace),
      chart(owner),
      leftAxis(new QValueAxis()),
      bottomAxis(new QValueAxis()),
      series(new QLineSeries()) {
    leftAxis->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(leftAxis, Qt::AlignLeft);
    SetAxisRange(leftAxis, SAMPLE_MIN, SAMPLE_MAX);

    bottomAxis->setTitleText(QStringLiteral("time (ms)"));
    bottomAxis->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(bottomAxis, Qt::AlignBottom);

    series->setPen(QPen(Qt::red, 1));
    series->setPointsVisible(false);
    chart->addSeries(series);
    series->attachAxis(bottomAxis);
    series->attachAxis(leftAxis);
    connect(&trace, &TTrace::changed, this, &TTraceView::Take);
}

void TTraceView::DrawOn(TChartView& chartView) {
    view = &chartView;
    // The overlay captures this object, so the view must not paint through it once this object is
    // gone.
    view->SetOverlay([this](QPainter& painter, bool vector) { Paint(painter, vector); });
}

void TTraceView::Take() {
    ++sweepsTaken;
    const size_t samples = trace.LastSweep().size();
    // The same length keeps the same range: setting it again changes nothing on the chart.
    if (samples > 0) SetAxisRange(bottomAxis, 0.0, LastSampleTimeMs(samples, trace.SamplePeriodMs()));
    emit sweepTaken();
    if (view) view->RequestFrame();
}

QList<QPointF> TTraceView::Points() const {
    const std::vector<float>& sweep = trace.LastSweep();
    QList<QPointF> points(static_cast<qsizetype>(sweep.size()));
    double x = 0.0;  // a running sum, as a time axis of 0.05 ms steps would be drawn by hand
    for (size_t i = 0; i < sweep.size(); ++i) {
        points[static_cast<qsizetype>(i)] = QPointF(x, sweep[i]);
        x += trace.SamplePeriodMs();
    }
    return points;
}

TPlotFrame TTraceView::Frame() const {
    return TPlotFrame{chart->plotArea(), bottomAxis->min(), bottomAxis->max(),
                      leftAxis->min(),   leftAxis->max(),   trace.SamplePeriodMs()};
}

void TTraceView::Paint(QPainter& painter, bool vector) {
    const TPlotFrame frame = Frame();
    // Channel 2 first, so that channel 1 stays on top where the two meet.
    for (int channel = trace.ChannelCount() - 1; channel >= 0; --channel)
        if (channelShown[channel] || trace.ChannelCount() == 1)
            DrawTrace(painter, trace.Channel(channel), frame, vector, ChannelColour(channel));
    sweepPainted = sweepsTaken;
}

// While only one channel is recorded, Paint draws it whatever is chosen here.
void TTraceView::ShowChannel(int channel, bool shown) {
    if (channel < 0 || channel > 1 || channelShown[channel] == shown) return;
    channelShown[channel] = shown;
    if (view) view->RequestFrame();
}

QColor ChannelColour(int channel) { return channel == 1 ? QColor(0, 90, 200) : QColor(Qt::red); }

void SetAxisRange(QValueAxis* axis, double minimum, double maximum) {
    axis->setRange(minimum, maximum);
    axis->setTickType(QValueAxis::TicksDynamic);
    // Ticks fall on whole multiples of the interval, even when the range starts between two of
    // them.
    axis->setTickAnchor(0.0);
    axis->setTickInterval(TickStep(minimum, maximum));
}
