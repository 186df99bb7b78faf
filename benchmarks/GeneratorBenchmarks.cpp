// The function generator's cost per sample for each waveform at 192 kHz stereo: one Render of 1,024 frames
// an iteration, reported as samples a second (a frame is two samples). Not part of the test run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "FunctionGenerator.h"

namespace {

using generator::TWaveform;

constexpr double kRate = 192000;
constexpr std::size_t kFrames = 1024;

struct TBenchWave {
    const char* name;
    TWaveform waveform;
    double hz;
    bool burst;
};
// Waves with edges at 1 kHz and at 20 kHz: the band-limited edges cost in proportion to their number.
const TBenchWave kWaves[] = {
    {"sine 1 kHz", TWaveform::Sine, 1000, false},
    {"square 1 kHz", TWaveform::Square, 1000, false},
    {"square 20 kHz", TWaveform::Square, 20000, false},
    {"triangle 1 kHz", TWaveform::Triangle, 1000, false},
    {"triangle 20 kHz", TWaveform::Triangle, 20000, false},
    {"sawtooth 1 kHz", TWaveform::Sawtooth, 1000, false},
    {"sawtooth 20 kHz", TWaveform::Sawtooth, 20000, false},
    {"pulse 1 kHz", TWaveform::Pulse, 1000, false},
    {"white noise", TWaveform::WhiteNoise, 1000, false},
    {"pink noise", TWaveform::PinkNoise, 1000, false},
    {"dc", TWaveform::Dc, 1000, false},
    {"sweep 20 Hz - 20 kHz", TWaveform::Sweep, 1000, false},
    {"multitone of 16", TWaveform::Multitone, 1000, false},
    {"arbitrary 1 kHz", TWaveform::Arbitrary, 1000, false},
    {"sine burst 1 kHz", TWaveform::Sine, 1000, true},
};

generator::TChannelSettings Settings(const TBenchWave& wave) {
    generator::TChannelSettings s;
    s.waveform = wave.waveform;
    s.frequencyHz = wave.hz;
    s.levelDbfs = -10;
    s.sweep = {20, 20000, 10, true};
    s.multitone.count = generator::kMaxTones;
    for (std::size_t i = 0; i < s.multitone.count; ++i) s.multitone.tones[i] = {100.0 * (i + 1), -12};
    s.burst = {wave.burst, 4, 4};
    std::vector<float> period(1000);
    for (std::size_t i = 0; i < period.size(); ++i) period[i] = std::sin(2 * M_PI * i / period.size());
    s.table = generator::MakeWaveTable(period).table;
    return s;
}

void BM_GeneratorPerSample(benchmark::State& state) {
    const TBenchWave& wave = kWaves[state.range(0)];
    state.SetLabel(wave.name);
    generator::TFunctionGenerator generator;
    generator.SetSampleRate(kRate);
    generator.SetSettings({{Settings(wave), Settings(wave)}, 90});
    generator.SetOutputOn(true);
    std::vector<float> buffer(2 * kFrames);
    generator.Render(buffer.data(), kFrames, 2);  // the fade-in begun, the settings taken up
    for (auto _ : state) {
        generator.Render(buffer.data(), kFrames, 2);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // Items are samples: nanoseconds a sample are 10^9 / items_per_second; a core's share at 192 kHz stereo
    // is 384,000 / items_per_second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrames) * 2);
}
BENCHMARK(BM_GeneratorPerSample)->DenseRange(0, std::size(kWaves) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
