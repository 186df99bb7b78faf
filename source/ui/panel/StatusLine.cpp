#include "StatusLine.h"

#include <QFontMetrics>
#include <QStringList>
#include <cmath>

TTriggerState TriggerStateOf(const TAcquisitionState& state) {
    // A held trace stays as it is whether or not anything runs behind it.
    if (state.held) return TTriggerState::Hold;
    if (!state.running) return TTriggerState::Stopped;
    // A rolling trace waits for no crossing and shows no sweep begun at one.
    if (state.rolling) return TTriggerState::Roll;
    if (state.armed || state.waiting) return TTriggerState::Waiting;
    return state.lastAtTrigger ? TTriggerState::Triggered : TTriggerState::Auto;
}

QString TriggerStateName(TTriggerState state) {
    switch (state) {
        case TTriggerState::Triggered:
            return QStringLiteral("Trig'd");
        case TTriggerState::Waiting:
            return QStringLiteral("Waiting");
        case TTriggerState::Auto:
            return QStringLiteral("Auto");
        case TTriggerState::Roll:
            return QStringLiteral("Roll");
        case TTriggerState::Stopped:
            return QStringLiteral("Stopped");
        case TTriggerState::Hold:
            return QStringLiteral("Hold");
    }
    return QString();
}

namespace {

// A value with at most three significant digits, and no trailing zeros: 10, 2.5, 0.05.
QString Plain(double value) { return QString::number(value, 'g', 3); }

}  // namespace

QString SpanPerDivision(double divisionMs) {
    if (divisionMs >= 1000.0) return QStringLiteral("%1 s/div").arg(Plain(divisionMs / 1000.0));
    if (divisionMs >= 1.0) return QStringLiteral("%1 ms/div").arg(Plain(divisionMs));
    return QString::fromUtf8("%1 µs/div").arg(Plain(divisionMs * 1000.0));
}

namespace {

const QString kBetweenParts = QString::fromUtf8(" · ");

// The division, the trigger's state and the samples lost: "10 ms/div · Trig'd · Lost 0".
QString StateText(const TStatus& status) {
    QStringList parts{status.divisionMs ? SpanPerDivision(*status.divisionMs) : QStringLiteral("X-Y")};
    parts << TriggerStateName(status.trigger);
    parts << QStringLiteral("Lost %1").arg(status.lost);
    return parts.join(kBetweenParts);
}

}  // namespace

QString StatusText(const TStatus& status) { return status.format + kBetweenParts + StateText(status); }

QStringList StatusLines(const TStatus& status, const QFontMetrics& metrics, int width) {
    return {metrics.elidedText(status.format, Qt::ElideRight, width), StateText(status)};
}
