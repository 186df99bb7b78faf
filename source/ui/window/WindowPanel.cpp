// The window's instrument panel filled: which control of which group is bound to what (InstrumentPanel.h),
// and the status line worked out from the session and the trace. A feature adds its controls here, a line
// each, from its setting's declaration.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QValueAxis>

#include "CalibrationDialog.h"
#include "CaptureFormatMenu.h"
#include "InputDeviceMenu.h"
#include "Instrument.h"
#include "InstrumentPanel.h"
#include "MainFormImpl.h"
#include "Session.h"
#include "Settings.h"
#include "SpectrumWindow.h"
#include "StatusLine.h"
#include "Trace.h"
#include "TraceView.h"
#include "TraceZoom.h"
#include "TriggerControls.h"
#include "XYMode.h"

namespace s = settings;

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

    TPanelGroup* horizontal = panel.AddGroup(QStringLiteral("Horizontal"));
    horizontal->Choice(QStringLiteral("Horiz. View"), s::kTimeSpan, w.cmbHorizResolution);
    horizontal->Command(w.traceZoom->resetAction);

    TPanelGroup* vertical = panel.AddGroup(QStringLiteral("Vertical"));
    vertical->Choice(QStringLiteral("Vert. View"), s::kVerticalRange, w.cmbVertResolution);
    vertical->Switch(s::kChannel1Shown, w.captureFormats->ChannelAction(0));
    vertical->Switch(s::kChannel2Shown, w.captureFormats->ChannelAction(1));
    vertical->Command(w.calibration->calibrateAction);

    TPanelGroup* trigger = panel.AddGroup(QStringLiteral("Trigger"));
    trigger->Choice(QStringLiteral("Trigger"), s::kTriggerType, w.cmbTriggerType);
    trigger->Level(QString::fromUtf8("Nível do Trigger"), s::kTriggerLevel, w.tkbTriggerLevel);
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
}

TStatus TMainForm::PanelStatus() const {
    const TMainForm& w = *this;
    TStatus status;
    status.format = TCaptureFormatMenu::NameOf(w.session->Format());
    // The time a grid division spans, as the time axis shows it; in X-Y mode the axis is a level.
    if (!w.traceView->XY()) {
        const double interval = w.BottomAxis()->tickInterval();
        const int span = w.cmbHorizResolution->currentIndex();
        status.divisionMs = interval > 0             ? interval
                            : s::kTimeSpan.Has(span) ? s::kTimeSpan.choices[span].value / 10.0
                                                     : s::kTimeSpan.Default().value / 10.0;
    }
    const TSweepHold::Mode hold = w.trace->HoldMode();
    status.trigger =
        TriggerStateOf({w.session->Running(), hold == TSweepHold::Mode::Held, hold == TSweepHold::Mode::Armed,
                        w.trace->IsWaiting(), w.trace->LastSweepAtTrigger()});
    status.lost = w.session->LostFrames();
    return status;
}
