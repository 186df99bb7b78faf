#include "GeneratorThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "FrameRing.h"
#include "SampleRing.h"

namespace {

using Clock = std::chrono::steady_clock;

// Blocks of 5 ms, each made before its deadline.
constexpr int kPacedBlocksPerSecond = 200;
static_assert(TGeneratorThread::PACED_BLOCK == SAMPLE_RATE_HZ / kPacedBlocksPerSecond);

// Holds the samples to the sample rate by a deadline per block of `blockSize` samples (or frames), so that
// over any stretch the count of samples follows the clock: a block that comes late (a busy machine, a full
// ring) is followed by the next at once, until the generator has caught up.
class Pace {
  public:
    explicit Pace(int32_t size) : blockSize(size) {}
    void Restart() {
        due = Clock::now();
        inBlock = 0;
    }
    void Count(int32_t samples) {
        inBlock += samples;
        if (inBlock < blockSize) return;
        inBlock = 0;
        due += kBlockDuration;
        std::this_thread::sleep_until(due);
    }

  private:
    static constexpr auto kBlockDuration =
        std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / kPacedBlocksPerSecond;
    const int32_t blockSize;
    Clock::time_point due;
    int32_t inBlock = 0;
};

}  // namespace

TGeneratorThread::TGeneratorThread(bool createSuspended, SampleRing& sampleRing,
                                   std::function<void(const std::string&)> failed)
    : WorkerThread(createSuspended), ring(&sampleRing) {
    OnFatalException(std::move(failed));
    StartThread("generator");
}

TGeneratorThread::TGeneratorThread(bool createSuspended, TFrameRing& frames, const TCaptureFormat& captureFormat,
                                   std::function<void(const std::string&)> failed)
    : WorkerThread(createSuspended), frameRing(&frames), format(captureFormat) {
    OnFatalException(std::move(failed));
    StartThread("generator");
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

double TGeneratorThread::WaveformAt(Waveform waveform, double phase) {
    switch (waveform) {
        case WAVEFORM_SQUARE:
            return phase < 0.5 ? 80.0 : -80.0;
        case WAVEFORM_TRIANGLE:
            return phase < 0.25 ? 320.0 * phase : phase < 0.75 ? 80.0 - 320.0 * (phase - 0.25)
                                                               : 320.0 * (phase - 0.75) - 80.0;
        default:
            return 80.0 * std::sin(2.0 * std::numbers::pi * phase);
    }
}

void TGeneratorThread::Execute() {
    if (ring)
        ProduceSamples();
    else
        ProduceFrames();
}

void TGeneratorThread::ProduceFrames() {
    // A paced block at a time.
    const auto blockFrames = static_cast<int32_t>(format.rateHz / kPacedBlocksPerSecond);
    std::vector<int16_t> block(static_cast<size_t>(blockFrames) * format.channels);
    const auto copy = [](const int16_t* from, int16_t* to, int32_t count) {
        std::copy_n(from, count, to);
        return from + count;
    };
    platform::WaitableObject* const handles[] = {&quitEvent, &runEvent};
    Pace pace(blockFrames);
    bool pacing = false;
    for (;;) {
        // As for samples below.
        if (!runEvent.IsSignalled()) pacing = false;
        if (platform::WaitForAny(handles, 2) == 0) return;
        if (!pacing) pace.Restart();
        pacing = true;
        FillFrames(block.data(), blockFrames);
        if (!frameRing->Put(block.data(), blockFrames, format.channels, copy)) return;
        pace.Count(blockFrames);
    }
}

void TGeneratorThread::FillFrames(int16_t* into, int32_t frames) {
    const Waveform chosen = waveform.load(std::memory_order_relaxed);
    const auto rate = static_cast<int64_t>(format.rateHz);
    int at = position.load(std::memory_order_relaxed);
    const auto fine = [this](double value) {
        // 8-bit samples are whole, as the tables' are (truncated toward zero); 16-bit ones in 1/256.
        const double scaled =
            format.bits == 8 ? std::trunc(value) * FINE_PER_SAMPLE : std::round(value * FINE_PER_SAMPLE);
        return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
    };
    for (int32_t i = 0; i < frames; ++i) {
        // 250 periods a second: the phase of frame `at` is exact, and a second holds whole periods.
        const double phase = static_cast<double>(at * 250 % rate) / static_cast<double>(rate);
        *into++ = fine(WaveformAt(chosen, phase));
        if (format.channels == 2)
            *into++ = fine(WaveformAt(chosen, phase < 0.25 ? phase + 0.75 : phase - 0.25));
        at = static_cast<int>((at + 1) % rate);
    }
    position.store(at, std::memory_order_relaxed);
}

void TGeneratorThread::ProduceSamples() {
    waveTables = BuildWaveTables();
    platform::WaitableObject* const handles[] = {&quitEvent, &runEvent};
    Pace pace(PACED_BLOCK);
    bool pacing = false;
    for (;;) {
        // A pace does not count the time the generator was switched off.
        if (!runEvent.IsSignalled()) pacing = false;
        // Quit first: with both events set the thread ends without producing.
        if (platform::WaitForAny(handles, 2) == 0) return;
        const int at = position.load(std::memory_order_relaxed);
        // A closed ring takes nothing more: the window is closing, and so is this thread.
        if (!ring->Put(waveTables[waveform.load(std::memory_order_relaxed)][at])) return;
        position.store((at + 1) % WAVE_TABLE_SIZE, std::memory_order_relaxed);
        if (!paced.load(std::memory_order_relaxed)) {
            pacing = false;
            continue;
        }
        if (!pacing) pace.Restart();
        pacing = true;
        pace.Count(1);
    }
}
