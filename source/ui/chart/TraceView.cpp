#include "TraceView.h"

#include <QAction>
#include <QChart>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <span>

#include "AxisTicks.h"
#include "ChartView.h"
#include "Constants.h"
#include "MenuActions.h"
#include "Reconstruction.h"
#include "Trace.h"
#include "TraceRenderer.h"

namespace {

// The time of a sweep's last sample, summed a step at a time: it drifts from where the renderer puts that
// sample (its index times the period) in the last digits only, about 1e-11 ms over 4,000 samples.
double LastSampleTimeMs(size_t samples, double samplePeriodMs) {
    double x = 0.0;
    for (size_t i = 1; i < samples; ++i) x += samplePeriodMs;
    return x;
}

}  // namespace

TTraceView::TTraceView(const TTrace& sweepTrace, QChart* owner)
    : interpolationAction(
          NewMenuAction(this, QStringLiteral("Interpolation"), QKeySequence(Qt::CTRL | Qt::Key_J), true)),
      trace(sweepTrace),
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
    connect(interpolationAction, &QAction::toggled, this, [this] {
        if (view) view->RequestFrame();
    });
}

TTraceView::~TTraceView() {
    if (view) view->SetOverlay({});
}

void TTraceView::DrawOn(TChartView& chartView) {
    view = &chartView;
    view->SetOverlay([this](QPainter& painter, bool vector) { Paint(painter, vector); });
}

void TTraceView::Take() {
    ++sweepsTaken;
    const size_t samples = trace.LastSweep().size();
    // The same length keeps the same range: setting it again changes nothing on the chart. Zoomed, the new
    // sweep is shown over the same parts of it.
    if (samples > 0 && !xy) {
        if (zoomed)
            ShowTimeWindow(WindowOf(part, SweepEndMs()));
        else
            SetAxisRange(bottomAxis, 0.0, SweepEndMs());
    }
    emit sweepTaken();
    if (view) view->RequestFrame();
}

TPlotFrame TTraceView::Frame() const {
    return TPlotFrame{chart->plotArea(), bottomAxis->min(), bottomAxis->max(),
                      leftAxis->min(),   leftAxis->max(),   trace.SamplePeriodMs()};
}

double TTraceView::SweepEndMs() const {
    // Summed anew only for another length or rate: a roll asks at every hand-over.
    const size_t samples = trace.SpanFrames();
    const double period = trace.SamplePeriodMs();
    if (samples != endOf.samples || period != endOf.periodMs)
        endOf = {samples, period, LastSampleTimeMs(samples, period)};
    return endOf.ms;
}

void TTraceView::SetTimeWindow(double fromMs, double toMs) {
    // In X-Y mode the bottom axis is no time axis.
    if (xy || SweepEndMs() <= 0 || !(toMs > fromMs)) return;
    ShowTimeWindow({fromMs, toMs});
    emit timeWindowChanged();
    if (view) view->RequestFrame();
}

void TTraceView::ShowTimeWindow(const TTimeWindow& asked) {
    const double end = SweepEndMs();
    const TTimeWindow window = WithinSweep(asked, end, kShortestWindowSamples * trace.SamplePeriodMs());
    zoomed = window.WidthMs() < end;
    part = zoomed ? PartOf(window, end) : TSweepPart{};
    if (zoomed)
        SetAxisRange(bottomAxis, window.fromMs, window.toMs);
    else
        SetAxisRange(bottomAxis, 0.0, end);
}

TTimeWindow TTraceView::TimeWindow() const { return {bottomAxis->min(), bottomAxis->max()}; }

void TTraceView::ResetTimeWindow() {
    if (!zoomed) return;
    SetTimeWindow(0.0, SweepEndMs());
}

TTraceView::Shown TTraceView::ShownSamples() const {
    const size_t samples = trace.LastSweep().size();
    if (!zoomed || samples == 0) return {0, samples};
    const double period = trace.SamplePeriodMs();
    // A roll that has not filled its span stands at its right end.
    const double lead = static_cast<double>(trace.LeadingFrames());
    const auto first =
        static_cast<size_t>(std::max(0.0, std::ceil(bottomAxis->min() / period - lead - 1e-9)));
    const auto last =
        static_cast<size_t>(std::max(0.0, std::floor(bottomAxis->max() / period - lead + 1e-9)));
    if (first >= samples) return {samples, 0};
    return {first, std::min(last, samples - 1) - first + 1};
}

TTraceView::Shown TTraceView::DrawnSamples(size_t beyond) const {
    const size_t samples = trace.LastSweep().size();
    const Shown inside = ShownSamples();
    const size_t first = inside.first > beyond ? inside.first - beyond : 0;
    const size_t end = std::min(inside.first + inside.count + beyond, samples);
    return {first, end > first ? end - first : 0};
}

void TTraceView::Paint(QPainter& painter, bool vector) {
    TPlotFrame frame = Frame();
    if (xy) {
        DrawXYTrace(painter, trace.Channel(0), trace.Channel(1), frame, ChannelColour(0));
        sweepPainted = sweepsTaken;
        return;
    }
    const qreal ratio = painter.deviceTransform().m11() > 0 ? painter.deviceTransform().m11() : 1.0;
    const bool reconstructed =
        interpolationAction->isChecked() && DrawnReconstructed(ShownSamples().count, ColumnsOf(frame, ratio));
    // Zoomed, only the samples shown are drawn, with one beyond either edge so that the line reaches them
    // (as many as the reconstruction's kernel reaches, when reconstructed); the frame's time is then counted
    // from the first of them.
    Shown shown{0, trace.LastSweep().size()};
    // A roll that has not filled its span: its samples stand at the span's right end.
    const double lead = static_cast<double>(trace.LeadingFrames()) * frame.samplePeriodMs;
    frame.timeMinMs -= lead;
    frame.timeMaxMs -= lead;
    if (zoomed || reconstructed) {
        shown = DrawnSamples(reconstructed ? TReconstruction::kHalfTaps : 1);
        frame.timeMinMs -= static_cast<double>(shown.first) * frame.samplePeriodMs;
        frame.timeMaxMs -= static_cast<double>(shown.first) * frame.samplePeriodMs;
    }
    // Channel 2 first, so that channel 1 stays on top where the two meet.
    for (int channel = trace.ChannelCount() - 1; channel >= 0; --channel)
        if (channelShown[channel] || trace.ChannelCount() == 1) {
            const std::span<const float> samples =
                std::span<const float>(trace.Channel(channel)).subspan(shown.first, shown.count);
            if (reconstructed)
                DrawReconstructedTrace(painter, samples, frame, ChannelColour(channel));
            else
                DrawTrace(painter, samples, frame, vector, ChannelColour(channel));
        }
    sweepPainted = sweepsTaken;
}

void TTraceView::SetXY(bool on) {
    if (on == xy) return;
    xy = on;
    if (!xy && !trace.LastSweep().empty()) SetAxisRange(bottomAxis, 0.0, SweepEndMs());
    if (view) view->RequestFrame();
}

void TTraceView::ShowChannel(int channel, bool shown) {
    if (channel < 0 || channel > 1 || channelShown[channel] == shown) return;
    channelShown[channel] = shown;
    if (view) view->RequestFrame();
}

QColor ChannelColour(int channel) { return channel == 1 ? QColor(0, 90, 200) : QColor(Qt::red); }

void SetAxisRange(QValueAxis* axis, double minimum, double maximum) {
    axis->setRange(minimum, maximum);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0.0);
    axis->setTickInterval(TickStep(minimum, maximum));
}
