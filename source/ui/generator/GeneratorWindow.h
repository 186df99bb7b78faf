// The "Generator" window: what the function generator plays on the card's output, channel by channel (the
// waveform, its frequency, level, offset and shape; a sweep's start, stop, duration and repeat; a multitone's
// tones; a file's wave; a burst of any of them; channel 2's lag behind channel 1), the level limit, the
// output's format, the output turned on and off, and the output's status (off, on at its rate, underruns as
// "LOST", a start that failed). A change takes effect at once, ramped by the generator; nothing plays until
// "Output on" is pressed, and "Output off" (its key works in every window) turns it off with a fade.
//
// It starts closed; its toggle action ("Generator window", Ctrl+Shift+G) opens and closes it. Its settings go
// into setups, but never whether the output is on.
#pragma once

#include <QTimer>
#include <QWidget>
#include <optional>

#include "FunctionGenerator.h"
#include "MenuActions.h"
#include "platform/audio/WaveOut.h"

QT_BEGIN_NAMESPACE
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
QT_END_NAMESPACE

class TSession;

// The window's settings as values: each channel's waveform (its code, TWaveform), frequency (Hz), level
// (dBFS), offset (of full scale) and shape (%: a square's duty cycle, a triangle's symmetry, a pulse's width
// in its period), sweep (start and stop in Hz, duration in s, repeat), tones ("1000:0, 3000:-6"), burst (on,
// periods on, periods off) and file (a WAV or CSV file's path); channel 2's lag (degrees); the level limit
// (dBFS); the output's format (its samples' code, 0 for 16 bits and 1 for float; its rate in Hz; its
// channels). One left empty is left as it is.
struct TGeneratorSetup {
    std::optional<int> waveform[2];
    std::optional<double> frequencyHz[2], levelDbfs[2], offset[2], shapePercent[2];
    std::optional<double> sweepStartHz[2], sweepStopHz[2], sweepSeconds[2];
    std::optional<bool> sweepRepeat[2], burst[2];
    std::optional<int> burstOn[2], burstOff[2];
    std::optional<QString> tones[2], file[2];
    std::optional<double> phaseDegrees, levelLimitDbfs;
    std::optional<int> outputSample, outputRateHz, outputChannels;
    bool operator==(const TGeneratorSetup&) const = default;
};

class TGeneratorWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kStatusMs = 200;

    // A window of its own under `mainWindow`, playing `session`'s function generator on its output.
    TGeneratorWindow(TSession& session, QWidget* mainWindow);

    QAction* ToggleAction() const { return toggleAction; }

    TGeneratorSetup Settings() const;
    // Sets what the setup holds, as the user would; a value the controls cannot take is refused by key.
    TRefusals Apply(const TGeneratorSetup& setup);

    // --generate: plays `settings` from now on (the window opened to show it), the output turned on.
    void PlayAtStart(const generator::TGeneratorSettings& settings);

    // The output on (its start asked for and running) or off; what the button shows.
    void SetOutputOn(bool on);
    QString StatusText() const;
    // Reads the output's status again (a few times a second on its own, while the window is open or the
    // output on); statusShown follows.
    void ShowStatus();

    // What the instrument panel's "Generator" group mirrors: a channel's waveform, frequency and level, and
    // the output's button.
    QComboBox* WaveformBox(int channel) const { return channels[channel].waveform; }
    QDoubleSpinBox* FrequencyBox(int channel) const { return channels[channel].frequency; }
    QDoubleSpinBox* LevelBox(int channel) const { return channels[channel].level; }
    QPushButton* OutputButton() const { return outputButton; }

    // Why a channel's tones or file cannot be played (empty when they can), as the window shows it.
    QString ProblemText(int channel) const;

    // A channel's arbitrary waveform from the file at `path` (WAV or CSV), as "Choose file..." takes it: the
    // reason when it cannot be read, else empty.
    QString LoadFile(int channel, const QString& path);

  signals:
    void statusShown();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct TChannelControls {
        QFormLayout* form;
        QComboBox* waveform;
        QDoubleSpinBox *frequency, *level, *offset, *shape;
        QDoubleSpinBox *sweepStart, *sweepStop, *sweepSeconds;
        QCheckBox* sweepRepeat;
        QLineEdit* tones;
        QWidget* fileRow;
        QLineEdit* file;
        QCheckBox* burst;
        QSpinBox *burstOn, *burstOff;
        QLabel* problem;  // a bad tone list or file
        QString tonesRefusal, fileRefusal;
        std::shared_ptr<const generator::TWaveTable> table;  // the file's wave
    };
    QWidget* NewChannelGroup(int channel);
    void AddSweepRows(int channel);
    void AddMultitoneRows(int channel);
    void AddBurstRows(int channel);
    // Shows the rows the channel's waveform uses, and its problem.
    void ShowRows(int channel);
    void ChooseFile(int channel);
    void NewOutputFormat(QFormLayout* form);
    platform::audio::OutputFormat ChosenFormat() const;
    // Takes up a new format: at once while the output plays (restarted), else at its next start.
    void SendFormat();
    QDoubleSpinBox* NewNumber(const char* name, double min, double max, double step, int decimals,
                              const QString& suffix, double value);
    // The controls' settings, handed to the generator.
    void SendSettings();
    generator::TGeneratorSettings GeneratorSettings() const;

    TSession& session;
    QAction* toggleAction;
    TChannelControls channels[2];
    QDoubleSpinBox* phase = nullptr;  // made after the controls that send settings, which wait for it
    QDoubleSpinBox* levelLimit = nullptr;
    QComboBox *outputSample = nullptr, *outputRate = nullptr, *outputChannels = nullptr;
    QPushButton* outputButton;
    QLabel* status;
    QString startFailure;  // why the last start failed, until the next
    QTimer statusTicks;
};
