// The test-signal generator: while switched on, it puts a 250 Hz waveform (sine, square or triangle) into its
// road (Road.h). At the default format that is period after period of an 80-sample table (0.05 ms per
// sample), a sample at a time, as fast as the ring accepts them; paced (while a recording runs, so that a
// recording lasts as long as the time it ran), it keeps to the sample rate instead: after every block of
// samples it waits until the block's time has come.
//
// At any other capture format it puts blocks of frames, always paced, each sample worked out from the exact
// phase of a 250 Hz period at that rate (so 250 Hz exactly, at 44,100 Hz too); with two channels, channel 2
// runs a quarter period behind channel 1.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CaptureFormat.h"
#include "Constants.h"
#include "platform/SyncObjects.h"
#include "platform/WorkerThread.h"

class SampleRing;
class TFrameRing;
class TRoad;

constexpr int WAVE_TABLE_SIZE = 80;
static_assert(SAMPLE_RATE_HZ / WAVE_TABLE_SIZE == 250, "one period of a table is 250 Hz on the time axis");
using WaveTable = std::array<int8_t, WAVE_TABLE_SIZE>;

class TGeneratorThread : public platform::WorkerThread {
  public:
    enum Waveform : uint8_t { WAVEFORM_SINE = 0, WAVEFORM_SQUARE = 1, WAVEFORM_TRIANGLE = 2 };

    // Puts into `road`, at its format; the road outlives the generator. An exception that ends the generator
    // is handed to `failed` on the GUI thread.
    TGeneratorThread(bool createSuspended, TRoad& road, std::function<void(const std::string&)> failed = {});
    // The same into the default format's road through `ring`, or another format's through `frames`; the
    // ring outlives the generator.
    TGeneratorThread(bool createSuspended, SampleRing& ring,
                     std::function<void(const std::string&)> failed = {});
    TGeneratorThread(bool createSuspended, TFrameRing& frames, const TCaptureFormat& format,
                     std::function<void(const std::string&)> failed = {});
    ~TGeneratorThread() override;

    void StartGenerating() { runEvent.SetEvent(); }
    void StopGenerating() { runEvent.ResetEvent(); }
    // From any thread; takes effect at the next sample.
    void SetPaced(bool isPaced) { paced.store(isPaced, std::memory_order_relaxed); }
    // Samples a paced generator puts at once before it waits for their time: 5 ms.
    static constexpr int PACED_BLOCK = SAMPLE_RATE_HZ / 200;

    // One period of each waveform, rows in the order of the Waveform codes; peaks at +80 and -80.
    static std::array<WaveTable, 3> BuildWaveTables();
    // A waveform's value at `phase` (0 to 1 over a period), in sample units, peaks at ±80: the tables'
    // shapes, at any resolution.
    static double WaveformAt(Waveform waveform, double phase);

    // Written by the GUI thread while acquisition is stopped; read by the generator for every sample.
    std::atomic<Waveform> waveform{WAVEFORM_SINE};

  protected:
    void Execute() override;

  private:
    TGeneratorThread(bool createSuspended, std::unique_ptr<TRoad> ownRoad, TRoad* road,
                     std::function<void(const std::string&)> failed);
    // The next `frames` frames of the chosen waveform from `at`, at the format, interleaved; returns the
    // position after them.
    int FillFrames(int16_t* into, int32_t frames, int at);
    bool Paced() const;

    const std::unique_ptr<TRoad> ownRoad;  // the road this generator made over a ring it was given
    TRoad& road;
    const TCaptureFormat format;
    std::array<WaveTable, 3> waveTables{};
    platform::Event runEvent{platform::EventReset::Manual, false};
    platform::Event quitEvent{platform::EventReset::Automatic, false};
    // The position within the period: kept across stops, starts and waveform changes. On the block road,
    // the frame within the format's whole number of periods.
    std::atomic<int> position{0};
    std::atomic<bool> paced{false};

  public:
    // For tests: read while the generator is idle.
    int Position() const { return position.load(std::memory_order_relaxed); }
};
