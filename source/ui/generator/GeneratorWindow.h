// The "Generator" window: what the function generator plays on the card's output, channel by channel (the
// waveform, its frequency, level, offset and shape, and channel 2's lag behind channel 1), the level limit,
// the output turned on and off, and the output's status (off, on at its rate, underruns as "LOST", a start
// that failed). A change takes effect at once, ramped by the generator; nothing plays until "Output on" is
// pressed, and "Output off" (its key works in every window) turns it off with a fade.
//
// It starts closed; its toggle action (Ctrl+Shift+G) opens and closes it. Its settings go into setups, but
// never whether the output is on.
#pragma once

#include <QTimer>
#include <QWidget>
#include <optional>

#include "FunctionGenerator.h"
#include "MenuActions.h"

QT_BEGIN_NAMESPACE
class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
QT_END_NAMESPACE

class TSession;

// The window's settings as values: each channel's waveform (its code, TWaveform), frequency (Hz), level
// (dBFS), offset (of full scale) and shape (%: a square's duty cycle, a triangle's symmetry, a pulse's width
// in its period); channel 2's lag (degrees); the level limit (dBFS). One left empty is left as it is.
struct TGeneratorSetup {
    std::optional<int> waveform[2];
    std::optional<double> frequencyHz[2], levelDbfs[2], offset[2], shapePercent[2];
    std::optional<double> phaseDegrees, levelLimitDbfs;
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

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct TChannelControls {
        QComboBox* waveform;
        QDoubleSpinBox *frequency, *level, *offset, *shape;
    };
    QWidget* NewChannelGroup(int channel);
    QDoubleSpinBox* NewNumber(const char* name, double min, double max, double step, int decimals,
                              const QString& suffix, double value);
    // The controls' settings, handed to the generator.
    void SendSettings();
    generator::TGeneratorSettings GeneratorSettings() const;
    void ShowStatus();

    TSession& session;
    QAction* toggleAction;
    TChannelControls channels[2];
    QDoubleSpinBox* phase = nullptr;  // made after the controls that send settings, which wait for it
    QDoubleSpinBox* levelLimit = nullptr;
    QPushButton* outputButton;
    QLabel* status;
    QString startFailure;  // why the last start failed, until the next
    QTimer statusTicks;
};
