// Speed figures for the frequency response, without any audio. Not part of the test run.
// - sweep: a 10 Hz to 20 kHz measurement with a 1 s sweep at 48 kHz: what it costs beyond the sweep itself,
//   making the excitation and its inverse filter before it plays, and the analysis once it is recorded (the
//   deconvolution, the round trip, the harmonics and the noise); next to what it plays ("played_s")
// - stepped: a stepped measurement of 100 points over the same range: making its excitation, and its
//   analysis; next to what it plays, which the sweep's length bounds from below
#include <benchmark/benchmark.h>

#include <cmath>

#include "SteppedSineMeasurement.h"
#include "SweepMeasurement.h"

namespace {

constexpr double kRate = 48000;

TResponseSettings Range() {
    TResponseSettings settings;
    settings.startHz = 10;
    settings.stopHz = 20000;
    settings.rateHz = kRate;
    settings.level = 0.5;
    return settings;
}

TSweepSettings Sweep() {
    TSweepSettings settings;
    settings.response = Range();
    settings.sweepSeconds = 1;
    return settings;
}

TSteppedSineSettings HundredPoints() {
    TSteppedSineSettings settings;
    settings.response = Range();
    // 99 steps over the range's 3.3 decades.
    settings.response.pointsPerDecade = 99 / std::log10(2000.0);
    return settings;
}

// What comes back through a gentle low-pass, so that the analysis has a response to read.
std::vector<float> Back(const std::vector<float>& excitation) {
    std::vector<float> back(excitation.size());
    float state = 0;
    for (size_t i = 0; i < excitation.size(); ++i) back[i] = state = 0.5f * state + 0.5f * excitation[i];
    return back;
}

void SweepPreparation(benchmark::State& state) {
    for (auto _ : state) {
        TSweepMeasurement measurement(Sweep());
        benchmark::DoNotOptimize(measurement.Excitation().data());
    }
    state.counters["played_s"] = TSweepMeasurement(Sweep()).Excitation().size() / kRate;
}
BENCHMARK(SweepPreparation)->Unit(benchmark::kMillisecond);

void SweepAnalysis(benchmark::State& state) {
    TSweepMeasurement measurement(Sweep());
    const std::vector<float> back = Back(measurement.Excitation());
    for (auto _ : state) {
        const TResponse response = measurement.Analyse({back, {}});
        if (response.verdict != TResponseVerdict::Measured) state.SkipWithError("not measured");
        benchmark::DoNotOptimize(response.points.data());
    }
    state.counters["played_s"] = measurement.Excitation().size() / kRate;
    state.counters["points"] = static_cast<double>(measurement.Analyse({back, {}}).points.size());
}
BENCHMARK(SweepAnalysis)->Unit(benchmark::kMillisecond);

void SteppedPreparation(benchmark::State& state) {
    for (auto _ : state) {
        TSteppedSineMeasurement measurement(HundredPoints());
        benchmark::DoNotOptimize(measurement.Excitation().data());
    }
}
BENCHMARK(SteppedPreparation)->Unit(benchmark::kMillisecond);

void SteppedAnalysis(benchmark::State& state) {
    TSteppedSineMeasurement measurement(HundredPoints());
    const std::vector<float> back = Back(measurement.Excitation());
    for (auto _ : state) {
        const TResponse response = measurement.Analyse({back, {}});
        if (response.verdict != TResponseVerdict::Measured || response.points.size() != 100)
            state.SkipWithError("not 100 points measured");
        benchmark::DoNotOptimize(response.points.data());
    }
    state.counters["played_s"] = measurement.Excitation().size() / kRate;
}
BENCHMARK(SteppedAnalysis)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
