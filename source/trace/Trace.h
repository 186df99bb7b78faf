// The trace as data: the last sweep the painter handed over (a channel or two, and their rate), apart from
// any chart. It lives on the GUI
// thread; the painter hands each full sweep to Plot through its synchronised call. Whoever shows or reads the
// sweep (the chart, the readouts, the spectrum, the exports) reads LastSweep() and follows changed(). Held
// (or armed for a single sweep), it lets the painter's sweeps pass by and keeps the one on screen.
#pragma once

#include <QObject>
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "SweepHold.h"
#include "SweepSink.h"

class TTrace : public QObject, public TSweepSink {
    Q_OBJECT

  public:
    TTrace() = default;

    // On the GUI thread: keeps `sweep` as the last sweep and announces it with changed(). Held, or armed and
    // `start` not the single sweep, it changes nothing.
    void Plot(const TSweep& sweep, const TSweepStart& start) override;
    // A sweep that begins now, with no trigger.
    void Plot(const TSweep& sweep) { Plot(sweep, TSweepStart{false, false, Arming()}); }

    // The sweep on screen: channel 1, and each channel (0 or 1; channel 2 is empty unless recorded).
    const std::vector<float>& LastSweep() const { return lastSweep[0]; }
    const std::vector<float>& Channel(int channel) const { return lastSweep[channel == 1 ? 1 : 0]; }
    int ChannelCount() const { return lastSweep[1].empty() ? 1 : 2; }
    // The frames of the span the sweep ends: more than its length while a roll has not filled its span
    // (TSweep::spanFrames), the sweep standing at the span's right end after LeadingFrames() empty ones.
    size_t SpanFrames() const { return std::max(lastSweep[0].size(), spanFrames); }
    size_t LeadingFrames() const { return SpanFrames() - lastSweep[0].size(); }
    double SampleRateHz() const { return sampleRateHz; }
    double SamplePeriodMs() const { return 1000.0 / sampleRateHz; }

    // Hold and single sweep; each change is followed by holdChanged().
    TSweepHold::Mode HoldMode() const { return hold.Current(); }
    void Resume();
    void Hold();
    void ArmSingleSweep();
    // Read by the painter, from its own thread, when a sweep begins.
    uint32_t Arming() const override { return hold.Arming(); }
    // Every sweep the painter has handed over, shown or not.
    uint64_t SweepsHandedOver() const { return handedOver; }
    // Normal mode: whether the painter lets sweeps pass for want of a crossing, since the last it handed
    // over. Each change is followed by waitingChanged().
    void Waiting() override;
    bool IsWaiting() const { return waiting; }

  signals:
    void changed();
    void holdChanged();
    void waitingChanged();

  private:
    std::array<std::vector<float>, 2> lastSweep;
    double sampleRateHz = SAMPLE_RATE_HZ;
    size_t spanFrames = 0;
    TSweepHold hold;
    uint64_t handedOver = 0;
    bool waiting = false;
};
