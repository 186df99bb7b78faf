#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "RealTransform.h"

namespace {

// A peak below the bottom of the spectrum's chart is no peak.
constexpr double kLowestPeakDbfs = -100.0;
// Steps of the table that turns a neighbour's ratio into a tone's offset: 1/2048 bin, linearly interpolated.
constexpr int kOffsetSteps = 1024;
// The quality's bins.
enum BinKind : uint8_t { NOISE_BIN, FUNDAMENTAL_BIN, HARMONIC_BIN };

double Decibels(double powerRatio) { return 10.0 * std::log10(powerRatio); }

}  // namespace

TSpectrum::TSpectrum(int blockLength, double rateHz, double scale, TWindowFunction windowFunction)
    : length(blockLength), sampleRateHz(rateHz), fullScale(scale), shape(windowFunction) {
    if (length < 64 || (length & (length - 1)) != 0)
        throw std::invalid_argument("the spectrum's length must be a power of two of at least 64");
    // Periodic windows: a sine centred on a bin then fills exactly the bins of the window's main lobe, which
    // the interpolation below relies on.
    window = shape.Values(length);
    double sumOfSquares = 0;
    for (double w : window) sumOfSquares += w * w;
    // A sine of amplitude A centred on a bin gives that bin a magnitude of A * N * gain / 2.
    amplitudePerMagnitude = 2.0 / (length * shape.CoherentGain());
    // Parseval's theorem: the squared magnitudes of both halves sum to N * sum(x^2 w^2); for noise, or a tone
    // over its whole lobe, that is N * mean(x^2) * sum(w^2).
    powerPerSquaredMagnitude = 2.0 / (length * sumOfSquares);
    // The DC offset fills the main lobe around bin 0: a peak is sought just above it.
    lowestPeakBin = shape.LobeHalfWidthBins() + 1;
    neighbourRatios.resize(kOffsetSteps + 1);
    for (int i = 0; i <= kOffsetSteps; ++i) {
        const double offset = 0.5 * i / kOffsetSteps;
        neighbourRatios[i] = shape.Response(1.0 - offset) / shape.Response(offset);
    }
    transform = std::make_unique<RealTransform>(length);
    powers.resize(static_cast<size_t>(BinCount()));
    magnitudes.resize(powers.size());
    sortScratch.resize(powers.size());
    binKinds.resize(powers.size());
    result.levelsDbfs.resize(powers.size());
    result.harmonics.reserve(powers.size());
}

TSpectrum::~TSpectrum() = default;

void TSpectrum::SetAveraging(TAveraging chosen) {
    if (chosen.kind != TAveraging::OFF && chosen.count < 1)
        throw std::invalid_argument("an average is of at least one spectrum");
    averaging = chosen;
    blocksAveraged = 0;
    oldestInHistory = 0;
    meanPowers.assign(averaging.kind == TAveraging::OFF ? 0 : powers.size(), 0.0);
    history.assign(averaging.kind == TAveraging::LATEST ? powers.size() * averaging.count : 0, 0.0f);
    history.shrink_to_fit();
}

void TSpectrum::SetPeakHold(bool on) {
    peakHold = on;
    heldValid = false;
    result.heldDbfs.clear();
    if (on) result.heldDbfs.resize(powers.size());
}

const TSpectrumResult& TSpectrum::Analyse(std::span<const int8_t> samples) {
    CheckLength(samples.size());
    for (int n = 0; n < length; ++n) transform->real[n] = samples[n] * window[n];
    return AnalyseInput();
}

const TSpectrumResult& TSpectrum::Analyse(std::span<const float> samples) {
    CheckLength(samples.size());
    for (int n = 0; n < length; ++n) transform->real[n] = samples[n] * window[n];
    return AnalyseInput();
}

void TSpectrum::CheckLength(size_t samples) const {
    if (samples != static_cast<size_t>(length))
        throw std::invalid_argument("the spectrum analyses blocks of its own length");
}

const TSpectrumResult& TSpectrum::AnalyseInput() {
    Transform();
    Average();
    for (size_t k = 0; k < magnitudes.size(); ++k) {
        // Bins 0 and N/2 have no mirror image: a constant (or a sine at half the rate) puts all of its
        // amplitude there, not half.
        const bool edge = k == 0 || k + 1 == magnitudes.size();
        result.levelsDbfs[k] = LevelDbfs(magnitudes[k] * amplitudePerMagnitude * (edge ? 0.5 : 1.0));
    }
    Hold();
    result.peak = FindPeak();
    MeasureHarmonics();
    MeasureQuality();
    return result;
}

void TSpectrum::Transform() {
    transform->Forward();
    for (size_t k = 0; k < powers.size(); ++k) powers[k] = transform->Power(static_cast<int>(k));
}

void TSpectrum::Average() {
    switch (averaging.kind) {
        case TAveraging::OFF:
            for (size_t k = 0; k < powers.size(); ++k) magnitudes[k] = std::sqrt(powers[k]);
            result.averaged = 1;
            return;
        case TAveraging::LATEST:
            AverageLatest();
            break;
        case TAveraging::EXPONENTIAL:
            AverageExponentially();
            break;
    }
    result.averaged = blocksAveraged;
}

void TSpectrum::AverageLatest() {
    // A running sum over a ring of the latest spectra: the oldest leaves as the newest comes in its slot.
    const size_t bins = powers.size();
    float* slot = history.data() + static_cast<size_t>(oldestInHistory) * bins;
    const bool full = blocksAveraged == averaging.count;
    for (size_t k = 0; k < bins; ++k) {
        if (full) meanPowers[k] -= slot[k];
        slot[k] = static_cast<float>(powers[k]);
        meanPowers[k] += slot[k];
    }
    if (!full) ++blocksAveraged;
    oldestInHistory = (oldestInHistory + 1) % averaging.count;
    if (oldestInHistory == 0) {
        // Once a round, the sums afresh from what they sum: the rounding of the subtractions never builds up.
        std::fill(meanPowers.begin(), meanPowers.end(), 0.0);
        for (int i = 0; i < averaging.count; ++i)
            for (size_t k = 0; k < bins; ++k) meanPowers[k] += history[static_cast<size_t>(i) * bins + k];
    }
    for (size_t k = 0; k < bins; ++k) magnitudes[k] = std::sqrt(std::max(meanPowers[k], 0.0) / blocksAveraged);
}

void TSpectrum::AverageExponentially() {
    if (blocksAveraged < averaging.count) ++blocksAveraged;
    const double weight = 1.0 / blocksAveraged;
    for (size_t k = 0; k < powers.size(); ++k) {
        meanPowers[k] += (powers[k] - meanPowers[k]) * weight;
        magnitudes[k] = std::sqrt(meanPowers[k]);
    }
}

double TSpectrum::LevelDbfs(double amplitude) const {
    const double floorAmplitude = fullScale * std::pow(10.0, FLOOR_DBFS / 20.0);
    return 20.0 * std::log10(std::max(amplitude, floorAmplitude) / fullScale);
}

void TSpectrum::Hold() {
    if (!peakHold) return;
    if (!heldValid) {
        std::copy(result.levelsDbfs.begin(), result.levelsDbfs.end(), result.heldDbfs.begin());
        heldValid = true;
        return;
    }
    for (size_t k = 0; k < result.levelsDbfs.size(); ++k)
        result.heldDbfs[k] = std::max(result.heldDbfs[k], result.levelsDbfs[k]);
}

std::optional<TSpectrumComponent> TSpectrum::FindPeak() {
    const int lastBin = length / 2 - 1;  // the interpolation looks one bin further
    int strongest = lowestPeakBin;
    for (int k = lowestPeakBin; k <= lastBin; ++k)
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
    // The sine lies between bin k and its larger neighbour; the window's response fixes the neighbour's
    // magnitude relative to bin k's for each offset, and so the offset from that ratio.
    const bool above = magnitudes[k + 1] >= magnitudes[k - 1];
    const double neighbour = above ? magnitudes[k + 1] : magnitudes[k - 1];
    const double offset = magnitudes[k] > 0 ? OffsetFromNeighbourRatio(neighbour / magnitudes[k]) : 0.0;
    TSpectrumComponent component;
    component.frequencyHz = (k + (above ? offset : -offset)) * BinWidthHz();
    component.amplitude = magnitudes[k] * amplitudePerMagnitude / shape.Response(offset);
    component.levelDbfs = LevelDbfs(component.amplitude);
    return component;
}

double TSpectrum::OffsetFromNeighbourRatio(double ratio) const {
    // Below the ratio of a tone on the bin (noise, or another tone near), the tone is taken to be on it.
    if (ratio <= neighbourRatios.front()) return 0.0;
    if (ratio >= neighbourRatios.back()) return 0.5;
    const auto above = std::upper_bound(neighbourRatios.begin(), neighbourRatios.end(), ratio);
    const auto step = above - neighbourRatios.begin() - 1;
    const double fraction = (ratio - above[-1]) / (above[0] - above[-1]);
    return 0.5 * (static_cast<double>(step) + fraction) / kOffsetSteps;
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
        // Harmonics lie at least a main lobe apart (the peak lies above the lobe around 0 Hz): one bin either
        // side finds this one's top and never its neighbour's.
        result.harmonics.push_back(MeasureNear(bin, 1));
        power += result.harmonics.back().amplitude * result.harmonics.back().amplitude;
    }
    if (!result.harmonics.empty()) result.thd = std::sqrt(power) / result.peak->amplitude;
}

void TSpectrum::MarkBins(double frequencyHz, int halfWidth, uint8_t mark) {
    const double centre = frequencyHz / BinWidthHz();
    const int first = std::max(0, static_cast<int>(std::floor(centre - halfWidth)) + 1);
    const int last = std::min(BinCount() - 1, static_cast<int>(std::ceil(centre + halfWidth)) - 1);
    for (int k = first; k <= last; ++k)
        if (binKinds[k] == NOISE_BIN) binKinds[k] = mark;
}

void TSpectrum::MeasureQuality() {
    result.quality.reset();
    if (!result.peak) return;
    // The fundamental's and the harmonics' leakage is left out as far as the window spreads it (a harmonic
    // 40 dB down still leaks more than a quiet noise floor through a Hann window's sidelobes), but no further
    // than half way to the next harmonic.
    const double fundamentalBins = result.peak->frequencyHz / BinWidthHz();
    const int halfWidth = std::max(shape.LobeHalfWidthBins(),
                                   std::min(shape.LeakageHalfWidthBins(), static_cast<int>(fundamentalBins / 2)));
    std::fill(binKinds.begin(), binKinds.end(), NOISE_BIN);
    MarkBins(result.peak->frequencyHz, halfWidth, FUNDAMENTAL_BIN);
    for (size_t h = 0; h < result.harmonics.size(); ++h)
        MarkBins(result.peak->frequencyHz * static_cast<double>(h + 2), halfWidth, HARMONIC_BIN);

    // The bin at half the rate has no mirror image; it is left out, as is everything below 20 Hz.
    const int firstBin = std::max(lowestPeakBin, static_cast<int>(std::ceil(QUALITY_LOWEST_HZ / BinWidthHz())));
    const int lastBin = length / 2 - 1;
    double residual = 0, noise = 0;
    int noiseBins = 0, fundamentalBinsInBand = 0;
    for (int k = firstBin; k <= lastBin; ++k) {
        const double power = magnitudes[k] * magnitudes[k] * powerPerSquaredMagnitude;
        if (binKinds[k] == FUNDAMENTAL_BIN) {
            ++fundamentalBinsInBand;
            continue;
        }
        residual += power;
        if (binKinds[k] == NOISE_BIN) {
            noise += power;
            ++noiseBins;
        }
    }
    if (noiseBins == 0) return;
    // Under the fundamental and its harmonics, the noise is taken to be as in the other bins.
    const double noisePerBin = noise / noiseBins;
    const double signal = result.peak->amplitude * result.peak->amplitude / 2.0;
    // A digital tone alone leaves only the transform's rounding: ratios stop at -300 dB.
    const double least = signal * 1e-30;
    const double noiseAndDistortion = std::max(residual + noisePerBin * fundamentalBinsInBand, least);
    const double noiseAlone = std::max(noisePerBin * (lastBin - firstBin + 1), least);
    TSignalQuality quality;
    quality.thdPlusNoiseDb = Decibels(noiseAndDistortion / (signal + noiseAndDistortion));
    quality.sinadDb = -quality.thdPlusNoiseDb;
    quality.snrDb = Decibels(signal / noiseAlone);
    result.quality = quality;
}
