// The spectrum analysis, apart from any window: a block of samples in, the magnitude spectrum in dBFS
// out, with the strongest component (its frequency and level interpolated between bins), the total
// harmonic distortion of that component, and its THD+N, SINAD and SNR. A window (Hann unless chosen
// otherwise), then FFTW's real-input transform; successive spectra may be averaged, and their maxima held.
//
// Levels are in dBFS: a sine whose amplitude is the full scale (128 for 8-bit samples) reads 0 dBFS, whether
// its frequency falls on a bin or between two.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "WindowFunction.h"

class RealTransform;

// One component of the spectrum: where it is and how strong, both interpolated between bins.
struct TSpectrumComponent {
    double frequencyHz = 0;
    double levelDbfs = 0;
    double amplitude = 0;  // in sample units: 128 is the full scale of 8-bit samples
    // The peak's only: the standard uncertainty of its frequency, from the noise in its bins.
    double frequencyUncertaintyHz = 0;
};

// The strongest component against everything else in the band from 20 Hz (or the first bin above the DC
// offset's, if higher) to half the sample rate, as audio analysers give them. With S the fundamental's power,
// D its harmonics' and N the noise's (everything else; under the tone and its harmonics, the mean noise of
// the bins that no leakage of the tone or its harmonics reaches):
struct TSignalQuality {
    double thdPlusNoiseDb = 0;  // 10 log10((D + N) / (S + D + N)): the residual without the fundamental
    double sinadDb = 0;         // 10 log10((S + D + N) / (D + N)): -THD+N
    double snrDb = 0;           // 10 log10(S / N): the harmonics left out
};

// How successive spectra combine, bin by bin, in power (noise averages towards its mean level, steady tones
// keep theirs).
struct TAveraging {
    enum Kind {
        OFF,
        // The mean of the latest `count` spectra (of those so far, until there are `count`).
        LATEST,
        // Each new spectrum weighs 1/count in the mean (the first `count` equally, as they come).
        EXPONENTIAL,
    };
    Kind kind = OFF;
    int count = 1;
    bool operator==(const TAveraging&) const = default;
};

struct TSpectrumResult {
    // One level per bin, from 0 Hz (bin 0) to half the sample rate (the last bin), BinWidthHz() apart.
    // Silence reads TSpectrum::FLOOR_DBFS.
    std::vector<double> levelsDbfs;
    // How many spectra `levelsDbfs` is the mean of: 1 without averaging.
    int averaged = 1;
    // With peak hold on, each bin's highest level since the hold began or was reset; empty otherwise.
    std::vector<double> heldDbfs;
    // The strongest component above the lowest bins (which hold the DC offset), when one stands out of the
    // noise; none for silence or noise.
    std::optional<TSpectrumComponent> peak;
    // The peak's harmonics (2, 3, ...) below half the sample rate, in order.
    std::vector<TSpectrumComponent> harmonics;
    // sqrt(sum of the harmonics' powers) / the peak's amplitude: 0.01 is 1 %, over the harmonics that stand
    // HARMONIC_ABOVE_NOISE_DB above the noise, less the noise's share of their bins. None without a peak or
    // without such a harmonic below half the sample rate.
    std::optional<double> thd;
    // How many harmonics the THD sums.
    int thdHarmonics = 0;
    // None without a peak.
    std::optional<TSignalQuality> quality;
};

class TSpectrum {
  public:
    // Levels below this (silence, above all) read as this.
    static constexpr double FLOOR_DBFS = -200.0;
    // A peak stands at least this far above the spectrum's median level (its noise floor), however low.
    static constexpr double PEAK_PROMINENCE_DB = 20.0;
    // A harmonic counts in the THD when its largest bin stands this far above the mean noise of a bin (noise
    // alone reaches it in one of three bins about once in 7,000).
    static constexpr double HARMONIC_ABOVE_NOISE_DB = 10.0;
    // The noise is measured in the bins where the window's leakage of the tone and its harmonics is at least
    // this far below it.
    static constexpr double LEAKAGE_BELOW_NOISE_DB = 20.0;
    // THD+N, SINAD and SNR leave out what lies below this (hum, drift).
    static constexpr double QUALITY_LOWEST_HZ = 20.0;

    // Blocks of `length` samples (a power of two, at least 64) taken at `sampleRateHz`, full scale
    // `fullScale`, through `window`.
    TSpectrum(int length, double sampleRateHz, double fullScale,
              TWindowFunction window = TWindowFunction::Hann);
    ~TSpectrum();
    TSpectrum(const TSpectrum&) = delete;
    TSpectrum& operator=(const TSpectrum&) = delete;

    int Length() const { return length; }
    int BinCount() const { return length / 2 + 1; }
    double BinWidthHz() const { return sampleRateHz / length; }
    double SampleRateHz() const { return sampleRateHz; }
    TWindowFunction Window() const { return shape.Function(); }

    // Starts the averaging afresh with the next block. Allocates what the averaging keeps (with LATEST,
    // `count` spectra).
    void SetAveraging(TAveraging averaging);
    TAveraging Averaging() const { return averaging; }
    // Starts holding each bin's highest level with the next block, or stops.
    void SetPeakHold(bool on);
    bool PeakHold() const { return peakHold; }
    // The hold starts afresh with the next block.
    void ResetPeakHold() { heldValid = false; }

    // Analyses exactly Length() samples. The result is valid until the next call; nothing is allocated after
    // the first call.
    const TSpectrumResult& Analyse(std::span<const int8_t> samples);
    // The same for samples in sample units of any resolution.
    const TSpectrumResult& Analyse(std::span<const float> samples);

  private:
    void CheckLength(size_t samples) const;
    // The windowed block is in FFTW's input.
    const TSpectrumResult& AnalyseInput();
    void Transform();
    void Average();
    void AverageLatest();
    void AverageExponentially();
    double LevelDbfs(double amplitude) const;
    void Hold();
    std::optional<TSpectrumComponent> FindPeak();
    // The component whose bin is the largest within `reach` bins of `bin`, interpolated.
    TSpectrumComponent MeasureNear(int bin, int reach) const;
    // A tone's offset from bin k towards its larger neighbour (0 to 0.5), from the neighbour's magnitude
    // relative to bin k's.
    double OffsetFromNeighbourRatio(double ratio) const;
    void MeasureHarmonics();
    void MeasureQuality();
    // The mean squared magnitude of the bins in `noiseBins` still noise, which are all that it keeps; none
    // without one.
    std::optional<double> MeanNoise();
    // How far a component's leakage reaches, in bins: below and above it, and from its mirror images below
    // 0 Hz (upwards) and above the sample rate (downwards).
    struct TLeakageReaches {
        int below, above, fromImageBelowZero, fromImageAboveRate;
    };
    // Marks the bins where the window's leakage of the peak or a harmonic (or of their mirror images below
    // 0 Hz and above the sample rate) reaches `least` (a squared magnitude), if still noise. Each round after
    // the first has a lower `least`: its reaches only grow, and are sought on from the last round's.
    void MarkLeakage(double least, bool firstRound);
    void MeasureThd(double noisePerBin);
    // The peak's frequency uncertainty, from the noise's mean squared magnitude per bin.
    double PeakUncertaintyHz(double noisePerBin) const;
    // Marks the bins less than `halfWidth` bins from `frequencyHz` as `mark` in `binKinds`.
    void MarkBins(double frequencyHz, int halfWidth, uint8_t mark);
    void MarkBinRange(int first, int last, uint8_t mark);

    const int length;
    const double sampleRateHz;
    const double fullScale;
    const TWindowShape shape;
    const TBlockResponse blockResponse;  // the shape's exact response in a block of this length
    std::vector<double> window;
    double amplitudePerMagnitude;     // turns a bin's magnitude into the amplitude of a sine centred on it
    double powerPerSquaredMagnitude;  // turns a bin's squared magnitude into its share of the mean square
    int lowestPeakBin;                // the DC offset's bins lie below
    double neighbourCorrelation;      // of white noise's values in neighbouring bins
    std::vector<double> neighbourRatios;       // for offsets 0 to 0.5 bin in even steps, increasing
    std::unique_ptr<RealTransform> transform;  // FFTW's plan and buffers, kept out of this header
    std::vector<double> powers;                // the block's squared magnitudes
    std::vector<double> magnitudes;            // after averaging
    std::vector<double> sortScratch;
    std::vector<uint8_t> binKinds;  // for the quality: fundamental, harmonic or noise
    // The band's bins still noise as the last estimate of the noise found them, in order.
    std::vector<int> noiseBins;
    // The peak's, then each harmonic's, as the last round left them.
    std::vector<TLeakageReaches> reaches;

    TAveraging averaging;
    int blocksAveraged = 0;
    std::vector<double> meanPowers;
    std::vector<float> history;  // LATEST: the latest `count` spectra's powers, one after the other
    int oldestInHistory = 0;
    bool peakHold = false;
    bool heldValid = false;

    TSpectrumResult result;
};
