/*
 * Fits the window's settings to the signal on the trace, at once or after one longer sweep. Run
 * judges the sweep on hand; if that settles nothing, StartLooking saves the settings in `looking`,
 * changes them and returns to the event loop. Then either SweepCame or GaveUp ends the look,
 * whichever comes first, and each disconnects from the trace and clears `looking` before telling
 * the outcome. Finish applies and tells a choice, and done() comes last, when Found() and Told()
 * can be read.
 */
#include "AutosetRun.h"

#include <QAction>
#include <QComboBox>
#include <cmath>
#include <vector>

#include "CalibrationDialog.h"
#include "CaptureFormatMenu.h"
#include "ChartBand.h"
#include "MainFormImpl.h"
#include "MenuActions.h"
#include "Session.h"
#include "Settings.h"
#include "TimeBaseMenu.h"
#include "Trace.h"
#include "TraceView.h"
#include "TriggerControls.h"
#include "VerticalControls.h"

namespace {

const QString kBandKey = QStringLiteral("autoset");

// The time base's spans that a format offers, from its shortest, in ms.
std::vector<double> SpansOffered(int shortestStep) {
    // The setting's values are thousandths of a millisecond: 200000 becomes 200 ms, and StepOfSpan
    // turns it back.
    std::vector<double> spans;
    for (int step = shortestStep; step < settings::kTimeBase.Count(); ++step)
        spans.push_back(settings::kTimeBaseChoices[step].value / 1000.0);
    return spans;
}

// The time base's step of a span in ms; -1 for none.
int StepOfSpan(double ms) {
    // Rounded, not truncated, so that a product a hair below the whole number still matches its
    // entry.
    return settings::IndexOfValue(settings::kTimeBase, static_cast<int>(std::lround(ms * 1000)));
}

// Four significant digits: a period of 0.8 ms gives "1.25 kHz", one of 4 ms "250 Hz". The period
// must not be zero.
QString FrequencyText(double periodMs) {
    const double hz = 1000.0 / periodMs;
    return hz >= 1000 ? QStringLiteral("%1 kHz").arg(hz / 1000, 0, 'g', 4)
                      : QStringLiteral("%1 Hz").arg(hz, 0, 'g', 4);
}

QString SpanText(double ms) {
    return ms >= 1000 ? QStringLiteral("%1 s").arg(ms / 1000, 0, 'g', 3)
                      : QStringLiteral("%1 ms").arg(ms, 0, 'g', 3);
}

}  // namespace

// Runs while the main window is still being built, before captureFormats exists, so it only keeps
// the reference; the window's controls are used from Run on.
TAutosetRun::TAutosetRun(TMainForm& owner)
    : QObject(&owner),
      action(NewMenuAction(this, QStringLiteral("Autoset"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A))),
      window(owner) {
    OnTriggered(action, [this] { Run(); });
    waitTimer.setSingleShot(true);
    waitTimer.setInterval(kLongestWaitMs);
    connect(&waitTimer, &QTimer::timeout, this, &TAutosetRun::GaveUp);
    clearTimer.setSingleShot(true);
    clearTimer.setInterval(kToldForMs);
    connect(&clearTimer, &QTimer::timeout, this, [this] { window.chartBand->SetText(kBandKey, QString()); });
}

TAutosetChoice TAutosetRun::Choose() const {
    const TTrace& trace = *window.trace;
    TAutosetInput input;
    // With one channel recorded the second is an empty span.
    input.channels = {trace.Channel(0),
                      trace.ChannelCount() == 2 ? trace.Channel(1) : std::span<const float>()};
    input.rateHz = trace.SampleRateHz();
    // The smallest difference between two levels: 16-bit samples have steps finer than one unit.
    input.step = window.session->Format().bits == 16 ? 1.0 / FINE_PER_SAMPLE : 1.0;
    const TCalibrations& calibrations = window.calibration->Calibrations();
    // An uncalibrated channel counts one volt per unit, so its scale comes out in sample units.
    input.unit = {calibrations[0].voltsPerUnit.value_or(1.0), calibrations[1].voltsPerUnit.value_or(1.0)};
    const std::vector<double> spans = SpansOffered(window.session->ShortestTimeBaseStep());
    input.spansMs = spans;
    return ChooseAutoset(input);
}

void TAutosetRun::Run() {
    // A second run during a look would save the look's own span and mode as the user's, and
    // PutBack would then restore those.
    if (looking) return;
    if (window.trace->LastSweep().empty()) {
        Tell(QStringLiteral("Autoset: no trace to look at yet; nothing changed"));
        emit done();
        return;
    }
    const TAutosetChoice choice = Choose();
    // A steady level or noise may be a piece of a slow wave, so only these two findings are final
    // without a look.
    const bool enough =
        choice.finding == TAutosetFinding::Periodic || choice.finding == TAutosetFinding::Silence;
    if (enough || !StartLooking()) Finish(choice);
}

// Over 200 ms, in Auto mode, one more sweep: a wave too slow for the span on screen shows its period there.
// Only while running, not held, and on a shorter span.
bool TAutosetRun::StartLooking() {
    const int longest = StepOfSpan(kLookMs);
    const int step = window.session->TimeBaseStep();
    if (!window.session->Running() || window.trace->HoldMode() != TSweepHold::Mode::Live || step >= longest)
        return false;
    // Saved before anything changes. At 20,000 Hz the length is 200 * 20000 / 1000 = 4000 frames.
    looking = Look{step, window.triggerControls->normalAction->isChecked(),
                   static_cast<size_t>(std::lround(kLookMs * window.trace->SampleRateHz() / 1000))};
    ChooseStep(longest);
    TTriggerSetup automatic;
    automatic.normal = false;
    window.triggerControls->Apply(automatic);
    sweeps = connect(window.trace.get(), &TTrace::changed, this, &TAutosetRun::SweepCame);
    waitTimer.start();
    return true;
}

void TAutosetRun::SweepCame() {
    // Sweeps of the former span may still come; their length tells them apart, as 2000 frames for
    // 100 ms at 20,000 Hz.
    if (!looking || window.trace->LastSweep().size() != looking->length) return;
    // Disconnected first, since the settings changed below may make the trace report changes
    // again.
    disconnect(sweeps);
    waitTimer.stop();
    const TAutosetChoice choice = Choose();
    if (choice.finding != TAutosetFinding::Periodic && choice.finding != TAutosetFinding::SteadyLevel)
        PutBack();
    // Only after PutBack, which reads it, and before Finish, so that whoever hears done() can
    // start another run.
    looking.reset();
    Finish(choice);
}

void TAutosetRun::GaveUp() {
    if (!looking) return;
    disconnect(sweeps);
    PutBack();
    looking.reset();
    Tell(QStringLiteral("Autoset: no sweep came within a second; nothing changed"));
    emit done();
}

void TAutosetRun::ChooseStep(int step) {
    if (step >= 0 && step != window.session->TimeBaseStep()) window.timeBase->StepAction(step)->trigger();
}

// Needs `looking` set. The span and the trigger mode suffice, as a look changes nothing else.
void TAutosetRun::PutBack() {
    ChooseStep(looking->timeBaseStep);
    TTriggerSetup trigger;
    trigger.normal = looking->normal;
    window.triggerControls->Apply(trigger);
}

void TAutosetRun::Finish(const TAutosetChoice& choice) {
    found = choice;
    const QString channel =
        window.trace->ChannelCount() == 2 ? QStringLiteral(" on Ch%1").arg(choice.channel + 1) : QString();
    switch (choice.finding) {
        case TAutosetFinding::Periodic:
            Apply(choice);
            Tell(QStringLiteral("Autoset: %1%2, %3, %4/div, rising at %5")
                     .arg(FrequencyText(choice.periodMs), channel, SpanText(choice.spanMs),
                          QString::number(choice.scale, 'g', 6) + Unit(choice.channel),
                          QString::number(choice.triggerLevel)));
            break;
        case TAutosetFinding::SteadyLevel:
            Apply(choice);
            Tell(QStringLiteral("Autoset: a steady level%1, no period; %2/div")
                     .arg(channel, QString::number(choice.scale, 'g', 6) + Unit(choice.channel)));
            break;
        case TAutosetFinding::Noise:
            Tell(QStringLiteral("Autoset: noise%1, no period found; nothing changed").arg(channel));
            break;
        case TAutosetFinding::Silence:
            Tell(QStringLiteral("Autoset: silence%1; nothing changed").arg(channel));
            break;
    }
    emit done();
}

QString TAutosetRun::Unit(int channel) const {
    return window.calibration->Calibrations()[channel].voltsPerUnit ? QStringLiteral(" V")
                                                                    : QStringLiteral(" units");
}

// Through the window's own controls, as the user would choose each.
void TAutosetRun::Apply(const TAutosetChoice& choice) {
    // Every channel shown that swings on a scale of its own; the strongest is always fitted.
    for (int channel = 0; channel < window.trace->ChannelCount(); ++channel) {
        const std::optional<TAutosetFit>& fit = choice.fits[channel];
        // A flat channel has no fit; a hidden one is skipped unless the choice rests on it.
        if (!fit || (channel != choice.channel && !window.traceView->ChannelShown(channel))) continue;
        // Read, changed and written back, so that the channel's other settings, such as AC
        // coupling, stay.
        TChannelVertical vertical = window.verticalControls->Vertical(channel);
        vertical.scale = fit->scale;
        vertical.position = fit->position;
        window.verticalControls->SetVertical(channel, vertical);
    }
    TTriggerSetup automatic;
    automatic.normal = false;
    window.triggerControls->Apply(automatic);
    // A steady level gives no period to choose a span or trigger by.
    if (choice.finding != TAutosetFinding::Periodic) return;
    if (window.trace->ChannelCount() == 2) {
        TCaptureSetup capture;
        capture.triggerChannel = choice.channel;
        window.captureFormats->Apply(capture);
    }
    ChooseStep(StepOfSpan(choice.spanMs));
    // The fields left empty are skipped by ApplyPanel, so the span just chosen stays. The trigger
    // channel is already set when the panel's handlers send the whole trigger to the session.
    TPanelSetup panel;
    panel.triggerType = TRIGGER_RISING;
    panel.triggerLevel = choice.triggerLevel;
    window.ApplyPanel(panel);
}

void TAutosetRun::Tell(const QString& text) {
    told = text;
    window.chartBand->SetText(kBandKey, text);
    // Restarts a running timer, so a new text gets its full time; `told` outlasts the band's text.
    clearTimer.start();
}

QAction* TMainForm::CreateAutoset() {
    autoset = new TAutosetRun(*this);
    return autoset->action;
}
