#include "Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>

namespace {

// The lowest bins hold a DC offset (a Hann window spreads it over bins 0 and 1): the peak is sought above.
constexpr int kLowestPeakBin = 3;
// A peak below the bottom of the spectrum's chart is no peak.
constexpr double kLowestPeakDbfs = -100.0;

// FFTW's planner is not thread-safe (only executing a plan is): every plan is made and destroyed under this.
std::mutex& PlannerLock() {
    static std::mutex lock;
    return lock;
}

// The magnitude of a Hann window's transform at `offset` bins from a sine's frequency, relative to its value
// on the sine's own bin: sinc(offset) / (1 - offset^2).
double HannResponse(double offset) {
    if (offset == 0.0) return 1.0;
    const double x = std::numbers::pi * offset;
    return std::sin(x) / (x * (1.0 - offset * offset));
}

}  // namespace

struct TSpectrum::Fftw {
    explicit Fftw(int length)
        : input(fftw_alloc_real(static_cast<size_t>(length))),
          output(fftw_alloc_complex(static_cast<size_t>(length / 2 + 1))) {
        std::lock_guard planning(PlannerLock());
        // Estimated, not measured: at 4,096 points the estimated plan transforms as fast as the measured one
        // (4 us), and measuring would cost a quarter of a second of CPU when the window is made.
        plan = fftw_plan_dft_r2c_1d(length, input, output, FFTW_ESTIMATE);
    }
    ~Fftw() {
        std::lock_guard planning(PlannerLock());
        fftw_destroy_plan(plan);
        fftw_free(output);
        fftw_free(input);
    }
    double* input;
    fftw_complex* output;
    fftw_plan plan = nullptr;
};

TSpectrum::TSpectrum(int blockLength, double rateHz, double scale)
    : length(blockLength), sampleRateHz(rateHz), fullScale(scale) {
    if (length < 64 || (length & (length - 1)) != 0)
        throw std::invalid_argument("the spectrum's length must be a power of two of at least 64");
    // The periodic Hann window: its transform is exactly three bins wide for a sine centred on a bin, which
    // the interpolation below relies on.
    window.resize(static_cast<size_t>(length));
    double sum = 0;
    for (int n = 0; n < length; ++n) {
        window[n] = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * n / length));
        sum += window[n];
    }
    // A sine of amplitude A centred on a bin gives that bin a magnitude of A * sum / 2.
    amplitudePerMagnitude = 2.0 / sum;
    fftw = std::make_unique<Fftw>(length);
    magnitudes.resize(static_cast<size_t>(BinCount()));
    sortScratch.resize(magnitudes.size());
    result.levelsDbfs.resize(magnitudes.size());
    result.harmonics.reserve(magnitudes.size());
}

TSpectrum::~TSpectrum() = default;

const TSpectrumResult& TSpectrum::Analyse(std::span<const int8_t> samples) {
    CheckLength(samples.size());
    for (int n = 0; n < length; ++n) fftw->input[n] = samples[n] * window[n];
    return AnalyseInput();
}

const TSpectrumResult& TSpectrum::Analyse(std::span<const float> samples) {
    CheckLength(samples.size());
    for (int n = 0; n < length; ++n) fftw->input[n] = samples[n] * window[n];
    return AnalyseInput();
}

void TSpectrum::CheckLength(size_t samples) const {
    if (samples != static_cast<size_t>(length))
        throw std::invalid_argument("the spectrum analyses blocks of its own length");
}

const TSpectrumResult& TSpectrum::AnalyseInput() {
    Transform();
    const double floorAmplitude = fullScale * std::pow(10.0, FLOOR_DBFS / 20.0);
    for (size_t k = 0; k < magnitudes.size(); ++k) {
        // Bins 0 and N/2 have no mirror image: a constant (or a sine at half the rate) puts all of its
        // amplitude there, not half.
        const bool edge = k == 0 || k + 1 == magnitudes.size();
        const double amplitude = magnitudes[k] * amplitudePerMagnitude * (edge ? 0.5 : 1.0);
        result.levelsDbfs[k] = 20.0 * std::log10(std::max(amplitude, floorAmplitude) / fullScale);
    }
    result.peak = FindPeak();
    MeasureHarmonics();
    return result;
}

void TSpectrum::Transform() {
    fftw_execute(fftw->plan);
    for (size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = std::hypot(fftw->output[k][0], fftw->output[k][1]);
}

std::optional<TSpectrumComponent> TSpectrum::FindPeak() {
    const int lastBin = length / 2 - 1;  // the interpolation looks one bin further
    int strongest = kLowestPeakBin;
    for (int k = kLowestPeakBin; k <= lastBin; ++k)
        if (magnitudes[k] > magnitudes[strongest]) strongest = k;
    // The median bin stands for the noise floor: a tone, or a few harmonics, occupy only a few bins.
    std::copy(magnitudes.begin(), magnitudes.end(), sortScratch.begin());
    const auto middle = sortScratch.begin() + static_cast<std::ptrdiff_t>(sortScratch.size() / 2);
    std::nth_element(sortScratch.begin(), middle, sortScratch.end());
    const double prominence = std::pow(10.0, PEAK_PROMINENCE_DB / 20.0);
    if (!(magnitudes[strongest] > *middle * prominence)) return std::nullopt;
    const TSpectrumComponent peak = MeasureNear(strongest, 0);
    if (peak.levelDbfs < kLowestPeakDbfs) return std::nullopt;
    return peak;
}

TSpectrumComponent TSpectrum::MeasureNear(int bin, int reach) const {
    const int lastBin = length / 2 - 1;
    int k = std::clamp(bin - reach, 1, lastBin);
    for (int j = k + 1; j <= std::min(bin + reach, lastBin); ++j)
        if (magnitudes[j] > magnitudes[k]) k = j;
    // The sine lies between bin k and its larger neighbour. For a Hann window the ratio r of the neighbour's
    // magnitude to bin k's gives the sine's offset from bin k exactly: r = (1 + d) / (2 - d), so
    // d = (2r - 1) / (r + 1); at d = 0 the neighbour is 6 dB down (r = 1/2).
    const bool above = magnitudes[k + 1] >= magnitudes[k - 1];
    const double neighbour = above ? magnitudes[k + 1] : magnitudes[k - 1];
    double offset = 0;
    if (magnitudes[k] > 0) {
        const double r = neighbour / magnitudes[k];
        offset = std::clamp((2.0 * r - 1.0) / (r + 1.0), 0.0, 0.5);
    }
    TSpectrumComponent component;
    component.frequencyHz = (k + (above ? offset : -offset)) * BinWidthHz();
    component.amplitude = magnitudes[k] * amplitudePerMagnitude / HannResponse(offset);
    const double floorAmplitude = fullScale * std::pow(10.0, FLOOR_DBFS / 20.0);
    component.levelDbfs = 20.0 * std::log10(std::max(component.amplitude, floorAmplitude) / fullScale);
    return component;
}

void TSpectrum::MeasureHarmonics() {
    result.harmonics.clear();
    result.thd.reset();
    if (!result.peak) return;
    const double fundamental = result.peak->frequencyHz;
    double power = 0;
    for (int h = 2; h * fundamental < sampleRateHz / 2; ++h) {
        const int bin = static_cast<int>(std::lround(h * fundamental / BinWidthHz()));
        if (bin > length / 2 - 1) break;
        // Harmonics lie at least kLowestPeakBin bins apart: one bin either side finds this one's top and
        // never its neighbour's.
        result.harmonics.push_back(MeasureNear(bin, 1));
        power += result.harmonics.back().amplitude * result.harmonics.back().amplitude;
    }
    if (!result.harmonics.empty()) result.thd = std::sqrt(power) / result.peak->amplitude;
}
