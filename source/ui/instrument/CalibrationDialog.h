// Calibration in the chart's menu: "Calibrate..." (Ctrl+U) opens a small dialog that calibrates one channel
// (channel 2 while two are recorded), either from its full scale typed in volts peak or from the signal now
// present, whose RMS the user gives in volts; "No calibration" there returns the channel to sample units.
// A value that makes no sensible calibration (zero, negative, not a number, beyond 1 µV..10 kV full scale,
// or a channel without signal) is refused with the reason, and the dialog stays open. The calibrations last
// for the run; whoever keeps them elsewhere reads and sets them here. Every channel starts uncalibrated, and
// the dialog is made when first opened.
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "Calibration.h"

QT_BEGIN_NAMESPACE
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
QT_END_NAMESPACE

class TCalibrationDialog;

class TCalibrationMenu : public QObject {
    Q_OBJECT

  public:
    // A channel's RMS in sample units, as its readout measures it; empty when there is nothing to measure.
    using PresentRms = std::function<std::optional<double>(int channel)>;
    // `window` is the dialog's parent and owns this object.
    TCalibrationMenu(PresentRms presentRms, QWidget* window);

    QAction* const calibrateAction;  // "Calibrate...", Ctrl+U

    const TCalibrations& Calibrations() const { return calibrations; }
    // A calibration that is not sensible (IsSensible) leaves its channel in sample units.
    void SetCalibrations(const TCalibrations& channels);
    void SetCalibration(int channel, const TCalibration& calibration);
    // The dialog offers channel 2 while two channels are recorded.
    void SetChannelsRecorded(int channels);
    int ChannelsRecorded() const { return channelsRecorded; }
    std::optional<double> RmsOf(int channel) const { return presentRms(channel); }

    // Null until first opened.
    TCalibrationDialog* Dialog() const { return dialog; }

  signals:
    // The calibrations, or the channels recorded, changed.
    void changed();

  private:
    void Open();

    PresentRms presentRms;
    QWidget* window;
    TCalibrations calibrations{};
    int channelsRecorded = 1;
    TCalibrationDialog* dialog = nullptr;
};

class TCalibrationDialog : public QDialog {
    Q_OBJECT

  public:
    TCalibrationDialog(TCalibrationMenu& menu, QWidget* parent);

    // Shows the channels recorded and the chosen channel's calibration, without a refusal.
    void Renew();

    QComboBox* const channelBox;
    QLabel* const present;  // the chosen channel's calibration now
    QRadioButton* const fullScaleWay;
    QLineEdit* const fullScaleVolts;
    QRadioButton* const rmsWay;
    QLineEdit* const rmsVolts;
    QLabel* const refusal;  // why the last value was refused; hidden until one is
    QPushButton* const calibrateButton;
    QPushButton* const noCalibrationButton;

  private:
    void Calibrate();
    void RemoveCalibration();
    void ShowPresent();
    void Refuse(const QString& reason);
    int Channel() const;

    TCalibrationMenu& menu;
};

// A calibration as the dialog and the vertical axis tell it: "full scale 500.0 mV peak", "sample units".
QString CalibrationText(const TCalibration& calibration);
// The vertical axis' title: the level in the calibration of the axis' channel (LevelAxisChannel), named when
// two channels are recorded ("Ch1 level (128 = 500.0 mV)"); empty, as the axis has always been, without one.
QString LevelAxisTitle(const TCalibrations& calibrations, int channelsRecorded, bool xy = false);
// X-Y mode's horizontal axis, channel 1's: "channel 1", and what 128 is worth when it is calibrated.
QString XYChannel1Title(const TCalibrations& calibrations);
// A number of volts as typed, in the user's locale or with a decimal point; empty for anything else.
std::optional<double> TypedVolts(const QString& text);
