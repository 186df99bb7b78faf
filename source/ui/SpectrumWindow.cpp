/*
 * Turns blocks of samples from the stream tap into a level curve and a line of text, driven by the
 * trace's change signal. TraceChanged copies a newly published block and either updates at once or
 * starts a one-shot timer, so both paths end in Update and ShowSpectrumOf. The publication count
 * in blocksSeen tells new blocks from those already taken or to be ignored. Showing and hiding the
 * window switch the tap on and off, and the toggle action's check mark follows them.
 */
#include "SpectrumWindow.h"

#include <QActionGroup>
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QLabel>
#include <QLineSeries>
#include <QList>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "Constants.h"
#include "MenuActions.h"
#include "Trace.h"
#include "TraceView.h"

namespace {

// 1/30 s, rounded up.
constexpr qint64 kMinimumUpdateIntervalNs =
    (1'000'000'000 + TSpectrumWindow::MAX_UPDATES_PER_SECOND - 1) / TSpectrumWindow::MAX_UPDATES_PER_SECOND;
constexpr int kStartWidth = 640;
constexpr int kStartHeight = 420;

QString Decibels(double value) { return QString::number(value, 'f', 1); }

QString RatioInDecibels(double ratio) { return Decibels(20.0 * std::log10(std::max(ratio, 1e-10))); }

}  // namespace

TSpectrumWindow::TSpectrumWindow(TTrace& trace, std::shared_ptr<TStreamTap> streamTap, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window),
      tap(std::move(streamTap)),
      trace(trace),
      spectrum(std::make_unique<TSpectrum>(TStreamTap::LENGTH, SAMPLE_RATE_HZ, FULL_SCALE)),
      toggleAction(
          NewMenuAction(this, QStringLiteral("Spectrum"), QKeySequence(Qt::CTRL | Qt::Key_F), true)) {
    setWindowTitle(QStringLiteral("Spectrum"));
    // The action passes its new checked state, so one connection both opens and closes the window.
    connect(toggleAction, &QAction::triggered, this, &QWidget::setVisible);
    // Ctrl+F closes the window from the window itself too.
    addAction(toggleAction);

    readout = new QLabel(this);
    readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout->setContentsMargins(8, 4, 8, 4);
    CreateChart();
    CreateContextMenu();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(readout);
    layout->addWidget(chartView, 1);
    resize(kStartWidth, kStartHeight);
    // Needs the series and the readout, so it comes after the chart and the label are made.
    ShowNothing();

    deferredUpdate.setSingleShot(true);
    deferredUpdate.setTimerType(Qt::PreciseTimer);
    connect(&deferredUpdate, &QTimer::timeout, this, &TSpectrumWindow::Update);
    connect(&trace, &TTrace::changed, this, &TSpectrumWindow::TraceChanged);
    mainWindow->installEventFilter(this);
}

TSpectrumWindow::~TSpectrumWindow() = default;

void TSpectrumWindow::CreateChart() {
    // As the main chart: white, no legend, no rounded corners, a thin line without antialiasing.
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundRoundness(0);
    chart->setPlotAreaBackgroundVisible(false);

    frequencyAxis = new QValueAxis();
    frequencyAxis->setTitleText(QStringLiteral("frequency (kHz)"));
    frequencyAxis->setLabelFormat(QStringLiteral("%g"));
    chart->addAxis(frequencyAxis, Qt::AlignBottom);
    SetAxisRange(frequencyAxis, 0.0, SAMPLE_RATE_HZ / 2 / 1000.0);
    levelAxis = new QValueAxis();
    levelAxis->setTitleText(QStringLiteral("level (dBFS)"));
    levelAxis->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(levelAxis, Qt::AlignLeft);
    SetAxisRange(levelAxis, LEVEL_MIN_DBFS, LEVEL_MAX_DBFS);

    series = new QLineSeries();
    series->setPen(QPen(Qt::blue, 1));
    series->setPointsVisible(false);
    // The series and both axes must belong to the chart before the series can be attached to them.
    chart->addSeries(series);
    series->attachAxis(frequencyAxis);
    series->attachAxis(levelAxis);

    chartView = new QChartView(chart, this);
    chartView->setBackgroundBrush(Qt::white);
    chartView->setRenderHint(QPainter::Antialiasing, false);
}

void TSpectrumWindow::CreateContextMenu() {
    auto* group = new QActionGroup(this);
    for (int channel = 0; channel < 2; ++channel) {
        channelActions[channel] = new QAction(QStringLiteral("Channel %1").arg(channel + 1), group);
        channelActions[channel]->setCheckable(true);
        // Connected to triggered, which setChecked does not emit: code that checks an entry must
        // call ChooseChannel itself.
        connect(channelActions[channel], &QAction::triggered, this, [this, channel] { ChooseChannel(channel); });
    }
    channelActions[0]->setChecked(true);
    channelActions[1]->setEnabled(false);
    chartView->setContextMenuPolicy(Qt::ActionsContextMenu);
    chartView->addActions(group->actions());
}

void TSpectrumWindow::ChooseChannel(int channel) {
    tap->SetChannel(channel);
    // The block gathered so far is the other channel's.
    blocksSeen = tap->Publications();
    ShowNothing();
}

void TSpectrumWindow::FollowRate(double sampleRateHz) {
    // An unchanged rate keeps the analysis object, so it is rebuilt only when the rate differs,
    // not at each update.
    if (sampleRateHz == spectrum->SampleRateHz()) return;
    spectrum = std::make_unique<TSpectrum>(TStreamTap::LENGTH, sampleRateHz, FULL_SCALE);
    SetAxisRange(frequencyAxis, 0.0, sampleRateHz / 2 / 1000.0);
}

void TSpectrumWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tap->SetWanted(true);
    // Emits toggled but not triggered, so marking the action does not call setVisible again.
    toggleAction->setChecked(true);
}

void TSpectrumWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closed, it costs nothing: the painter stops collecting at its next sweep, and a later opening shows
    // only samples from then on.
    tap->SetWanted(false);
    toggleAction->setChecked(false);
    // A pending update would otherwise draw its block into the closed window.
    deferredUpdate.stop();
    // Blocks published up to now count as seen, so reopening waits for a fresh one.
    blocksSeen = tap->Publications();
    ShowNothing();
}

bool TSpectrumWindow::eventFilter(QObject* watched, QEvent* event) {
    // The main window hidden by a close (not minimised by the window manager, which is spontaneous).
    if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous()) close();
    return QWidget::eventFilter(watched, event);
}

void TSpectrumWindow::TraceChanged() {
    // Only a sweep handed over with a new block counts; the block is kept at once, since the painter may
    // publish another before the update runs.
    const bool twoChannels = trace.ChannelCount() == 2;
    channelActions[1]->setEnabled(twoChannels);
    // When the second channel goes away while chosen, the choice falls back to the first.
    // ChooseChannel also marks the current publication as seen, so the test below does not take a
    // block gathered for the lost channel.
    if (!twoChannels && channelActions[1]->isChecked()) {
        channelActions[0]->setChecked(true);
        ChooseChannel(0);
    }
    if (!isVisible() || tap->Publications() == blocksSeen) return;
    blocksSeen = tap->Publications();
    std::ranges::copy(tap->Latest(), block.begin());
    // The waiting update reads the block when it runs, so it will show the copy just made;
    // starting the timer again would keep postponing it.
    if (deferredUpdate.isActive()) return;
    // Before the first update the timer is invalid, which counts as a full interval gone by, so
    // the first block shows at once.
    const qint64 since = sinceUpdate.isValid() ? sinceUpdate.nsecsElapsed() : kMinimumUpdateIntervalNs;
    // The remaining wait is rounded up to whole milliseconds, so that the timer is not set short
    // of the interval. With 10,000,000 ns gone of 33,333,334, the rest is 23,333,334 ns and the
    // timer gets 24 ms.
    if (since >= kMinimumUpdateIntervalNs)
        Update();
    else
        deferredUpdate.start(static_cast<int>((kMinimumUpdateIntervalNs - since + 999'999) / 1'000'000));
}

void TSpectrumWindow::Update() {
    // Restarted before the analysis, so the interval runs from the start of one update to the
    // start of the next and includes the drawing time.
    sinceUpdate.start();
    ShowSpectrumOf(block);
}

void TSpectrumWindow::ShowSpectrumOf(std::span<const float, TStreamTap::LENGTH> samples) {
    // Comes first because it may replace the spectrum object, which the analysis, the bin width
    // and the readout's upper limit all use.
    FollowRate(trace.SampleRateHz());
    const TSpectrumResult& result = spectrum->Analyse(samples);
    QList<QPointF> points(static_cast<qsizetype>(result.levelsDbfs.size()));
    const double binWidthKhz = spectrum->BinWidthHz() / 1000.0;
    for (size_t k = 0; k < result.levelsDbfs.size(); ++k) {
        // Below the chart's bottom the line runs along it.
        points[static_cast<qsizetype>(k)] =
            QPointF(k * binWidthKhz, std::max(result.levelsDbfs[k], LEVEL_MIN_DBFS));
    }
    // Swaps all points in one step, so the chart is not notified point by point.
    series->replace(points);
    ShowReadout(result);
    // Keeps the address of the analysis result, not a copy; ShowNothing resets it to null.
    shown = &result;
    emit updated();
}

void TSpectrumWindow::ShowNothing() {
    shown = nullptr;
    series->clear();
    readout->setText(QStringLiteral("Gathering %1 samples...").arg(TStreamTap::LENGTH));
}

void TSpectrumWindow::ShowReadout(const TSpectrumResult& result) {
    // Without a peak there is no distortion figure either, so the text ends here.
    if (!result.peak) {
        readout->setText(QStringLiteral("Peak: none"));
        return;
    }
    QString text =
        QStringLiteral("Peak: %1 Hz, %2 dBFS")
            .arg(QString::number(result.peak->frequencyHz, 'f', 2), Decibels(result.peak->levelDbfs));
    // Four significant digits: 20,000 Hz gives "10" and 44,100 Hz gives "22.05".
    const QString nyquistKhz = QString::number(spectrum->SampleRateHz() / 2 / 1000, 'g', 4);
    // The distortion is a plain ratio, shown both ways: 0.01 reads as 1.00 % and -40.0 dB. It is
    // absent when no harmonic lies below half the rate, and the text then says so.
    if (result.thd)
        text += QStringLiteral("    THD: %1 % (%2 dB, %3 harmonics below %4 kHz)")
                    .arg(QString::number(*result.thd * 100.0, 'f', 2), RatioInDecibels(*result.thd))
                    .arg(result.harmonics.size())
                    .arg(nyquistKhz);
    else
        text += QStringLiteral("    THD: no harmonic below %1 kHz").arg(nyquistKhz);
    readout->setText(text);
}
