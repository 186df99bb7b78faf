#include "Instrument.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <functional>
#include <span>

#include "Calibration.h"
#include "CaptureFormat.h"
#include "ChartBand.h"
#include "Constants.h"
#include "Cursors.h"
#include "LevelText.h"
#include "Measurements.h"
#include "MenuActions.h"
#include "PhaseDifference.h"
#include "PhaseText.h"
#include "ReadingStatistics.h"
#include "Settings.h"
#include "Trace.h"
#include "TraceView.h"

namespace {

// The band's keys; written empty at the start so that the texts stand in this order.
const QString kTagKey = QStringLiteral("hold");
const QString kMeasurementsKey = QStringLiteral("measurements");
const QString kMeasurements2Key = QStringLiteral("measurements of channel 2");
const QString kPhaseKey = QStringLiteral("phase between the channels");
const QString kCursorsKey = QStringLiteral("cursors");

const QString kNothing = QString::fromUtf8("—");

// Four significant digits: 250.0, 49.98, 1000, 4.000, 0.1000 (and 1000, not 1000.0, for 999.96).
QString Significant(double value) {
    const double rounded = QString::number(value, 'g', 4).toDouble();
    if (rounded == 0.0) return QStringLiteral("0");
    const int decimals = std::clamp(3 - static_cast<int>(std::floor(std::log10(std::fabs(rounded)))), 0, 4);
    return QString::number(rounded, 'f', decimals);
}

// As many decimals as the measurement resolves: the last digit shown is no finer than twice the standard
// uncertainty, with at most six significant digits ("250.000 Hz" from 50 periods, "250.0 Hz" from two). Where
// that digit lies above the units, the value is rounded to it: 998.3 Hz ± 1.2 Hz reads "1000".
QString Resolved(double value, double uncertainty) {
    if (value == 0.0) return QStringLiteral("0");
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const int resolved = uncertainty > 0 ? static_cast<int>(std::floor(-std::log10(2 * uncertainty))) : 99;
    const int decimals = std::min(resolved, 5 - magnitude);
    if (decimals >= 0) return QString::number(value, 'f', decimals);
    const double step = std::pow(10.0, -decimals);
    return QString::number(std::round(value / step) * step, 'f', 0);
}

QString OneDecimal(double value) { return Decimals(value, 1); }

// The value with its unit, or "—" alone.
template <typename T, typename Format>
QString Or(const std::optional<T>& value, Format format, const char* unit = "") {
    return value ? format(*value) + QString::fromUtf8(unit) : kNothing;
}

// A menu entry's text without its accelerator mark and its "...".
QString EntryName(QString text) {
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QStringLiteral("..."))) text.chop(3);
    return text;
}

}  // namespace

QString MeasurementsText(const TMeasurements& m, int bits) {
    return MeasurementsText(m, TLevelFormat{bits, {}});
}

QString MeasurementsText(const TMeasurements& m, const TLevelFormat& format) {
    const bool fine = format.bits > 8;
    const auto level = [&format](double v) { return format.Level(v); };
    const auto average = [&format](double v) { return format.Average(v); };
    const auto dbfs = [fine](double v) {
        return std::isinf(v) ? QString::fromUtf8("-∞") : fine ? Decimals(v, 2) : OneDecimal(v);
    };
    // The frequency's relative uncertainty is the period's.
    const double relative =
        m.frequencyUncertaintyHz && m.frequencyHz ? *m.frequencyUncertaintyHz / *m.frequencyHz : 0;
    const auto frequency = [&](double hz) {
        return relative > 0 ? Resolved(hz, hz * relative) : Significant(hz);
    };
    const auto period = [&](double ms) {
        return relative > 0 ? Resolved(ms, ms * relative) : Significant(ms);
    };
    // Over whole periods where the sweep holds one ("Cycle mean"), else over the whole sweep ("Mean"), whose
    // shorter label keeps the readout on one line at the window's first size.
    const QString mean = m.overWholePeriods ? QStringLiteral("Cycle mean") : QStringLiteral("Mean");
    const QString rms = m.overWholePeriods ? QStringLiteral("Cycle RMS") : QStringLiteral("RMS");
    // A calibrated channel's RMS in dBV too, beside its dBFS.
    const QString dbv = m.rms && format.voltsPerUnit
                            ? QStringLiteral(", %1 dBV").arg(format.Dbv(*m.rms, fine ? 2 : 1))
                            : QString();
    return QStringLiteral("Freq: %1  Period: %2  Pk-pk: %3  Min: %4  Max: %5  %6: %7  %8: %9 (%10)")
        .arg(Or(m.frequencyHz, frequency, " Hz"), Or(m.periodMs, period, " ms"), Or(m.peakToPeak, level),
             Or(m.minimum, level), Or(m.maximum, level), mean, Or(m.mean, average), rms)
        .arg(Or(m.rms, average), Or(m.dbfs, dbfs, " dBFS") + dbv);
}

QString CursorsText(double deltaMs, int deltaLevel, std::optional<double> voltsPerUnit, int timeDecimals) {
    const QString inverse = deltaMs > 0 ? Significant(1000.0 / deltaMs) + QStringLiteral(" Hz") : kNothing;
    // The level cursors stand on whole units, whatever the samples' width.
    const TLevelFormat wholeUnits{8, voltsPerUnit};
    return QString::fromUtf8("Δt: %1 ms  1/Δt: %2  ΔLevel: %3")
        .arg(QString::number(deltaMs, 'f', timeDecimals), inverse, wholeUnits.Level(deltaLevel));
}

QString LevelCursorsText(std::array<int, 2> levels, std::optional<double> voltsPerUnit) {
    const TLevelFormat wholeUnits{8, voltsPerUnit};
    return QString::fromUtf8("Level 1: %1  Level 2: %2  ΔLevel: %3")
        .arg(wholeUnits.Level(levels[0]), wholeUnits.Level(levels[1]),
             wholeUnits.Level(std::abs(levels[1] - levels[0])));
}

int CursorTimeDecimals(double samplePeriodMs) {
    int decimals = 2;
    while (decimals < 6 && std::pow(10.0, -decimals) > samplePeriodMs / 4) ++decimals;
    return decimals;
}

QString CursorReadoutText(std::array<double, 2> timesMs, std::array<int, 2> levels, double samplePeriodMs,
                          std::optional<double> voltsPerUnit) {
    const int decimals = CursorTimeDecimals(samplePeriodMs);
    const TLevelFormat wholeUnits{8, voltsPerUnit};
    const QString delta = CursorsText(std::fabs(timesMs[1] - timesMs[0]), std::abs(levels[1] - levels[0]),
                                      voltsPerUnit, decimals);
    // "ΔLevel" stands last, after the two levels it is the difference of.
    const qsizetype level = delta.indexOf(QString::fromUtf8("ΔLevel"));
    return QString::fromUtf8("t1: %1 ms  t2: %2 ms  %3Level 1: %4  Level 2: %5  %6")
        .arg(QString::number(timesMs[0], 'f', decimals), QString::number(timesMs[1], 'f', decimals),
             delta.left(level), wholeUnits.Level(levels[0]), wholeUnits.Level(levels[1]), delta.mid(level));
}

QList<TStatisticsWindow::Row> StatisticsRows(const TReadingStatistics& statistics, const TMeasurements& now,
                                             const TLevelFormat& format, const QString& channel) {
    using R = TReadingStatistics;
    const bool fine = format.bits > 8;
    // The frequency and period in the digits the latest sweep resolves (four without a period).
    const double relative =
        now.frequencyUncertaintyHz && now.frequencyHz ? *now.frequencyUncertaintyHz / *now.frequencyHz : 0;
    const auto resolved = [relative](double v) {
        return relative > 0 ? Resolved(v, v * relative) : Significant(v);
    };
    const auto level = [&format](double v) { return format.Level(v); };
    const auto average = [&format](double v) { return format.Average(v); };
    const auto dbfs = [fine](double v) { return fine ? Decimals(v, 2) : OneDecimal(v); };
    struct Line {
        const char* name;
        R::Reading reading;
        std::optional<double> value;
        std::function<QString(double)> text;
    };
    const Line lines[] = {
        {"Freq (Hz)", R::FREQUENCY, now.frequencyHz, resolved},
        {"Period (ms)", R::PERIOD, now.periodMs, resolved},
        {"Pk-pk", R::PEAK_TO_PEAK, now.peakToPeak, level},
        {"Min", R::MINIMUM, now.minimum, level},
        {"Max", R::MAXIMUM, now.maximum, level},
        {"Mean", R::MEAN, now.mean, average},
        {"RMS", R::RMS, now.rms, average},
        {"RMS (dBFS)", R::DBFS, now.dbfs, dbfs},
    };
    QList<TStatisticsWindow::Row> rows;
    for (const Line& line : lines) {
        const TRunningStatistic& s = statistics.Of(line.reading);
        // A silent sweep's -∞ dBFS, now, as the smallest and as the mean of sweeps that hold one.
        const auto shown = [&](const std::optional<double>& v) {
            return v && std::isinf(*v) ? QString::fromUtf8("-∞") : Or(v, line.text);
        };
        rows.append({channel + QString::fromUtf8(line.name), shown(line.value), shown(s.Minimum()),
                     shown(s.Mean()), shown(s.Maximum())});
    }
    return rows;
}

TInstrument::TInstrument(TTrace& sweepTrace, const TTraceView& view, TChartBand& chartBand, const QMenu* menu,
                         QWidget* owner)
    : QObject(owner),
      measurementsAction(
          NewMenuAction(this, QString::fromUtf8("Measurements"), QKeySequence(Qt::CTRL | Qt::Key_M), true)),
      holdAction(NewMenuAction(this, QString::fromUtf8("Hold"), QKeySequence(Qt::CTRL | Qt::Key_H), true)),
      singleSweepAction(
          NewMenuAction(this, QString::fromUtf8("Single sweep"), QKeySequence(Qt::CTRL | Qt::Key_T), true)),
      cursorsAction(
          NewMenuAction(this, QString::fromUtf8("Cursors"), QKeySequence(Qt::CTRL | Qt::Key_K), true)),
      shortcutsAction(
          NewMenuAction(this, QString::fromUtf8("Shortcuts..."), QKeySequence(Qt::Key_F1), false)),
      statisticsAction(
          NewMenuAction(this, QString::fromUtf8("Statistics"), QKeySequence(Qt::CTRL | Qt::Key_I), true)),
      resetStatisticsAction(NewMenuAction(this, QString::fromUtf8("Reset statistics"),
                                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), false)),
      trace(sweepTrace),
      traceView(view),
      band(chartBand),
      chartMenu(menu),
      window(owner),
      cursors(new TCursors(sweepTrace, view)) {
    cursors->setParent(this);
    // The moves by a division are shortcuts of the window alone, beside the menu's moves by a sample.
    window->addActions(cursors->DivisionActions());
    for (const QString& key : {kTagKey, kMeasurementsKey, kMeasurements2Key, kPhaseKey, kCursorsKey})
        band.SetText(key, QString());

    connect(measurementsAction, &QAction::toggled, this, [this](bool on) {
        if (on && !statisticsAction->isChecked()) ResetStatistics();
        ShowMeasurements();
    });
    connect(&trace, &TTrace::changed, this, [this] { SweepTaken(); });
    // Zoomed, the readouts are of the samples shown.
    connect(&traceView, &TTraceView::timeWindowChanged, this, [this] { ShowMeasurements(); });
    // Hold and single sweep exclude each other: the check marks follow the trace's state (which changes on
    // its own when the single sweep fires), so the handlers answer triggered, not toggled.
    connect(holdAction, &QAction::triggered, this, [this](bool on) { on ? trace.Hold() : trace.Resume(); });
    connect(singleSweepAction, &QAction::triggered, this,
            [this](bool on) { on ? trace.ArmSingleSweep() : trace.Resume(); });
    connect(&trace, &TTrace::holdChanged, this, [this] { ShowHoldState(); });
    connect(cursorsAction, &QAction::toggled, cursors, &TCursors::Show);
    connect(cursors, &TCursors::moved, this, [this] { ShowCursorReadout(); });
    connect(shortcutsAction, &QAction::triggered, this, [this] { OpenShortcutsBox(); });
    connect(statisticsAction, &QAction::toggled, this, [this](bool on) { ShowStatisticsWindow(on); });
    connect(resetStatisticsAction, &QAction::triggered, this, [this] { ResetStatistics(); });
}

TInstrumentSetup TInstrument::Settings() const {
    return {measurementsAction->isChecked(), cursorsAction->isChecked()};
}

TRefusals TInstrument::Apply(const TInstrumentSetup& setup) {
    TRefusals refusals;
    SwitchEntryIf(measurementsAction, setup.measurements, settings::kMeasurements.key, refusals);
    SwitchEntryIf(cursorsAction, setup.cursors, settings::kCursors.key, refusals);
    return refusals;
}

QList<QAction*> TInstrument::Actions() const {
    return QList<QAction*>{measurementsAction, holdAction, singleSweepAction, cursorsAction} +
           cursors->Actions() + QList<QAction*>{statisticsAction, resetStatisticsAction, shortcutsAction};
}

void TInstrument::SetSampleBits(int bits) {
    sampleBits = bits;
    ShowMeasurements();
}

void TInstrument::SweepTaken() {
    // Each sweep counts once, as it comes: not again when a zoom or a channel switched shows it anew.
    if (Counting()) {
        for (int channel = 0; channel < trace.ChannelCount(); ++channel)
            statistics[channel].Add(latest[channel] = MeasureOnScreen(channel));
        latestPhase = trace.ChannelCount() == 2 ? PhaseOnScreen(latest[0]) : std::nullopt;
        phaseStatistics.Add(latestPhase);
        ShowStatistics();
        ShowReadouts(&latest);
    } else {
        ShowReadouts(nullptr);
    }
}

bool TInstrument::Counting() const {
    return measurementsAction->isChecked() || statisticsAction->isChecked();
}

void TInstrument::ResetStatistics() {
    for (TReadingStatistics& s : statistics) s.Reset();
    phaseStatistics.Reset();
    ShowStatistics();
}

void TInstrument::ShowStatisticsWindow(bool on) {
    if (on && !measurementsAction->isChecked()) ResetStatistics();
    if (!statisticsWindow) {
        if (!on) return;
        statisticsWindow = new TStatisticsWindow(window);
        // The chart menu's shortcuts work from this window too, should it have the keyboard.
        statisticsWindow->addActions(chartMenu->actions());
        // Closed from its title bar or with Escape: the entry's check mark follows.
        connect(statisticsWindow, &QDialog::finished, this, [this] { statisticsAction->setChecked(false); });
    }
    statisticsWindow->setVisible(on);
    ShowStatistics();
}

void TInstrument::ShowStatistics() {
    if (!statisticsWindow || !statisticsWindow->isVisible()) return;
    QList<TStatisticsWindow::Row> rows;
    const bool twoChannels = trace.ChannelCount() == 2;
    for (int channel = 0; channel < trace.ChannelCount(); ++channel)
        rows += StatisticsRows(statistics[channel], latest[channel],
                               TLevelFormat{sampleBits, calibrations[channel].voltsPerUnit},
                               twoChannels ? QStringLiteral("Ch%1 ").arg(channel + 1) : QString());
    if (twoChannels) rows += PhaseStatisticsRows(phaseStatistics, latestPhase);
    statisticsWindow->Show(rows, statistics[0].Sweeps());
}

void TInstrument::ShowMeasurements() { ShowReadouts(nullptr); }

void TInstrument::ShowReadouts(const std::array<TMeasurements, 2>* measured) {
    const QString keys[2] = {kMeasurementsKey, kMeasurements2Key};
    const bool twoChannels = trace.ChannelCount() == 2;
    const bool measuring = measurementsAction->isChecked();
    for (int channel = 0; channel < 2; ++channel) {
        const bool shown =
            channel < trace.ChannelCount() && (!twoChannels || traceView.ChannelShown(channel));
        if (!shown || (!measuring && !twoChannels)) {
            band.SetText(keys[channel], QString());
            continue;
        }
        // With two channels each trace's line (or, without readouts, its name alone) says whose it is, in
        // the trace's colour.
        QString text = twoChannels ? QStringLiteral("Ch%1").arg(channel + 1) : QString();
        if (measuring) {
            const TLevelFormat format{sampleBits, calibrations[channel].voltsPerUnit};
            // The sweep just taken was measured as it came; a zoom or a channel switched is measured anew.
            const QString readouts =
                MeasurementsText(measured ? (*measured)[channel] : MeasureOnScreen(channel), format);
            text = twoChannels ? text + QLatin1Char(' ') + readouts : readouts;
        }
        band.SetText(keys[channel], text, twoChannels ? ChannelColour(channel) : QColor());
    }
    // With both traces shown, the phase and delay between them, on a line of their own.
    const bool bothShown = twoChannels && traceView.ChannelShown(0) && traceView.ChannelShown(1);
    band.SetText(kPhaseKey,
                 measuring && bothShown
                     ? PhaseDifferenceText(measured ? latestPhase : PhaseOnScreen(MeasureOnScreen(0)))
                     : QString());
}

double TInstrument::SampleStep() const { return sampleBits > 8 ? 1.0 / FINE_PER_SAMPLE : 1.0; }

std::span<const float> TInstrument::OnScreen(int channel) const {
    // What is on screen: the whole sweep, or the part a zoom shows.
    const std::span<const float> whole(trace.Channel(channel));
    const TTraceView::Shown onScreen = traceView.ShownSamples();
    const size_t first = std::min(onScreen.first, whole.size());
    return whole.subspan(first, std::min(onScreen.count, whole.size() - first));
}

TMeasurements TInstrument::MeasureOnScreen(int channel) const {
    return Measure(OnScreen(channel), trace.SampleRateHz(), SampleStep());
}

std::optional<TPhaseDifference> TInstrument::PhaseOnScreen(const TMeasurements& channel1) const {
    return MeasurePhaseDifference(OnScreen(0), OnScreen(1), trace.SampleRateHz(), channel1, SampleStep());
}

std::optional<double> TInstrument::PresentRms(int channel) const {
    if (channel < 0 || channel >= trace.ChannelCount()) return std::nullopt;
    return MeasureOnScreen(channel).rms;
}

void TInstrument::SetCalibrations(const TCalibrations& channels, std::optional<int> levelChannel) {
    calibrations = channels;
    cursorVoltsPerUnit = levelChannel ? calibrations[*levelChannel].voltsPerUnit : std::nullopt;
    ShowMeasurements();
    ShowCursorReadout();
}

void TInstrument::ShowHoldState() {
    const TSweepHold::Mode mode = trace.HoldMode();
    holdAction->setChecked(mode == TSweepHold::Mode::Held);
    singleSweepAction->setChecked(mode == TSweepHold::Mode::Armed);
    band.SetText(kTagKey, mode == TSweepHold::Mode::Held    ? QStringLiteral("HOLD")
                          : mode == TSweepHold::Mode::Armed ? QStringLiteral("ARMED")
                                                            : QString());
}

void TInstrument::ShowCursorReadout() {
    if (!cursors->Shown()) {
        band.SetText(kCursorsKey, QString());
        return;
    }
    const std::array<int, 2> levels{cursors->Level(0), cursors->Level(1)};
    band.SetText(kCursorsKey, traceView.XY()
                                  ? LevelCursorsText(levels, cursorVoltsPerUnit)
                                  : CursorReadoutText({cursors->TimeMs(0), cursors->TimeMs(1)}, levels,
                                                      trace.SamplePeriodMs(), cursorVoltsPerUnit));
}

QString TInstrument::Description() const {
    QStringList channels;
    const bool twoChannels = trace.ChannelCount() == 2;
    for (int channel = 0; channel < trace.ChannelCount(); ++channel) {
        if (twoChannels && !traceView.ChannelShown(channel)) continue;
        QString text = QStringLiteral("Channel %1").arg(channel + 1);
        if (trace.Channel(channel).empty()) {
            channels << text + QStringLiteral(", no trace yet");
            continue;
        }
        const TMeasurements m = MeasureOnScreen(channel);
        const TLevelFormat format{sampleBits, calibrations[channel].voltsPerUnit};
        const double relative =
            m.frequencyUncertaintyHz && m.frequencyHz ? *m.frequencyUncertaintyHz / *m.frequencyHz : 0;
        text += m.frequencyHz
                    ? QStringLiteral(", %1 Hz").arg(relative > 0
                                                        ? Resolved(*m.frequencyHz, *m.frequencyHz * relative)
                                                        : Significant(*m.frequencyHz))
                    : QStringLiteral(", no frequency found");
        if (m.peakToPeak) text += QStringLiteral(", %1 peak-to-peak").arg(format.Level(*m.peakToPeak));
        channels << text;
    }
    QString description = channels.join(QStringLiteral("; "));
    if (traceView.XY()) description = QStringLiteral("X-Y, channel 2 against channel 1: ") + description;
    const TSweepHold::Mode mode = trace.HoldMode();
    if (mode == TSweepHold::Mode::Held) description += QStringLiteral("; held");
    if (mode == TSweepHold::Mode::Armed) description += QStringLiteral("; armed");
    return description;
}

void TInstrument::ListInShortcuts(const QString& title, const QWidget* widget) {
    alsoListed.append({title, widget});
}

namespace {

using TShortcutRows = QList<TShortcutsWindow::Row>;

// Every entry of `actions`, those without a shortcut too (the menu reaches them: the Menu key or Shift+F10,
// then the arrows), and each submenu's entries after its title; an entry that is in two places of the menu
// (a submenu's entry also at the top) only where it comes first.
void AddShortcutRows(const QList<QAction*>& actions, const QString& within, QSet<const QAction*>& listed,
                     TShortcutRows& rows) {
    for (const QAction* action : actions) {
        if (action->isSeparator()) continue;
        if (listed.contains(action)) continue;
        listed.insert(action);
        const QString name = within.isEmpty() ? EntryName(action->text())
                                              : within + QString::fromUtf8(" ▸ ") + EntryName(action->text());
        rows.append({action->shortcut().toString(QKeySequence::NativeText), name});
        if (action->menu()) AddShortcutRows(action->menu()->actions(), name, listed, rows);
    }
}

TShortcutRows ShortcutRows(const QList<QAction*>& actions) {
    TShortcutRows rows;
    QSet<const QAction*> listed;
    AddShortcutRows(actions, QString(), listed, rows);
    return rows;
}

}  // namespace

void TInstrument::OpenShortcutsBox() {
    // Read from the menus each time: entries that other features add to them are listed too.
    TShortcutRows rows{
        {QStringLiteral("Menu, Shift+F10"), QStringLiteral("This menu, at the plot (or the right button)")}};
    rows += ShortcutRows(chartMenu->actions());
    for (const auto& [title, widget] : alsoListed) {
        rows.append({QString(), title, true});
        rows.append({QStringLiteral("Menu, Shift+F10"), QStringLiteral("Its menu (or the right button)")});
        rows += ShortcutRows(widget->actions());
    }
    if (!shortcutsBox) shortcutsBox = new TShortcutsWindow(window);
    shortcutsBox->SetRows(rows);
    shortcutsBox->show();
    shortcutsBox->raise();
}
