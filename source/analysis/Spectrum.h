// The spectrum analysis, apart from any window: a block of samples in, the magnitude spectrum in dBFS
// out, with the strongest component (its frequency and level interpolated between bins) and the total
// harmonic distortion of that component. A Hann window, then FFTW's real-input transform.
//
// Levels are in dBFS: a sine whose amplitude is the full scale (128 for 8-bit samples) reads 0 dBFS, whether
// its frequency falls on a bin or between two.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// One component of the spectrum: where it is and how strong, both interpolated between bins.
struct TSpectrumComponent {
    double frequencyHz = 0;
    double levelDbfs = 0;
    double amplitude = 0;  // in sample units: 128 is the full scale of 8-bit samples
};

struct TSpectrumResult {
    // One level per bin, from 0 Hz (bin 0) to half the sample rate (the last bin), BinWidthHz() apart.
    // Silence reads TSpectrum::FLOOR_DBFS.
    std::vector<double> levelsDbfs;
    // The strongest component above the lowest bins (which hold the DC offset), when one stands out of the
    // noise; none for silence or noise.
    std::optional<TSpectrumComponent> peak;
    // The peak's harmonics (2, 3, ...) below half the sample rate, in order.
    std::vector<TSpectrumComponent> harmonics;
    // sqrt(sum of the harmonics' powers) / the peak's amplitude: 0.01 is 1 %. None without a peak or without
    // a harmonic below half the sample rate.
    std::optional<double> thd;
};

class TSpectrum {
  public:
    // Levels below this (silence, above all) read as this.
    static constexpr double FLOOR_DBFS = -200.0;
    // A peak stands at least this far above the spectrum's median level (its noise floor).
    static constexpr double PEAK_PROMINENCE_DB = 20.0;

    // Blocks of `length` samples (a power of two, at least 64) taken at `sampleRateHz`, full scale
    // `fullScale`.
    TSpectrum(int length, double sampleRateHz, double fullScale);
    ~TSpectrum();
    TSpectrum(const TSpectrum&) = delete;
    TSpectrum& operator=(const TSpectrum&) = delete;

    int Length() const { return length; }
    int BinCount() const { return length / 2 + 1; }
    double BinWidthHz() const { return sampleRateHz / length; }
    double SampleRateHz() const { return sampleRateHz; }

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
    std::optional<TSpectrumComponent> FindPeak();
    // The component whose bin is the largest within `reach` bins of `bin`, interpolated.
    TSpectrumComponent MeasureNear(int bin, int reach) const;
    void MeasureHarmonics();

    const int length;
    const double sampleRateHz;
    const double fullScale;
    std::vector<double> window;
    double amplitudePerMagnitude;  // turns a bin's magnitude into the amplitude of a sine centred on it
    struct Fftw;                   // FFTW's plan and buffers, kept out of this header
    std::unique_ptr<Fftw> fftw;
    std::vector<double> magnitudes;
    std::vector<double> sortScratch;
    TSpectrumResult result;
};
