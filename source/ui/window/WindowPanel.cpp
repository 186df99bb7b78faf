// The window's instrument panel filled: which control of which group is bound to what (InstrumentPanel.h),
// and the status line worked out from the session and the trace. A feature adds its controls here, a line
// each, from its setting's declaration.
#include <QAction>
#include <QComboBox>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QValueAxis>
#include <cmath>
#include <optional>
#include <utility>

#include "AutosetRun.h"
#include "CalibrationDialog.h"
#include "CaptureFormatMenu.h"
#include "Cursors.h"
#include "DeviceMenu.h"
#include "Instrument.h"
#include "InstrumentPanel.h"
#include "MainFormImpl.h"
#include "ResponseWindow.h"
#include "Session.h"
#include "Settings.h"
#include "SpectrumWindow.h"
#include "StatusLine.h"
#include "TimeBaseMenu.h"
#include "Trace.h"
#include "TraceView.h"
#include "TraceZoom.h"
#include "TriggerControls.h"
#include "VerticalControls.h"
#include "XYMode.h"

namespace s = settings;

namespace {

// The trigger channel's sample unit in volts, while that channel is calibrated. The level box may ask while
// the window goes (its focus leaving), after the menus: then none.
std::optional<double> TriggerVoltsPerUnit(const QPointer<TCaptureFormatMenu>& formats,
                                          const QPointer<TCalibrationMenu>& calibration) {
    if (!formats || !calibration) return std::nullopt;
    const int channel = formats->TriggerAction(1)->isChecked() ? 1 : 0;
    return calibration->Calibrations()[channel].voltsPerUnit;
}

// A level typed in the trigger channel's unit: a number, in volts once the channel is calibrated, which may
// end in V, mV or µV; in sample units.
std::optional<double> ReadLevel(QString text, const std::optional<double>& voltsPerUnit) {
    text = text.trimmed();
    double factor = 1;
    for (const auto& [suffix, worth] :
         {std::pair{QString::fromUtf8("µV"), 1e-6}, std::pair{QStringLiteral("uV"), 1e-6},
          std::pair{QStringLiteral("mV"), 1e-3}, std::pair{QStringLiteral("V"), 1.0}}) {
        if (!text.endsWith(suffix, Qt::CaseInsensitive)) continue;
        if (!voltsPerUnit) return std::nullopt;  // no volts before a calibration
        text.chop(suffix.size());
        factor = worth;
        break;
    }
    bool ok = false;
    const double number = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return voltsPerUnit ? number * factor / *voltsPerUnit : number;
}

}  // namespace

void TMainForm::FillInstrumentPanel() {
    TMainForm& w = *this;
    TInstrumentPanel& panel = *instrumentPanel;
    TPanelGroup* acquire = panel.AddGroup(QStringLiteral("Acquire"));
    acquire->Command(w.btnStartStop);
    acquire->Switch(w.instrument->singleSweepAction);
    acquire->Switch(w.instrument->holdAction);
    acquire->Choice(QStringLiteral("Source"), s::kSource, w.cmbSource);
    acquire->MenuChoice(w.captureFormats->Menu());
    acquire->MenuChoice(w.inputDevices->Menu());

    // The time base holds every span of "Horiz. View" and more: the window's own combo box stays above the
    // chart, the panel shows the time base.
    TPanelGroup* horizontal = panel.AddGroup(QStringLiteral("Horizontal"));
    horizontal->Choice(s::kTimeBase, w.timeBase->Menu());
    horizontal->Commands(w.timeBase->StepActions());
    horizontal->Commands({w.traceZoom->zoomInAction, w.traceZoom->zoomOutAction});
    horizontal->Commands({w.traceZoom->panLeftAction, w.traceZoom->panRightAction});
    horizontal->Command(w.traceZoom->resetAction);
    horizontal->Switch(s::kInterpolation, w.traceView->interpolationAction);

    TPanelGroup* vertical = panel.AddGroup(QStringLiteral("Vertical"));
    vertical->Command(w.autoset->action);
    vertical->Choice(QStringLiteral("Vert. View"), s::kVerticalRange, w.cmbVertResolution);
    // The knobs may outlive the controls as the window goes.
    const QPointer<TVerticalControls> verticals(w.verticalControls);
    const s::TFlagSetting* shownSettings[] = {&s::kChannel1Shown, &s::kChannel2Shown};
    for (int channel = 0; channel < 2; ++channel) {
        const TVerticalControls::ChannelActions& a = verticals->ActionsOf(channel);
        const QString name = QStringLiteral("Channel %1").arg(channel + 1);
        vertical->Switch(*shownSettings[channel], w.captureFormats->ChannelAction(channel));
        TStepBox* scale = vertical->Knob(
            name + QStringLiteral(" scale"), s::kChannelScaleKeys[channel], a.coarser, a.finer,
            [verticals, channel] { return verticals ? verticals->ScaleShown(channel) : QString(); });
        vertical->Switch(name + QStringLiteral(": ") + LabelOf(a.panelScale->text()), a.panelScale);
        TStepBox* position = vertical->Knob(
            name + QStringLiteral(" position"), s::kChannelPositionKeys[channel], a.up, a.down,
            [verticals, channel] { return verticals ? verticals->PositionShown(channel) : QString(); });
        vertical->Choice(name + QStringLiteral(" coupling"), s::kChannelCoupling[channel], a.ac);
        vertical->Switch(s::kChannelInverted[channel],
                         LabelOf(a.invert->text()) + QLatin1Char(' ') + name.toLower(), a.invert);
        connect(verticals.data(), &TVerticalControls::changed, scale, &TStepBox::ShowAgain);
        connect(verticals.data(), &TVerticalControls::changed, position, &TStepBox::ShowAgain);
    }
    vertical->Command(w.calibration->calibrateAction);

    TPanelGroup* trigger = panel.AddGroup(QStringLiteral("Trigger"));
    trigger->Choice(QStringLiteral("Trigger"), s::kTriggerType, w.cmbTriggerType);
    // The level in the trigger channel's unit: volts once it is calibrated.
    const QPointer<TCaptureFormatMenu> formats(w.captureFormats);
    const QPointer<TCalibrationMenu> calibration(w.calibration);
    const auto unit = [formats, calibration] { return TriggerVoltsPerUnit(formats, calibration); };
    TLevelBox* level =
        trigger->Level(QString::fromUtf8("Nível do Trigger"), s::kTriggerLevel, w.tkbTriggerLevel,
                       {[unit](int units) { return LevelText(units, unit()); },
                        [unit](const QString& text) { return ReadLevel(text, unit()); }});
    connect(w.calibration, &TCalibrationMenu::changed, level, &TLevelBox::ShowAgain);
    connect(w.captureFormats, &TCaptureFormatMenu::triggerChannelChosen, level, &TLevelBox::ShowAgain);
    trigger->Command(w.triggerLevelAction);
    trigger->Choice(QStringLiteral("Trigger source"), s::kTriggerChannel,
                    {w.captureFormats->TriggerAction(0), w.captureFormats->TriggerAction(1)});
    trigger->Choice(s::kTriggerPositionMenu, w.triggerControls->positionMenu);
    trigger->Choice(QStringLiteral("Mode"), s::kTriggerMode, w.triggerControls->normalAction);
    trigger->Choice(s::kHoldOff, w.triggerControls->holdOffMenu);
    trigger->Choice(s::kHysteresis, w.triggerControls->hysteresisMenu);
    trigger->Switch(s::kTriggerMarks, w.triggerControls->marksAction);

    TPanelGroup* measure = panel.AddGroup(QStringLiteral("Measure"));
    measure->Switch(s::kMeasurements, w.instrument->measurementsAction);
    measure->Switch(w.instrument->statisticsAction);
    measure->Command(w.instrument->resetStatisticsAction);
    measure->Switch(s::kCursors, w.instrument->cursorsAction);
    measure->Command(w.instrument->Cursors().Actions().value(0));  // "Next cursor"

    TPanelGroup* analyse = panel.AddGroup(QStringLiteral("Analyse"));
    TSpectrumWindow& spectrum = *w.spectrumWindow;
    const TSpectrumWindow::TMenus& menus = spectrum.Menus();
    analyse->Switch(s::kXYMode, w.xyMode->action);
    analyse->Switch(s::kSpectrumOpen, spectrum.ToggleAction());
    analyse->Choice(QStringLiteral("Spectrum of"), s::kSpectrumChannel,
                    {spectrum.ChannelAction(0), spectrum.ChannelAction(1)});
    analyse->Choice(s::kFftSize, menus.fftSize);
    analyse->Choice(s::kWindowFunction, menus.window);
    analyse->Choice(s::kAveraging, menus.averaging);
    analyse->Switch(s::kPeakHold, menus.peakHold);
    analyse->Switch(s::kLogFrequency, menus.logFrequency);
    analyse->Choice(s::kDbPerDivision, menus.dbPerDivision);
    analyse->Choice(s::kReferenceLevel, menus.referenceLevel);
    analyse->Switch(s::kQualityReadout, menus.quality);
    analyse->Switch(s::kHarmonicsReadout, menus.harmonics);

    // The frequency response: its window, what a measurement covers, its start and stop, and how it went.
    TPanelGroup* response = panel.AddGroup(QStringLiteral("Frequency response"));
    TResponseWindow& responseWindow = *w.responseWindow;
    response->Switch(s::kResponseOpen, responseWindow.ToggleAction());
    response->Choice(QStringLiteral("Method"), s::kResponseMethod, responseWindow.method);
    response->Number(QStringLiteral("From"), s::kResponseStart, responseWindow.startHz);
    response->Number(QStringLiteral("To"), s::kResponseStop, responseWindow.stopHz);
    response->Command(responseWindow.measureButton);
    const QPointer<TResponseWindow> measuring(w.responseWindow);
    response->Reading(QStringLiteral("Measurement"),
                      [measuring] { return measuring ? measuring->State() : QString(); });
    connect(w.responseWindow, &TResponseWindow::stateChanged, response, &TPanelGroup::Refresh);
}

TStatus TMainForm::PanelStatus() const {
    const TMainForm& w = *this;
    TStatus status;
    status.format = TCaptureFormatMenu::NameOf(w.session->Format());
    // The time a division spans: a tenth of the time base's span, or while zoomed a division of the time
    // axis. In X-Y mode the axis is a level.
    if (!w.traceView->XY()) {
        const double interval = w.BottomAxis()->tickInterval();
        status.divisionMs = w.traceView->Zoomed() && interval > 0
                                ? interval
                                : s::kTimeBase.choices[w.session->TimeBaseStep()].value / 1000.0 / 10.0;
    }
    const TSweepHold::Mode hold = w.trace->HoldMode();
    status.trigger =
        TriggerStateOf({w.session->Running(), hold == TSweepHold::Mode::Held, hold == TSweepHold::Mode::Armed,
                        w.trace->IsWaiting(), w.trace->LastSweepAtTrigger(), w.session->Rolls()});
    status.lost = w.session->LostFrames();
    return status;
}
