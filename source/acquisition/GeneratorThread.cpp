#include "GeneratorThread.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "SampleRing.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPacedBlockDuration = std::chrono::duration_cast<Clock::duration>(
    std::chrono::duration<double>(static_cast<double>(TGeneratorThread::PACED_BLOCK) / SAMPLE_RATE_HZ));

// Holds the samples to the sample rate by a deadline per block, so that over any stretch the count of
// samples follows the clock: a block that comes late (a busy machine, a full ring) is followed by the next
// at once, until the generator has caught up.
class Pace {
  public:
    void Restart() {
        due = Clock::now();
        inBlock = 0;
    }
    void CountOne() {
        if (++inBlock < TGeneratorThread::PACED_BLOCK) return;
        inBlock = 0;
        due += kPacedBlockDuration;
        std::this_thread::sleep_until(due);
    }

  private:
    Clock::time_point due;
    int inBlock = 0;
};

}  // namespace

TGeneratorThread::TGeneratorThread(bool createSuspended, SampleRing& sampleRing,
                                   std::function<void(const std::string&)> failed)
    : WorkerThread(createSuspended), ring(sampleRing) {
    OnFatalException(std::move(failed));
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
    Pace pace;
    bool pacing = false;
    for (;;) {
        // A pace does not count the time the generator was switched off.
        if (!runEvent.IsSignalled()) pacing = false;
        // Quit first: with both events set the thread ends without producing.
        if (platform::WaitForAny(handles, 2) == 0) return;
        const int at = position.load(std::memory_order_relaxed);
        // A closed ring takes nothing more: the window is closing, and so is this thread.
        if (!ring.Put(waveTables[waveform.load(std::memory_order_relaxed)][at])) return;
        position.store((at + 1) % WAVE_TABLE_SIZE, std::memory_order_relaxed);
        if (!paced.load(std::memory_order_relaxed)) {
            pacing = false;
            continue;
        }
        if (!pacing) pace.Restart();
        pacing = true;
        pace.CountOne();
    }
}
