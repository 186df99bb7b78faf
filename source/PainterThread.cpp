#include "PainterThread.h"

#include <QChartView>
#include <QLineSeries>
#include <QList>
#include <QPen>
#include <QValueAxis>

#include "MainFormImpl.h"
#include "platform/Assertions.h"

namespace {

// Time-span code -> last slot of a sweep (10, 20, 50, 100, 200 ms).
constexpr std::array<int32_t, 5> kLastIndexOfTimeBase = {199, 399, 999, 1999, 3999};

}  // namespace

TPainterThread::TPainterThread(bool createSuspended, TMainForm& form)
    : WorkerThread(createSuspended), mainForm(form), series(new QLineSeries()) {
    // A thin red line without antialiasing: drawing 4,000 points stays well under a millisecond.
    series->setPen(QPen(Qt::red, 1));
    series->setPointsVisible(false);
    mainForm.Chart->chart()->addSeries(series);
    series->attachAxis(mainForm.BottomAxis());
    series->attachAxis(mainForm.LeftAxis());
    sweepIndex = 0;
    SetTimeBase(4);
    triggered = false;
    previousSample = 0;
    StartThread();
}

TPainterThread::~TPainterThread() {
    quitEvent.SetEvent();
    // Serves a plot the painter may be waiting for, so the painter reaches its next wait and sees quitEvent.
    EndThread();
    mainForm.Chart->chart()->removeSeries(series);
    delete series;
}

void TPainterThread::SetTimeBase(int code) {
    if (code >= 0 && code < static_cast<int>(kLastIndexOfTimeBase.size()))
        lastIndex.store(kLastIndexOfTimeBase[code], std::memory_order_relaxed);
    PLATFORM_ASSERT(lastIndex.load(std::memory_order_relaxed) < SWEEP_BUFFER_SIZE, "Assertion failure");
}

bool TPainterThread::TriggerFires(uint8_t type, int8_t level, int8_t previous, int8_t sample) {
    switch (type) {
        case TRIGGER_RISING:
            return sample >= level && sample > previous && previous < level;
        case TRIGGER_FALLING:
            return sample <= level && sample < previous && previous > level;
        default:
            return false;
    }
}

void TPainterThread::Execute() {
    platform::WaitableObject* const handles[] = {&quitEvent, mainForm.semFilled.get()};
    for (;;) {
        // The quit event comes first, so it wins over samples still waiting in the ring.
        const int signalled = platform::WaitForAny(handles, 2);
        if (signalled == 0) return;
        if (signalled != 1) continue;
        AddSample(mainForm.sampleBuffer[mainForm.readIndex]);
        mainForm.readIndex = (mainForm.readIndex + 1) % SAMPLE_BUFFER_SIZE;
        // The slot is freed only now, after its sample has been fully processed (and plotted, if it ended a
        // sweep).
        mainForm.semFree->Release(1);
    }
}

void TPainterThread::AddSample(int8_t s) {
    sweep[sweepIndex] = s;
    // sweepIndex stays below the longest sweep whatever lastIndex does, so sweep is never written outside.
    sweepIndex = (sweepIndex + 1) % (lastIndex.load(std::memory_order_relaxed) + 1);
    if (sweepIndex == 0) {
        Synchronize([this] { PlotSweep(); });
    } else if (!triggered && TriggerFires(triggerType.load(std::memory_order_relaxed),
                                          triggerLevel.load(std::memory_order_relaxed), previousSample, s)) {
        triggered = true;
        sweep[0] = s;
        sweepIndex = 1;
    }
    previousSample = s;
}

void TPainterThread::PlotSweep() {
    const int32_t last = lastIndex.load(std::memory_order_relaxed);
    QList<QPointF> points(last + 1);
    double x = 0.0;  // a running sum, as a time axis of 0.05 ms steps would be drawn by hand
    for (int32_t i = 0; i <= last; ++i) {
        points[i] = QPointF(x, sweep[i]);
        x += SAMPLE_PERIOD_MS;
    }
    // One call replaces every point; appending them one by one would redraw the line each time.
    series->replace(points);
    SetAxisRange(mainForm.BottomAxis(), 0.0, points.back().x());
    triggered = false;
}
