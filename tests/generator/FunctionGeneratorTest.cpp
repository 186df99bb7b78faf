// The function generator against the formulas of its waves worked by hand, the spectra of its edges, its
// ramps, fades, level limit and period snapshot, and its hand-over between the GUI thread and the output's.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

#include "FunctionGenerator.h"
#include "PhaseAccumulator.h"

using namespace generator;

namespace {

constexpr double kRate = 48000;
constexpr double kPi = std::numbers::pi;
constexpr std::size_t kLatency = TFunctionGenerator::kLatencyFrames;

struct TPlayed {
    std::vector<float> left, right;
};

// Renders `frames` stereo frames in blocks of `block`.
TPlayed Play(TFunctionGenerator& generator, std::size_t frames, std::size_t block = 480) {
    TPlayed played;
    std::vector<float> buffer(2 * block);
    while (played.left.size() < frames) {
        const std::size_t n = std::min(block, frames - played.left.size());
        generator.Render(buffer.data(), n, 2);
        for (std::size_t i = 0; i < n; ++i) {
            played.left.push_back(buffer[2 * i]);
            played.right.push_back(buffer[2 * i + 1]);
        }
    }
    return played;
}

// A generator playing `settings` on both channels, on, with its limit out of the way (0 dBFS), its fade-in
// played through already: the next frame is frame `FadedFrames()` of the wave's own time.
struct TRig {
    TFunctionGenerator generator;
    std::size_t played = 0;
    explicit TRig(const TChannelSettings& settings, double lagDegrees = 0, double rate = kRate) {
        generator.SetSampleRate(rate);
        generator.SetLevelLimitDbfs(0);
        generator.SetSettings({{settings, settings}, lagDegrees});
        generator.SetOutputOn(true);
        const auto fade = static_cast<std::size_t>(TFunctionGenerator::kFadeSeconds * rate) + kLatency + 1;
        Play(generator, fade);
        played = fade;
    }
    // The time, in samples of the wave's formula, of the next frame.
    double NextTime() const { return static_cast<double>(played) - static_cast<double>(kLatency); }
    TPlayed Next(std::size_t frames) {
        auto result = Play(generator, frames);
        played += frames;
        return result;
    }
};

TChannelSettings Wave(TWaveform waveform, double hz, double dbfs) {
    TChannelSettings s;
    s.waveform = waveform;
    s.frequencyHz = hz;
    s.levelDbfs = dbfs;
    return s;
}

double Rms(const std::vector<float>& x) {
    double sum = 0;
    for (const float v : x) sum += double(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// ---- Each wave against its formula ----

struct TFormulaCase {
    const char* name;
    TChannelSettings settings;
    double lagDegrees;
    // The ideal wave at time t (s) of channel 1 or 2; samples within `edgeMargin` samples of a jump or bend
    // (where the band-limiting rounds them) are not compared.
    double (*ideal)(double t, int channel);
    double (*edges)(double t);  // the time (s) from t to the nearest jump or bend, or a large number
};

double FarFromEdges(double) { return 1e9; }
double DistanceToPhases(double t, double hz, std::initializer_list<double> phases) {
    double best = 1e9;
    const double p = t * hz - std::floor(t * hz);
    for (const double e : phases)
        for (const double shift : {-1.0, 0.0, 1.0}) best = std::min(best, std::fabs(p - (e + shift)) / hz);
    return best;
}

const double kA6 = std::pow(10.0, -6 / 20.0);    // -6 dBFS: 0.50119
const double kA10 = std::pow(10.0, -10 / 20.0);  // -10 dBFS: 0.31623

TChannelSettings Square25() {
    auto s = Wave(TWaveform::Square, 50, -6);
    s.dutyCycle = 0.25;
    return s;
}
TChannelSettings Triangle30() {
    auto s = Wave(TWaveform::Triangle, 40, -10);
    s.symmetry = 0.3;
    return s;
}
TChannelSettings Pulse2ms() {
    auto s = Wave(TWaveform::Pulse, 100, -6);
    s.pulseWidthSeconds = 0.002;
    return s;
}
TChannelSettings SineWithOffset() {
    auto s = Wave(TWaveform::Sine, 440, -10);
    s.offset = 0.25;
    return s;
}
TChannelSettings TwoTones() {
    auto s = Wave(TWaveform::Multitone, 1000, -10);
    s.multitone.count = 2;
    s.multitone.tones[0] = {1000, 0};
    s.multitone.tones[1] = {3100, -6};
    return s;
}
TChannelSettings FourPointTable() {
    auto s = Wave(TWaveform::Arbitrary, 250, -6);
    s.table = MakeWaveTable({0, 2, 0, -2}).table;  // scaled to peak 1: 0, 1, 0, -1
    return s;
}

const TFormulaCase kFormulaCases[] = {
    {"Sine1kHzAtMinus6Dbfs", Wave(TWaveform::Sine, 1000, -6), 0,
     [](double t, int) { return kA6 * std::sin(2 * kPi * 1000 * t); }, FarFromEdges},
    {"SineChannel2Lags90Degrees", Wave(TWaveform::Sine, 1000, -6), 90,
     [](double t, int c) { return kA6 * std::sin(2 * kPi * 1000 * t - (c == 1 ? kPi / 2 : 0)); },
     FarFromEdges},
    {"SineFrequencyToAThousandthOfAHertz", Wave(TWaveform::Sine, 1234.567, -6), 0,
     [](double t, int) { return kA6 * std::sin(2 * kPi * 1234.567 * t); }, FarFromEdges},
    {"SineWithOffsetQuarterScale", SineWithOffset(), 0,
     [](double t, int) { return 0.25 + kA10 * std::sin(2 * kPi * 440 * t); }, FarFromEdges},
    {"Square50HzDuty25Percent", Square25(), 0,
     [](double t, int) {
         const double p = t * 50 - std::floor(t * 50);
         return p < 0.25 ? kA6 : -kA6;
     },
     [](double t) {
         return DistanceToPhases(t, 50, {0, 0.25});
     }},
    {"Triangle40HzSymmetry30Percent", Triangle30(), 0,
     [](double t, int) {
         // Rises 0 -> 1 over 0.15 period, falls to -1 by 0.85, rises back to 0 at 1.
         const double p = t * 40 - std::floor(t * 40);
         const double shape = p < 0.15 ? p / 0.15 : p < 0.85 ? 1 - (p - 0.15) / 0.35 : -1 + (p - 0.85) / 0.15;
         return kA10 * shape;
     },
     [](double t) {
         return DistanceToPhases(t, 40, {0.15, 0.85});
     }},
    {"Sawtooth60Hz", Wave(TWaveform::Sawtooth, 60, -6), 0,
     [](double t, int) {
         const double p = t * 60 - std::floor(t * 60);
         return kA6 * (p < 0.5 ? 2 * p : 2 * p - 2);
     },
     [](double t) { return DistanceToPhases(t, 60, {0.5}); }},
    {"Pulse100HzWidth2ms", Pulse2ms(), 0,
     [](double t, int) {
         const double p = t * 100 - std::floor(t * 100);
         return p < 0.2 ? kA6 : 0.0;
     },
     [](double t) {
         return DistanceToPhases(t, 100, {0, 0.2});
     }},
    {"DcAtMinus10Dbfs", Wave(TWaveform::Dc, 1000, -10), 0, [](double, int) { return kA10; }, FarFromEdges},
    {"Multitone1kHzAnd3100HzAtMinus6Db", TwoTones(), 0,
     [](double t, int) {
         return kA10 *
                (std::sin(2 * kPi * 1000 * t) + std::pow(10.0, -6 / 20.0) * std::sin(2 * kPi * 3100 * t));
     },
     FarFromEdges},
    {"ArbitraryFourPointsLinearBetween", FourPointTable(), 0,
     [](double t, int) {
         // 0, 1, 0, -1 at quarters of the period, straight lines between: a triangle.
         const double p = t * 250 - std::floor(t * 250);
         const double shape = p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
         return kA6 * shape;
     },
     FarFromEdges},
};

class Formula : public testing::TestWithParam<TFormulaCase> {};

TEST_P(Formula, EverySampleFollowsIt) {
    const TFormulaCase& c = GetParam();
    TRig rig(c.settings, c.lagDegrees);
    const double start = rig.NextTime();
    const std::size_t frames = 9600;
    const TPlayed played = rig.Next(frames);
    const double margin = (TFunctionGenerator::kLatencyFrames + 2) / kRate;
    int compared = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = (start + static_cast<double>(i)) / kRate;
        if (c.edges(t) < margin) continue;
        ++compared;
        ASSERT_NEAR(played.left[i], c.ideal(t, 0), 2e-6) << "channel 1, frame " << i;
        ASSERT_NEAR(played.right[i], c.ideal(t, 1), 2e-6) << "channel 2, frame " << i;
    }
    EXPECT_GT(compared, static_cast<int>(frames / 3));
}

INSTANTIATE_TEST_SUITE_P(Waves, Formula, testing::ValuesIn(kFormulaCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Rising crossings of `level`, interpolated, in samples.
std::vector<double> Crossings(const std::vector<float>& x, double level, bool rising = true) {
    std::vector<double> at;
    for (std::size_t i = 1; i < x.size(); ++i) {
        const double a = x[i - 1] - level, b = x[i] - level;
        if (rising ? (a < 0 && b >= 0) : (a > 0 && b <= 0))
            at.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    return at;
}

TEST(FunctionGenerator, SquareEdgesCrossMidwayAtTheDutyCycle) {
    // 1 kHz at 48 kHz, 30 %: rising edges 48 samples apart, each falling one 14.4 samples after its rising
    // one (found to a few hundredths of a sample by a straight line between the samples about the crossing).
    auto s = Wave(TWaveform::Square, 1000, -6);
    s.dutyCycle = 0.3;
    TRig rig(s);
    const TPlayed played = rig.Next(4800);
    const auto rises = Crossings(played.left, 0), falls = Crossings(played.left, 0, false);
    ASSERT_GE(rises.size(), 90u);
    for (std::size_t i = 1; i < rises.size(); ++i) EXPECT_NEAR(rises[i] - rises[i - 1], 48.0, 1e-3);
    const auto fall = std::upper_bound(falls.begin(), falls.end(), rises[0]);
    ASSERT_NE(fall, falls.end());
    EXPECT_NEAR(*fall - rises[0], 14.4, 0.05);
}

TEST(FunctionGenerator, SweepRisesByTheSameRatioEachSecond) {
    // 100 Hz to 6400 Hz in 3 s: 2 octaves a second, f(t) = 100·2^(2t).
    auto s = Wave(TWaveform::Sweep, 1000, -6);
    s.sweep = {100, 6400, 3, false};
    TFunctionGenerator generator;
    generator.SetLevelLimitDbfs(0);
    generator.SetSettings({{s, s}, 0});
    generator.SetOutputOn(true);
    const TPlayed played = Play(generator, static_cast<std::size_t>(3.5 * kRate));
    const auto rises = Crossings(played.left, 0);
    for (const double t : {0.5, 1.0, 1.5, 2.0, 2.5, 2.9}) {
        const auto at = std::lower_bound(rises.begin(), rises.end(), t * kRate + kLatency);
        ASSERT_NE(at + 1, rises.end());
        const double measured = kRate / (*(at + 1) - *at);
        const double middle = ((*at + *(at + 1)) / 2 - kLatency) / kRate;
        EXPECT_NEAR(measured, 100 * std::pow(2.0, 2 * middle), 100 * std::pow(2.0, 2 * middle) * 2e-3) << t;
    }
    // Once: silent after its 3 s.
    float loudest = 0;
    for (std::size_t i = static_cast<std::size_t>(3.01 * kRate); i < played.left.size(); ++i)
        loudest = std::max(loudest, std::fabs(played.left[i]));
    EXPECT_EQ(loudest, 0.0f);
}

TEST(FunctionGenerator, BurstPlaysWholeCyclesOnThenSilence) {
    // 1 kHz, 3 cycles on and 2 off: on for 3 ms from the start, off for 2, over and over.
    auto s = Wave(TWaveform::Sine, 1000, -6);
    s.burst = {true, 3, 2};
    TFunctionGenerator generator;
    generator.SetLevelLimitDbfs(0);
    generator.SetSettings({{s, s}, 0});
    generator.SetOutputOn(true);
    const TPlayed played = Play(generator, 48000);
    for (std::size_t i = kLatency + 1440; i < played.left.size(); ++i) {  // past the fade-in
        const double t = (static_cast<double>(i) - kLatency) / kRate;
        const double inBurst = std::fmod(t, 0.005);
        const double toGate =
            std::min({std::fabs(inBurst), std::fabs(inBurst - 0.003), std::fabs(inBurst - 0.005)});
        if (toGate * kRate < kLatency + 2) continue;
        const double expected = inBurst < 0.003 ? kA6 * std::sin(2 * kPi * 1000 * t) : 0.0;
        ASSERT_NEAR(played.left[i], expected, 2e-6) << i;
    }
}

TEST(FunctionGenerator, LevelIsThePeakAndNoiseTheRmsOfASineAsLoud) {
    {
        TRig rig(Wave(TWaveform::Sine, 1000, -6));
        EXPECT_NEAR(20 * std::log10(Rms(rig.Next(48000).left) * std::sqrt(2.0)), -6.0, 0.001);
    }
    for (const TWaveform noise : {TWaveform::WhiteNoise, TWaveform::PinkNoise}) {
        TRig rig(Wave(noise, 1000, -20));
        EXPECT_NEAR(20 * std::log10(Rms(rig.Next(480000).left) * std::sqrt(2.0)), -20.0, 0.2)
            << static_cast<int>(noise);
    }
}

// Power in [lowHz, highHz) of a long record, by averaged periodograms of 4096 points (Hann).
double BandPower(const std::vector<float>& x, double lowHz, double highHz) {
    constexpr int n = 4096;
    std::vector<double> in(n);
    std::vector<std::complex<double>> out(n / 2 + 1);
    fftw_plan plan =
        fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    double power = 0;
    for (std::size_t start = 0; start + n <= x.size(); start += n) {
        for (int i = 0; i < n; ++i) in[i] = x[start + i] * (0.5 - 0.5 * std::cos(2 * kPi * i / n));
        fftw_execute(plan);
        for (int k = 0; k <= n / 2; ++k) {
            const double hz = k * kRate / n;
            if (hz >= lowHz && hz < highHz) power += std::norm(out[k]);
        }
    }
    fftw_destroy_plan(plan);
    return power;
}

TEST(FunctionGenerator, WhiteNoiseIsFlatAndPinkNoiseFallsThreeDbAnOctave) {
    TRig white(Wave(TWaveform::WhiteNoise, 1000, -20)), pink(Wave(TWaveform::PinkNoise, 1000, -20));
    const auto w = white.Next(48000 * 20).left, p = pink.Next(48000 * 20).left;
    // White: as much power in each octave's width of Hz, 1-2 kHz against 10-11 kHz.
    EXPECT_NEAR(10 * std::log10(BandPower(w, 1000, 2000) / BandPower(w, 10000, 11000)), 0.0, 0.3);
    // Pink: as much power in each octave.
    const double reference = BandPower(p, 1000, 2000);
    for (const double low : {100.0, 250.0, 5000.0, 10000.0})
        EXPECT_NEAR(10 * std::log10(BandPower(p, low, 2 * low) / reference), 0.0, 0.5) << low;
}

// ---- Band-limiting ----

struct TSpurCase {
    const char* name;
    TWaveform waveform;
    int hz;  // whole Hz: a second at 48 kHz holds whole periods, and no window is needed
};
const TSpurCase kSpurCases[] = {
    {"Square7000Hz", TWaveform::Square, 7000},       {"Square997Hz", TWaveform::Square, 997},
    {"Square3001Hz", TWaveform::Square, 3001},       {"Square11999Hz", TWaveform::Square, 11999},
    {"Square19000Hz", TWaveform::Square, 19000},     {"Sawtooth7000Hz", TWaveform::Sawtooth, 7000},
    {"Sawtooth440Hz", TWaveform::Sawtooth, 440},     {"Sawtooth4801Hz", TWaveform::Sawtooth, 4801},
    {"Sawtooth15000Hz", TWaveform::Sawtooth, 15000}, {"Triangle7000Hz", TWaveform::Triangle, 7000},
    {"Pulse7000Hz", TWaveform::Pulse, 7000},
};

class Spurs : public testing::TestWithParam<TSpurCase> {};

TEST_P(Spurs, AllBelowMinus100DbfsBesideTheHarmonicsUnderNyquist) {
    const TSpurCase& c = GetParam();
    auto s = Wave(c.waveform, c.hz, -6);
    s.pulseWidthSeconds = 0.3 / c.hz;
    TRig rig(s);
    rig.Next(4800);
    const int n = 48000;
    const TPlayed played = rig.Next(n);
    std::vector<double> in(played.left.begin(), played.left.end());
    std::vector<std::complex<double>> out(n / 2 + 1);
    fftw_plan plan =
        fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    double worst = -400;
    int worstBin = 0;
    for (int k = 1; k < n / 2; ++k) {  // 1 Hz a bin; DC (a pulse's mean) left out
        if (k % c.hz == 0) continue;   // a harmonic
        const double dbfs = 20 * std::log10(2 * std::abs(out[k]) / n + 1e-30);
        if (dbfs > worst) worst = dbfs, worstBin = k;
    }
    EXPECT_LT(worst, -100) << "at " << worstBin << " Hz";
    // And the fundamental is there, at its level (a square's is 4/π of its peak).
    EXPECT_GT(20 * std::log10(2 * std::abs(out[c.hz]) / n), -20);
}

INSTANTIATE_TEST_SUITE_P(Edges, Spurs, testing::ValuesIn(kSpurCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The phase ----

TEST(PhaseAccumulator, DriftsLessThanAMillionthOver1e9Samples) {
    // 1000.001 Hz at 48 kHz: after 10^9 samples, 10^9 x 1000001/48000000 cycles exactly.
    constexpr std::uint64_t samples = 1000000000;
    TPhaseAccumulator phase;
    const double step = 1000.001 / 48000;
    for (std::uint64_t i = 0; i < samples; ++i) phase.Advance(step);
    const std::uint64_t numerator = samples / 1000 * 1000001;  // over 48000000/1000 = 48000
    const std::uint64_t wholeCycles = numerator / 48000;
    const double fraction = static_cast<double>(numerator % 48000) / 48000;
    const double error =
        (static_cast<double>(phase.cycles) - static_cast<double>(wholeCycles)) + (phase.fraction - fraction);
    EXPECT_LT(std::fabs(error) / static_cast<double>(wholeCycles), 1e-6);
    EXPECT_LT(std::fabs(error), 1e-5) << "cycles";
}

// ---- Click-free changes ----

double LargestStep(const std::vector<float>& x) {
    double largest = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        largest = std::max(largest, std::fabs(double(x[i]) - x[i - 1]));
    return largest;
}

double SteadyLargestStep(const TChannelSettings& s, double lag) {
    TRig rig(s, lag);
    rig.Next(4800);
    const auto played = rig.Next(48000);
    return std::max(LargestStep(played.left), LargestStep(played.right));
}

struct TChangeCase {
    const char* name;
    TChannelSettings from, to;
    double lagFrom, lagTo;
    // The largest step the waves can take, where it is known by hand: a sine's, 2A·sin(πf/rate) at the
    // higher frequency. Otherwise (0) the largest measured over a second of each wave steady, over phases
    // enough that it is within 0.1 % of its true largest.
    double ownLargestStep = 0;
};
double SineStep(double hz, double dbfs) { return 2 * std::pow(10.0, dbfs / 20) * std::sin(kPi * hz / kRate); }
const TChangeCase kChangeCases[] = {
    {"Sine1kTo2k", Wave(TWaveform::Sine, 1000, -6), Wave(TWaveform::Sine, 2000, -6), 0, 0,
     SineStep(2000, -6)},
    {"Sine2kTo300Hz", Wave(TWaveform::Sine, 2000, -6), Wave(TWaveform::Sine, 300, -6), 0, 0,
     SineStep(2000, -6)},
    {"SineLevelMinus30ToMinus6", Wave(TWaveform::Sine, 1000, -30), Wave(TWaveform::Sine, 1000, -6), 0, 0,
     SineStep(1000, -6)},
    {"SineLevelMinus6ToMinus40At100Hz", Wave(TWaveform::Sine, 100, -6), Wave(TWaveform::Sine, 100, -40), 0, 0,
     SineStep(100, -6)},
    // A triangle's steepest is 4A·f/rate, below the sine's.
    {"SineToTriangle", Wave(TWaveform::Sine, 1000, -6), Wave(TWaveform::Triangle, 1000, -6), 0, 0,
     SineStep(1000, -6)},
    {"TriangleToSine", Wave(TWaveform::Triangle, 500, -6), Wave(TWaveform::Sine, 500, -6), 0, 0,
     SineStep(500, -6)},
    {"Channel2Phase0To180", Wave(TWaveform::Sine, 1000, -6), Wave(TWaveform::Sine, 1000, -6), 0, 180,
     SineStep(1000, -6)},
    {"Channel2PhaseMinus90To45At200Hz", Wave(TWaveform::Sine, 200, -6), Wave(TWaveform::Sine, 200, -6), -90,
     45, SineStep(200, -6)},
    {"SquareFrequencyAndLevel", Wave(TWaveform::Square, 1000.1, -12), Wave(TWaveform::Square, 711.1, -6), 0,
     0},
    {"SawtoothToSquare", Wave(TWaveform::Sawtooth, 1000.1, -6), Wave(TWaveform::Square, 1000.1, -6), 0, 0},
};

class Change : public testing::TestWithParam<TChangeCase> {};

TEST_P(Change, NoStepLargerThanTheWavesOwnLargest) {
    const TChangeCase& c = GetParam();
    const double own =
        c.ownLargestStep > 0
            ? c.ownLargestStep
            : std::max(SteadyLargestStep(c.from, c.lagFrom), SteadyLargestStep(c.to, c.lagTo)) * 1.001;
    TRig rig(c.from, c.lagFrom);
    auto before = rig.Next(4800);
    rig.generator.SetSettings({{c.to, c.to}, c.lagTo});
    auto after = rig.Next(48000);
    for (auto* channel : {&before.left, &before.right}) {
        auto& rest = channel == &before.left ? after.left : after.right;
        channel->insert(channel->end(), rest.begin(), rest.end());
        EXPECT_LE(LargestStep(*channel), own);
    }
    // And it arrived: a second later the channels play the new settings.
    const std::vector<float> last(after.left.end() - 4800, after.left.end());
    EXPECT_NEAR(LargestStep(last), SteadyLargestStep(c.to, c.lagTo), own * 0.02);
}

INSTANTIATE_TEST_SUITE_P(Settings, Change, testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FunctionGenerator, ChannelTwoHoldsItsLagWhenBothFrequenciesChangeApart) {
    // Channel 1 set to 2 kHz a block before channel 2: once both have arrived, channel 2 is again 90° behind.
    TRig rig(Wave(TWaveform::Sine, 1000, -6), 90);
    rig.Next(4800);
    rig.generator.SetChannel(0, Wave(TWaveform::Sine, 2000, -6));
    rig.Next(480);
    rig.generator.SetChannel(1, Wave(TWaveform::Sine, 2000, -6));
    rig.Next(48000);
    const double start = rig.NextTime();
    const auto played = rig.Next(4800);
    for (std::size_t i = 0; i < played.left.size(); ++i) {
        const double t = (start + static_cast<double>(i)) / kRate;
        // Channel 1 at some phase θ; channel 2 at θ - 90°: together they lie on a circle.
        const double a = played.left[i] / kA6, b = played.right[i] / kA6;
        ASSERT_NEAR(a * a + b * b, 1.0, 1e-4) << t;
    }
    // Channel 2 lags: it peaks a quarter period (12 samples) after channel 1.
    const auto rises1 = Crossings(played.left, 0), rises2 = Crossings(played.right, 0);
    ASSERT_FALSE(rises1.empty());
    const auto next = std::upper_bound(rises2.begin(), rises2.end(), rises1[0]);
    ASSERT_NE(next, rises2.end());
    EXPECT_NEAR(*next - rises1[0], 6.0, 1e-3);
}

// ---- Safety: silence at start, fades, level limit ----

TEST(FunctionGenerator, StartsSilentAndFadesInAndOut) {
    TFunctionGenerator generator;
    generator.SetLevelLimitDbfs(0);
    generator.SetSettings({{Wave(TWaveform::Dc, 1000, -6), Wave(TWaveform::Dc, 1000, -6)}, 0});
    EXPECT_FALSE(generator.IsOutputOn());
    EXPECT_TRUE(generator.FadeOutEnded());
    const auto silent = Play(generator, 4800);
    EXPECT_EQ(*std::max_element(silent.left.begin(), silent.left.end()), 0.0f);

    generator.SetOutputOn(true);
    EXPECT_FALSE(generator.FadeOutEnded());
    const auto fadeIn = Play(generator, 4800);
    const auto fadeFrames = static_cast<std::size_t>(TFunctionGenerator::kFadeSeconds * kRate);
    for (std::size_t i = 1; i < fadeFrames; ++i) ASSERT_GE(fadeIn.left[i], fadeIn.left[i - 1]);
    EXPECT_LT(fadeIn.left[fadeFrames / 4], kA6 / 2);
    EXPECT_FLOAT_EQ(fadeIn.left[fadeFrames + 1], static_cast<float>(kA6));

    generator.SetOutputOn(false);
    EXPECT_FALSE(generator.FadeOutEnded());
    const auto part = Play(generator, fadeFrames / 2);
    EXPECT_FALSE(generator.FadeOutEnded());
    EXPECT_GT(part.left.back(), 0.0f);
    const auto rest = Play(generator, fadeFrames);
    EXPECT_TRUE(generator.FadeOutEnded());
    EXPECT_EQ(rest.left.back(), 0.0f);
    for (std::size_t i = 1; i < rest.left.size(); ++i) ASSERT_LE(rest.left[i], rest.left[i - 1]);
}

TEST(FunctionGenerator, NothingGoesBeyondTheLevelLimit) {
    for (const double limit : {-6.0, -20.0}) {
        const double ceiling = std::pow(10.0, limit / 20);
        auto offset = Wave(TWaveform::Sine, 1000, -3);
        offset.offset = 0.9;
        for (const auto& s : {Wave(TWaveform::Square, 1000, 0), Wave(TWaveform::WhiteNoise, 1000, 0),
                              Wave(TWaveform::Sawtooth, 7000, -1), offset}) {
            TFunctionGenerator generator;
            if (limit != kDefaultLevelLimitDbfs) generator.SetLevelLimitDbfs(limit);
            EXPECT_EQ(generator.LevelLimitDbfs(), limit);
            generator.SetSettings({{s, s}, 0});
            generator.SetOutputOn(true);
            const auto played = Play(generator, 48000);
            for (const auto* channel : {&played.left, &played.right})
                for (const float v : *channel) ASSERT_LE(std::fabs(v), ceiling * (1 + 1e-7));
            // And a sine held below it, not clipped: its peak is the limit.
        }
        TFunctionGenerator generator;
        generator.SetLevelLimitDbfs(limit);
        generator.SetSettings({{Wave(TWaveform::Sine, 1000, 0), Wave(TWaveform::Sine, 1000, 0)}, 0});
        generator.SetOutputOn(true);
        const auto played = Play(generator, 48000);
        EXPECT_NEAR(Rms(std::vector<float>(played.left.begin() + 4800, played.left.end())) * std::sqrt(2.0),
                    ceiling, ceiling * 1e-4);
    }
}

TEST(FunctionGenerator, DithersForAn16BitOutputWhileItSounds) {
    // A DC of a quarter of a 16-bit step, rounded as a 16-bit output rounds (to steps of 1/32,768): without
    // dither always 0; with it, 0.25 step on average, the error's RMS √(1/12 + 2/12) = 0.5 step.
    constexpr double step = 1.0 / 32768;
    auto quarter = Wave(TWaveform::Dc, 1000, 20 * std::log10(0.25 * step));
    for (const bool dithered : {false, true}) {
        TRig rig(quarter);
        rig.generator.SetDitherStep(dithered ? step : 0);
        const auto played = rig.Next(200000);
        double sum = 0, squares = 0;
        for (const float v : played.left) {
            const double rounded = std::nearbyint(v * 32768.0);
            sum += rounded;
            squares += (rounded - 0.25) * (rounded - 0.25);
        }
        const double n = static_cast<double>(played.left.size());
        EXPECT_NEAR(sum / n, dithered ? 0.25 : 0.0, 0.01) << dithered;
        if (dithered) {
            EXPECT_NEAR(std::sqrt(squares / n), 0.5, 0.01);
        }
        // Faded out, silence stays exact.
        rig.generator.SetOutputOn(false);
        const auto after = Play(rig.generator, 4800);
        EXPECT_EQ(after.left.back(), 0.0f);
        EXPECT_EQ(after.right.back(), 0.0f);
    }
}

// ---- The period snapshot ----

TEST(FunctionGenerator, SnapshotGivesWhereChannelOnesPeriodBegan) {
    TFunctionGenerator generator;
    EXPECT_FALSE(generator.PeriodSnapshot().valid);
    generator.SetSettings({{Wave(TWaveform::Sine, 750, -6), Wave(TWaveform::Sine, 100, -6)}, 0});
    generator.SetOutputOn(true);
    Play(generator, 10000, 1000);
    const TPeriodSnapshot snapshot = generator.PeriodSnapshot();
    ASSERT_TRUE(snapshot.valid);
    EXPECT_EQ(snapshot.framesRendered, 10000u);
    EXPECT_NEAR(snapshot.periodFrames, 64.0, 1e-9);  // 48000 / 750
    // Periods begin at frame 63 + 64k: the latest up to 10,000 is 63 + 64 x 155.
    const double start = static_cast<double>(snapshot.periodStartFrame) - snapshot.periodStartFraction;
    EXPECT_NEAR(start, 63 + 64 * 155, 1e-6);

    // In a burst, the period is the whole burst: 2 on and 3 off at 1 kHz, 240 frames; the latest up to 1,000
    // began at 63 + 3 x 240.
    auto burst = Wave(TWaveform::Square, 1000, -6);
    burst.burst = {true, 2, 3};
    TFunctionGenerator bursting;
    bursting.SetSettings({{burst, burst}, 0});
    Play(bursting, 1000);
    const TPeriodSnapshot b = bursting.PeriodSnapshot();
    ASSERT_TRUE(b.valid);
    EXPECT_NEAR(b.periodFrames, 240, 1e-9);
    EXPECT_NEAR(static_cast<double>(b.periodStartFrame) - b.periodStartFraction, 63 + 240 * 3, 1e-6);

    TFunctionGenerator noise;
    noise.SetSettings({{Wave(TWaveform::WhiteNoise, 1000, -6), Wave(TWaveform::WhiteNoise, 1000, -6)}, 0});
    Play(noise, 1000);
    EXPECT_FALSE(noise.PeriodSnapshot().valid);
}

// ---- Two threads ----

TEST(FunctionGenerator, SettingsAndTablesChangeWhileTheOutputRenders) {
    // The output's thread renders all along while the GUI thread changes waves from files and turns the
    // output on and off: the sanitizers' builds see any race or any table freed while played.
    TFunctionGenerator generator;
    generator.SetOutputOn(true);
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread output([&] {
        std::vector<float> buffer(2 * 256);
        while (!stop.load()) {
            generator.Render(buffer.data(), 256, 2);
            for (const float v : buffer) ASSERT_LE(std::fabs(v), 0.502f);
            ++blocks;
        }
    });
    for (int i = 0; i < 300; ++i) {
        auto s = Wave(i % 3 == 0 ? TWaveform::Arbitrary : TWaveform::Square, 200 + i, -6);
        std::vector<float> samples(64 + i);
        for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = std::sin(2 * kPi * k / samples.size());
        s.table = MakeWaveTable(samples).table;
        generator.SetChannel(i % 2, s);
        if (i % 50 == 0) generator.SetOutputOn(i % 100 == 0);
        const long seen = blocks.load();
        while (blocks.load() < seen + 1) std::this_thread::yield();
        (void)generator.PeriodSnapshot();
    }
    stop = true;
    output.join();
    EXPECT_GT(blocks.load(), 300);
}

}  // namespace
