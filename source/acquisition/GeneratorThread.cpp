#include "GeneratorThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "Road.h"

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

TGeneratorThread::TGeneratorThread(bool createSuspended, TRoad& theRoad,
                                   std::function<void(const std::string&)> failed)
    : TGeneratorThread(createSuspended, nullptr, &theRoad, std::move(failed)) {}

TGeneratorThread::TGeneratorThread(bool createSuspended, SampleRing& ring,
                                   std::function<void(const std::string&)> failed)
    : TGeneratorThread(createSuspended, std::make_unique<TSampleRoad>(ring), nullptr, std::move(failed)) {}

TGeneratorThread::TGeneratorThread(bool createSuspended, TFrameRing& frames,
                                   const TCaptureFormat& captureFormat,
                                   std::function<void(const std::string&)> failed)
    : TGeneratorThread(createSuspended, std::make_unique<TFrameRoad>(frames, captureFormat), nullptr,
                       std::move(failed)) {}

TGeneratorThread::TGeneratorThread(bool createSuspended, std::unique_ptr<TRoad> madeRoad, TRoad* givenRoad,
                                   std::function<void(const std::string&)> failed)
    : WorkerThread(createSuspended),
      ownRoad(std::move(madeRoad)),
      road(givenRoad ? *givenRoad : *ownRoad),
      format(road.Format()) {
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
            return phase < 0.25   ? 320.0 * phase
                   : phase < 0.75 ? 80.0 - 320.0 * (phase - 0.25)
                                  : 320.0 * (phase - 0.75) - 80.0;
        default:
            return 80.0 * std::sin(2.0 * std::numbers::pi * phase);
    }
}

// Only the default format's generator runs ahead of the clock, while no recording paces it.
bool TGeneratorThread::Paced() const { return paced.load(std::memory_order_relaxed) || !format.IsDefault(); }

void TGeneratorThread::Execute() {
    waveTables = BuildWaveTables();
    // At the default format a sample at a time, so that a stop, a waveform or a pacing takes effect at the
    // next sample; at any other a paced block at a time.
    const auto paceFrames = static_cast<int32_t>(format.rateHz / kPacedBlocksPerSecond);
    const int32_t putFrames = format.IsDefault() ? 1 : paceFrames;
    std::vector<int16_t> frames(static_cast<size_t>(putFrames) * format.channels);
    platform::WaitableObject* const handles[] = {&quitEvent, &runEvent};
    Pace pace(paceFrames);
    bool pacing = false;
    for (;;) {
        // A pace does not count the time the generator was switched off.
        if (!runEvent.IsSignalled()) pacing = false;
        // Quit first: with both events set the thread ends without producing.
        if (platform::WaitForAny(handles, 2) == 0) return;
        const int next = FillFrames(frames.data(), putFrames, position.load(std::memory_order_relaxed));
        // A closed ring takes nothing more: the window is closing, and so is this thread.
        if (!road.PutFrames(frames.data(), putFrames)) return;
        position.store(next, std::memory_order_relaxed);
        if (!Paced()) {
            pacing = false;
            continue;
        }
        if (!pacing) pace.Restart();
        pacing = true;
        pace.Count(putFrames);
    }
}

int TGeneratorThread::FillFrames(int16_t* into, int32_t frames, int at) {
    const Waveform chosen = waveform.load(std::memory_order_relaxed);
    if (format.IsDefault()) {
        // The tables, a period of 80 samples, shifted up.
        for (int32_t i = 0; i < frames; ++i, at = (at + 1) % WAVE_TABLE_SIZE)
            into[i] = static_cast<int16_t>(waveTables[chosen][at] * static_cast<int>(FINE_PER_SAMPLE));
        return at;
    }
    const auto rate = static_cast<int64_t>(format.rateHz);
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
    return at;
}
