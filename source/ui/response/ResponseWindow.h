// The "Frequency response" window: a network analyser from the card's output and input. It measures with
// the exponential sweep or the stepped sine (source/response), playing on the session's output while the
// input records (TPlayAndRecord), and shows the magnitude in dB and the phase in degrees (wrapped, unwrapped,
// or the group delay instead) against a logarithmic frequency axis, with the coherence or the distortion as a
// faint trace, smoothing, the -3 dB points, the gain and phase at a cursor (a click on the chart), a kept
// curve to compare against, and export as CSV, PNG or SVG. Progress shows while it measures; Stop ends it.
// What it could not measure it says in its readout instead of drawing it.
//
// It starts closed; its toggle action (Ctrl+Shift+F) opens and closes it. Its choices go into setups
// (Settings(), Apply()), each as Settings.h declares it; never a measurement.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "MenuActions.h"
#include "Response.h"

QT_BEGIN_NAMESPACE
class QAction;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QProgressBar;
class QPushButton;
class QScatterSeries;
class QSpinBox;
class QValueAxis;
QT_END_NAMESPACE

class TOutput;
class TPlayAndRecord;
class TSteppedSineMeasurement;
class TSweepMeasurement;
namespace platform::audio {
class WaveInDriver;
}

// The window's choices as values: open; the method (0 sweep, 1 stepped); the range (Hz); points a decade;
// the sweep's length (s); the level (dBFS); averages; the reference; the smoothing (octaves, 0 off); the
// phase view and the faint trace (as settings::kResponsePhaseView and kResponseFaintTrace number them). One
// left empty is left as it is.
struct TResponseSetup {
    std::optional<bool> open;
    std::optional<int> method;
    std::optional<double> startHz, stopHz;
    std::optional<int> pointsPerDecade;
    std::optional<double> sweepSeconds, levelDbfs;
    std::optional<int> averages;
    std::optional<bool> reference;
    std::optional<double> smoothingOctaves;
    std::optional<int> phaseView, faintTrace;
    bool operator==(const TResponseSetup&) const = default;
};

class TResponseWindow : public QWidget {
    Q_OBJECT

  public:
    TResponseWindow(TOutput& output, platform::audio::WaveInDriver& input, QWidget* parent);
    ~TResponseWindow() override;

    QAction* ToggleAction() const { return toggleAction; }
    // The output's level limit in dBFS, asked for at each measurement: the excitation keeps below it.
    void SetLevelLimit(std::function<double()> dbfs) { levelLimitDbfs = std::move(dbfs); }

    TResponseSetup Settings() const;
    // Sets what the setup holds, as the user would; a value the controls cannot take is refused by key.
    TRefusals Apply(const TResponseSetup& setup);

    // What the controls hold for a measurement, and the measurement they start; as the buttons do.
    TResponseSettings MeasurementSettings() const;
    void Measure();
    void StopMeasuring();
    bool Measuring() const { return run != nullptr; }
    // The last measurement, as measured (before smoothing).
    const std::optional<TResponse>& Last() const { return last; }
    // The curve as shown: the last measurement smoothed as chosen.
    std::vector<TResponsePoint> Shown() const;
    // What it is doing or did last, in a few words: "Measuring, 40 %", "Measured: round trip 1.20 ms",
    // "Not measured: ...", or "Not measured yet".
    QString State() const;
    // The cursor at `hz`: its reading in the readout.
    void PlaceCursor(double hz);
    QString Readout() const;
    // Writes the last measurement as CSV; the chart as PNG or SVG by the name's extension. Raise on failure.
    void SaveCsv(const QString& fileName) const;
    void SaveImage(const QString& fileName);

    // The controls, for the tests.
    QComboBox* const method;
    QDoubleSpinBox* const startHz;
    QDoubleSpinBox* const stopHz;
    QDoubleSpinBox* const levelDbfs;
    QSpinBox* const pointsPerDecade;
    QDoubleSpinBox* const sweepSeconds;
    QSpinBox* const averages;
    QCheckBox* const reference;
    QComboBox* const smoothing;
    QComboBox* const phaseView;
    QComboBox* const faintTrace;
    QPushButton* const measureButton;
    QPushButton* const keepButton;
    QProgressBar* const progress;
    QChartView* const chartView;

  signals:
    // A measurement ended (measured, refused or stopped).
    void finished();
    // What State() says may have changed: a measurement started, went on, or ended.
    void stateChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void FollowRun();
    void Replot();
    void SetReadout();
    void AskCsv();
    void AskImage();

    TOutput& output;
    platform::audio::WaveInDriver& input;
    QAction* const toggleAction;
    QChart* const chart;
    QLogValueAxis* const frequencyAxis;
    QValueAxis* const magnitudeAxis;
    QValueAxis* const phaseAxis;
    QLineSeries* const magnitude;
    QLineSeries* const phase;
    QLineSeries* const faint;
    QLineSeries* const kept;
    QScatterSeries* const corners;
    QLabel* const readout;
    QTimer poll;

    std::unique_ptr<TSweepMeasurement> sweep;
    std::unique_ptr<TSteppedSineMeasurement> stepped;
    std::unique_ptr<TPlayAndRecord> run;
    std::optional<TResponse> last;
    TResponseSettings lastSettings;
    QString lastMethod;
    std::optional<double> cursorHz;
    QString status;
    std::function<double()> levelLimitDbfs;
};
