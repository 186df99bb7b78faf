/*
 * Measures the frequency response of a device by playing an excitation, recording what comes back
 * and drawing the analysed curve. Measure turns the controls into settings, builds one of two
 * measurements and starts a run; a timer then calls FollowRun until the run is done, when the
 * recording is analysed and kept in `last`. Replot and SetReadout derive the chart and the text
 * afresh from `last`, `lastSettings`, `status` and the controls, so those must be set before
 * either is called. The controls themselves hold the settings, which Settings reads out and Apply
 * puts back.
 */
#include "ResponseWindow.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "PlayAndRecord.h"
#include "ResponseCsv.h"
#include "ResponseCurve.h"
#include "Settings.h"
#include "SteppedSineMeasurement.h"
#include "SweepMeasurement.h"
#include "TraceExport.h"

namespace {

namespace s = settings;

// Compared with the combo box's index in Replot, so the order must be that of the entries of
// `kResponsePhaseView`.
enum EPhaseView { kWrapped, kUnwrapped, kGroupDelay };
// Bound to the order of `kResponseFaintTrace` in the same way; Replot draws no faint trace for an
// index other than the first two.
enum EFaintTrace { kCoherence, kDistortion, kNoFaintTrace };

// What to wire, said before the first measurement and again when nothing came back.
const QString kWiring = QStringLiteral(
    "the output to the device under test and its output to input 1 (input 2 "
    "straight from the output for a reference)");

QString HzText(double hz) {
    return hz >= 1000 ? QStringLiteral("%1 kHz").arg(hz / 1000, 0, 'f', 3)
                      : QStringLiteral("%1 Hz").arg(hz, 0, 'f', 1);
}

// Adds the entries in the setting's order, so that an index in the combo box is an index in
// `setting.choices`. Settings, Shown and SetChoice rely on that.
template <typename Entry>
void AddEntries(QComboBox* combo, const s::TSetting<Entry>& setting) {
    for (const Entry& choice : setting.choices) combo->addItem(QString::fromUtf8(choice.text));
    combo->setCurrentIndex(setting.defaultIndex);
}

// The range goes in before the value, because a number box clamps what it is given to its present
// range: with Qt's default upper limit, 20000 would become 99.99.
void Bound(QDoubleSpinBox* box, const s::TNumberSetting& setting, int decimals, const char* suffix) {
    box->setRange(setting.min, setting.max);
    box->setDecimals(decimals);
    box->setSingleStep(setting.step);
    box->setValue(setting.defaultValue);
    box->setSuffix(QString::fromUtf8(suffix));
}

// The same order matters here, as a new QSpinBox stops at 99.
void Bound(QSpinBox* box, const s::TRangeSetting& setting) {
    box->setRange(setting.min, setting.max);
    box->setValue(setting.defaultValue);
}

// Sets a number box as typing would, or refuses a value beyond its range.
template <typename Box, typename Value>
void SetNumber(Box* box, const std::optional<Value>& value, std::string_view key, TRefusals& refusals) {
    // A setup that does not mention the setting leaves the box as it is.
    if (!value) return;
    // Checked here because setValue would clamp silently, and the setup's author would never learn
    // that the value was not taken.
    if (*value < box->minimum() || *value > box->maximum()) {
        refusals.append(
            {key,
             QStringLiteral("%1 is not from %2 to %3").arg(*value).arg(box->minimum()).arg(box->maximum())});
        return;
    }
    box->setValue(*value);
}

// Picks the entry of `combo` that holds `value` in `setting`, as the user would; refuses one it has not.
template <typename Entry, typename Value>
void SetChoice(QComboBox* combo, const s::TSetting<Entry>& setting, const std::optional<Value>& value,
               TRefusals& refusals) {
    if (!value) return;
    const int index = s::IndexOfValue(setting, *value);
    if (!setting.Has(index)) return refusals.append({setting.key, QStringLiteral("there is no such entry")});
    // An entry already chosen is not announced again, which spares a needless Replot.
    if (index == combo->currentIndex()) return;
    // Qt emits `activated` only for a choice made by the user, not for setCurrentIndex. It is
    // emitted by hand so that the handlers connected to it, Replot among them, run for a setup as
    // well.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The series has no parent; the chart takes ownership once it is added there.
QLineSeries* NewSeries(const QColor& color, qreal width, Qt::PenStyle style = Qt::SolidLine) {
    auto* series = new QLineSeries;
    series->setPen(QPen(color, width, style));
    return series;
}

// A range that holds `values`, widened to whole steps, and at least `least` wide.
std::pair<double, double> RangeOf(const QList<QPointF>& points, double step, double least) {
    // Without points the range is centred on zero: -10 to 10 for a `least` of 20.
    if (points.isEmpty()) return {-least / 2, least / 2};
    double low = points.front().y(), high = low;
    for (const QPointF& point : points) low = std::min(low, point.y()), high = std::max(high, point.y());
    // With a step of 10, values from -33 to 4 give -40 to 10.
    low = std::floor(low / step) * step, high = std::ceil(high / step) * step;
    // A nearly flat curve would otherwise fill the whole height with its ripple. Values from -3 to
    // -2 first give -10 to 0, which is under a `least` of 20, so the range becomes -15 to 5 around
    // the same middle; its ends need not be whole steps then.
    if (high - low < least) {
        const double middle = (low + high) / 2;
        low = middle - least / 2, high = middle + least / 2;
    }
    return {low, high};
}

}  // namespace

// The controls are made without a parent and become the window's children through the layout. They
// are filled with their defaults before the signals are connected, so filling them sets off no
// Replot.
TResponseWindow::TResponseWindow(TOutput& outputGiven, platform::audio::WaveInDriver& inputGiven,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window),
      method(new QComboBox),
      startHz(new QDoubleSpinBox),
      stopHz(new QDoubleSpinBox),
      levelDbfs(new QDoubleSpinBox),
      pointsPerDecade(new QSpinBox),
      sweepSeconds(new QDoubleSpinBox),
      averages(new QSpinBox),
      reference(new QCheckBox(QStringLiteral("Reference on channel 2"))),
      smoothing(new QComboBox),
      phaseView(new QComboBox),
      faintTrace(new QComboBox),
      measureButton(new QPushButton(QStringLiteral("Measure"))),
      keepButton(new QPushButton(QStringLiteral("Keep curve"))),
      progress(new QProgressBar),
      chartView(new QChartView),
      output(outputGiven),
      input(inputGiven),
      toggleAction(new QAction(QStringLiteral("Frequency response"), this)),
      chart(new QChart),
      frequencyAxis(new QLogValueAxis),
      magnitudeAxis(new QValueAxis),
      phaseAxis(new QValueAxis),
      magnitude(NewSeries(Qt::red, 1.5)),
      phase(NewSeries(QColor(0, 90, 200), 1.0)),
      faint(NewSeries(QColor(150, 150, 150), 1.0)),
      kept(NewSeries(QColor(120, 60, 0), 1.0, Qt::DashLine)),
      corners(new QScatterSeries),
      readout(new QLabel) {
    setWindowTitle(QStringLiteral("Frequency response"));
    // Left open, this window does not keep the application running once its other windows are
    // closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    toggleAction->setCheckable(true);
    toggleAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    toggleAction->setShortcutContext(Qt::ApplicationShortcut);
    // The action is the one switch for showing the window: closeEvent unchecks it, Apply checks or
    // unchecks it, and Settings reports it as `open`. Calling show or hide directly would leave it
    // out of step.
    connect(toggleAction, &QAction::toggled, this, [this](bool on) { setVisible(on); });

    AddEntries(method, s::kResponseMethod);
    Bound(startHz, s::kResponseStart, 1, " Hz");
    Bound(stopHz, s::kResponseStop, 1, " Hz");
    Bound(levelDbfs, s::kResponseLevel, 1, " dBFS");
    Bound(sweepSeconds, s::kResponseSweepSeconds, 1, " s");
    Bound(pointsPerDecade, s::kResponsePointsPerDecade);
    pointsPerDecade->setSuffix(QStringLiteral(" a decade"));
    Bound(averages, s::kResponseAverages);
    reference->setChecked(s::kResponseReference.defaultOn);
    AddEntries(smoothing, s::kResponseSmoothing);
    AddEntries(phaseView, s::kResponsePhaseView);
    AddEntries(faintTrace, s::kResponseFaintTrace);
    // The sweep's length is the sweep's alone.
    const auto followMethod = [this] { sweepSeconds->setEnabled(method->currentIndex() == 0); };
    // `currentIndexChanged` also comes when a setup sets the index, unlike `activated`. Index 0 is
    // the sweep, as in Measure.
    connect(method, &QComboBox::currentIndexChanged, this, followMethod);
    // The default was chosen before the connection was made, so the first state has to be set by
    // hand.
    followMethod();
    // Counted in thousandths; FollowRun multiplies the run's progress by 1000.
    progress->setRange(0, 1000);
    progress->setValue(0);
    auto* save = new QPushButton(QStringLiteral("Save CSV..."));
    auto* image = new QPushButton(QStringLiteral("Save image..."));

    auto* controls = new QGridLayout;
    // Takes two columns, the label's and the widget's, which is why the columns passed in go up by
    // two.
    const auto labelled = [&](int row, int column, const char* text, QWidget* widget) {
        controls->addWidget(new QLabel(QString::fromUtf8(text)), row, column);
        controls->addWidget(widget, row, column + 1);
    };
    labelled(0, 0, "Method", method);
    labelled(0, 2, "From", startHz);
    labelled(0, 4, "To", stopHz);
    labelled(0, 6, "Level", levelDbfs);
    labelled(0, 8, "Averages", averages);
    // The check box carries its own text and needs one column only.
    controls->addWidget(reference, 0, 10);
    labelled(1, 0, "Points", pointsPerDecade);
    labelled(1, 2, "Sweep", sweepSeconds);
    labelled(1, 4, "Smoothing", smoothing);
    controls->addWidget(phaseView, 1, 6, 1, 2);
    controls->addWidget(faintTrace, 1, 8, 1, 2);
    controls->addWidget(keepButton, 2, 0, 1, 2);
    controls->addWidget(save, 2, 2, 1, 2);
    controls->addWidget(image, 2, 4, 1, 2);
    controls->addWidget(measureButton, 2, 6, 1, 2);
    controls->addWidget(progress, 2, 8, 1, 3);

    chart->legend()->hide();
    frequencyAxis->setBase(10);
    frequencyAxis->setLabelFormat(QStringLiteral("%g"));
    frequencyAxis->setTitleText(QStringLiteral("Frequency (Hz)"));
    // Eight minor lines between 10 and 100 fall on 20, 30 and so on up to 90.
    frequencyAxis->setMinorTickCount(8);
    magnitudeAxis->setTitleText(QStringLiteral("Magnitude (dB)"));
    phaseAxis->setTitleText(QStringLiteral("Phase (degrees)"));
    // An axis has to be in the chart before a series can be attached to it, and so does the
    // series.
    chart->addAxis(frequencyAxis, Qt::AlignBottom);
    chart->addAxis(magnitudeAxis, Qt::AlignLeft);
    chart->addAxis(phaseAxis, Qt::AlignRight);
    corners->setMarkerSize(8);
    corners->setColor(Qt::black);
    // Later series are drawn over earlier ones, so the measured magnitude, added last of the four,
    // stays on top.
    for (QLineSeries* series : {kept, faint, phase, magnitude}) {
        chart->addSeries(series);
        series->attachAxis(frequencyAxis);
        // Only the phase uses the right axis. The faint trace shares the magnitude's because
        // Replot turns coherence and distortion into dB.
        series->attachAxis(series == phase ? phaseAxis : magnitudeAxis);
    }
    chart->addSeries(corners);
    corners->attachAxis(frequencyAxis);
    corners->attachAxis(magnitudeAxis);
    // A first view, until Replot fits the axes; a logarithmic axis needs a lower end above zero.
    frequencyAxis->setRange(20, 20000);
    magnitudeAxis->setRange(-40, 10);
    phaseAxis->setRange(-180, 180);
    // The view gives up the chart it was made with without deleting it.
    QChart* const madeWith = chartView->chart();
    chartView->setChart(chart);
    delete madeWith;
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setBackgroundBrush(Qt::white);
    // Mouse presses on a graphics view arrive at its viewport, so the filter goes there and not on
    // the view.
    chartView->viewport()->installEventFilter(this);
    readout->setWordWrap(true);
    readout->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(chartView, 1);
    layout->addWidget(readout);
    resize(900, 560);

    connect(measureButton, &QPushButton::clicked, this,
            [this] { Measuring() ? StopMeasuring() : Measure(); });
    connect(keepButton, &QPushButton::clicked, this, [this] {
        // Copies the curve as drawn, smoothing included, so later changes of smoothing leave the
        // kept curve alone. Pressed while no curve is drawn, it empties the kept one. Replot then
        // refits the axis, which takes the kept curve into account.
        kept->replace(magnitude->points());
        Replot();
    });
    // These three change only how `last` is shown, so they redraw and never measure again.
    connect(smoothing, &QComboBox::activated, this, &TResponseWindow::Replot);
    connect(phaseView, &QComboBox::activated, this, &TResponseWindow::Replot);
    connect(faintTrace, &QComboBox::activated, this, &TResponseWindow::Replot);
    connect(save, &QPushButton::clicked, this, &TResponseWindow::AskCsv);
    connect(image, &QPushButton::clicked, this, &TResponseWindow::AskImage);
    // The timer only ticks during a run: Measure starts it and FollowRun stops it.
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, &TResponseWindow::FollowRun);
    SetReadout();
}

// Ends the run before any other member is destroyed, whatever order they are declared in.
TResponseWindow::~TResponseWindow() { run.reset(); }

TResponseSetup TResponseWindow::Settings() const {
    TResponseSetup setup;
    setup.open = toggleAction->isChecked();
    setup.method = method->currentIndex();
    setup.startHz = startHz->value();
    setup.stopHz = stopHz->value();
    setup.pointsPerDecade = pointsPerDecade->value();
    setup.sweepSeconds = sweepSeconds->value();
    setup.levelDbfs = levelDbfs->value();
    setup.averages = averages->value();
    setup.reference = reference->isChecked();
    // Smoothing is stored as its width in octaves, not as an index like the other choices; Apply
    // finds the entry again by that value.
    setup.smoothingOctaves = s::kResponseSmoothing.choices[smoothing->currentIndex()].value;
    setup.phaseView = phaseView->currentIndex();
    setup.faintTrace = faintTrace->currentIndex();
    return setup;
}

// Each field stands alone: an absent one leaves its control untouched, and a refused one is listed
// while the others still take effect.
TRefusals TResponseWindow::Apply(const TResponseSetup& setup) {
    TRefusals refusals;
    SetChoice(method, s::kResponseMethod, setup.method, refusals);
    // The range must rise: a setup's pair that does not is refused whole, and the range left as it was.
    const double start = setup.startHz.value_or(startHz->value());
    const double stop = setup.stopHz.value_or(stopHz->value());
    if ((setup.startHz || setup.stopHz) && !(start < stop)) {
        // Filed under the stop's key, even when only the start was given.
        refusals.append({s::kResponseStop.key,
                         QStringLiteral("%1 Hz is not above the start, %2 Hz").arg(stop).arg(start)});
    } else {
        SetNumber(startHz, setup.startHz, s::kResponseStart.key, refusals);
        SetNumber(stopHz, setup.stopHz, s::kResponseStop.key, refusals);
    }
    SetNumber(pointsPerDecade, setup.pointsPerDecade, s::kResponsePointsPerDecade.key, refusals);
    SetNumber(sweepSeconds, setup.sweepSeconds, s::kResponseSweepSeconds.key, refusals);
    SetNumber(levelDbfs, setup.levelDbfs, s::kResponseLevel.key, refusals);
    SetNumber(averages, setup.averages, s::kResponseAverages.key, refusals);
    if (setup.reference) reference->setChecked(*setup.reference);
    SetChoice(smoothing, s::kResponseSmoothing, setup.smoothingOctaves, refusals);
    SetChoice(phaseView, s::kResponsePhaseView, setup.phaseView, refusals);
    SetChoice(faintTrace, s::kResponseFaintTrace, setup.faintTrace, refusals);
    // Comes last, so that the window opens with its settings already in place.
    if (setup.open) toggleAction->setChecked(*setup.open);
    return refusals;
}

TResponseSettings TResponseWindow::MeasurementSettings() const {
    TResponseSettings settings;
    settings.startHz = startHz->value();
    settings.stopHz = stopHz->value();
    // The sample rate is not a setting of the window; it follows from the highest frequency to be
    // measured.
    settings.rateHz = OutputRateFor(settings.stopHz);
    // From dBFS to an amplitude where full scale is 1: -20 dBFS gives 0.1.
    settings.level = std::pow(10.0, levelDbfs->value() / 20);
    // `levelLimitDbfs` may be empty, and the limit then keeps its default. It is asked at each
    // measurement, so a changed limit counts from the next one.
    if (levelLimitDbfs) settings.levelLimit = std::pow(10.0, levelLimitDbfs() / 20);
    settings.averages = averages->value();
    settings.pointsPerDecade = pointsPerDecade->value();
    settings.withReference = reference->isChecked();
    return settings;
}

void TResponseWindow::Measure() {
    // A second call during a run does nothing; it does not start over.
    if (run) return;
    const TResponseSettings settings = MeasurementSettings();
    // Apply checks the pair, but the two boxes can also be typed into one by one, so the order is
    // checked again before anything is played.
    if (!(settings.startHz < settings.stopHz)) {
        status = QStringLiteral("Not measured: the range must rise from \"From\" to \"To\".");
        SetReadout();
        emit stateChanged();
        return;
    }
    // Both are cleared so that only one exists afterwards. FollowRun picks the analysis by which
    // one is set, not by the combo box, which the user may have changed during the run.
    sweep.reset();
    stepped.reset();
    if (method->currentIndex() == 0) {
        TSweepSettings sweepSettings;
        sweepSettings.response = settings;
        sweepSettings.sweepSeconds = sweepSeconds->value();
        sweep = std::make_unique<TSweepMeasurement>(sweepSettings);
        lastMethod = QStringLiteral("exponential sine sweep, %1 s").arg(sweepSettings.sweepSeconds);
    } else {
        TSteppedSineSettings steppedSettings;
        steppedSettings.response = settings;
        stepped = std::make_unique<TSteppedSineMeasurement>(steppedSettings);
        lastMethod = QStringLiteral("stepped sine, %1 points a decade").arg(pointsPerDecade->value());
    }
    // The controls stay open to change during a run, so the analysis and the chart's frequency
    // range use this copy.
    lastSettings = settings;
    // The second channel is recorded only when it serves as the reference.
    const TRunFormat format{static_cast<uint32_t>(settings.rateHz),
                            static_cast<uint16_t>(settings.withReference ? 2 : 1), 16};
    run = std::make_unique<TPlayAndRecord>(output, input, format,
                                           sweep ? sweep->Excitation() : stepped->Excitation());
    measureButton->setText(QStringLiteral("Stop"));
    progress->setValue(0);
    status = QStringLiteral("Measuring...");
    SetReadout();
    // Started once `run` is set, as FollowRun does nothing without one.
    poll.start();
    emit stateChanged();
}

// Only asks the run to stop. `run` stays set until a later tick of the timer finds it done, and
// FollowRun then puts the button back and reports the outcome.
void TResponseWindow::StopMeasuring() {
    if (run) run->Stop();
}

void TResponseWindow::FollowRun() {
    if (!run) return;
    progress->setValue(static_cast<int>(run->Progress() * 1000));
    // Still announced on each tick, so that a listener can read the new percentage from State.
    if (!run->Done()) return emit stateChanged();
    poll.stop();
    // The recording must be taken before the run is destroyed on the next line.
    const TRecording recording = run->Finish();
    run.reset();
    measureButton->setText(QStringLiteral("Measure"));
    if (recording.outcome != TRunOutcome::Recorded) {
        status = QStringLiteral("Not measured: %1").arg(QString::fromStdString(recording.why));
    } else {
        // The capture refers to the second channel's samples through a span, so `recording` has to
        // live until the analysis is over. An empty span means there is no reference.
        const TCapture capture{recording.channel1,
                               lastSettings.withReference ? std::span<const float>(recording.channel2)
                                                          : std::span<const float>(),
                               recording.clipLevel};
        const TResponse response = sweep ? sweep->Analyse(capture) : stepped->Analyse(capture);
        if (response.verdict == TResponseVerdict::Measured) {
            last = response;
            // Without a reference, 0.0123 s is written "Round trip 12.30 ms, removed."; with one,
            // the last word is left out.
            status = QStringLiteral("Round trip %1 ms%2.")
                         .arg(response.latencySeconds * 1000, 0, 'f', 2)
                         .arg(lastSettings.withReference ? QString() : QStringLiteral(", removed"));
        } else {
            // Nothing that looks like a curve is left of a refused measurement.
            last.reset();
            status = QStringLiteral("Not measured: %1").arg(QString::fromStdString(response.refusal));
            // The wiring is suggested for this verdict only; other refusals have a cause of their
            // own in `refusal`.
            if (response.verdict == TResponseVerdict::NoSignalBack)
                status += QStringLiteral("\nCheck the wiring: ") + kWiring + QLatin1Char('.');
        }
        progress->setValue(1000);
    }
    // Runs after a failure too, since it also writes the new `status` through SetReadout.
    Replot();
    emit finished();
    emit stateChanged();
}

// Smooths the stored points afresh at each call, so going from one width to another never smooths
// twice. The result still holds the points that are not measurable; Replot drops them and
// SetReadout counts them.
std::vector<TResponsePoint> TResponseWindow::Shown() const {
    if (!last) return {};
    // A combo box without a choice has index -1, which is read as the first entry.
    return Smoothed(last->points,
                    s::kResponseSmoothing.choices[std::max(0, smoothing->currentIndex())].value);
}

void TResponseWindow::Replot() {
    const std::vector<TResponsePoint> points = Shown();
    // The phase and delay lists below are computed from this filtered list, so one index `i`
    // serves all three.
    std::vector<TResponsePoint> measurable;
    std::copy_if(points.begin(), points.end(), std::back_inserter(measurable),
                 [](const TResponsePoint& point) { return point.Measurable(); });
    QList<QPointF> magnitudes, phases, faints;
    // Unwrapping and group delay depend on neighbouring points, so they are worked out over the
    // whole list and not point by point in the loop.
    const std::vector<double> unwrapped = UnwrappedPhaseDegrees(measurable);
    const std::vector<double> delays = GroupDelaySeconds(measurable);
    for (size_t i = 0; i < measurable.size(); ++i) {
        const TResponsePoint& point = measurable[i];
        magnitudes.append({point.frequencyHz, MagnitudeDb(point)});
        const int view = phaseView->currentIndex();
        // Delays are drawn in milliseconds: 0.002 s becomes 2.
        const double y = view == kWrapped     ? WrappedPhaseDegrees(point)
                         : view == kUnwrapped ? unwrapped[i]
                                              : delays[i] * 1000;
        phases.append({point.frequencyHz, y});
        // Coherence is converted as a power ratio, so 0.5 is about -3 dB; distortion as an
        // amplitude ratio, so 0.01 is -40 dB.
        const double faintValue = faintTrace->currentIndex() == kCoherence ? 10 * std::log10(point.coherence)
                                  : faintTrace->currentIndex() == kDistortion
                                      ? 20 * std::log10(point.Distortion())
                                      : NAN;
        // Drops the NAN that stands for no trace, and the minus infinity that the logarithm of
        // zero gives, which would spoil the range worked out below.
        if (std::isfinite(faintValue)) faints.append({point.frequencyHz, faintValue});
    }
    magnitude->replace(magnitudes);
    phase->replace(phases);
    faint->replace(faints);
    QList<QPointF> cornerPoints;
    const TCornerFrequencies found = MinusThreeDbPoints(measurable);
    // Each marker sits 3 dB under the pass band: with a pass band of -0.5 dB, at -3.5 dB. An end
    // where no such frequency was found gets none.
    for (const std::optional<double>& hz : {found.lowerHz, found.upperHz})
        if (hz) cornerPoints.append({*hz, found.passBandDb - 3});
    corners->replace(cornerPoints);

    // Once there is a measurement its own range is kept, so editing "From" or "To" does not shift
    // a curve already drawn.
    const double low = last ? lastSettings.startHz : startHz->value();
    const double high = last ? lastSettings.stopHz : stopHz->value();
    if (low > 0 && high > low) frequencyAxis->setRange(low, high);
    // The kept curve and the faint trace count too, so that they stay in view beside the new
    // curve.
    QList<QPointF> shownMagnitudes = magnitudes + kept->points() + faints;
    const auto [dbLow, dbHigh] = RangeOf(shownMagnitudes, 10, 20);
    magnitudeAxis->setRange(dbLow, dbHigh);
    // Wrapped phase has fixed limits, so the axis does not move between measurements.
    if (phaseView->currentIndex() == kWrapped) {
        phaseAxis->setRange(-180, 180);
        phaseAxis->setTitleText(QStringLiteral("Phase (degrees)"));
    } else {
        // Unwrapped phase goes in steps of 90 degrees and spans at least 360; delay goes in steps
        // of 0.5 ms and spans at least 1. Delays from 1.2 to 1.4 ms give 1 to 1.5, widened to 0.75
        // to 1.75.
        const auto [phaseLow, phaseHigh] = RangeOf(phases, phaseView->currentIndex() == kUnwrapped ? 90 : 0.5,
                                                   phaseView->currentIndex() == kUnwrapped ? 360 : 1);
        phaseAxis->setRange(phaseLow, phaseHigh);
        phaseAxis->setTitleText(phaseView->currentIndex() == kUnwrapped ? QStringLiteral("Phase (degrees)")
                                                                        : QStringLiteral("Group delay (ms)"));
    }
    SetReadout();
}

// The cursor is kept as a frequency, not as a point of the curve, so its reading follows a new
// measurement or another smoothing. Placed before there is a curve, it shows once there is one.
void TResponseWindow::PlaceCursor(double hz) {
    cursorHz = hz;
    SetReadout();
}

QString TResponseWindow::Readout() const { return readout->text(); }

QString TResponseWindow::State() const {
    // The percentage is cut, not rounded: 0.426 reads 42, and 100 is not shown early.
    if (run) return QStringLiteral("Measuring, %1 %").arg(static_cast<int>(run->Progress() * 100));
    if (status.isEmpty()) return QStringLiteral("Not measured yet");
    if (last) return QStringLiteral("Measured: ") + status;
    return status;
}

// Builds the whole text again from the present state, so a caller changes `status` or the cursor
// first and then calls this.
void TResponseWindow::SetReadout() {
    QStringList lines;
    // An empty `status` means that no measurement has been tried yet, and the wiring is explained
    // instead.
    lines << (status.isEmpty() ? QStringLiteral("Wire ") + kWiring + QStringLiteral(", then Measure.")
                               : status);
    const std::vector<TResponsePoint> points = Shown();
    if (last) {
        const TCornerFrequencies found = MinusThreeDbPoints(points);
        QString corner = QStringLiteral("Pass band %1 dB").arg(found.passBandDb, 0, 'f', 2);
        if (found.lowerHz) corner += QStringLiteral("; -3 dB at %1").arg(HzText(*found.lowerHz));
        if (found.upperHz) corner += QStringLiteral("; -3 dB at %1").arg(HzText(*found.upperHz));
        lines << corner;
        const auto weak =
            std::count_if(points.begin(), points.end(), [](auto& p) { return !p.Measurable(); });
        if (weak > 0)
            lines << QStringLiteral("%1 of %2 points left out: less than 20 dB above the noise.")
                         .arg(weak)
                         .arg(points.size());
    }
    if (cursorHz && last) {
        // There may be no reading at the cursor's frequency; the line then says so instead of
        // giving a number.
        const std::optional<TReading> reading = ReadingAt(points, *cursorHz);
        lines << (reading ? QStringLiteral("At %1: %2 dB, %3°")
                                .arg(HzText(*cursorHz))
                                .arg(reading->magnitudeDb, 0, 'f', 2)
                                .arg(reading->phaseDegrees, 0, 'f', 1)
                          : QStringLiteral("At %1: not measured").arg(HzText(*cursorHz)));
    }
    readout->setText(lines.join(u'\n'));
}

// Throws when the file cannot be created or written; AskCsv turns that into a message.
void TResponseWindow::SaveCsv(const QString& fileName) const {
    std::ofstream file(fileName.toStdString());
    if (!file) throw std::runtime_error("Cannot create file " + fileName.toStdString());
    TResponse shown = last.value_or(TResponse{});
    // Writes the points with the smoothing now chosen, not the raw ones.
    if (last) shown.points = Shown();
    WriteResponseCsv(file, shown, {lastMethod.toStdString(), lastSettings});
    // Closed before the check because buffered data may only be written then, and a full disk
    // would otherwise go unnoticed.
    file.close();
    if (!file) throw std::runtime_error("Stream write error");
}

void TResponseWindow::SaveImage(const QString& fileName) {
    // The ending decides the format in either case of letters, so "a.SVG" is an SVG; other names,
    // even without an ending, give a PNG.
    if (fileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive))
        SaveChartToSvgFile(chartView, fileName);
    else
        SaveChartToPngFile(chartView, fileName, devicePixelRatioF());
}

void TResponseWindow::AskCsv() {
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save the response as CSV"),
                                                      QString(), QStringLiteral("CSV (*.csv)"));
    // An empty name means the dialog was cancelled.
    if (name.isEmpty()) return;
    // Caught here because an exception must not pass out of a slot into Qt's event loop.
    try {
        SaveCsv(name);
    } catch (const std::exception& failure) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(failure.what()));
    }
}

void TResponseWindow::AskImage() {
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save the chart"), QString(),
                                                      QStringLiteral("PNG (*.png);;SVG (*.svg)"));
    if (name.isEmpty()) return;
    // Failures to write the image are reported in the same way as for the CSV.
    try {
        SaveImage(name);
    } catch (const std::exception& failure) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(failure.what()));
    }
}

bool TResponseWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chartView->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // The press is in viewport pixels and goes through the scene into the chart's own
        // coordinates, which are those of `plotArea`.
        const QPointF inChart = chart->mapFromScene(chartView->mapToScene(press->position().toPoint()));
        // Presses on the titles or margins move no cursor. The magnitude series only tells
        // mapToValue which axes to use; the other series share its frequency axis, so x holds for
        // them too.
        if (chart->plotArea().contains(inChart)) PlaceCursor(chart->mapToValue(inChart, magnitude).x());
    }
    // The press is passed on, so the chart view still handles it.
    return QWidget::eventFilter(watched, event);
}

// Unchecking the action hides the window through its `toggled` handler and keeps `open` in the
// setup true to what is seen. A run under way is not stopped by closing.
void TResponseWindow::closeEvent(QCloseEvent* event) {
    toggleAction->setChecked(false);
    QWidget::closeEvent(event);
}
