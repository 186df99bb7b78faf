#include "WindowSetup.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSlider>
#include <algorithm>
#include <vector>

#include "CalibrationDialog.h"
#include "CaptureFormatMenu.h"
#include "InputDeviceMenu.h"
#include "Instrument.h"
#include "MainFormImpl.h"
#include "Settings.h"
#include "SpectrumWindow.h"
#include "TriggerControls.h"
#include "XYMode.h"
#include "platform/audio/WaveIn.h"

namespace {

using Problems = QList<TSetupProblem>;

// The setup's words and numbers for the entries of each combo box and submenu are those of Settings.h, in
// their order there, which is the entries' order.
using settings::TNumberChoice;
using settings::TSetting;
using settings::TWordChoice;

// Where the setup's number or word stands among a setting's entries; -1 if nowhere.
template <typename Value>
int IndexOf(const TSetting<TNumberChoice<Value>>& setting, int number) {
    return settings::IndexOfNumber(setting, number);
}
template <typename Value>
int IndexOf(const TSetting<TWordChoice<Value>>& setting, const QString& word) {
    return settings::IndexOfWord(setting, word.toStdString());
}

// The setup's number or word of a setting's entry at `index`; none beyond its entries.
template <typename Value>
std::optional<int> ValueAt(const TSetting<TNumberChoice<Value>>& setting, int index) {
    if (!setting.Has(index)) return std::nullopt;
    return setting.choices[index].number;
}
template <typename Value>
std::optional<QString> ValueAt(const TSetting<TWordChoice<Value>>& setting, int index) {
    if (!setting.Has(index)) return std::nullopt;
    const std::string_view word = setting.choices[index].word;
    return QString::fromUtf8(word);
}

// The value of a submenu's checked entry; none when no entry is checked.
template <typename Setting>
auto Checked(const QMenu* menu, const Setting& setting) {
    const QList<QAction*> entries = menu->actions();
    int index = -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i]->isChecked()) index = i;
    return ValueAt(setting, index);
}

// Chooses `entry` of an exclusive group, as a click on it would.
void Choose(QAction* entry, const QString& path, Problems& problems) {
    if (entry->isChecked()) return;
    if (!entry->isEnabled())
        problems.append({path, QStringLiteral("\"%1\" cannot be chosen now").arg(entry->text())});
    else
        entry->trigger();
}

// Switches a checkable entry on or off, as a click on it would.
void Switch(QAction* entry, bool on, const QString& path, Problems& problems) {
    if (entry->isChecked() == on) return;
    if (!entry->isEnabled())
        problems.append({path, QStringLiteral("\"%1\" cannot be switched now").arg(entry->text())});
    else
        entry->trigger();
}

// Chooses the entry of `menu` that stands where `value` stands in `setting`.
template <typename Setting, typename Value>
void ChooseIn(QMenu* menu, const Setting& setting, const std::optional<Value>& value, const QString& path,
              Problems& problems) {
    if (!value) return;
    const int index = IndexOf(setting, *value);
    const QList<QAction*> entries = menu->actions();
    if (index < 0 || index >= entries.size())
        problems.append({path, QStringLiteral("the menu \"%1\" has no such entry").arg(menu->title())});
    else
        Choose(entries[index], path, problems);
}

// Chooses the entry of a panel's combo box that stands where `value` stands in `setting`, then runs the
// combo box's handler, as the user's choice does.
template <typename Setting, typename Value>
void ChooseIn(TMainForm& window, QComboBox* combo, void (TMainForm::*handler)(), const Setting& setting,
              const std::optional<Value>& value, const QString& path, Problems& problems) {
    if (!value) return;
    const int index = IndexOf(setting, *value);
    if (index < 0 || index >= combo->count()) {
        problems.append({path, QStringLiteral("the panel has no such entry")});
        return;
    }
    if (index == combo->currentIndex()) return;
    if (!combo->isEnabled()) {
        problems.append({path, QStringLiteral("it is chosen while the window is stopped")});
        return;
    }
    combo->setCurrentIndex(index);
    (window.*handler)();
}

// The submenu entry whose value (QAction::data) is `value`.
void ChooseByValue(QMenu* menu, const std::optional<int>& value, const QString& path, Problems& problems) {
    if (!value) return;
    for (QAction* entry : menu->actions())
        if (entry->data().toInt() == *value) return Choose(entry, path, problems);
    problems.append({path, QStringLiteral("the menu \"%1\" has no such entry").arg(menu->title())});
}

void SwitchIf(QAction* entry, const std::optional<bool>& on, const QString& path, Problems& problems) {
    if (on) Switch(entry, *on, path, problems);
}

// The capture device and format: first, as what follows may need the channels they bring.
void CollectInput(const TMainForm& window, TSetup& setup) {
    setup.device = QString::fromStdString(platform::audio::WaveInDriver::Current()->ChosenInputDevice());
    setup.format = window.captureFormats->Chosen();
}

void ApplyFormat(TMainForm& window, const TCaptureFormat& format, Problems& problems) {
    const QString path = QString::fromUtf8(settings::kFormatKey);
    if (format == window.captureFormats->Chosen()) return;
    if (!window.captureFormats->Menu()->isEnabled()) {
        problems.append({path, QStringLiteral("a recording keeps the format it began with")});
        return;
    }
    const auto device = platform::audio::WaveInDriver::Current();
    if (!device->SupportsFormat(device->ChosenInputDevice(),
                                platform::audio::PcmFormat(format.rateHz, format.channels, format.bits))) {
        problems.append(
            {path,
             QStringLiteral("the capture device cannot record %1").arg(TCaptureFormatMenu::NameOf(format))});
        return;
    }
    window.captureFormats->Choose(format);
}

void ApplyInput(TMainForm& window, const TSetup& setup, Problems& problems) {
    if (setup.device)
        if (const QString why = window.inputDevices->Choose(setup.device->toStdString()); !why.isEmpty())
            problems.append({QString::fromUtf8(settings::kDeviceKey), why});
    if (setup.format) ApplyFormat(window, *setup.format, problems);
}

// The panel's controls.
void CollectPanel(const TMainForm& window, TSetup& setup) {
    setup.source = ValueAt(settings::kSource, window.cmbSource->currentIndex());
    setup.timeSpanMs = ValueAt(settings::kTimeSpan, window.cmbHorizResolution->currentIndex());
    setup.verticalRange = ValueAt(settings::kVerticalRange, window.cmbVertResolution->currentIndex());
    setup.triggerType = ValueAt(settings::kTriggerType, window.cmbTriggerType->currentIndex());
    setup.triggerLevel = window.tkbTriggerLevel->value();
}

void ApplyPanel(TMainForm& window, const TSetup& setup, Problems& problems) {
    ChooseIn(window, window.cmbSource, &TMainForm::cmbSourceChange, settings::kSource, setup.source,
             QString::fromUtf8(settings::kSource.key), problems);
    ChooseIn(window, window.cmbHorizResolution, &TMainForm::cmbHorizResolutionChange, settings::kTimeSpan,
             setup.timeSpanMs, QString::fromUtf8(settings::kTimeSpan.key), problems);
    ChooseIn(window, window.cmbVertResolution, &TMainForm::cmbVertResolutionChange, settings::kVerticalRange,
             setup.verticalRange, QString::fromUtf8(settings::kVerticalRange.key), problems);
    ChooseIn(window, window.cmbTriggerType, &TMainForm::cmbTriggerTypeChange, settings::kTriggerType,
             setup.triggerType, QString::fromUtf8(settings::kTriggerType.key), problems);
    if (setup.triggerLevel) {
        window.tkbTriggerLevel->setValue(*setup.triggerLevel);
        window.tkbTriggerLevelChange();
    }
}

// The trigger's entries in the chart's menu.
void CollectTrigger(const TMainForm& window, TSetup& setup) {
    const TTriggerControls& controls = *window.triggerControls;
    setup.triggerPositionPercent = controls.PositionPercent();
    setup.hysteresis = controls.Band();
    setup.triggerMode =
        ValueAt(settings::kTriggerMode, settings::IndexOfValue(settings::kTriggerMode, controls.Normal()));
    setup.holdOffMs = controls.HoldOffMs();
    setup.triggerChannel = window.captureFormats->TriggerAction(1)->isChecked() ? 2 : 1;
    setup.triggerMarks = controls.marksAction->isChecked();
}

void ApplyTrigger(TMainForm& window, const TSetup& setup, Problems& problems) {
    TTriggerControls& controls = *window.triggerControls;
    // Any position from 0 to 90 %, as a dragged marker sets it.
    if (setup.triggerPositionPercent) controls.SetPositionPercent(*setup.triggerPositionPercent);
    ChooseByValue(controls.hysteresisMenu, setup.hysteresis, QString::fromUtf8(settings::kHysteresis.key),
                  problems);
    if (setup.triggerMode)
        Switch(controls.normalAction, *setup.triggerMode == ValueAt(settings::kTriggerMode, 1),
               QString::fromUtf8(settings::kTriggerMode.key), problems);
    ChooseByValue(controls.holdOffMenu, setup.holdOffMs, QString::fromUtf8(settings::kHoldOff.key), problems);
    if (setup.triggerChannel)
        Choose(window.captureFormats->TriggerAction(*setup.triggerChannel - 1),
               QString::fromUtf8(settings::kTriggerChannel.key), problems);
    SwitchIf(controls.marksAction, setup.triggerMarks, QString::fromUtf8(settings::kTriggerMarks.key),
             problems);
}

// What the chart shows.
void CollectDisplay(const TMainForm& window, TSetup& setup) {
    setup.channel1Shown = window.captureFormats->ChannelAction(0)->isChecked();
    setup.channel2Shown = window.captureFormats->ChannelAction(1)->isChecked();
    setup.xyMode = window.xyMode->On();
    setup.measurements = window.instrument->measurementsAction->isChecked();
    setup.cursors = window.instrument->cursorsAction->isChecked();
}

void ApplyDisplay(TMainForm& window, const TSetup& setup, Problems& problems) {
    SwitchIf(window.captureFormats->ChannelAction(0), setup.channel1Shown,
             QString::fromUtf8(settings::kChannel1Shown.key), problems);
    SwitchIf(window.captureFormats->ChannelAction(1), setup.channel2Shown,
             QString::fromUtf8(settings::kChannel2Shown.key), problems);
    SwitchIf(window.xyMode->action, setup.xyMode, QString::fromUtf8(settings::kXYMode.key), problems);
    SwitchIf(window.instrument->measurementsAction, setup.measurements,
             QString::fromUtf8(settings::kMeasurements.key), problems);
    SwitchIf(window.instrument->cursorsAction, setup.cursors, QString::fromUtf8(settings::kCursors.key),
             problems);
}

// The spectrum window.
void CollectSpectrum(const TMainForm& window, TSetup& setup) {
    const TSpectrumWindow& spectrum = *window.spectrumWindow;
    const TSpectrumWindow::TMenus& menus = spectrum.Menus();
    setup.spectrumOpen = spectrum.ToggleAction()->isChecked();
    setup.spectrumChannel = spectrum.ChannelAction(1)->isChecked() ? 2 : 1;
    setup.fftSize = Checked(menus.fftSize, settings::kFftSize);
    setup.windowFunction = Checked(menus.window, settings::kWindowFunction);
    setup.averaging = Checked(menus.averaging, settings::kAveraging);
    setup.peakHold = menus.peakHold->isChecked();
    setup.logFrequency = menus.logFrequency->isChecked();
    setup.dbPerDivision = Checked(menus.dbPerDivision, settings::kDbPerDivision);
    setup.referenceDbfs = Checked(menus.referenceLevel, settings::kReferenceLevel);
    setup.qualityReadout = menus.quality->isChecked();
    setup.harmonicsReadout = menus.harmonics->isChecked();
}

void ApplySpectrum(TMainForm& window, const TSetup& setup, Problems& problems) {
    TSpectrumWindow& spectrum = *window.spectrumWindow;
    const TSpectrumWindow::TMenus& menus = spectrum.Menus();
    // Channel 2 before a sweep has brought it waits for that sweep.
    if (setup.spectrumChannel) spectrum.ChooseChannelOnceRecorded(*setup.spectrumChannel - 1);
    ChooseIn(menus.fftSize, settings::kFftSize, setup.fftSize, QString::fromUtf8(settings::kFftSize.key),
             problems);
    ChooseIn(menus.window, settings::kWindowFunction, setup.windowFunction,
             QString::fromUtf8(settings::kWindowFunction.key), problems);
    ChooseIn(menus.averaging, settings::kAveraging, setup.averaging,
             QString::fromUtf8(settings::kAveraging.key), problems);
    SwitchIf(menus.peakHold, setup.peakHold, QString::fromUtf8(settings::kPeakHold.key), problems);
    SwitchIf(menus.logFrequency, setup.logFrequency, QString::fromUtf8(settings::kLogFrequency.key),
             problems);
    ChooseIn(menus.dbPerDivision, settings::kDbPerDivision, setup.dbPerDivision,
             QString::fromUtf8(settings::kDbPerDivision.key), problems);
    ChooseIn(menus.referenceLevel, settings::kReferenceLevel, setup.referenceDbfs,
             QString::fromUtf8(settings::kReferenceLevel.key), problems);
    SwitchIf(menus.quality, setup.qualityReadout, QString::fromUtf8(settings::kQualityReadout.key), problems);
    SwitchIf(menus.harmonics, setup.harmonicsReadout, QString::fromUtf8(settings::kHarmonicsReadout.key),
             problems);
    // Opened last, with its choices made.
    SwitchIf(spectrum.ToggleAction(), setup.spectrumOpen, QString::fromUtf8(settings::kSpectrumOpen.key),
             problems);
}

// Each channel's calibration, as its full scale (0: none).
void CollectCalibration(const TMainForm& window, TSetup& setup) {
    const TCalibrations& calibrations = window.calibration->Calibrations();
    const auto fullScale = [](const TCalibration& c) { return c.voltsPerUnit ? FullScaleVolts(c) : 0.0; };
    setup.channel1FullScaleVolts = fullScale(calibrations[0]);
    setup.channel2FullScaleVolts = fullScale(calibrations[1]);
}

void ApplyCalibration(TMainForm& window, const TSetup& setup, Problems& problems) {
    TCalibrations calibrations = window.calibration->Calibrations();
    const std::optional<double> fullScales[2] = {setup.channel1FullScaleVolts, setup.channel2FullScaleVolts};
    bool changed = false;
    for (int channel = 0; channel < 2; ++channel) {
        if (!fullScales[channel]) continue;
        const QString path = QString::fromUtf8(settings::kCalibrationKeys[channel]);
        if (*fullScales[channel] == 0.0) {
            calibrations[channel] = TCalibration{};
        } else if (const TCalibrationOutcome outcome = CalibrateFullScale(*fullScales[channel]); outcome.calibration) {
            calibrations[channel] = *outcome.calibration;
        } else {
            problems.append({path, QString::fromStdString(outcome.refusal)});
            continue;
        }
        changed = true;
    }
    if (changed) window.calibration->SetCalibrations(calibrations);
}

// The window's parts, in the order a setup is applied to them. One more part is one more row.
struct Part {
    void (*collect)(const TMainForm&, TSetup&);
    void (*apply)(TMainForm&, const TSetup&, Problems&);
};
constexpr Part kParts[] = {{CollectInput, ApplyInput},
                           {CollectPanel, ApplyPanel},
                           {CollectTrigger, ApplyTrigger},
                           {CollectDisplay, ApplyDisplay},
                           {CollectSpectrum, ApplySpectrum},
                           {CollectCalibration, ApplyCalibration}};

}  // namespace

TSetup CollectSetup(const TMainForm& window) {
    TSetup setup;
    for (const Part& part : kParts) part.collect(window, setup);
    return setup;
}

QList<TSetupProblem> ApplySetup(TMainForm& window, const TSetup& setup) {
    Problems problems;
    for (const Part& part : kParts) part.apply(window, setup, problems);
    return problems;
}

// The window's own entry to the same, for its setup menu, which knows no more of the window than these two.
TSetup TMainForm::CollectSetup() const { return ::CollectSetup(*this); }

QList<TSetupProblem> TMainForm::ApplySetup(const TSetup& setup) { return ::ApplySetup(*this, setup); }
