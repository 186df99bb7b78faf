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
#include "SpectrumWindow.h"
#include "TriggerControls.h"
#include "XYMode.h"
#include "platform/audio/WaveIn.h"

namespace {

using Problems = QList<TSetupProblem>;

// The setup's words and numbers for the entries of each combo box and submenu, in their order there.
const QStringList kSources = {"audio-input", "sine", "square", "triangle"};
const std::vector<int> kTimeSpansMs = {10, 20, 50, 100, 200};
const std::vector<int> kVerticalRanges = {20, 40, 60, 80, 100, 128};
const QStringList kTriggerTypes = {"none", "rising", "falling"};
const std::vector<int> kFftSizes = {1024, 2048, 4096, 8192, 16384, 32768, 65536};
const QStringList kWindowFunctions = {"hann", "blackman-harris", "flat-top", "rectangular"};
const QStringList kAveragings = {"off", "4", "16", "64", "exponential"};
const std::vector<int> kDbPerDivision = {1, 2, 5, 10, 20};
const std::vector<int> kReferenceLevels = {20, 10, 0, -10, -20, -40, -60};

template <typename List, typename Value>
int IndexOf(const List& values, const Value& value) {
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? -1 : static_cast<int>(found - values.begin());
}

template <typename List>
auto ValueAt(const List& values, int index) -> std::optional<std::decay_t<decltype(values[0])>> {
    if (index < 0 || index >= static_cast<int>(values.size())) return std::nullopt;
    return values[index];
}

// The value of a submenu's checked entry; none when no entry is checked.
template <typename List>
auto Checked(const QMenu* menu, const List& values) {
    const QList<QAction*> entries = menu->actions();
    int index = -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i]->isChecked()) index = i;
    return ValueAt(values, index);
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

// Chooses the entry of `menu` that stands where `value` stands in `values`.
template <typename List, typename Value>
void ChooseIn(QMenu* menu, const List& values, const std::optional<Value>& value, const QString& path,
              Problems& problems) {
    if (!value) return;
    const int index = IndexOf(values, *value);
    const QList<QAction*> entries = menu->actions();
    if (index < 0 || index >= entries.size())
        problems.append({path, QStringLiteral("the menu \"%1\" has no such entry").arg(menu->title())});
    else
        Choose(entries[index], path, problems);
}

// Chooses the entry of a panel's combo box that stands where `value` stands in `values`, then runs the
// combo box's handler, as the user's choice does.
template <typename List, typename Value>
void ChooseIn(TMainForm& window, QComboBox* combo, void (TMainForm::*handler)(), const List& values,
              const std::optional<Value>& value, const QString& path, Problems& problems) {
    if (!value) return;
    const int index = IndexOf(values, *value);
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
    const QString path = QStringLiteral("input.format");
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
            problems.append({QStringLiteral("input.device"), why});
    if (setup.format) ApplyFormat(window, *setup.format, problems);
}

// The panel's controls.
void CollectPanel(const TMainForm& window, TSetup& setup) {
    setup.source = ValueAt(kSources, window.cmbSource->currentIndex());
    setup.timeSpanMs = ValueAt(kTimeSpansMs, window.cmbHorizResolution->currentIndex());
    setup.verticalRange = ValueAt(kVerticalRanges, window.cmbVertResolution->currentIndex());
    setup.triggerType = ValueAt(kTriggerTypes, window.cmbTriggerType->currentIndex());
    setup.triggerLevel = window.tkbTriggerLevel->value();
}

void ApplyPanel(TMainForm& window, const TSetup& setup, Problems& problems) {
    ChooseIn(window, window.cmbSource, &TMainForm::cmbSourceChange, kSources, setup.source, "source",
             problems);
    ChooseIn(window, window.cmbHorizResolution, &TMainForm::cmbHorizResolutionChange, kTimeSpansMs,
             setup.timeSpanMs, "timeSpanMs", problems);
    ChooseIn(window, window.cmbVertResolution, &TMainForm::cmbVertResolutionChange, kVerticalRanges,
             setup.verticalRange, "verticalRange", problems);
    ChooseIn(window, window.cmbTriggerType, &TMainForm::cmbTriggerTypeChange, kTriggerTypes,
             setup.triggerType, "trigger.type", problems);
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
    setup.triggerMode = controls.Normal() ? QStringLiteral("normal") : QStringLiteral("auto");
    setup.holdOffMs = controls.HoldOffMs();
    setup.triggerChannel = window.captureFormats->TriggerAction(1)->isChecked() ? 2 : 1;
    setup.triggerMarks = controls.marksAction->isChecked();
}

void ApplyTrigger(TMainForm& window, const TSetup& setup, Problems& problems) {
    TTriggerControls& controls = *window.triggerControls;
    // Any position from 0 to 90 %, as a dragged marker sets it.
    if (setup.triggerPositionPercent) controls.SetPositionPercent(*setup.triggerPositionPercent);
    ChooseByValue(controls.hysteresisMenu, setup.hysteresis, "trigger.hysteresis", problems);
    if (setup.triggerMode)
        Switch(controls.normalAction, *setup.triggerMode == QStringLiteral("normal"), "trigger.mode",
               problems);
    ChooseByValue(controls.holdOffMenu, setup.holdOffMs, "trigger.holdOffMs", problems);
    if (setup.triggerChannel)
        Choose(window.captureFormats->TriggerAction(*setup.triggerChannel - 1), "trigger.channel", problems);
    SwitchIf(controls.marksAction, setup.triggerMarks, "trigger.marks", problems);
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
    SwitchIf(window.captureFormats->ChannelAction(0), setup.channel1Shown, "display.channel1", problems);
    SwitchIf(window.captureFormats->ChannelAction(1), setup.channel2Shown, "display.channel2", problems);
    SwitchIf(window.xyMode->action, setup.xyMode, "display.xy", problems);
    SwitchIf(window.instrument->measurementsAction, setup.measurements, "display.measurements", problems);
    SwitchIf(window.instrument->cursorsAction, setup.cursors, "display.cursors", problems);
}

// The spectrum window.
void CollectSpectrum(const TMainForm& window, TSetup& setup) {
    const TSpectrumWindow& spectrum = *window.spectrumWindow;
    const TSpectrumWindow::TMenus& menus = spectrum.Menus();
    setup.spectrumOpen = spectrum.ToggleAction()->isChecked();
    setup.spectrumChannel = spectrum.ChannelAction(1)->isChecked() ? 2 : 1;
    setup.fftSize = Checked(menus.fftSize, kFftSizes);
    setup.windowFunction = Checked(menus.window, kWindowFunctions);
    setup.averaging = Checked(menus.averaging, kAveragings);
    setup.peakHold = menus.peakHold->isChecked();
    setup.logFrequency = menus.logFrequency->isChecked();
    setup.dbPerDivision = Checked(menus.dbPerDivision, kDbPerDivision);
    setup.referenceDbfs = Checked(menus.referenceLevel, kReferenceLevels);
    setup.qualityReadout = menus.quality->isChecked();
    setup.harmonicsReadout = menus.harmonics->isChecked();
}

void ApplySpectrum(TMainForm& window, const TSetup& setup, Problems& problems) {
    TSpectrumWindow& spectrum = *window.spectrumWindow;
    const TSpectrumWindow::TMenus& menus = spectrum.Menus();
    // Channel 2 before a sweep has brought it waits for that sweep.
    if (setup.spectrumChannel) spectrum.ChooseChannelOnceRecorded(*setup.spectrumChannel - 1);
    ChooseIn(menus.fftSize, kFftSizes, setup.fftSize, "spectrum.fftSize", problems);
    ChooseIn(menus.window, kWindowFunctions, setup.windowFunction, "spectrum.window", problems);
    ChooseIn(menus.averaging, kAveragings, setup.averaging, "spectrum.averaging", problems);
    SwitchIf(menus.peakHold, setup.peakHold, "spectrum.peakHold", problems);
    SwitchIf(menus.logFrequency, setup.logFrequency, "spectrum.logFrequency", problems);
    ChooseIn(menus.dbPerDivision, kDbPerDivision, setup.dbPerDivision, "spectrum.dbPerDivision", problems);
    ChooseIn(menus.referenceLevel, kReferenceLevels, setup.referenceDbfs, "spectrum.referenceDbfs", problems);
    SwitchIf(menus.quality, setup.qualityReadout, "spectrum.quality", problems);
    SwitchIf(menus.harmonics, setup.harmonicsReadout, "spectrum.harmonics", problems);
    // Opened last, with its choices made.
    SwitchIf(spectrum.ToggleAction(), setup.spectrumOpen, "spectrum.open", problems);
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
        const QString path = QStringLiteral("calibration.channel%1").arg(channel + 1);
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
