// The measuring instrument beside the window's controls: measurements of the trace on screen (with two
// channels, the phase and delay between them too), hold and
// single sweep, cursors and the readings' statistics over sweeps, each switched from the chart's context menu
// or its window-wide shortcut, and a box that lists every shortcut of that menu (F1). It owns the entries and
// wires them to the trace, the band above the plot (where its readouts and tags go) and the cursors.
// Everything starts off, and off it leaves the chart as it was.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <optional>
#include <span>

#include "Calibration.h"
#include "Measurements.h"
#include "MenuActions.h"
#include "PhaseDifference.h"
#include "ReadingStatistics.h"
#include "ShortcutsWindow.h"
#include "StatisticsWindow.h"

QT_BEGIN_NAMESPACE
class QAction;
class QMenu;
class QWidget;
QT_END_NAMESPACE

class TChartBand;
class TCursors;
class TTrace;
class TTraceView;
struct TLevelFormat;

// The instrument's switches as values: the readouts, the cursors; one left empty is left as it is.
struct TInstrumentSetup {
    std::optional<bool> measurements;
    std::optional<bool> cursors;

    bool operator==(const TInstrumentSetup&) const = default;
};

class TInstrument : public QObject {
    Q_OBJECT

  public:
    // `trace`, the `view` that shows it and `band` are the window's; `chartMenu` is read each time the
    // shortcut box opens; `window` owns this object and the box.
    TInstrument(TTrace& trace, const TTraceView& view, TChartBand& band, const QMenu* chartMenu,
                QWidget* window);

    // For the chart's menu, in its order.
    QList<QAction*> Actions() const;

    QAction* const measurementsAction;  // Ctrl+M, on/off
    QAction* const holdAction;          // Ctrl+H, on/off
    QAction* const singleSweepAction;   // Ctrl+T, arms (again); on while armed
    QAction* const cursorsAction;       // Ctrl+K, on/off
    QAction* const shortcutsAction;     // F1
    // The readings' smallest, mean and largest over the sweeps since the readouts or the statistics were
    // switched on, or reset, in a window of their own.
    QAction* const statisticsAction;       // Ctrl+I, on/off
    QAction* const resetStatisticsAction;  // Ctrl+Shift+I

    // The switches as they are now, and switched as their entries would be.
    TInstrumentSetup Settings() const;
    TRefusals Apply(const TInstrumentSetup& setup);

    TCursors& Cursors() { return *cursors; }
    // The width of the samples recorded (8 or 16), which sets the decimals of the readouts.
    void SetSampleBits(int bits);
    // Readouts again, as a channel was switched on or off.
    void ShowMeasurements();
    // Calibrated channels read in volts; the level cursors read in the calibration of `levelChannel` (the
    // vertical axis' channel, LevelAxisChannel), in sample units when it is empty.
    void SetCalibrations(const TCalibrations& calibrations, std::optional<int> levelChannel);
    // A channel's RMS in sample units, as its readout measures it (the samples on screen); empty for a
    // channel not recorded or no sweep yet.
    std::optional<double> PresentRms(int channel) const;
    // The trace and its readouts in words, for a screen reader: each channel shown with its frequency and
    // peak-to-peak ("Channel 1, 1000.00 Hz, 126 peak-to-peak"), measured now whether or not the readouts
    // are on.
    QString Description() const;
    // Lists the entries of `widget`'s menu (its actions) in the shortcut box too, under `title`.
    void ListInShortcuts(const QString& title, const QWidget* widget);
    // The shortcut box once it has been opened, else null.
    TShortcutsWindow* ShortcutsBox() const { return shortcutsBox; }
    // The statistics' window once it has been opened, else null.
    TStatisticsWindow* StatisticsWindow() const { return statisticsWindow; }
    const TReadingStatistics& Statistics(int channel) const { return statistics[channel == 1 ? 1 : 0]; }
    const TPhaseStatistics& PhaseStatistics() const { return phaseStatistics; }

  private:
    double SampleStep() const;
    std::span<const float> OnScreen(int channel) const;
    TMeasurements MeasureOnScreen(int channel) const;
    // Of channel 2 behind channel 1 on screen, at the fundamental of `channel1` (its measurements).
    std::optional<TPhaseDifference> PhaseOnScreen(const TMeasurements& channel1) const;
    void SweepTaken();
    // The band's readouts, of `measured` (and latestPhase) where the sweep was just measured, else measured
    // now.
    void ShowReadouts(const std::array<TMeasurements, 2>* measured);
    bool Counting() const;
    void ResetStatistics();
    void ShowStatisticsWindow(bool on);
    void ShowStatistics();
    void ShowHoldState();
    void ShowCursorReadout();
    void OpenShortcutsBox();

    TTrace& trace;
    const TTraceView& traceView;
    TChartBand& band;
    int sampleBits = 8;
    TCalibrations calibrations{};
    std::optional<double> cursorVoltsPerUnit;
    const QMenu* chartMenu;
    QWidget* window;
    TCursors* cursors;
    TShortcutsWindow* shortcutsBox = nullptr;
    QList<QPair<QString, const QWidget*>> alsoListed;
    std::array<TReadingStatistics, 2> statistics{};
    std::array<TMeasurements, 2> latest{};  // of the sweep last counted, for the statistics' "Now"
    TPhaseStatistics phaseStatistics;
    std::optional<TPhaseDifference> latestPhase;  // likewise; empty with one channel
    TStatisticsWindow* statisticsWindow = nullptr;
};

// The readouts as the band shows them; "—" where nothing can be measured. A calibrated channel's format
// writes its levels in volts and adds its RMS in dBV beside the dBFS.
QString MeasurementsText(const TMeasurements& m, int bits = 8);
QString MeasurementsText(const TMeasurements& m, const TLevelFormat& format);
// The statistics' rows of one channel: each reading now (`now`) and over the sweeps, written as the readouts
// write it; `channel` goes before each reading's name ("Ch2 ").
QList<TStatisticsWindow::Row> StatisticsRows(const TReadingStatistics& statistics, const TMeasurements& now,
                                             const TLevelFormat& format, const QString& channel);
// The level cursors' difference in volts when they read in a calibration; the time with `timeDecimals`.
QString CursorsText(double deltaMs, int deltaLevel, std::optional<double> voltsPerUnit = std::nullopt,
                    int timeDecimals = 2);
// The decimals that tell a sweep's samples apart in ms: 2 at 20,000 Hz (0.05 ms a sample), 3 at 48,000 Hz
// (0.0208 ms), so that a time is never a sample off.
int CursorTimeDecimals(double samplePeriodMs);
// What the cursors read: each time cursor's time on the time axis and each level cursor's level (in volts
// when they read in a calibration), and the differences between them: "t1: 2.50 ms  t2: 7.50 ms  Δt: 5.00
// ms  1/Δt: 200.0 Hz  Level 1: 50  Level 2: -50  ΔLevel: 100".
QString CursorReadoutText(std::array<double, 2> timesMs, std::array<int, 2> levels, double samplePeriodMs,
                          std::optional<double> voltsPerUnit = std::nullopt);
// What the level cursors alone read, in X-Y mode (where no time is drawn): "Level 1: 50  Level 2: -50
// ΔLevel: 100".
QString LevelCursorsText(std::array<int, 2> levels, std::optional<double> voltsPerUnit = std::nullopt);
