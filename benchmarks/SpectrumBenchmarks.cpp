// Speed figures for the spectrum window. Not part of the test run.
// - fft: one real-input transform of 4,096 points, on the two FFT libraries Debian ships: FFTW (double, as
//   the program uses it, planned by measuring or by estimating; and single precision) and KissFFT (single
//   precision, the only build Debian has); and what making FFTW's plan costs, once
// - analysis: TSpectrum::Analyse, everything from samples to levels, peak and distortion; and at 65,536
//   points, the largest FFT size, without averaging, averaging the latest 64 spectra, and exponentially
// - update at 65,536 points: one whole update of the window with averaging of 64 and peak hold on (analysis,
//   the chart's points a pixel column apiece, the readout with THD+N and the harmonics), and its render
// - update: one whole update of the window (analysis, the chart's 2,049 points, the readout) and one
//   render of it, next to the main chart's plot and render of a 200-point sweep
// - tap: the painter's per-sample cost of the stream tap while the spectrum is closed and while it is open,
//   and samples per second through the ring and a painter without a tap, next to one with a closed tap
#include <benchmark/benchmark.h>
#include <fftw3.h>
#ifdef HAVE_KISSFFT
#include <kiss_fftr.h>
#endif

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QMenu>
#include <QPixmap>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "ChartView.h"
#include "GeneratorThread.h"
#include "MainFormImpl.h"
#include "PainterThread.h"
#include "SampleRing.h"
#include "Spectrum.h"
#include "SpectrumWindow.h"
#include "StreamTap.h"
#include "Trace.h"
#include "TraceView.h"
#include "platform/GuiThread.h"
#include "platform/QtEventLoop.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/DiscardingSink.h"

namespace {

constexpr int kPoints = TStreamTap::DEFAULT_LENGTH;

// A windowed block of the generator's square wave, as the analysis hands it to the transform.
template <typename Real>
std::vector<Real> SquareBlock() {
    const WaveTable square = TGeneratorThread::BuildWaveTables()[TGeneratorThread::WAVEFORM_SQUARE];
    std::vector<Real> block(kPoints);
    for (int n = 0; n < kPoints; ++n)
        block[n] = static_cast<Real>(square[n % WAVE_TABLE_SIZE] * 0.5 *
                                     (1 - std::cos(2 * std::numbers::pi * n / kPoints)));
    return block;
}

std::vector<int8_t> SquareSamples() {
    const WaveTable square = TGeneratorThread::BuildWaveTables()[TGeneratorThread::WAVEFORM_SQUARE];
    std::vector<int8_t> samples(kPoints);
    for (int n = 0; n < kPoints; ++n) samples[n] = square[n % WAVE_TABLE_SIZE];
    return samples;
}

void BM_FftFftwDouble(benchmark::State& state) {
    const unsigned flags = state.range(0) ? FFTW_MEASURE : FFTW_ESTIMATE;
    double* input = fftw_alloc_real(kPoints);
    fftw_complex* output = fftw_alloc_complex(kPoints / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(kPoints, input, output, flags);
    const std::vector<double> block = SquareBlock<double>();
    for (auto _ : state) {
        std::copy(block.begin(), block.end(), input);
        fftw_execute(plan);
        benchmark::DoNotOptimize(output[51][0]);
    }
    fftw_destroy_plan(plan);
    fftw_free(output);
    fftw_free(input);
    state.SetLabel(state.range(0) ? "planned by measuring" : "planned by estimating");
}
BENCHMARK(BM_FftFftwDouble)->Arg(1)->Arg(0);

void BM_FftFftwFloat(benchmark::State& state) {
    float* input = fftwf_alloc_real(kPoints);
    fftwf_complex* output = fftwf_alloc_complex(kPoints / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kPoints, input, output, FFTW_MEASURE);
    const std::vector<float> block = SquareBlock<float>();
    for (auto _ : state) {
        std::copy(block.begin(), block.end(), input);
        fftwf_execute(plan);
        benchmark::DoNotOptimize(output[51][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(output);
    fftwf_free(input);
}
BENCHMARK(BM_FftFftwFloat);

#ifdef HAVE_KISSFFT
void BM_FftKissFloat(benchmark::State& state) {
    kiss_fftr_cfg config = kiss_fftr_alloc(kPoints, 0, nullptr, nullptr);
    std::vector<kiss_fft_scalar> input(kPoints);
    std::vector<kiss_fft_cpx> output(kPoints / 2 + 1);
    const std::vector<float> block = SquareBlock<float>();
    for (auto _ : state) {
        std::copy(block.begin(), block.end(), input.begin());
        kiss_fftr(config, input.data(), output.data());
        benchmark::DoNotOptimize(output[51].r);
    }
    kiss_fftr_free(config);
}
BENCHMARK(BM_FftKissFloat);
#endif

// Making a plan, by measuring or by estimating. FFTW remembers what it measured ("wisdom"); forgetting it
// makes every plan a first one, as when the program starts.
void BM_FftwPlanning(benchmark::State& state) {
    const unsigned flags = state.range(0) ? FFTW_MEASURE : FFTW_ESTIMATE;
    double* input = fftw_alloc_real(kPoints);
    fftw_complex* output = fftw_alloc_complex(kPoints / 2 + 1);
    for (auto _ : state) {
        fftw_forget_wisdom();
        fftw_plan plan = fftw_plan_dft_r2c_1d(kPoints, input, output, flags);
        fftw_destroy_plan(plan);
    }
    fftw_free(output);
    fftw_free(input);
    state.SetLabel(state.range(0) ? "by measuring" : "by estimating");
}
BENCHMARK(BM_FftwPlanning)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SpectrumAnalyse(benchmark::State& state) {
    TSpectrum spectrum(kPoints, SAMPLE_RATE_HZ, 128.0);
    const std::vector<int8_t> samples = SquareSamples();
    for (auto _ : state) benchmark::DoNotOptimize(spectrum.Analyse(samples).thd);
}
BENCHMARK(BM_SpectrumAnalyse)->Unit(benchmark::kMicrosecond);

void BM_SpectrumWindowUpdateAndRender(benchmark::State& state) {
    TMainForm form;
    form.show();
    form.spectrumWindow->show();
    QCoreApplication::processEvents();
    const std::vector<int8_t> square = SquareSamples();
    const std::vector<float> samples(square.begin(), square.end());
    const std::span<const float> block(samples.data(), kPoints);
    QPixmap target(form.spectrumWindow->size());
    for (auto _ : state) {
        form.spectrumWindow->ShowSpectrumOf(block);
        if (state.range(0)) static_cast<QWidget*>(form.spectrumWindow)->render(&target);
    }
    state.SetLabel(state.range(0) ? "update and render" : "update alone");
}
BENCHMARK(BM_SpectrumWindowUpdateAndRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::vector<float> SquareSamplesOf(int length) {
    const WaveTable square = TGeneratorThread::BuildWaveTables()[TGeneratorThread::WAVEFORM_SQUARE];
    std::vector<float> samples(static_cast<size_t>(length));
    for (int n = 0; n < length; ++n) samples[n] = square[n % WAVE_TABLE_SIZE];
    return samples;
}

constexpr int kLargest = TStreamTap::MAX_LENGTH;
const TAveraging kBenchmarkedAveragings[] = {{}, {TAveraging::LATEST, 64}, {TAveraging::EXPONENTIAL, 16}};
const char* const kAveragingNames[] = {"no averaging", "the latest 64", "exponential, 1/16"};

void BM_SpectrumAnalyseLargest(benchmark::State& state) {
    TSpectrum spectrum(kLargest, SAMPLE_RATE_HZ, 128.0);
    spectrum.SetAveraging(kBenchmarkedAveragings[state.range(0)]);
    const std::vector<float> samples = SquareSamplesOf(kLargest);
    for (auto _ : state) benchmark::DoNotOptimize(spectrum.Analyse(samples).thd);
    state.SetLabel(kAveragingNames[state.range(0)]);
}
BENCHMARK(BM_SpectrumAnalyseLargest)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The window's menu as a user would choose: 65,536 points, averaging of 64, peak hold, THD+N and harmonics.
void ChooseInSpectrumMenu(TSpectrumWindow* window, const QStringList& path) {
    QList<QAction*> entries = window->ChartView()->actions();
    for (const QString& text : path)
        for (QAction* entry : entries)
            if (entry->text() == text) {
                if (QMenu* menu = entry->menu<QMenu*>())
                    entries = menu->actions();
                else
                    entry->trigger();
                break;
            }
}

void BM_SpectrumWindowUpdateLargestAveraged(benchmark::State& state) {
    TMainForm form;
    form.show();
    TSpectrumWindow* window = form.spectrumWindow;
    window->show();
    for (const QStringList& path :
         {QStringList{"FFT size", "65,536"}, QStringList{"Averaging", "64"}, QStringList{"Peak hold"},
          QStringList{"THD+N, SINAD, SNR"}, QStringList{"Harmonic levels"}})
        ChooseInSpectrumMenu(window, path);
    QCoreApplication::processEvents();
    const std::vector<float> samples = SquareSamplesOf(kLargest);
    QPixmap target(window->size());
    for (auto _ : state) {
        window->ShowSpectrumOf(samples);
        if (state.range(0)) static_cast<QWidget*>(window)->render(&target);
    }
    state.SetLabel(state.range(0) ? "update and render" : "update alone");
}
BENCHMARK(BM_SpectrumWindowUpdateLargestAveraged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: the main chart's plot and render of a 10 ms sweep, which the painter asks 100 times a
// second.
void BM_MainChartPlotAndRender(benchmark::State& state) {
    TMainForm form;
    form.show();
    QCoreApplication::processEvents();
    std::vector<float> sweep(200);
    for (size_t i = 0; i < sweep.size(); ++i) sweep[i] = static_cast<int8_t>(i * 7);
    QPixmap target(form.Chart->size());
    for (auto _ : state) {
        form.trace->Plot(TSweep{{sweep}});
        static_cast<QWidget*>(form.Chart)->render(&target);
    }
}
BENCHMARK(BM_MainChartPlotAndRender)->Unit(benchmark::kMillisecond);

void BM_StreamTapAdd(benchmark::State& state) {
    TStreamTap tap;
    if (state.range(0)) {
        tap.SetWanted(true);
        tap.Publish();  // as at the end of a sweep: the painter collects from now on
    }
    int8_t sample = 0;
    for (auto _ : state) {
        tap.Add(sample);
        sample = static_cast<int8_t>(sample + 1);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) ? "spectrum open" : "spectrum closed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StreamTapAdd)->Arg(0)->Arg(1);

// Samples through the ring into the painter, the plots stubbed out: a painter without a tap, next to one
// with the tap of a closed spectrum window.
void BM_RingIntoPainter(benchmark::State& state) {
    TDiscardingSink nowhere;
    SampleRing ring;
    TStreamTap tap;
    auto painter = std::make_unique<TPainterThread>(false, ring, nowhere, state.range(0) ? &tap : nullptr);
    painter->SetTimeBase(0);
    constexpr int kSamples = 1'000'000;
    for (auto _ : state) {
        std::atomic<bool> produced{false};
        std::thread producer([&] {
            for (int i = 0; i < kSamples; ++i) ring.Put(static_cast<int8_t>(i));
            produced = true;
        });
        while (!produced || ring.FreeSlots() != SAMPLE_BUFFER_SIZE) platform::GuiThread::ServePending();
        producer.join();
    }
    painter.reset();
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.SetLabel(state.range(0) ? "closed tap" : "no tap");
}
BENCHMARK(BM_RingIntoPainter)
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::GuiThread::AttachToQtEventLoop();
    platform::audio::WaveInDriver::Install(std::make_shared<platform::audio::ScriptedWaveIn>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
