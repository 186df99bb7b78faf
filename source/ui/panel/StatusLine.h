// The instrument panel's status line: what a bench scope shows at a glance. The capture format and its rate,
// the time a division spans, the trigger's state and the samples lost, written from plain values so that
// the line is worked out apart from any widget.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The trigger's state, as a bench scope names it.
enum class TTriggerState : uint8_t {
    Triggered,  // the sweep shown began at a crossing
    Waiting,    // Normal mode waits for a crossing, or a single sweep is armed
    Auto,       // sweeps run free: no trigger chosen, or Auto mode found no crossing
    Roll,       // the trace scrolls in from the right as samples come (a long span, no trigger)
    Stopped,    // nothing is recorded or generated
    Hold,       // the trace on screen is held
};

// What the trigger's state follows from.
struct TAcquisitionState {
    bool running = false;
    bool held = false;
    bool armed = false;
    bool waiting = false;        // Normal mode lets sweeps pass for want of a crossing
    bool lastAtTrigger = false;  // the sweep last handed over began at a crossing
    bool rolling = false;        // the time base rolls with the trigger set now
};
TTriggerState TriggerStateOf(const TAcquisitionState& state);
// "Trig'd", "Waiting", "Auto", "Roll", "Stopped", "Hold".
QString TriggerStateName(TTriggerState state);

// The time one division spans, from its length in ms: "10 ms/div", "500 µs/div", "1 s/div".
QString SpanPerDivision(double divisionMs);

struct TStatus {
    QString format;                    // "8-bit mono, 20,000 Hz"
    std::optional<double> divisionMs;  // none in X-Y mode, where the axis is a level
    TTriggerState trigger = TTriggerState::Stopped;
    uint64_t lost = 0;  // frames the device dropped since it was opened

    bool operator==(const TStatus&) const = default;
};
// The line, its parts set apart: "8-bit mono, 20,000 Hz · 10 ms/div · Trig'd · Lost 0".
QString StatusText(const TStatus& status);

QT_BEGIN_NAMESPACE
class QFontMetrics;
QT_END_NAMESPACE

// The status in two lines of at most `width` pixels each in `metrics`: the format, cut short with "…" where
// it is too long, then the division, the trigger's state and the samples lost, which are never cut.
QStringList StatusLines(const TStatus& status, const QFontMetrics& metrics, int width);
