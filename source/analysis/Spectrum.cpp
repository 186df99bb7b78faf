#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

#include "RealTransform.h"

namespace {

// Steps of the table that turns a neighbour's ratio into a tone's offset: 1/2048 bin, linearly interpolated.
constexpr int kOffsetSteps = 1024;
// Double precision's rounding in the transform, relative to its largest bin, stays far below this.
constexpr double kRoundingBelowLargest = 1e-12;
// The noise estimate, leakage left out, settles within a few rounds (each leaves out the bins where the
// leakage exceeds the last estimate's fraction).
constexpr int kNoiseRounds = 8;
// The quality's bins.
enum BinKind : uint8_t { NOISE_BIN, FUNDAMENTAL_BIN, HARMONIC_BIN };

double Decibels(double powerRatio) { return 10.0 * std::log10(powerRatio); }

double PowerRatio(double decibels) { return std::pow(10.0, decibels / 10.0); }

}  // namespace

TSpectrum::TSpectrum(int blockLength, double rateHz, double scale, TWindowFunction windowFunction)
    : length(blockLength),
      sampleRateHz(rateHz),
      fullScale(scale),
      shape(windowFunction),
      blockResponse(shape, blockLength) {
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
    // White noise in neighbouring bins is correlated by the window's squares' first harmonic: 2/3 for Hann, 0
    // for the rectangular window.
    std::complex<double> firstHarmonic = 0;
    for (int n = 0; n < length; ++n)
        firstHarmonic += window[n] * window[n] * std::polar(1.0, -2.0 * std::numbers::pi * n / length);
    neighbourCorrelation = std::abs(firstHarmonic) / sumOfSquares;
    transform = std::make_unique<RealTransform>(length);
    powers.resize(static_cast<size_t>(BinCount()));
    magnitudes.resize(powers.size());
    sortScratch.resize(powers.size());
    binKinds.resize(powers.size());
    noiseBins.reserve(powers.size());
    result.levelsDbfs.resize(powers.size());
    result.harmonics.reserve(powers.size());
    reaches.reserve(powers.size() + 1);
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
    // The THD and the peak's uncertainty too, from the noise the quality finds.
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
    for (size_t k = 0; k < bins; ++k)
        magnitudes[k] = std::sqrt(std::max(meanPowers[k], 0.0) / blocksAveraged);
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
    // Nor is the transform's rounding, which lies some 300 dB below the largest bin (a constant's, at 0 Hz),
    // however far above a median of exact zeros.
    const double largest = *std::max_element(magnitudes.begin(), magnitudes.end());
    if (!(magnitudes[strongest] > largest * kRoundingBelowLargest)) return std::nullopt;
    return MeasureNear(strongest, 0);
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
    if (!result.peak) return;
    const double fundamental = result.peak->frequencyHz;
    for (int h = 2; h * fundamental < sampleRateHz / 2; ++h) {
        const int bin = static_cast<int>(std::lround(h * fundamental / BinWidthHz()));
        if (bin > length / 2 - 1) break;
        // Harmonics lie at least a main lobe apart (the peak lies above the lobe around 0 Hz): one bin either
        // side finds this one's top and never its neighbour's.
        result.harmonics.push_back(MeasureNear(bin, 1));
    }
}

void TSpectrum::MarkBins(double frequencyHz, int halfWidth, uint8_t mark) {
    const double centre = frequencyHz / BinWidthHz();
    MarkBinRange(static_cast<int>(std::floor(centre - halfWidth)) + 1,
                 static_cast<int>(std::ceil(centre + halfWidth)) - 1, mark);
}

void TSpectrum::MarkBinRange(int first, int last, uint8_t mark) {
    // The bounds worked out once: a store of a byte could change any member, as far as the compiler knows.
    const int from = std::max(0, first), to = std::min(BinCount() - 1, last);
    uint8_t* const kinds = binKinds.data();
    for (int k = from; k <= to; ++k) kinds[k] = kinds[k] == NOISE_BIN ? mark : kinds[k];
}

void TSpectrum::MarkLeakage(double least, bool firstRound) {
    const int top = BinCount() - 1;
    const auto mark = [&](const TSpectrumComponent& component, TLeakageReaches& reach, uint8_t kind) {
        const double bins = component.frequencyHz / BinWidthHz();
        const double magnitude = component.amplitude / amplitudePerMagnitude;
        const auto from = [firstRound](int reached) {
            return firstRound ? std::nullopt : std::optional<int>(reached);
        };
        const TLeakageReaches now = {
            blockResponse.Reach(bins, magnitude, -1, least, from(reach.below)),
            blockResponse.Reach(bins, magnitude, +1, least, from(reach.above)),
            // A real tone's mirror images, below 0 Hz and above the sample rate, leak into the band too.
            blockResponse.Reach(-bins, magnitude, +1, least, from(reach.fromImageBelowZero)),
            blockResponse.Reach(length - bins, magnitude, -1, least, from(reach.fromImageAboveRate))};
        if (firstRound) {
            MarkBinRange(now.below, now.above, kind);
            MarkBinRange(0, now.fromImageBelowZero, kind);
            MarkBinRange(now.fromImageAboveRate, top, kind);
        } else {
            // What the last round's reaches hold is marked already: only what they grew by.
            MarkBinRange(now.below, reach.below - 1, kind);
            MarkBinRange(reach.above + 1, now.above, kind);
            MarkBinRange(reach.fromImageBelowZero + 1, now.fromImageBelowZero, kind);
            MarkBinRange(now.fromImageAboveRate, reach.fromImageAboveRate - 1, kind);
        }
        reach = now;
    };
    reaches.resize(result.harmonics.size() + 1);
    mark(*result.peak, reaches[0], FUNDAMENTAL_BIN);
    for (size_t h = 0; h < result.harmonics.size(); ++h)
        mark(result.harmonics[h], reaches[h + 1], HARMONIC_BIN);
}

std::optional<double> TSpectrum::MeanNoise() {
    // Each estimate has fewer bins than the last: only those are looked at again.
    double sum = 0;
    size_t kept = 0;
    for (const int k : noiseBins)
        if (binKinds[k] == NOISE_BIN) {
            sum += magnitudes[k] * magnitudes[k];
            noiseBins[kept++] = k;
        }
    noiseBins.resize(kept);
    if (kept == 0) return std::nullopt;
    return sum / static_cast<double>(kept);
}

void TSpectrum::MeasureQuality() {
    result.quality.reset();
    result.thd.reset();
    result.thdHarmonics = 0;
    if (!result.peak) return;
    std::fill(binKinds.begin(), binKinds.end(), NOISE_BIN);
    MarkBins(result.peak->frequencyHz, shape.LobeHalfWidthBins(), FUNDAMENTAL_BIN);
    for (size_t h = 0; h < result.harmonics.size(); ++h)
        MarkBins(result.peak->frequencyHz * static_cast<double>(h + 2), shape.LobeHalfWidthBins(),
                 HARMONIC_BIN);

    // The bin at half the rate has no mirror image; it is left out, as is everything below 20 Hz.
    const int firstBin =
        std::max(lowestPeakBin, static_cast<int>(std::ceil(QUALITY_LOWEST_HZ / BinWidthHz())));
    const int lastBin = length / 2 - 1;
    // The gaps between the main lobes still hold the tone's leakage, which through a Hann window stays above
    // the noise of a good 16-bit recording tens of bins away: the noise is measured where the window's
    // leakage of the tone and its harmonics lies below it. Each estimate leaves out more bins and is lower,
    // until it settles; where the leakage covers the whole band (a rectangular window, a tone between bins)
    // the last estimate stands, the noise read high, the SNR low.
    noiseBins.clear();
    for (int k = firstBin; k <= lastBin; ++k)
        if (binKinds[k] == NOISE_BIN) noiseBins.push_back(k);
    const std::optional<double> allNoise = MeanNoise();
    if (!allNoise) return;
    double noise = *allNoise;
    // The threshold falls from round to round: a round whose estimate does not fall settles it.
    for (int round = 0; round < kNoiseRounds && noise > 0; ++round) {
        MarkLeakage(noise / PowerRatio(LEAKAGE_BELOW_NOISE_DB), round == 0);
        const std::optional<double> lower = MeanNoise();
        if (!lower) break;
        const bool settled = *lower > 0.99 * noise;
        noise = *lower;
        if (settled) break;
    }

    double residual = 0;
    int fundamentalBinsInBand = 0;
    for (int k = firstBin; k <= lastBin; ++k) {
        if (binKinds[k] == FUNDAMENTAL_BIN)
            ++fundamentalBinsInBand;
        else
            residual += magnitudes[k] * magnitudes[k] * powerPerSquaredMagnitude;
    }
    // Under the fundamental and where it leaks, the noise is taken to be as in the noise bins.
    const double noisePerBin = noise * powerPerSquaredMagnitude;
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
    MeasureThd(noise);
    result.peak->frequencyUncertaintyHz = PeakUncertaintyHz(noise);
}

void TSpectrum::MeasureThd(double noisePerBin) {
    double power = 0;
    for (const TSpectrumComponent& harmonic : result.harmonics) {
        // Its largest bin, against the noise's mean in a bin.
        const double bins = harmonic.frequencyHz / BinWidthHz();
        const double response = shape.Response(std::abs(bins - std::round(bins)));
        const double largest = harmonic.amplitude * response / amplitudePerMagnitude;
        if (largest * largest < noisePerBin * PowerRatio(HARMONIC_ABOVE_NOISE_DB)) continue;
        // The noise in that bin adds its mean power to the harmonic's.
        const double noiseAmplitude = std::sqrt(noisePerBin) * amplitudePerMagnitude / response;
        power += std::max(harmonic.amplitude * harmonic.amplitude - noiseAmplitude * noiseAmplitude, 0.0);
        ++result.thdHarmonics;
    }
    if (result.thdHarmonics > 0) result.thd = std::sqrt(power) / result.peak->amplitude;
}

double TSpectrum::PeakUncertaintyHz(double noisePerBin) const {
    // The offset comes from the ratio of the neighbour's magnitude to the largest bin's; the noise moves each
    // by its in-phase part (half its mean power), and the tone's mirror image below 0 Hz leaks into both.
    const double bins = result.peak->frequencyHz / BinWidthHz();
    const double nearest = std::round(bins);
    const double offset = std::abs(bins - nearest);
    const double ratio = shape.Response(1.0 - offset) / shape.Response(offset);
    const double largest = result.peak->amplitude * shape.Response(offset) / amplitudePerMagnitude;
    const double tone = result.peak->amplitude / amplitudePerMagnitude;
    const double neighbour = nearest + (bins >= nearest ? 1.0 : -1.0);
    const double imageOnLargest = tone * shape.ResponseInBlock(nearest + bins, length);
    const double imageOnNeighbour = tone * shape.ResponseInBlock(neighbour + bins, length);
    const double spread = std::sqrt(noisePerBin / 2.0);
    // Through the window, neighbouring bins share much of their noise, which moves their ratio less.
    const double ratioUncertainty =
        std::sqrt(spread * spread * (1.0 + ratio * ratio - 2.0 * ratio * neighbourCorrelation) +
                  ratio * ratio * imageOnLargest * imageOnLargest + imageOnNeighbour * imageOnNeighbour) /
        largest;
    // How fast the ratio changes with the offset there.
    const double below = std::max(0.0, offset - 0.01), above = std::min(0.5, offset + 0.01);
    const auto ratioAt = [this](double o) { return shape.Response(1.0 - o) / shape.Response(o); };
    const double slope = (ratioAt(above) - ratioAt(below)) / (above - below);
    return ratioUncertainty / slope * BinWidthHz();
}
