// The spectrum analysis on signals whose spectrum is known without it: tones synthesised at a chosen
// frequency and level, the generator's waveforms (against their Fourier series summed directly over one
// period, and against the textbook ratios of their harmonics), a known mix of harmonics, silence and noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "GeneratorThread.h"
#include "Spectrum.h"

namespace {

constexpr int kLength = 4096;
constexpr double kRate = 20000.0;
constexpr double kFullScale = 128.0;
constexpr double kBinHz = kRate / kLength;  // 4.8828125 Hz

double Dbfs(double amplitude) { return 20.0 * std::log10(amplitude / kFullScale); }
double Db(double ratio) { return 20.0 * std::log10(ratio); }

struct Partial {
    int harmonic;
    double amplitude;
};

// A sum of sines at multiples of `frequencyHz`, rounded to 8-bit samples.
std::vector<int8_t> Synthesise(double frequencyHz, std::initializer_list<Partial> partials,
                               double phase = 0.3) {
    std::vector<int8_t> samples(kLength);
    for (int n = 0; n < kLength; ++n) {
        double value = 0;
        for (const Partial& p : partials)
            value +=
                p.amplitude * std::sin(2.0 * std::numbers::pi * p.harmonic * frequencyHz * n / kRate + phase);
        samples[n] = static_cast<int8_t>(std::lround(value));
    }
    return samples;
}

std::vector<int8_t> Repeat(const WaveTable& period, int start) {
    std::vector<int8_t> samples(kLength);
    for (int n = 0; n < kLength; ++n) samples[n] = period[(start + n) % WAVE_TABLE_SIZE];
    return samples;
}

// The amplitude of harmonic `h` of a periodic signal, from one period summed directly: no window, no FFT,
// no interpolation.
double FourierAmplitude(const WaveTable& period, int h) {
    std::complex<double> sum = 0;
    for (int n = 0; n < WAVE_TABLE_SIZE; ++n)
        sum += static_cast<double>(period[n]) *
               std::polar(1.0, -2.0 * std::numbers::pi * h * n / WAVE_TABLE_SIZE);
    return 2.0 * std::abs(sum) / WAVE_TABLE_SIZE;
}

class SpectrumAnalysis : public ::testing::Test {
  protected:
    TSpectrum spectrum{kLength, kRate, kFullScale};
};

TEST_F(SpectrumAnalysis, ATonesFrequencyAndLevelAreFoundBetweenBins) {
    struct Case {
        const char* name;
        double frequencyHz, amplitude;
    };
    const Case cases[] = {
        {"on bin 100", 100 * kBinHz, 100},
        {"a quarter bin above bin 100", 100.25 * kBinHz, 100},
        {"half way between bins 100 and 101", 100.5 * kBinHz, 100},
        {"0.7 bin above bin 204", 204.7 * kBinHz, 90},
        {"1 kHz at half scale", 1000, 64},
        {"nearly full scale", 3217, 127},
        {"low, 50 Hz", 50, 100},
        {"high, 9.5 kHz", 9500, 100},
        {"quiet, 4 LSB", 1234.5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSpectrumResult& result = spectrum.Analyse(Synthesise(c.frequencyHz, {{1, c.amplitude}}));
        ASSERT_TRUE(result.peak);
        EXPECT_NEAR(result.peak->frequencyHz, c.frequencyHz, c.frequencyHz * 0.0005);
        // A Hann window alone would read up to 1.4 dB low between bins.
        EXPECT_NEAR(result.peak->levelDbfs, Dbfs(c.amplitude), c.amplitude >= 64 ? 0.1 : 0.5);
    }
}

TEST_F(SpectrumAnalysis, ASineCentredOnABinFillsThreeBinsAsAHannWindowDoes) {
    // 625 Hz is bin 128 and a period of 32 samples: the rounding error repeats too, and adds only harmonics.
    const TSpectrumResult& result = spectrum.Analyse(Synthesise(625.0, {{1, 100}}, 0.0));
    ASSERT_EQ(result.levelsDbfs.size(), static_cast<size_t>(kLength / 2 + 1));
    const double level = Dbfs(100);
    EXPECT_NEAR(result.levelsDbfs[128], level, 0.05);
    EXPECT_NEAR(result.levelsDbfs[127], level + Db(0.5), 0.05);
    EXPECT_NEAR(result.levelsDbfs[129], level + Db(0.5), 0.05);
    for (int k : {10, 126, 130, 200, 255, 257, 1000, 2048})
        EXPECT_LT(result.levelsDbfs[k], -120.0) << "bin " << k;
}

TEST_F(SpectrumAnalysis, AConstantReadsAsItsOwnLevelAtZeroHertzAndIsNoPeak) {
    const std::vector<int8_t> constant(kLength, 64);
    const TSpectrumResult& result = spectrum.Analyse(constant);
    EXPECT_NEAR(result.levelsDbfs[0], Dbfs(64), 0.01);
    EXPECT_FALSE(result.peak);
}

TEST_F(SpectrumAnalysis, SilenceAndNoiseHaveNoPeak) {
    std::mt19937 random(13);
    std::uniform_int_distribution<int> bit(-1, 0), anything(-128, 127);
    struct Case {
        const char* name;
        std::vector<int8_t> samples;
    };
    std::vector<Case> cases = {{"zeros", std::vector<int8_t>(kLength, 0)},
                               {"an offset of -1", std::vector<int8_t>(kLength, -1)},
                               {"the last bit flickering", {}},
                               {"full-scale white noise", {}}};
    for (int n = 0; n < kLength; ++n) {
        cases[2].samples.push_back(static_cast<int8_t>(bit(random)));
        cases[3].samples.push_back(static_cast<int8_t>(anything(random)));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSpectrumResult& result = spectrum.Analyse(c.samples);
        EXPECT_FALSE(result.peak) << "a peak at " << result.peak->frequencyHz << " Hz, "
                                  << result.peak->levelDbfs << " dBFS";
        EXPECT_FALSE(result.thd);
        EXPECT_TRUE(result.harmonics.empty());
    }
    EXPECT_EQ(spectrum.Analyse(cases[0].samples).levelsDbfs[700], TSpectrum::FLOOR_DBFS);
}

TEST_F(SpectrumAnalysis, AQuietToneStandsOutOfTheLastBitsFlicker) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> bit(-1, 0);
    std::vector<int8_t> samples = Synthesise(1000.0, {{1, 4}});
    for (int8_t& s : samples) s = static_cast<int8_t>(s + bit(random));
    const TSpectrumResult& result = spectrum.Analyse(samples);
    ASSERT_TRUE(result.peak);
    EXPECT_NEAR(result.peak->frequencyHz, 1000.0, 0.5);
}

TEST_F(SpectrumAnalysis, TheDistortionOfAKnownMixOfHarmonics) {
    struct Case {
        const char* name;
        double fundamentalHz;
        std::initializer_list<Partial> partials;
        double thd;
        size_t harmonicsBelowHalfTheRate;
    };
    // Frequencies whose period is no whole number of samples: the error of rounding to 8 bits spreads as
    // noise instead of adding to the harmonics.
    const Case cases[] = {
        {"1,001.3 Hz, 10 % second and 5 % third",
         1001.3,
         {{1, 100}, {2, 10}, {3, 5}},
         std::sqrt(0.01 + 0.0025),
         8},
        {"443.7 Hz, 1 % fifth", 443.7, {{1, 100}, {5, 1}}, 0.01, 21},
        {"3,010.7 Hz, 20 % third, harmonics up to 9 kHz", 3010.7, {{1, 80}, {3, 16}}, 0.2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSpectrumResult& result = spectrum.Analyse(Synthesise(c.fundamentalHz, c.partials));
        ASSERT_TRUE(result.peak);
        EXPECT_NEAR(result.peak->frequencyHz, c.fundamentalHz, c.fundamentalHz * 0.0005);
        ASSERT_TRUE(result.thd);
        // The rounding to 8 bits adds about 0.1 % of noise over all harmonics.
        EXPECT_NEAR(*result.thd, c.thd, 0.02 * c.thd + 0.001);
        ASSERT_EQ(result.harmonics.size(), c.harmonicsBelowHalfTheRate);
        for (const Partial& p : c.partials) {
            if (p.harmonic == 1) continue;
            const TSpectrumComponent& measured = result.harmonics[p.harmonic - 2];
            EXPECT_NEAR(measured.frequencyHz, p.harmonic * c.fundamentalHz,
                        p.harmonic * c.fundamentalHz * 0.0005)
                << "harmonic " << p.harmonic;
            EXPECT_NEAR(measured.levelDbfs, Dbfs(p.amplitude), 0.2) << "harmonic " << p.harmonic;
        }
    }
}

TEST_F(SpectrumAnalysis, AToneWithoutHarmonicsBelowHalfTheRateHasNoDistortionFigure) {
    const TSpectrumResult& result = spectrum.Analyse(Synthesise(6000.0, {{1, 100}}));
    ASSERT_TRUE(result.peak);
    EXPECT_TRUE(result.harmonics.empty());
    EXPECT_FALSE(result.thd);
}

TEST_F(SpectrumAnalysis, OnlyBlocksOfItsOwnLengthAreAnalysed) {
    EXPECT_THROW(spectrum.Analyse(std::vector<int8_t>(kLength - 1)), std::invalid_argument);
    EXPECT_THROW(TSpectrum(1000, kRate, kFullScale), std::invalid_argument);
}

// A sine of `amplitude` at `frequencyHz`, `length` samples in sample units.
std::vector<float> Tone(int length, double frequencyHz, double amplitude, double phase = 0.3) {
    std::vector<float> samples(static_cast<size_t>(length));
    for (int n = 0; n < length; ++n)
        samples[n] = static_cast<float>(amplitude *
                                        std::sin(2.0 * std::numbers::pi * frequencyHz * n / kRate + phase));
    return samples;
}

const char* WindowName(TWindowFunction window) {
    switch (window) {
        case TWindowFunction::Hann:
            return "Hann";
        case TWindowFunction::BlackmanHarris:
            return "Blackman-Harris";
        case TWindowFunction::FlatTop:
            return "flat-top";
        case TWindowFunction::Rectangular:
            return "rectangular";
    }
    return "?";
}

// Each window's coherent gain is made up for: a tone reads its own level wherever it lies between bins once
// interpolated, and a constant its own at 0 Hz. In the tone's largest bin, before any interpolation, the
// level falls short by the window's scalloping loss, which for a tone half way between bins is, from
// F. J. Harris's table (1978): rectangular 3.92 dB, Hann 1.42 dB, four-term Blackman-Harris 0.83 dB; the
// flat-top's is under 0.05 dB at every offset, which is what it is for.
TEST(SpectrumWindows, EachReadsATonesLevelWhereverItLiesBetweenBins) {
    struct Case {
        TWindowFunction window;
        double halfBinLossDb;
    };
    const Case cases[] = {{TWindowFunction::Hann, 1.42},
                          {TWindowFunction::BlackmanHarris, 0.83},
                          {TWindowFunction::FlatTop, 0.0},
                          {TWindowFunction::Rectangular, 3.92}};
    constexpr double kAmplitude = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(WindowName(c.window));
        TSpectrum spectrum(kLength, kRate, kFullScale, c.window);
        EXPECT_EQ(spectrum.Window(), c.window);
        for (double offset : {0.0, 0.1, 0.25, 0.4, 0.5, 0.73}) {
            SCOPED_TRACE("tone " + std::to_string(offset) + " bin above bin 300");
            const double frequencyHz = (300 + offset) * kBinHz;
            const TSpectrumResult& result = spectrum.Analyse(Tone(kLength, frequencyHz, kAmplitude));
            ASSERT_TRUE(result.peak);
            EXPECT_NEAR(result.peak->levelDbfs, Dbfs(kAmplitude), 0.05);
            EXPECT_NEAR(result.peak->frequencyHz, frequencyHz, 0.02 * kBinHz);
            const double largestBin = *std::max_element(result.levelsDbfs.begin(), result.levelsDbfs.end());
            if (c.window == TWindowFunction::FlatTop) {
                EXPECT_NEAR(largestBin, Dbfs(kAmplitude), 0.05);
            }
            if (offset == 0.0) {
                EXPECT_NEAR(largestBin, Dbfs(kAmplitude), 0.01);
            }
            if (offset == 0.5) {
                EXPECT_NEAR(largestBin, Dbfs(kAmplitude) - c.halfBinLossDb, 0.02);
            }
        }
        const std::vector<float> constant(kLength, 32.0f);
        EXPECT_NEAR(spectrum.Analyse(constant).levelsDbfs[0], Dbfs(32), 0.01);
    }
}

// Averaging: the power of a bin is the mean of the blocks' powers. Tones centred on bin 205 (1,000.98 Hz),
// of a different amplitude in each block: a sine of amplitude a reads Dbfs(a) there, so the mean of the
// latest blocks reads Dbfs(sqrt(mean of their a^2)).
TEST(SpectrumAveraging, TheLatestSpectraAreAveragedInPower) {
    const double amplitudes[] = {100, 50, 25, 80, 10, 64, 120, 3};
    constexpr int kBin = 205;
    struct Case {
        const char* name;
        TAveraging averaging;
    };
    const Case cases[] = {{"the latest 4", {TAveraging::LATEST, 4}},
                          {"exponential, 1/4", {TAveraging::EXPONENTIAL, 4}},
                          {"none", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSpectrum spectrum(kLength, kRate, kFullScale);
        spectrum.SetAveraging(c.averaging);
        double exponentialMean = 0;
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE("block " + std::to_string(i + 1));
            const TSpectrumResult& result =
                spectrum.Analyse(Tone(kLength, kBin * kBinHz, amplitudes[i], 0.0));
            double meanSquare = amplitudes[i] * amplitudes[i];
            int averaged = 1;
            if (c.averaging.kind == TAveraging::LATEST) {
                averaged = std::min(i + 1, 4);
                meanSquare = 0;
                for (int j = i + 1 - averaged; j <= i; ++j)
                    meanSquare += amplitudes[j] * amplitudes[j] / averaged;
            } else if (c.averaging.kind == TAveraging::EXPONENTIAL) {
                averaged = std::min(i + 1, 4);
                exponentialMean += (amplitudes[i] * amplitudes[i] - exponentialMean) / averaged;
                meanSquare = exponentialMean;
            }
            EXPECT_EQ(result.averaged, averaged);
            EXPECT_NEAR(result.levelsDbfs[kBin], Dbfs(std::sqrt(meanSquare)), 0.01);
        }
    }
}

// White noise: each bin's power is exponentially distributed, its standard deviation equal to its mean. The
// mean of N blocks' powers has a standard deviation 1/sqrt(N) of the mean; an exponential average weighing
// each new block 1/N, sqrt(1/(2N - 1)) once settled. Measured over the bins of one spectrum, away from the
// lowest and highest.
TEST(SpectrumAveraging, AveragingNarrowsANoiseSpectrumsSpreadBySqrtN) {
    struct Case {
        const char* name;
        TAveraging averaging;
        int blocks;
        double spread;
    };
    const Case cases[] = {
        {"none", {}, 1, 1.0},
        {"the latest 4", {TAveraging::LATEST, 4}, 6, 1 / std::sqrt(4.0)},
        {"the latest 16", {TAveraging::LATEST, 16}, 20, 1 / std::sqrt(16.0)},
        {"the latest 64", {TAveraging::LATEST, 64}, 70, 1 / std::sqrt(64.0)},
        {"exponential, 1/16", {TAveraging::EXPONENTIAL, 16}, 200, std::sqrt(1 / 31.0)},
    };
    std::mt19937 random(29);
    std::normal_distribution<float> noise(0.0f, 10.0f);
    std::vector<float> block(kLength);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSpectrum spectrum(kLength, kRate, kFullScale);
        spectrum.SetAveraging(c.averaging);
        const TSpectrumResult* result = nullptr;
        for (int i = 0; i < c.blocks; ++i) {
            for (float& sample : block) sample = noise(random);
            result = &spectrum.Analyse(block);
        }
        double sum = 0, sumOfSquares = 0;
        int bins = 0;
        for (int k = 50; k < kLength / 2 - 50; ++k, ++bins) {
            const double power = std::pow(10.0, result->levelsDbfs[k] / 10.0);
            sum += power;
            sumOfSquares += power * power;
        }
        const double mean = sum / bins;
        const double deviation = std::sqrt(sumOfSquares / bins - mean * mean);
        // Some 2,000 bins, neighbours correlated by the window: the spread is found within a few percent.
        EXPECT_NEAR(deviation / mean, c.spread, 0.12 * c.spread);
    }
}

TEST(SpectrumAveraging, ChangingItStartsAfresh) {
    TSpectrum spectrum(kLength, kRate, kFullScale);
    spectrum.SetAveraging({TAveraging::LATEST, 16});
    for (int i = 0; i < 5; ++i) spectrum.Analyse(Tone(kLength, 1000, 100));
    spectrum.SetAveraging({TAveraging::LATEST, 4});
    const TSpectrumResult& result = spectrum.Analyse(Tone(kLength, 1000, 10));
    EXPECT_EQ(result.averaged, 1);
    ASSERT_TRUE(result.peak);
    EXPECT_NEAR(result.peak->levelDbfs, Dbfs(10), 0.05);
    EXPECT_THROW(spectrum.SetAveraging({TAveraging::LATEST, 0}), std::invalid_argument);
}

TEST(SpectrumPeakHold, HoldsEachBinsHighestLevelUntilReset) {
    TSpectrum spectrum(kLength, kRate, kFullScale);
    EXPECT_TRUE(spectrum.Analyse(Tone(kLength, 1000, 100)).heldDbfs.empty()) << "no hold unless asked";
    spectrum.SetPeakHold(true);
    const int bin1k = static_cast<int>(std::lround(1000 / kBinHz));
    const int bin3k = static_cast<int>(std::lround(3000 / kBinHz));
    spectrum.Analyse(Tone(kLength, 1000, 100));
    spectrum.Analyse(Tone(kLength, 3000, 50));
    const TSpectrumResult& result = spectrum.Analyse(std::vector<float>(kLength, 0.0f));
    EXPECT_EQ(result.levelsDbfs[bin1k], TSpectrum::FLOOR_DBFS);
    ASSERT_EQ(result.heldDbfs.size(), result.levelsDbfs.size());
    EXPECT_NEAR(result.heldDbfs[bin1k], Dbfs(100), 1.5);  // 1,000 Hz lies between bins: up to 1.42 dB low
    EXPECT_NEAR(result.heldDbfs[bin3k], Dbfs(50), 1.5);
    for (size_t k = 0; k < result.levelsDbfs.size(); ++k) ASSERT_GE(result.heldDbfs[k], result.levelsDbfs[k]);

    spectrum.ResetPeakHold();
    const TSpectrumResult& afresh = spectrum.Analyse(Tone(kLength, 3000, 50));
    EXPECT_EQ(afresh.heldDbfs, afresh.levelsDbfs);
    spectrum.SetPeakHold(false);
    EXPECT_TRUE(spectrum.Analyse(Tone(kLength, 3000, 50)).heldDbfs.empty());
}

// THD+N, SINAD and SNR of a sine with known harmonics and known noise added, worked out from the signal's
// parts as an analyser's definitions say, with plain means of squares over the block:
//   S = mean(fundamental^2), D = mean(harmonics^2), N = mean(noise^2) * (10,000 - 20) / 10,000
// (white noise, of which the band from 20 Hz to 10 kHz holds that share), then
//   THD+N = 10 log10((D + N) / (S + D + N)), SINAD = -THD+N, SNR = 10 log10(S / N).
TEST(SpectrumQuality, ThdPlusNoiseSinadAndSnrOfASineWithKnownNoiseAndHarmonics) {
    constexpr int kLong = 65536;
    constexpr double kFundamentalHz = 1001.3;
    struct Case {
        const char* name;
        double amplitude, second, third, noiseRms;
    };
    const Case cases[] = {
        {"a sine in noise, 57 dB down", 60, 0, 0, 0.06},
        {"a sine in noise, 23 dB down", 60, 0, 0, 3.0},
        {"1 % second and 0.5 % third, little noise", 60, 0.6, 0.3, 0.03},
        {"harmonics and noise alike", 100, 1.0, 0.5, 1.0},
    };
    for (TWindowFunction window :
         {TWindowFunction::Hann, TWindowFunction::BlackmanHarris, TWindowFunction::FlatTop}) {
        TSpectrum spectrum(kLong, kRate, kFullScale, window);
        std::mt19937 random(41);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(WindowName(window)) + ", " + c.name);
            std::normal_distribution<double> gaussian(0.0, c.noiseRms);
            std::vector<double> fundamental(kLong), harmonics(kLong), noise(kLong);
            std::vector<float> samples(kLong);
            for (int n = 0; n < kLong; ++n) {
                const double phase = 2.0 * std::numbers::pi * kFundamentalHz * n / kRate;
                fundamental[n] = c.amplitude * std::sin(phase + 0.3);
                harmonics[n] = c.second * std::sin(2 * phase + 1.1) + c.third * std::sin(3 * phase + 2.0);
                noise[n] = gaussian(random);
                samples[n] = static_cast<float>(fundamental[n] + harmonics[n] + noise[n]);
            }
            const auto meanSquare = [](const std::vector<double>& x) {
                double sum = 0;
                for (double v : x) sum += v * v;
                return sum / static_cast<double>(x.size());
            };
            const double s = meanSquare(fundamental), d = meanSquare(harmonics);
            const double noisePower = meanSquare(noise) * (kRate / 2 - 20) / (kRate / 2);
            const double thdPlusNoise = 10 * std::log10((d + noisePower) / (s + d + noisePower));
            const double snr = 10 * std::log10(s / noisePower);

            const TSpectrumResult& result = spectrum.Analyse(samples);
            ASSERT_TRUE(result.quality);
            // The window weighs the block's middle more than its ends: a noise power from 65,536 samples so
            // weighed differs from the plain mean by about 1 % (0.05 dB).
            EXPECT_NEAR(result.quality->thdPlusNoiseDb, thdPlusNoise, 0.1);
            EXPECT_NEAR(result.quality->sinadDb, -thdPlusNoise, 0.1);
            EXPECT_NEAR(result.quality->snrDb, snr, 0.1);
        }
    }
}

// The SNR of a 16-bit tone at 48,000 samples/s through the default 4,096 points, against noise whose
// power is known from the samples themselves: white noise of a chosen variance, or the tone's own rounding to
// whole units. The band from 20 Hz to 24 kHz holds (24,000 - 20) / 24,000 of white noise's power, so
//   SNR = 10 log10((A² / 2) / (mean(noise²) * (24,000 - 20) / 24,000)).
// Far from a tone its leakage through a window's sidelobes falls below the noise; each window reads the
// truth to within 0.5 dB up to its own limit, and below the truth, never above it, beyond.
TEST(SpectrumQuality, SnrOfA16BitToneInKnownNoiseReadsTheTruthUpToEachWindowsLimit) {
    constexpr int kPoints = 4096;
    constexpr double kRate48k = 48000.0, kFullScale16 = 32768.0;
    // Half scale: rounding alone leaves 6.02 * 16 + 1.76 - 6.02 = 92.1 dB.
    constexpr double kAmplitude = 16384.0;
    constexpr double kBetweenBinsHz = 997.3;               // 85.09 bins
    constexpr double kOnABinHz = 85 * kRate48k / kPoints;  // 996.09375 Hz: periodic in the block
    constexpr double kRounded = 0;  // no noise added: the samples rounded to whole units
    struct Case {
        const char* name;
        double snrDb;  // of the noise added, kRounded for none
    };
    const Case cases[] = {{"60 dB", 60}, {"80 dB", 80},   {"88 dB", 88},
                          {"95 dB", 95}, {"110 dB", 110}, {"rounded only", kRounded}};
    struct Limit {
        const char* name;
        TWindowFunction window;
        double toneHz;
        double highestExactDb;  // up to this SNR, within 0.5 dB
    };
    const Limit limits[] = {{"Hann", TWindowFunction::Hann, kBetweenBinsHz, 130},
                            {"Blackman-Harris", TWindowFunction::BlackmanHarris, kBetweenBinsHz, 105},
                            {"flat-top", TWindowFunction::FlatTop, kBetweenBinsHz, 90},
                            {"rectangular, between bins", TWindowFunction::Rectangular, kBetweenBinsHz, 30},
                            {"rectangular, on a bin", TWindowFunction::Rectangular, kOnABinHz, 130}};
    for (const Limit& limit : limits) {
        TSpectrum spectrum(kPoints, kRate48k, kFullScale16, limit.window);
        std::mt19937 random(29);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(limit.name) + ", " + c.name);
            const double sigma = kAmplitude / std::sqrt(2.0) * std::pow(10.0, -c.snrDb / 20);
            std::normal_distribution<double> gaussian(0.0, 1.0);
            std::vector<float> samples(kPoints);
            double noiseSquares = 0;
            for (int n = 0; n < kPoints; ++n) {
                const double tone =
                    kAmplitude * std::sin(2.0 * std::numbers::pi * limit.toneHz * n / kRate48k + 0.3);
                const double sample =
                    c.snrDb == kRounded ? std::round(tone) : tone + sigma * gaussian(random);
                noiseSquares += (sample - tone) * (sample - tone);
                samples[n] = static_cast<float>(sample);
            }
            const double noise = noiseSquares / kPoints * (kRate48k / 2 - 20) / (kRate48k / 2);
            const double truth = 10 * std::log10(kAmplitude * kAmplitude / 2 / noise);
            const TSpectrumResult& result = spectrum.Analyse(samples);
            ASSERT_TRUE(result.quality);
            if (truth <= limit.highestExactDb)
                EXPECT_NEAR(result.quality->snrDb, truth, 0.5);
            else
                EXPECT_LT(result.quality->snrDb, truth + 0.5);
        }
    }
}

// 16-bit samples at 48,000 samples/s through 4,096 points of Hann window, as floats: a tone with or without
// harmonics, in white noise of standard deviation `sigma` units.
constexpr int kPoints16 = 4096;
constexpr double kRate48k = 48000.0, kFullScale16 = 32768.0;

std::vector<float> ToneInNoise(double frequencyHz, double amplitude, double second, double third,
                               double sigma, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gaussian(0.0, sigma);
    std::vector<float> samples(kPoints16);
    for (int n = 0; n < kPoints16; ++n) {
        const double phase = 2.0 * std::numbers::pi * frequencyHz * n / kRate48k + 0.3;
        samples[n] = static_cast<float>(amplitude * std::sin(phase) + second * std::sin(2 * phase + 1.1) +
                                        third * std::sin(3 * phase + 2.0) + gaussian(random));
    }
    return samples;
}

// White noise of standard deviation sigma puts a mean squared magnitude of sigma² · sum(w²) in a bin, which
// reads as a sine of amplitude 2 sigma √(ENBW / N) there: for Hann (ENBW 1.5) at 4,096 points 0.0383 sigma.
double SigmaForNoisePerBinDbfs(double dbfs) {
    return kFullScale16 * std::pow(10.0, dbfs / 20) / (2 * std::sqrt(1.5 / kPoints16));
}

TEST(SpectrumPeak, APeakIsJudgedByItsHeightAboveTheNoiseHoweverLowItIs) {
    struct Case {
        const char* name;
        double toneDbfs, noisePerBinDbfs;
        bool found;
    };
    constexpr double kNoTone = -400;
    const Case cases[] = {
        {"-103 dBFS, 27 dB above the noise", -103, -130, true},
        {"-150 dBFS, 27 dB above the noise", -150, -177, true},
        {"-20 dBFS, 27 dB above the noise", -20, -47, true},
        {"-103 dBFS, 10 dB above the noise", -103, -113, false},
        {"noise alone, at -130 dBFS a bin", kNoTone, -130, false},
        {"noise alone, at -40 dBFS a bin", kNoTone, -40, false},
    };
    TSpectrum spectrum(kPoints16, kRate48k, kFullScale16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double amplitude = kFullScale16 * std::pow(10.0, c.toneDbfs / 20);
        const TSpectrumResult& result = spectrum.Analyse(
            ToneInNoise(1234.5, amplitude, 0, 0, SigmaForNoisePerBinDbfs(c.noisePerBinDbfs), 5));
        ASSERT_EQ(result.peak.has_value(), c.found);
        if (!c.found) continue;
        EXPECT_NEAR(result.peak->frequencyHz, 1234.5, 1.0);
        EXPECT_NEAR(result.peak->levelDbfs, c.toneDbfs, 1.0);
    }
}

// The peak's frequency uncertainty against the scatter of its frequency over many blocks of the same tone in
// fresh noise: the standard deviation of 300 readings, known to about 4 %.
TEST(SpectrumPeak, ItsFrequencyUncertaintyIsTheScatterOfItsFrequencyInNoise) {
    struct Case {
        const char* name;
        TWindowFunction window;
        double bins, toneDbfs, noisePerBinDbfs;
    };
    const Case cases[] = {
        {"Hann, 0.3 bin off, 30 dB above the noise", TWindowFunction::Hann, 100.3, -20, -50},
        {"Hann, on a bin, 26 dB above the noise", TWindowFunction::Hann, 100.0, -20, -46},
        {"Hann, half way, 40 dB above the noise", TWindowFunction::Hann, 100.5, -20, -60},
        {"Blackman-Harris, 0.2 bin off, 30 dB above the noise", TWindowFunction::BlackmanHarris, 100.2, -20,
         -50},
        {"flat-top, 0.4 bin off, 30 dB above the noise", TWindowFunction::FlatTop, 100.4, -20, -50},
        {"rectangular, 0.25 bin off, 30 dB above the noise", TWindowFunction::Rectangular, 100.25, -20, -50},
    };
    constexpr int kBlocks = 300;
    const double binHz = kRate48k / kPoints16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSpectrum spectrum(kPoints16, kRate48k, kFullScale16, c.window);
        const double amplitude = kFullScale16 * std::pow(10.0, c.toneDbfs / 20);
        // The Hann window's ENBW sets sigma; the others' spread the same noise differently, which the
        // uncertainty follows.
        const double sigma = SigmaForNoisePerBinDbfs(c.noisePerBinDbfs);
        double sum = 0, squares = 0, uncertainties = 0;
        for (int block = 0; block < kBlocks; ++block) {
            const TSpectrumResult& result =
                spectrum.Analyse(ToneInNoise(c.bins * binHz, amplitude, 0, 0, sigma, 100 + block));
            ASSERT_TRUE(result.peak);
            const double error = result.peak->frequencyHz - c.bins * binHz;
            sum += error;
            squares += error * error;
            uncertainties += result.peak->frequencyUncertaintyHz;
        }
        const double mean = sum / kBlocks;
        const double scatter = std::sqrt(squares / kBlocks - mean * mean);
        const double uncertainty = uncertainties / kBlocks;
        EXPECT_GT(uncertainty, 0.85 * scatter);
        EXPECT_LT(uncertainty, 1.3 * scatter);
        EXPECT_LT(std::abs(mean), uncertainty);
    }
}

// THD of a tone whose harmonics are known, in noise of a known SNR (over the band, as above): harmonics under
// the noise count for nothing, so a pure tone has no THD however many harmonics lie below half the rate.
TEST(SpectrumThd, OnlyHarmonicsAboveTheNoiseCount) {
    struct Case {
        const char* name;
        double amplitude, second, third, snrDb;
        std::optional<double> thd;
        int harmonics;  // counted in the THD
    };
    const double halfScale = kFullScale16 / 2;
    const double minus100Dbfs = kFullScale16 * 1e-5;
    const Case cases[] = {
        {"a pure tone at 60 dB SNR", halfScale, 0, 0, 60, std::nullopt, 0},
        {"a pure tone at -100 dBFS, 16-bit rounding's noise", minus100Dbfs, 0, 0,
         10 * std::log10(minus100Dbfs * minus100Dbfs / 2 * 12), std::nullopt, 0},
        // sqrt(1² + 0.5²) % = 1.118 %
        {"1 % second and 0.5 % third at 60 dB SNR", halfScale, 0.01 * halfScale, 0.005 * halfScale, 60,
         0.01118, 2},
        {"0.01 % second at 95 dB SNR", halfScale, 1e-4 * halfScale, 0, 95, 1e-4, 1},
    };
    TSpectrum spectrum(kPoints16, kRate48k, kFullScale16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double sigma = c.amplitude / std::sqrt(2.0) * std::pow(10.0, -c.snrDb / 20);
        const TSpectrumResult& result =
            spectrum.Analyse(ToneInNoise(997.3, c.amplitude, c.second, c.third, sigma, 17));
        ASSERT_TRUE(result.peak);
        EXPECT_EQ(result.harmonics.size(), 23u);  // 2 to 24 below 24 kHz
        EXPECT_EQ(result.thdHarmonics, c.harmonics);
        ASSERT_EQ(result.thd.has_value(), c.thd.has_value()) << "THD " << result.thd.value_or(0);
        if (c.thd) {
            EXPECT_NEAR(*result.thd, *c.thd, 0.02 * *c.thd);
        }
    }
}

TEST(SpectrumQuality, NoneWithoutAPeak) {
    TSpectrum spectrum(kLength, kRate, kFullScale);
    EXPECT_FALSE(spectrum.Analyse(std::vector<float>(kLength, 0.0f)).quality);
}

// The generator's three waveforms, one period of 80 samples at 20,000 samples/s: 250 Hz.
class GeneratorSpectrum : public ::testing::TestWithParam<TGeneratorThread::Waveform> {
  protected:
    TSpectrum spectrum{kLength, kRate, kFullScale};
    const WaveTable period = TGeneratorThread::BuildWaveTables()[GetParam()];
};

TEST_P(GeneratorSpectrum, TheFundamentalIs250HzAndEveryHarmonicAsItsFourierSeriesSays) {
    for (int start : {0, 17, 53}) {  // the block may begin anywhere in a period
        SCOPED_TRACE("block from sample " + std::to_string(start) + " of the period");
        const TSpectrumResult& result = spectrum.Analyse(Repeat(period, start));
        ASSERT_TRUE(result.peak);
        EXPECT_NEAR(result.peak->frequencyHz, 250.0, 250.0 * 0.0005);
        EXPECT_NEAR(result.peak->levelDbfs, Dbfs(FourierAmplitude(period, 1)), 0.05);
        // 2 to 39: 40 x 250 Hz is half the sample rate.
        ASSERT_EQ(result.harmonics.size(), 38u);
        double power = 0;
        for (int h = 2; h <= 39; ++h) {
            const double expected = FourierAmplitude(period, h);
            power += expected * expected;
            const TSpectrumComponent& measured = result.harmonics[h - 2];
            // Harmonics 100 dB down are lost in the transform's rounding.
            if (Dbfs(expected) > -90) {
                EXPECT_NEAR(measured.frequencyHz, 250.0 * h, 250.0 * h * 0.0005) << "harmonic " << h;
                EXPECT_NEAR(measured.levelDbfs, Dbfs(expected), 0.1) << "harmonic " << h;
            } else {
                EXPECT_LT(measured.levelDbfs, -80) << "harmonic " << h;
            }
        }
        ASSERT_TRUE(result.thd);
        EXPECT_NEAR(*result.thd, std::sqrt(power) / FourierAmplitude(period, 1), 0.002);
    }
}

// The textbook's continuous waveforms: a square's odd harmonics fall as 1/h, a triangle's as 1/h^2, with no
// even ones; a sine has none. The generator's sampled, truncated waveforms come within about a tenth of a
// decibel.
TEST_P(GeneratorSpectrum, HarmonicsStandBelowTheFundamentalAsTheTextbookSays) {
    const TSpectrumResult& result = spectrum.Analyse(Repeat(period, 0));
    ASSERT_TRUE(result.peak);
    const auto below = [&](int h) { return result.harmonics.at(h - 2).levelDbfs - result.peak->levelDbfs; };
    switch (GetParam()) {
        case TGeneratorThread::WAVEFORM_SINE:
            for (int h = 2; h <= 39; ++h) EXPECT_LT(below(h), -40.0) << "harmonic " << h;
            EXPECT_LT(*result.thd, 0.01);
            break;
        case TGeneratorThread::WAVEFORM_SQUARE:
            EXPECT_NEAR(below(3), Db(1.0 / 3), 0.1);  // -9.5 dB
            EXPECT_NEAR(below(5), Db(1.0 / 5), 0.1);  // -14.0 dB
            EXPECT_NEAR(below(7), Db(1.0 / 7), 0.15);
            for (int h = 2; h <= 39; h += 2) EXPECT_LT(below(h), -60.0) << "harmonic " << h;
            // sqrt(pi^2 / 8 - 1) for every odd harmonic; those above 10 kHz are missing here.
            EXPECT_NEAR(*result.thd, std::sqrt(std::numbers::pi * std::numbers::pi / 8 - 1), 0.03);
            break;
        case TGeneratorThread::WAVEFORM_TRIANGLE:
            // Sampled, the fifth comes 0.1 dB closer: sin^2(pi / 80) / sin^2(5 pi / 80) is -27.85 dB.
            EXPECT_NEAR(below(3), Db(1.0 / 9), 0.1);    // -19.1 dB
            EXPECT_NEAR(below(5), Db(1.0 / 25), 0.15);  // -28.0 dB
            for (int h = 2; h <= 39; h += 2) EXPECT_LT(below(h), -60.0) << "harmonic " << h;
            // sqrt(pi^4 / 96 - 1).
            EXPECT_NEAR(*result.thd, std::sqrt(std::pow(std::numbers::pi, 4) / 96 - 1), 0.003);
            break;
    }
}

std::string WaveformName(const ::testing::TestParamInfo<TGeneratorThread::Waveform>& info) {
    static const char* const names[] = {"Sine", "Square", "Triangle"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Waveforms, GeneratorSpectrum,
                         ::testing::Values(TGeneratorThread::WAVEFORM_SINE, TGeneratorThread::WAVEFORM_SQUARE,
                                           TGeneratorThread::WAVEFORM_TRIANGLE),
                         WaveformName);

// The window's leakage in a block, as the noise measurement seeks it: against the exact response
// (TWindowShape::ResponseInBlock) evaluated at every bin of the band.
const TWindowFunction kEveryWindow[] = {TWindowFunction::Hann, TWindowFunction::BlackmanHarris,
                                        TWindowFunction::FlatTop, TWindowFunction::Rectangular};
const char* const kWindowNames[] = {"Hann", "Blackman-Harris", "flat-top", "rectangular"};

TEST(WindowLeakage, TheBlockResponseIsTheExactResponse) {
    for (int w = 0; w < 4; ++w)
        for (const int length : {64, 4096, 65536}) {
            const TWindowShape shape(kEveryWindow[w]);
            const TBlockResponse response(shape, length);
            const double lobe = shape.LobeHalfWidthBins();
            for (const double offset : {lobe + 0.3, 17.77, -29.5, length / 4.0 + 0.1, length / 2.0 - 0.4,
                                        -length / 2.0 + 3.3, length - 10.25}) {
                const double exact = shape.ResponseInBlock(offset, length);
                EXPECT_NEAR(response.At(offset), exact, exact * 1e-6)
                    << kWindowNames[w] << " at " << length << " points, " << offset << " bins away";
            }
            EXPECT_EQ(response.At(20.0), 0.0) << "a whole bin away, the kernels' zero";
        }
}

// Brute force: the farthest bin of the band in `direction` beyond the main lobe where a component at `bins`
// leaks at least `least`, from every bin's leakage (squared magnitudes, one per bin; 0 inside the lobe).
int FarthestLeakingBin(const std::vector<double>& leakage, double bins, int lobe, int direction,
                       double least) {
    const int start =
        direction > 0 ? static_cast<int>(std::ceil(bins + lobe)) : static_cast<int>(std::floor(bins - lobe));
    int farthest = start - direction;
    for (int k = start; k >= 0 && k < static_cast<int>(leakage.size()); k += direction)
        if (leakage[static_cast<size_t>(k)] >= least) farthest = k;
    return farthest;
}

TEST(WindowLeakage, TheReachIsTheFarthestLeakingBinFoundByScanningEveryBin) {
    // Components near the band's ends and within it, on a whole bin and between; thresholds from just under
    // the highest sidelobes to far below any (each also sought on from the reach of the threshold before).
    for (int w = 0; w < 4; ++w)
        for (const int length : {64, 4096, 65536}) {
            const TWindowShape shape(kEveryWindow[w]);
            const TBlockResponse response(shape, length);
            const int lobe = shape.LobeHalfWidthBins();
            const int binCount = length / 2 + 1;
            for (const double bins : {lobe + 1.25, length / 8.0 + 0.37, length / 4.0, length / 4.0 + 0.5,
                                      length / 2.0 - lobe - 1.2}) {
                const double magnitude = 1000.0;
                std::vector<double> leakage(static_cast<size_t>(binCount));
                for (int k = 0; k < binCount; ++k)
                    if (std::abs(k - bins) >= lobe) {
                        const double value = magnitude * shape.ResponseInBlock(k - bins, length);
                        leakage[static_cast<size_t>(k)] = value * value;
                    }
                for (const int direction : {-1, +1}) {
                    std::optional<int> reached;
                    for (const double belowDb : {20.0, 35.0, 50.0, 80.0, 110.0, 140.0, 170.0, 200.0, 250.0}) {
                        const double least = std::pow(magnitude * std::pow(10.0, -belowDb / 20.0), 2);
                        const int expected = FarthestLeakingBin(leakage, bins, lobe, direction, least);
                        const std::string row = std::string(kWindowNames[w]) + " at " +
                                                std::to_string(length) + " points, a component at bin " +
                                                std::to_string(bins) +
                                                (direction > 0 ? ", upwards, " : ", downwards, ") +
                                                std::to_string(belowDb) + " dB below it";
                        EXPECT_EQ(response.Reach(bins, magnitude, direction, least, std::nullopt), expected)
                            << row;
                        reached = response.Reach(bins, magnitude, direction, least, reached);
                        EXPECT_EQ(*reached, expected) << row << ", sought on from the reach before";
                    }
                }
            }
        }
}

}  // namespace
