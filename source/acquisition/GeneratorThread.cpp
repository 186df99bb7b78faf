#include "GeneratorThread.h"

#include <cmath>
#include <numbers>

#include "SampleRing.h"

TGeneratorThread::TGeneratorThread(bool createSuspended, SampleRing& sampleRing)
    : WorkerThread(createSuspended), ring(sampleRing) {
    StartThread();
}

TGeneratorThread::~TGeneratorThread() {
    runEvent.ResetEvent();
    quitEvent.SetEvent();
    // The painter still takes samples, so a generator waiting for a free slot gets one and then sees
    // quitEvent.
    EndThread();
}

std::array<WaveTable, 3> TGeneratorThread::BuildWaveTables() {
    std::array<WaveTable, 3> tables{};
    for (int i = 0; i < WAVE_TABLE_SIZE; ++i) {
        // Truncated toward zero, in this order of operations: entry 2 is 12 (from 12.51), entry 41 is -6.
        tables[WAVEFORM_SINE][i] =
            static_cast<int8_t>(std::trunc(std::sin(i / 80.0 * 2.0 * std::numbers::pi) * 80.0));
        tables[WAVEFORM_SQUARE][i] = static_cast<int8_t>(i < 40 ? 80 : -80);
        tables[WAVEFORM_TRIANGLE][i] = static_cast<int8_t>(i < 20   ? i * 80 / 20
                                                           : i < 60 ? 80 - (i - 20) * 160 / 40
                                                                    : (i - 60) * 80 / 20 - 80);
    }
    return tables;
}

void TGeneratorThread::Execute() {
    waveTables = BuildWaveTables();
    platform::WaitableObject* const handles[] = {&quitEvent, &runEvent};
    for (;;) {
        // Quit first: with both events set the thread ends without producing.
        if (platform::WaitForAny(handles, 2) == 0) return;
        const int at = position.load(std::memory_order_relaxed);
        // A closed ring takes nothing more: the window is closing, and so is this thread.
        if (!ring.Put(waveTables[waveform.load(std::memory_order_relaxed)][at])) return;
        position.store((at + 1) % WAVE_TABLE_SIZE, std::memory_order_relaxed);
    }
}
