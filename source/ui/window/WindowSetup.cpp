/*
 * Turns the window's choices into a TSetup and back. The table kParts pairs, for each group of
 * choices, a function that reads it from the window with one that applies it; CollectSetup and
 * ApplySetup walk that table. Where Settings.h lists a setting's choices, SetupNumber and
 * SetupWord translate a value for the setup and ValueOf translates it back; plain fields are
 * copied as they are. An empty field stays empty on the way, so that only what the setup names is
 * asked of the window. What is not understood or is refused goes into one list of problems, and
 * the rest is still applied.
 */
#include "WindowSetup.h"

#include "CalibrationDialog.h"
#include "CaptureFormatMenu.h"
#include "DeviceMenu.h"
#include "GeneratorWindow.h"
#include "Instrument.h"
#include "MainFormImpl.h"
#include "ResponseWindow.h"
#include "Session.h"
#include "Settings.h"
#include "SpectrumWindow.h"
#include "TraceView.h"
#include "TriggerControls.h"
#include "VerticalControls.h"
#include "XYMode.h"
#include "platform/audio/WaveIn.h"

namespace {

using Problems = QList<TSetupProblem>;

// A setup writes each entry as the word or number Settings.h gives it; the window's parts take and give the
// entry's value. These turn one into the other.
using settings::TNumberChoice;
using settings::TSetting;
using settings::TWordChoice;

// The setup's number or word for `value`; none if no entry has it.
template <typename Value>
std::optional<int> SetupNumber(const TSetting<TNumberChoice<Value>>& setting,
                               const std::optional<Value>& value) {
    // An empty value gives an empty field, the same result as a value that none of the entries
    // holds.
    if (!value) return std::nullopt;
    // The index is checked with Has before it is used: for a value without an entry it must not
    // reach the array of choices.
    const int index = settings::IndexOfValue(setting, *value);
    if (!setting.Has(index)) return std::nullopt;
    return setting.choices[index].number;
}
template <typename Value>
std::optional<QString> SetupWord(const TSetting<TWordChoice<Value>>& setting,
                                 const std::optional<Value>& value) {
    // As SetupNumber, for settings whose entries are known by a word.
    if (!value) return std::nullopt;
    const int index = settings::IndexOfValue(setting, *value);
    if (!setting.Has(index)) return std::nullopt;
    return QString::fromUtf8(setting.choices[index].word);
}

// The value of the entry whose setup number or word this is; none, and a problem, if no entry has it.
void NoEntry(std::string_view key, Problems& problems) {
    // The setting's own key goes with the message, so that the user can tell which entry of the
    // setup was wrong.
    problems.append({QString::fromUtf8(key), QStringLiteral("there is no such entry")});
}
template <typename Value>
std::optional<Value> ValueOf(const TSetting<TNumberChoice<Value>>& setting, const std::optional<int>& number,
                             Problems& problems) {
    // An absent entry is no problem and reports nothing; only a number that is there and matches
    // no entry does. Both give an empty value, so neither asks the window for a change.
    if (!number) return std::nullopt;
    const int index = settings::IndexOfNumber(setting, *number);
    // The comma runs NoEntry first, then returns the empty value.
    if (!setting.Has(index)) return NoEntry(setting.key, problems), std::nullopt;
    return setting.choices[index].value;
}
template <typename Value>
std::optional<Value> ValueOf(const TSetting<TWordChoice<Value>>& setting, const std::optional<QString>& word,
                             Problems& problems) {
    if (!word) return std::nullopt;
    // toStdString gives UTF-8, as SetupWord reads the words, so a word written by one is found
    // again by the other.
    const int index = settings::IndexOfWord(setting, word->toStdString());
    if (!setting.Has(index)) return NoEntry(setting.key, problems), std::nullopt;
    return setting.choices[index].value;
}

void Add(const TRefusals& refusals, Problems& problems) {
    // A refusal comes from a part of the window, after the value itself was understood; here it
    // takes the same form as the problems that ValueOf finds.
    for (const TRefusal& refusal : refusals) problems.append({QString::fromUtf8(refusal.key), refusal.why});
}

// The capture device and format: first, as what follows may need the channels they bring.
void CollectInput(const TMainForm& window, TSetup& setup) {
    // Read from the driver rather than from the device menu, although ApplyInput makes the choice
    // through the menu.
    setup.device = QString::fromStdString(platform::audio::WaveInDriver::Current()->ChosenInputDevice());
    setup.format = window.captureFormats->Settings().format;
}

void ApplyInput(TMainForm& window, const TSetup& setup, Problems& problems) {
    // An empty answer from Choose means that the device was taken. A refusal is noted, and the
    // format below is applied all the same.
    if (setup.device)
        if (const QString why = window.inputDevices->Choose(setup.device->toStdString()); !why.isEmpty())
            problems.append({QString::fromUtf8(settings::kDeviceKey), why});
    // Only the format is filled in. The trigger's channel and the shown channels go through the
    // same Apply later, from ApplyTrigger and ApplyDisplay, when the format is already in place.
    TCaptureSetup capture;
    capture.format = setup.format;
    Add(window.captureFormats->Apply(capture), problems);
}

// Any step of the time base that the workers' format offers: the panel's entry follows.
void ApplyTimeBase(TMainForm& window, double ms, Problems& problems) {
    // Needs ApplyInput to have run, since the shortest step and the rate in the message come from
    // the session's present format. A negative step, for a span the time base does not have, must
    // be turned away first: it would also pass the test for a step that is too short and get the
    // wrong message.
    const int step = TimeBaseStepOfMs(ms);
    const QString key = QString::fromUtf8(settings::kTimeBase.key);
    if (step < 0) return problems.append({key, QStringLiteral("there is no such entry")});
    if (step < window.session->ShortestTimeBaseStep())
        return problems.append({key, QStringLiteral("%1 ms holds fewer than %2 samples at %3 Hz")
                                         .arg(ms)
                                         .arg(settings::kLeastSweepFrames)
                                         .arg(window.session->Format().rateHz)});
    // Set in the session directly, so that spans for which the panel has no entry can be applied
    // too.
    window.session->SetTimeBaseStep(step);
}

// The panel's controls.
void CollectPanel(const TMainForm& window, TSetup& setup) {
    // The time span in `panel` is not used; the session's step gives it instead. The time base
    // counts in microseconds and the setup in milliseconds: a value of 50000 is written as 50.
    const TPanelSetup panel = window.PanelSettings();
    setup.source = SetupWord(settings::kSource, panel.source);
    // The time base, of which the panel's entries are five steps.
    setup.timeSpanMs = settings::kTimeBase.choices[window.session->TimeBaseStep()].value / 1000.0;
    setup.verticalRange = SetupNumber(settings::kVerticalRange, panel.verticalRange);
    setup.triggerType = SetupWord(settings::kTriggerType, panel.triggerType);
    // A plain number with no list of entries behind it, so it is copied without a lookup, here and
    // in ApplyPanel.
    setup.triggerLevel = panel.triggerLevel;
}

void ApplyPanel(TMainForm& window, const TSetup& setup, Problems& problems) {
    TPanelSetup panel;
    panel.source = ValueOf(settings::kSource, setup.source, problems);
    // The span bypasses `panel`, whose timeSpanMs stays empty, so the call to window.ApplyPanel
    // below leaves alone what was set here.
    if (setup.timeSpanMs) ApplyTimeBase(window, *setup.timeSpanMs, problems);
    panel.verticalRange = ValueOf(settings::kVerticalRange, setup.verticalRange, problems);
    panel.triggerType = ValueOf(settings::kTriggerType, setup.triggerType, problems);
    panel.triggerLevel = setup.triggerLevel;
    Add(window.ApplyPanel(panel), problems);
}

// The trigger's entries in the chart's menu, its channel among them.
void CollectTrigger(const TMainForm& window, TSetup& setup) {
    const TTriggerSetup trigger = window.triggerControls->Settings();
    setup.triggerPositionPercent = trigger.positionPercent;
    setup.hysteresis = SetupNumber(settings::kHysteresis, trigger.hysteresis);
    setup.triggerMode = SetupWord(settings::kTriggerMode, trigger.normal);
    setup.holdOffMs = SetupNumber(settings::kHoldOff, trigger.holdOffMs);
    // The trigger's channel is held by the capture format menu and not by the trigger controls, so
    // this part reads two objects and ApplyTrigger makes two Apply calls.
    setup.triggerChannel =
        SetupNumber(settings::kTriggerChannel, window.captureFormats->Settings().triggerChannel);
    setup.triggerMarks = trigger.marks;
}

void ApplyTrigger(TMainForm& window, const TSetup& setup, Problems& problems) {
    TTriggerSetup trigger;
    // Any position from 0 to 90 %, as a dragged marker sets it.
    trigger.positionPercent = setup.triggerPositionPercent;
    trigger.hysteresis = ValueOf(settings::kHysteresis, setup.hysteresis, problems);
    trigger.normal = ValueOf(settings::kTriggerMode, setup.triggerMode, problems);
    trigger.holdOffMs = ValueOf(settings::kHoldOff, setup.holdOffMs, problems);
    trigger.marks = setup.triggerMarks;
    Add(window.triggerControls->Apply(trigger), problems);
    // A fresh TCaptureSetup with the channel alone, so that the format chosen in ApplyInput is not
    // asked for a second time.
    TCaptureSetup capture;
    capture.triggerChannel = ValueOf(settings::kTriggerChannel, setup.triggerChannel, problems);
    Add(window.captureFormats->Apply(capture), problems);
}

// What the chart shows.
void CollectDisplay(const TMainForm& window, TSetup& setup) {
    // The same settings that CollectInput and CollectTrigger read; each of the three takes only
    // its own fields from them.
    const TCaptureSetup capture = window.captureFormats->Settings();
    setup.channel1Shown = capture.channelShown[0];
    setup.channel2Shown = capture.channelShown[1];
    setup.xyMode = window.xyMode->On();
    const TInstrumentSetup instrument = window.instrument->Settings();
    setup.measurements = instrument.measurements;
    setup.cursors = instrument.cursors;
    setup.interpolation = window.traceView->interpolationAction->isChecked();
}

void ApplyDisplay(TMainForm& window, const TSetup& setup, Problems& problems) {
    // The shown channels and X-Y mode come after ApplyInput, as they depend on how many channels
    // the format has.
    TCaptureSetup capture;
    capture.channelShown[0] = setup.channel1Shown;
    capture.channelShown[1] = setup.channel2Shown;
    Add(window.captureFormats->Apply(capture), problems);
    // This Apply gets a plain value and not an optional, so an absent entry has to be caught here.
    if (setup.xyMode) Add(window.xyMode->Apply(*setup.xyMode), problems);
    Add(window.instrument->Apply({setup.measurements, setup.cursors}), problems);
    // Interpolation is a single menu action of the trace view, with no settings struct to carry
    // it. It is therefore switched here, and its refusals are gathered separately before they join
    // the problems.
    TRefusals refusals;
    SwitchEntryIf(window.traceView->interpolationAction, setup.interpolation, settings::kInterpolation.key,
                  refusals);
    Add(refusals, problems);
}

// The spectrum window.
void CollectSpectrum(const TMainForm& window, TSetup& setup) {
    // Switches are copied, while choices from a list are stored by their number or word. A stored
    // index would come to mean another entry as soon as the list changed its order.
    const TSpectrumSetup spectrum = window.spectrumWindow->Settings();
    setup.spectrumOpen = spectrum.open;
    setup.spectrumChannel = SetupNumber(settings::kSpectrumChannel, spectrum.channel);
    setup.fftSize = SetupNumber(settings::kFftSize, spectrum.fftSize);
    setup.windowFunction = SetupWord(settings::kWindowFunction, spectrum.windowFunction);
    setup.averaging = SetupWord(settings::kAveraging, spectrum.averaging);
    setup.peakHold = spectrum.peakHold;
    setup.logFrequency = spectrum.logFrequency;
    setup.dbPerDivision = SetupNumber(settings::kDbPerDivision, spectrum.dbPerDivision);
    setup.referenceDbfs = SetupNumber(settings::kReferenceLevel, spectrum.referenceDbfs);
    setup.qualityReadout = spectrum.quality;
    setup.harmonicsReadout = spectrum.harmonics;
}

void ApplySpectrum(TMainForm& window, const TSetup& setup, Problems& problems) {
    // An entry that ValueOf cannot translate stays empty in this struct; the others still reach
    // the window in the one Apply at the end.
    TSpectrumSetup spectrum;
    spectrum.open = setup.spectrumOpen;
    spectrum.channel = ValueOf(settings::kSpectrumChannel, setup.spectrumChannel, problems);
    spectrum.fftSize = ValueOf(settings::kFftSize, setup.fftSize, problems);
    spectrum.windowFunction = ValueOf(settings::kWindowFunction, setup.windowFunction, problems);
    spectrum.averaging = ValueOf(settings::kAveraging, setup.averaging, problems);
    spectrum.peakHold = setup.peakHold;
    spectrum.logFrequency = setup.logFrequency;
    spectrum.dbPerDivision = ValueOf(settings::kDbPerDivision, setup.dbPerDivision, problems);
    spectrum.referenceDbfs = ValueOf(settings::kReferenceLevel, setup.referenceDbfs, problems);
    spectrum.quality = setup.qualityReadout;
    spectrum.harmonics = setup.harmonicsReadout;
    Add(window.spectrumWindow->Apply(spectrum), problems);
}

// Each channel's calibration, as its full scale (0: none).
void CollectCalibration(const TMainForm& window, TSetup& setup) {
    const TCalibrations& calibrations = window.calibration->Calibrations();
    // An uncalibrated channel is written as 0 and not left empty, so that applying the setup later
    // also removes a calibration made since. With channel 1 at 5 V full scale and channel 2
    // uncalibrated, the setup holds 5 and 0: ApplyCalibration calibrates the first and resets the
    // second.
    const auto fullScale = [](const TCalibration& c) { return c.voltsPerUnit ? FullScaleVolts(c) : 0.0; };
    setup.channel1FullScaleVolts = fullScale(calibrations[0]);
    setup.channel2FullScaleVolts = fullScale(calibrations[1]);
}

void ApplyCalibration(TMainForm& window, const TSetup& setup, Problems& problems) {
    // Starts from the calibrations in force, because both channels are handed back together: a
    // channel that the setup does not name, or whose value is refused, keeps the one it has.
    TCalibrations calibrations = window.calibration->Calibrations();
    const std::optional<double> fullScales[2] = {setup.channel1FullScaleVolts, setup.channel2FullScaleVolts};
    bool changed = false;
    for (int channel = 0; channel < 2; ++channel) {
        if (!fullScales[channel]) continue;
        const QString path = QString::fromUtf8(settings::kCalibrationKeys[channel]);
        // Zero is the mark for "none" from CollectCalibration, so it is handled before
        // CalibrateFullScale, which would take it for a voltage.
        if (*fullScales[channel] == 0.0) {
            calibrations[channel] = TCalibration{};
        } else if (const TCalibrationOutcome outcome = CalibrateFullScale(*fullScales[channel]);
                   outcome.calibration) {
            calibrations[channel] = *outcome.calibration;
        } else {
            // The refusal skips `changed` below, so a setup whose full scales are all refused does
            // not touch the calibrations.
            problems.append({path, QString::fromStdString(outcome.refusal)});
            continue;
        }
        changed = true;
    }
    // One call for both channels, and none at all when the setup changes neither.
    if (changed) window.calibration->SetCalibrations(calibrations);
}

// Each channel's vertical controls, after the calibrations: a scale is in the channel's unit.
using ScaleField = std::optional<double> TSetup::*;
// Pointers to members let a loop over the channels reach fields that TSetup names one by one. The
// subscript binds before `.*`, so `setup.*kScaleFields[1]` is setup.channel2Scale. Each array must
// list channel 1 first, to match the 0-based channel index.
constexpr ScaleField kScaleFields[] = {&TSetup::channel1Scale, &TSetup::channel2Scale};
constexpr ScaleField kPositionFields[] = {&TSetup::channel1Position, &TSetup::channel2Position};
constexpr std::optional<QString> TSetup::*kCouplingFields[] = {&TSetup::channel1Coupling,
                                                               &TSetup::channel2Coupling};
constexpr std::optional<bool> TSetup::*kInvertedFields[] = {&TSetup::channel1Inverted,
                                                            &TSetup::channel2Inverted};

void CollectVertical(const TMainForm& window, TSetup& setup) {
    const TVerticalSetup vertical = window.verticalControls->Settings();
    for (int c = 0; c < 2; ++c) {
        setup.*kScaleFields[c] = vertical.scale[c];
        setup.*kPositionFields[c] = vertical.position[c];
        // Coupling is the one field of the four that goes through a list of words; each channel
        // has its own setting, so a problem names the right channel.
        setup.*kCouplingFields[c] = SetupWord(settings::kChannelCoupling[c], vertical.ac[c]);
        setup.*kInvertedFields[c] = vertical.inverted[c];
    }
}

void ApplyVertical(TMainForm& window, const TSetup& setup, Problems& problems) {
    // Both channels are filled before the single Apply. It has to run after ApplyCalibration: a
    // scale meant in volts would otherwise be read in the unit the channel had before.
    TVerticalSetup vertical;
    for (int c = 0; c < 2; ++c) {
        vertical.scale[c] = setup.*kScaleFields[c];
        vertical.position[c] = setup.*kPositionFields[c];
        vertical.ac[c] = ValueOf(settings::kChannelCoupling[c], setup.*kCouplingFields[c], problems);
        vertical.inverted[c] = setup.*kInvertedFields[c];
    }
    Add(window.verticalControls->Apply(vertical), problems);
}

// The function generator's settings (never the output's on or off).
void CollectGenerator(const TMainForm& window, TSetup& setup) {
    const TGeneratorSetup g = window.generatorWindow->Settings();
    // Only the waveforms are words from a list. The numbers are copied as they are, and so is each
    // value that both channels share, the phase and the level limit.
    setup.generatorWaveform1 = SetupWord(settings::kGeneratorWaveforms[0], g.waveform[0]);
    setup.generatorWaveform2 = SetupWord(settings::kGeneratorWaveforms[1], g.waveform[1]);
    setup.generatorFrequencyHz1 = g.frequencyHz[0];
    setup.generatorFrequencyHz2 = g.frequencyHz[1];
    setup.generatorLevelDbfs1 = g.levelDbfs[0];
    setup.generatorLevelDbfs2 = g.levelDbfs[1];
    setup.generatorOffset1 = g.offset[0];
    setup.generatorOffset2 = g.offset[1];
    setup.generatorShapePercent1 = g.shapePercent[0];
    setup.generatorShapePercent2 = g.shapePercent[1];
    setup.generatorPhaseDegrees = g.phaseDegrees;
    setup.generatorLevelLimitDbfs = g.levelLimitDbfs;
}

void ApplyGenerator(TMainForm& window, const TSetup& setup, Problems& problems) {
    // ValueOf checks the waveforms alone; a number that the generator does not accept can only be
    // reported by its Apply, through the refusals added at the end.
    TGeneratorSetup g;
    g.waveform[0] = ValueOf(settings::kGeneratorWaveforms[0], setup.generatorWaveform1, problems);
    g.waveform[1] = ValueOf(settings::kGeneratorWaveforms[1], setup.generatorWaveform2, problems);
    g.frequencyHz[0] = setup.generatorFrequencyHz1;
    g.frequencyHz[1] = setup.generatorFrequencyHz2;
    g.levelDbfs[0] = setup.generatorLevelDbfs1;
    g.levelDbfs[1] = setup.generatorLevelDbfs2;
    g.offset[0] = setup.generatorOffset1;
    g.offset[1] = setup.generatorOffset2;
    g.shapePercent[0] = setup.generatorShapePercent1;
    g.shapePercent[1] = setup.generatorShapePercent2;
    g.phaseDegrees = setup.generatorPhaseDegrees;
    g.levelLimitDbfs = setup.generatorLevelLimitDbfs;
    Add(window.generatorWindow->Apply(g), problems);
}

// The frequency response window's choices (never a measurement).
void CollectResponse(const TMainForm& window, TSetup& setup) {
    // The method, smoothing, phase view and faint trace are choices from lists and are translated;
    // the other fields are copied.
    const TResponseSetup r = window.responseWindow->Settings();
    setup.responseOpen = r.open;
    setup.responseMethod = SetupWord(settings::kResponseMethod, r.method);
    setup.responseStartHz = r.startHz;
    setup.responseStopHz = r.stopHz;
    setup.responsePointsPerDecade = r.pointsPerDecade;
    setup.responseSweepSeconds = r.sweepSeconds;
    setup.responseLevelDbfs = r.levelDbfs;
    setup.responseAverages = r.averages;
    setup.responseReference = r.reference;
    setup.responseSmoothing = SetupNumber(settings::kResponseSmoothing, r.smoothingOctaves);
    setup.responsePhaseView = SetupWord(settings::kResponsePhaseView, r.phaseView);
    setup.responseFaintTrace = SetupWord(settings::kResponseFaintTrace, r.faintTrace);
}

void ApplyResponse(TMainForm& window, const TSetup& setup, Problems& problems) {
    // The window's open state travels in the same struct as its choices, so one Apply handles
    // both, and a choice that was not understood does not keep the window from being asked to
    // open.
    TResponseSetup r;
    r.open = setup.responseOpen;
    r.method = ValueOf(settings::kResponseMethod, setup.responseMethod, problems);
    r.startHz = setup.responseStartHz;
    r.stopHz = setup.responseStopHz;
    r.pointsPerDecade = setup.responsePointsPerDecade;
    r.sweepSeconds = setup.responseSweepSeconds;
    r.levelDbfs = setup.responseLevelDbfs;
    r.averages = setup.responseAverages;
    r.reference = setup.responseReference;
    r.smoothingOctaves = ValueOf(settings::kResponseSmoothing, setup.responseSmoothing, problems);
    r.phaseView = ValueOf(settings::kResponsePhaseView, setup.responsePhaseView, problems);
    r.faintTrace = ValueOf(settings::kResponseFaintTrace, setup.responseFaintTrace, problems);
    Add(window.responseWindow->Apply(r), problems);
}

// The window's parts, in the order a setup is applied to them. One more part is one more row.
struct Part {
    // Reads the window without changing it, and writes only its own fields of the setup.
    void (*collect)(const TMainForm&, TSetup&);
    // Adds to the problems and returns normally, whatever was refused, so that the parts after it
    // still get their turn.
    void (*apply)(TMainForm&, const TSetup&, Problems&);
};
// The order matters when applying. The input's format comes first because the time base is checked
// against its rate and the channels are taken from it; the calibrations come before the vertical
// controls, whose scales are in the calibrated unit. A new row belongs after the rows it relies
// on.
constexpr Part kParts[] = {{CollectInput, ApplyInput},       {CollectPanel, ApplyPanel},
                           {CollectTrigger, ApplyTrigger},   {CollectDisplay, ApplyDisplay},
                           {CollectSpectrum, ApplySpectrum}, {CollectCalibration, ApplyCalibration},
                           {CollectVertical, ApplyVertical}, {CollectGenerator, ApplyGenerator},
                           {CollectResponse, ApplyResponse}};

}  // namespace

TSetup CollectSetup(const TMainForm& window) {
    TSetup setup;
    // The order makes no difference here, as no two parts write the same field.
    for (const Part& part : kParts) part.collect(window, setup);
    return setup;
}

QList<TSetupProblem> ApplySetup(TMainForm& window, const TSetup& setup) {
    Problems problems;
    // Nothing is undone when a part refuses something: what was applied before it stays. The
    // problems end up in the order of the table.
    for (const Part& part : kParts) part.apply(window, setup, problems);
    return problems;
}

// The window's own entry to the same, for its setup menu, which knows no more of the window than these two.
TSetup TMainForm::CollectSetup() const { return ::CollectSetup(*this); }

// The `::` is needed: inside the class the plain name finds this member, which hides the function
// above.
QList<TSetupProblem> TMainForm::ApplySetup(const TSetup& setup) { return ::ApplySetup(*this, setup); }
