// What surrounds the function generator: the command line's --generate, the refusal of settings beyond
// their bounds, 16-bit dither, waves read from files and the output's calibration in volts.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "Dither.h"
#include "GenerateOption.h"
#include "OutputCalibration.h"
#include "WaveTable.h"

using namespace generator;

namespace {

// ---- --generate ----

struct TAccepted {
    // Becomes the last part of the test's name through the lambda given to
    // INSTANTIATE_TEST_SUITE_P. GoogleTest takes only letters, digits and underscores there, and
    // no two rows of a table may share a name.
    const char* name;
    const char* value;
    TWaveform waveform;
    double hz, dbfs;
};
// The rows reach both ends of the ranges: 0.01 Hz and 23520 Hz (0.49 x 48000), -120 dBFS and -6
// dBFS. If a default bound of the parser moves, the end rows here and the messages in kRefused
// must move with it.
const TAccepted kAccepted[] = {
    {"SineAThousandHzAtMinus6", "sine:1000:-6", TWaveform::Sine, 1000, -6},
    {"SquareWithDecimals", "square:440.125:-12.5", TWaveform::Square, 440.125, -12.5},
    {"TriangleLowest", "triangle:0.01:-20", TWaveform::Triangle, 0.01, -20},
    {"SawtoothHighestAt48k", "sawtooth:23520:-6", TWaveform::Sawtooth, 23520, -6},
    {"Pulse", "pulse:100:-10", TWaveform::Pulse, 100, -10},
    {"WhiteNoise", "white-noise:1000:-30", TWaveform::WhiteNoise, 1000, -30},
    {"PinkNoise", "pink-noise:1000:-30", TWaveform::PinkNoise, 1000, -30},
    {"DcQuietest", "dc:1:-120", TWaveform::Dc, 1, -120},
};

class GenerateAccepts : public testing::TestWithParam<TAccepted> {};

TEST_P(GenerateAccepts, BothChannelsInPhase) {
    const TAccepted& c = GetParam();
    const TGenerateOption option = ParseGenerateOption(c.value);
    // This has to be an ASSERT: the lines below dereference the optional, which a refused value
    // leaves empty.
    ASSERT_TRUE(option.settings) << option.refusal;
    EXPECT_TRUE(option.refusal.empty());
    for (const TChannelSettings& channel : option.settings->channels) {
        EXPECT_EQ(channel.waveform, c.waveform);
        EXPECT_DOUBLE_EQ(channel.frequencyHz, c.hz);
        EXPECT_DOUBLE_EQ(channel.levelDbfs, c.dbfs);
    }
    EXPECT_EQ(option.settings->channel2PhaseDegrees, 0);
    // The parser and Refusal check bounds separately, so whatever the option accepts must pass the
    // settings' own check too.
    EXPECT_EQ(Refusal(*option.settings, kDefaultRateHz), "");
}

INSTANTIATE_TEST_SUITE_P(Values, GenerateAccepts, testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

struct TRefused {
    const char* name;
    const char* value;
    // Matched with find, so a row pins only the wording that tells its refusal from the others and
    // the rest of the message may change.
    const char* saying;  // a part of the message
};
// The rows go from the count of parts to the waveform, the frequency and the level, with the other
// parts valid, so each refusal has one cause. "sine::-6" still has three parts and so fails at its
// empty frequency. "1e3" would be within range as a number but is refused for its notation.
// 23520.001 is the smallest excess that three decimals can express.
const TRefused kRefused[] = {
    {"Empty", "", "is not WAVEFORM:FREQUENCY_HZ:LEVEL_DBFS"},
    {"TwoParts", "sine:1000", "is not WAVEFORM:FREQUENCY_HZ:LEVEL_DBFS"},
    {"FourParts", "sine:1000:-6:1", "is not WAVEFORM:FREQUENCY_HZ:LEVEL_DBFS"},
    {"UnknownWaveform", "cosine:1000:-6", "the waveform 'cosine' is none of sine, square, triangle"},
    {"CapitalisedWaveform", "Sine:1000:-6", "the waveform 'Sine' is none of"},
    {"SweepNeedsMore", "sweep:1000:-6", "needs more than a frequency and a level"},
    {"ArbitraryNeedsAFile", "arbitrary:1000:-6", "WAVEFORM is one of sine, square"},
    {"FrequencyNotANumber", "sine:abc:-6",
     "the frequency 'abc' is not a number of Hz from 0.01 to 23520.000 Hz"},
    {"FrequencyEmpty", "sine::-6", "the frequency '' is not"},
    {"FrequencyBelowLowest", "sine:0.009:-6", "the frequency '0.009'"},
    {"FrequencyZero", "sine:0:-6", "the frequency '0'"},
    {"FrequencyNegative", "sine:-1000:-6", "the frequency '-1000'"},
    {"FrequencyAboveTop", "sine:23520.001:-6", "0.49 x the rate of 48000 Hz"},
    {"FrequencyFourDecimals", "sine:1000.0001:-6", "to at most 3 decimals"},
    {"FrequencyExponent", "sine:1e3:-6", "the frequency '1e3'"},
    {"FrequencyInfinite", "sine:inf:-6", "the frequency 'inf'"},
    {"FrequencySpace", "sine: 1000:-6", "the frequency ' 1000'"},
    {"LevelNotANumber", "sine:1000:loud", "the level 'loud' is not a number of dBFS from -120 to -6"},
    {"LevelAboveTheLimit", "sine:1000:-5.9", "the level '-5.9'"},
    {"LevelZero", "sine:1000:0", "(the output's level limit)"},
    {"LevelPlusSign", "sine:1000:+3", "the level '+3'"},
    {"LevelBelowQuietest", "sine:1000:-121", "the level '-121'"},
    {"LevelNan", "sine:1000:nan", "the level 'nan'"},
};

class GenerateRefuses : public testing::TestWithParam<TRefused> {};

TEST_P(GenerateRefuses, SayingWhy) {
    const TRefused& c = GetParam();
    const TGenerateOption option = ParseGenerateOption(c.value);
    EXPECT_FALSE(option.settings);
    EXPECT_NE(option.refusal.find(c.saying), std::string::npos) << option.refusal;
}

INSTANTIATE_TEST_SUITE_P(Values, GenerateRefuses, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// The top frequency follows the rate given: 0.49 x 192000 = 94080 Hz admits 90000 Hz, while 0.49 x
// 48000 = 23520 Hz does not. The third argument replaces the limit of -6 dBFS, so with 0 a level
// of -1 dBFS passes.
TEST(GenerateOption, TakesTheOutputsRateAndLimit) {
    EXPECT_TRUE(ParseGenerateOption("sine:90000:-6", 192000).settings);
    EXPECT_FALSE(ParseGenerateOption("sine:90000:-6", 48000).settings);
    EXPECT_TRUE(ParseGenerateOption("sine:1000:-1", 48000, 0).settings);
}

// ---- Settings beyond their bounds ----

struct TBadSettings {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // one changes default settings in place, just far enough to break one bound.
    void (*spoil)(TGeneratorSettings&);
    const char* saying;
};
// Several rows lean on the defaults of TGeneratorSettings. The multitone row adds no tones and the
// arbitrary row gives no wave, so both rely on these being empty at first. The pulse row keeps the
// default frequency: 0.002 s is longer than a period only above 500 Hz.
const TBadSettings kBadSettings[] = {
    {"FrequencyAboveTop", [](TGeneratorSettings& s) { s.channels[0].frequencyHz = 30000; },
     "Channel 1: The frequency must be from 0.01 Hz to 23520.000 Hz"},
    {"LevelAboveFullScale", [](TGeneratorSettings& s) { s.channels[1].levelDbfs = 1; },
     "Channel 2: The level must be at most 0 dBFS."},
    {"OffsetBeyondFullScale", [](TGeneratorSettings& s) { s.channels[0].offset = -1.5; }, "The offset"},
    {"DutyCycleZero",
     [](TGeneratorSettings& s) {
         s.channels[0].waveform = TWaveform::Square;
         s.channels[0].dutyCycle = 0;
     },
     "The duty cycle must be from 1 % to 99 %."},
    {"SymmetryOne",
     [](TGeneratorSettings& s) {
         s.channels[0].waveform = TWaveform::Triangle;
         s.channels[0].symmetry = 1;
     },
     "The symmetry"},
    {"PulseWiderThanThePeriod",
     [](TGeneratorSettings& s) {
         s.channels[0].waveform = TWaveform::Pulse;
         s.channels[0].pulseWidthSeconds = 0.002;
     },
     "The pulse width"},
    {"SweepStopAboveTop",
     [](TGeneratorSettings& s) {
         s.channels[0].waveform = TWaveform::Sweep;
         s.channels[0].sweep.stopHz = 24000;
     },
     "The sweep's stop"},
    {"MultitoneOfNone", [](TGeneratorSettings& s) { s.channels[0].waveform = TWaveform::Multitone; },
     "A multitone has from 1 to 16 tones."},
    {"BurstOfNoCycles",
     [](TGeneratorSettings& s) {
         s.channels[0].burst.on = true;
         s.channels[0].burst.cyclesOn = 0;
     },
     "A burst"},
    {"ArbitraryWithoutAFile", [](TGeneratorSettings& s) { s.channels[0].waveform = TWaveform::Arbitrary; },
     "An arbitrary waveform needs a file."},
};

class SettingsRefused : public testing::TestWithParam<TBadSettings> {};

TEST_P(SettingsRefused, NamingTheChannelAndTheSetting) {
    TGeneratorSettings settings;
    // Shows that the defaults pass first, so that the refusal below can only come from what spoil
    // changed.
    EXPECT_EQ(Refusal(settings, 48000), "");
    GetParam().spoil(settings);
    const std::string refusal = Refusal(settings, 48000);
    EXPECT_NE(refusal.find(GetParam().saying), std::string::npos) << refusal;
}

INSTANTIATE_TEST_SUITE_P(Bounds, SettingsRefused, testing::ValuesIn(kBadSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike Refusal, SetSettings corrects values instead of rejecting them. 1000.00049 Hz rounds to
// 1000.000, 1e9 Hz comes down to 23520 Hz, 12 dBFS comes down to 0 dBFS, and a phase of 450
// degrees wraps to 450 - 360 = 90 rather than stopping at a bound.
TEST(FunctionGeneratorSettings, BroughtWithinBoundsAndToAThousandthOfAHertz) {
    TFunctionGenerator generator;
    TGeneratorSettings settings;
    settings.channels[0].frequencyHz = 1000.00049;
    settings.channels[1].frequencyHz = 1e9;
    settings.channels[1].levelDbfs = 12;
    settings.channel2PhaseDegrees = 450;
    generator.SetSettings(settings);
    EXPECT_DOUBLE_EQ(generator.Settings().channels[0].frequencyHz, 1000.0);
    EXPECT_DOUBLE_EQ(generator.Settings().channels[1].frequencyHz, 23520.0);
    EXPECT_DOUBLE_EQ(generator.Settings().channels[1].levelDbfs, 0.0);
    EXPECT_DOUBLE_EQ(generator.Settings().channel2PhaseDegrees, 90.0);
}

// ---- Dither ----

TEST(TpdfDither, KeepsAQuarterStepThatRoundingLoses) {
    // A DC of 0.25 of a 16-bit step: rounded alone it is 0; dithered, its mean stays 0.25 step, and the
    // error's RMS is that of TPDF dither plus rounding, √(1/12 + 2/12) = 0.5 step.
    constexpr std::size_t n = 1 << 20;
    // One 16-bit step is 1/32767 here, the same scale by which Convert takes 1.0 to 32767.
    const float quarterStep = 0.25f / 32767;
    std::vector<float> in(n, quarterStep);
    std::vector<std::int16_t> out(n);
    TTpdfDither dither;
    dither.Convert(in.data(), out.data(), n);
    double sum = 0, squares = 0;
    for (const std::int16_t v : out) {
        sum += v;
        squares += (v - 0.25) * (v - 0.25);
        // TPDF dither stays within one step either way, so 0.25 becomes -0.75 to 1.25 and rounds
        // to -1, 0 or 1; the bound of 2 leaves one step to spare. ASSERT stops at the first bad
        // sample instead of reporting up to a million.
        ASSERT_LE(std::abs(v), 2);
    }
    // The mean of 2^20 samples with an RMS error of 0.5 strays by about 0.5/1024 = 0.0005 step, so
    // the tolerance is some ten times the expected scatter. Without dither the mean would be 0 and
    // miss by 0.25.
    EXPECT_NEAR(sum / n, 0.25, 0.005);
    EXPECT_NEAR(std::sqrt(squares / n), 0.5, 0.005);
}

TEST(TpdfDither, ScalesFullScaleAndClipsBeyond) {
    const std::vector<float> in = {1.0f, -1.0f, 2.0f, -2.0f, 0.5f};
    std::vector<std::int16_t> out(in.size());
    TTpdfDither dither;
    dither.Convert(in.data(), out.data(), in.size());
    // The dither may move a sample within full scale by a step, hence the tolerance of 1. The
    // samples at twice full scale are compared exactly, since a step of dither cannot bring 65534
    // back below the clip.
    EXPECT_NEAR(out[0], 32767, 1);
    EXPECT_NEAR(out[1], -32767, 1);
    EXPECT_EQ(out[2], 32767);
    // Clipping uses the whole 16-bit range down to -32768, although -1.0 itself scales to -32767.
    EXPECT_EQ(out[3], -32768);
    EXPECT_NEAR(out[4], 16384, 1);
}

// ---- Waves from files ----

struct TTempFile {
    std::filesystem::path path;
    // The process ID in the name keeps test processes running at the same time from overwriting
    // each other's files.
    explicit TTempFile(const std::string& name, const std::string& text = {})
        : path(std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + name)) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a test reads it. With no text nothing is created and only the path is reserved, as the
        // WAV test needs.
        if (!text.empty()) std::ofstream(path) << text;
    }
    // Runs also when a failed ASSERT leaves the test early, so no file stays behind.
    ~TTempFile() { std::filesystem::remove(path); }
};

// The first file divides by its peak of 0.5 and ends in a blank line, which adds no sample. The
// second has a header to skip, times to ignore and a CRLF ending; its values 0, 2, -1 divided by 2
// give the same wave.
TEST(WaveTable, ReadsACsvOfValuesOrOfTimesAndValues) {
    TTempFile plain("-plain.csv", "0\n0.5\n-0.25\n\n"),
        columns("-columns.csv", "time,value\n0,0\n1,2\n2,-1\r\n");
    const auto a = LoadWaveTable(plain.path.string());
    ASSERT_TRUE(a.table) << a.refusal;
    EXPECT_EQ(a.table->samples, (std::vector<float>{0, 1, -0.5f}));  // scaled to peak 1
    const auto b = LoadWaveTable(columns.path.string());
    ASSERT_TRUE(b.table) << b.refusal;
    EXPECT_EQ(b.table->samples, (std::vector<float>{0, 1, -0.5f}));
}

TEST(WaveTable, RefusesWhatIsNoWave) {
    TTempFile word("-word.csv", "1\n2\nthree\n"), silent("-silent.csv", "0\n0\n0\n"), one("-one.csv", "1\n");
    EXPECT_NE(LoadWaveTable(word.path.string()).refusal.find("line 3 is not a number: three"),
              std::string::npos);
    EXPECT_NE(LoadWaveTable(silent.path.string()).refusal.find("must not all be 0"), std::string::npos);
    EXPECT_NE(LoadWaveTable(one.path.string()).refusal.find("at least 2 samples"), std::string::npos);
    // The name ends in .csv, so the refusal is due to the file not being there. The .txt path
    // below is refused for its extension, whether or not such a file exists.
    EXPECT_FALSE(LoadWaveTable("/nonexistent/wave.csv").table);
    EXPECT_NE(LoadWaveTable("/tmp/wave.txt").refusal.find("not a .wav or .csv file"), std::string::npos);
}

TEST(WaveTable, ReadsTheFirstChannelOfAWav) {
    TTempFile file("-wave.wav");
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    // The right channel is a constant 0.9, louder than the left, so mixing the channels or scaling
    // by the peak of both would give other values than those expected below.
    const float frames[] = {0, 0.9f, 0.25f, 0.9f, -0.5f, 0.9f, 0.125f, 0.9f};  // left: 0, 0.25, -0.5, 0.125
    // The count is in frames, not floats: 4 frames of 2 channels take all 8 values.
    sf_writef_float(out, frames, 4);
    // Closing completes the header and writes out the data, so it must come before LoadWaveTable
    // opens the file.
    sf_close(out);
    const auto loaded = LoadWaveTable(file.path.string());
    ASSERT_TRUE(loaded.table) << loaded.refusal;
    ASSERT_EQ(loaded.table->samples.size(), 4u);
    // Scaled by 1/0.5, its peak: 0, 0.5, -1, 0.25.
    EXPECT_NEAR(loaded.table->samples[1], 0.5, 1e-4);
    EXPECT_NEAR(loaded.table->samples[2], -1.0, 1e-4);
    EXPECT_NEAR(loaded.table->samples[3], 0.25, 1e-4);
}

// ---- The output's calibration ----

TEST(OutputCalibration, FromTheFullScaleOrFromASineReadInVoltsRms) {
    const auto typed = CalibrateOutputFullScale(2.0);
    ASSERT_TRUE(typed.calibration);
    // -6.0206 dB is a factor of 0.5, so full scale at 2 V peak gives 1 V. The other way, 0.2 V is
    // a tenth of 2 V, which is -20 dB.
    EXPECT_NEAR(VoltsPeakFromDbfs(-6.0206, *typed.calibration), 1.0, 1e-4);
    EXPECT_NEAR(DbfsFromVoltsPeak(0.2, *typed.calibration), -20, 1e-9);
    // A sine at -20 dBFS reads 0.1 V RMS: its peak is 0.1414 V, a tenth of full scale, which is 1.414 V.
    const auto measured = CalibrateOutputFromRms(0.1, -20);
    ASSERT_TRUE(measured.calibration);
    EXPECT_NEAR(*measured.calibration->fullScaleVoltsPeak, std::numbers::sqrt2, 1e-9);
    // Refused in turn are a full scale of zero, one of 20000 V, a negative reading and a sine
    // level above 0 dBFS.
    EXPECT_FALSE(CalibrateOutputFullScale(0).calibration);
    EXPECT_FALSE(CalibrateOutputFullScale(2e4).calibration);
    EXPECT_FALSE(CalibrateOutputFromRms(-1, -20).calibration);
    EXPECT_FALSE(CalibrateOutputFromRms(0.1, 3).calibration);
    // NaN compares false with every bound, so a check written only as "too low or too high" would
    // let it through.
    EXPECT_NE(CalibrateOutputFullScale(NAN).refusal, "");
}

}  // namespace
