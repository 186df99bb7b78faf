// Every choice the window offers, each written once: its entries (the value the program works with, the text
// the panel or the menu shows, the word or number a setup file writes), the entry it starts at, and where a
// setup keeps it. The panel's combo boxes, the menus, setups, the painter and the spectrum window all read
// these tables; no other unit lists the entries again. No Qt here: texts are UTF-8, as the widgets take them.
//
// A table's order is the order of the entries in their combo box or submenu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "CaptureFormat.h"
#include "Constants.h"

namespace settings {

// An entry a setup writes as a number (the time span in ms, the FFT size...).
template <typename Value>
struct TNumberChoice {
    Value value;
    std::string_view text;
    int number;
};

// An entry a setup writes as a word ("sine", "rising"...).
template <typename Value>
struct TWordChoice {
    Value value;
    std::string_view text;
    std::string_view word;
};

// A setting of a few entries: its setup key ("spectrum.fftSize": "fftSize" in the group "spectrum"), its
// entries and the one it starts at.
template <typename Choice>
struct TSetting {
    std::string_view key;
    std::span<const Choice> choices;
    int defaultIndex;

    constexpr const Choice& Default() const { return choices[defaultIndex]; }
    constexpr int Count() const { return static_cast<int>(choices.size()); }
    constexpr bool Has(int index) const { return index >= 0 && index < Count(); }
};

// A whole number from min to max.
struct TRangeSetting {
    std::string_view key;
    int min, max, defaultValue;
};

// A switch, on or off.
struct TFlagSetting {
    std::string_view key;
    bool defaultOn;
};

// Where an entry stands in its setting: by its value, its setup number or its setup word; -1 if nowhere.
template <typename Choice, typename Value>
constexpr int IndexOfValue(const TSetting<Choice>& setting, const Value& value) {
    for (int i = 0; i < setting.Count(); ++i)
        if (setting.choices[i].value == value) return i;
    return -1;
}
template <typename Value>
constexpr int IndexOfNumber(const TSetting<TNumberChoice<Value>>& setting, int number) {
    for (int i = 0; i < setting.Count(); ++i)
        if (setting.choices[i].number == number) return i;
    return -1;
}
template <typename Value>
constexpr int IndexOfWord(const TSetting<TWordChoice<Value>>& setting, std::string_view word) {
    for (int i = 0; i < setting.Count(); ++i)
        if (setting.choices[i].word == word) return i;
    return -1;
}

// ---- The panel ----

// The source: the capture device, or the generator's waveform (its code, TGeneratorThread::Waveform).
enum class TSource : uint8_t { AudioInput, Sine, Square, Triangle };
inline constexpr TWordChoice<TSource> kSourceChoices[] = {
    {TSource::AudioInput, "Audio Input", "audio-input"},
    {TSource::Sine, "Sine Wave - 250Hz", "sine"},
    {TSource::Square, "Square Wave - 250Hz", "square"},
    {TSource::Triangle, "Triangle Wave - 250Hz", "triangle"},
};
inline constexpr TSetting<TWordChoice<TSource>> kSource{"source", kSourceChoices, 0};

// The time a sweep spans, in ms.
inline constexpr TNumberChoice<int> kTimeSpanChoices[] = {
    {10, "  10 ms", 10}, {20, "  20 ms", 20}, {50, "  50 ms", 50}, {100, "100 ms", 100}, {200, "200 ms", 200},
};
inline constexpr TSetting<TNumberChoice<int>> kTimeSpan{"timeSpanMs", kTimeSpanChoices, 3};
// The panel's longest sweep: the one the painter starts with.
inline constexpr int kLongestTimeSpanMs = kTimeSpanChoices[std::size(kTimeSpanChoices) - 1].value;

// ---- The time base ----

// The spans a sweep may take, in µs, in 1-2-5 steps: the chart menu's "Time base", its shortcuts, setups
// (in ms, under the panel's key: the panel's five entries are five of these steps) and --span. A format
// offers those from the first that holds kLeastSweepFrames frames at its rate (0.5 ms at 20,000 Hz, 0.2 ms
// at 48,000 Hz, 0.05 ms at 192,000 Hz).
inline constexpr TNumberChoice<int> kTimeBaseChoices[] = {
    {50, "0.05 ms", 50},        {100, "0.1 ms", 100},         {200, "0.2 ms", 200},
    {500, "0.5 ms", 500},       {1000, "1 ms", 1000},         {2000, "2 ms", 2000},
    {5000, "5 ms", 5000},       {10000, "10 ms", 10000},      {20000, "20 ms", 20000},
    {50000, "50 ms", 50000},    {100000, "100 ms", 100000},   {200000, "200 ms", 200000},
    {500000, "500 ms", 500000}, {1000000, "1 s", 1000000},    {2000000, "2 s", 2000000},
    {5000000, "5 s", 5000000},  {10000000, "10 s", 10000000},
};
inline constexpr TSetting<TNumberChoice<int>> kTimeBase{kTimeSpan.key, kTimeBaseChoices, 10};
inline constexpr int kLeastSweepFrames = 8;
// Roll mode: from this span on, with the trigger "Ausente", the trace scrolls in from the right.
inline constexpr int kLeastRollSpanUs = 500000;

// Frames in a sweep of `spanUs` µs at `rateHz`.
constexpr int64_t FramesInSpan(int64_t rateHz, int64_t spanUs) { return rateHz * spanUs / 1000000; }
// The step of the shortest span that a format of `rateHz` offers.
constexpr int ShortestTimeBaseStep(int64_t rateHz) {
    for (int i = 0; i < kTimeBase.Count(); ++i)
        if (FramesInSpan(rateHz, kTimeBaseChoices[i].value) >= kLeastSweepFrames) return i;
    return kTimeBase.Count() - 1;
}
// The time base's step of the panel's entry `index` (-1 for none), and the panel's entry of a step (-1 if the
// panel has none).
constexpr int TimeBaseStepOfPanel(int index) {
    return kTimeSpan.Has(index) ? IndexOfValue(kTimeBase, kTimeSpanChoices[index].value * 1000) : -1;
}
constexpr int PanelEntryOfTimeBase(int step) {
    for (int i = 0; i < kTimeSpan.Count(); ++i)
        if (TimeBaseStepOfPanel(i) == step) return i;
    return -1;
}
static_assert(TimeBaseStepOfPanel(0) >= 0 && TimeBaseStepOfPanel(1) >= 0 && TimeBaseStepOfPanel(2) >= 0 &&
                  TimeBaseStepOfPanel(3) >= 0 && TimeBaseStepOfPanel(4) >= 0,
              "each of the panel's spans is a step of the time base");
static_assert(TimeBaseStepOfPanel(kTimeSpan.defaultIndex) == kTimeBase.defaultIndex);
static_assert(ShortestTimeBaseStep(20000) == 3 && ShortestTimeBaseStep(48000) == 2 &&
              ShortestTimeBaseStep(192000) == 0);

// The level axis's range; the setup writes its top, but for the last (the whole range of a sample) symmetric.
struct TVerticalRange {
    double minimum, maximum;
    constexpr bool operator==(const TVerticalRange&) const = default;
};
inline constexpr TNumberChoice<TVerticalRange> kVerticalRangeChoices[] = {
    {{-20, 20}, "-20 -> 20", 20}, {{-40, 40}, "-40 -> 40", 40},      {{-60, 60}, "-60 -> 60", 60},
    {{-80, 80}, "-80 -> 80", 80}, {{-100, 100}, "-100 -> 100", 100}, {{-128, 127}, "-128 -> 127", 128},
};
inline constexpr TSetting<TNumberChoice<TVerticalRange>> kVerticalRange{"verticalRange",
                                                                        kVerticalRangeChoices, 5};

// ---- The trigger ----

// The trigger's type, as the code TTriggerType gives it (0 none, 1 rising, 2 falling).
inline constexpr TWordChoice<int> kTriggerTypeChoices[] = {
    {0, "Ausente", "none"},
    {1, "Ascendente", "rising"},
    {2, "Descendente", "falling"},
};
inline constexpr TSetting<TWordChoice<int>> kTriggerType{"trigger.type", kTriggerTypeChoices, 0};

// The level, in sample units: the panel's slider.
inline constexpr TRangeSetting kTriggerLevel{"trigger.level", SAMPLE_MIN, SAMPLE_MAX, 0};

// The trigger position in percent of the sweep: the menu's entries; a dragged marker sets any from 0 to 90.
inline constexpr TNumberChoice<int> kTriggerPositionChoices[] = {
    {0, "0 %", 0}, {10, "10 %", 10}, {25, "25 %", 25}, {50, "50 %", 50}};
inline constexpr TSetting<TNumberChoice<int>> kTriggerPositionMenu{"trigger.positionPercent",
                                                                   kTriggerPositionChoices, 0};
inline constexpr TRangeSetting kTriggerPosition{"trigger.positionPercent", 0, 90, 0};

// The hysteresis band, in sample units; 0 is none.
inline constexpr TNumberChoice<int> kHysteresisChoices[] = {
    {0, "Off", 0}, {2, "2", 2}, {4, "4", 4}, {8, "8", 8}, {16, "16", 16}};
inline constexpr TSetting<TNumberChoice<int>> kHysteresis{"trigger.hysteresis", kHysteresisChoices, 0};

// Auto or Normal mode: the menu's "Normal mode" switch.
inline constexpr TWordChoice<bool> kTriggerModeChoices[] = {{false, "Auto", "auto"},
                                                            {true, "Normal", "normal"}};
inline constexpr TSetting<TWordChoice<bool>> kTriggerMode{"trigger.mode", kTriggerModeChoices, 0};

// The hold-off in ms; 0 is none.
inline constexpr TNumberChoice<int> kHoldOffChoices[] = {
    {0, "Off", 0}, {1, "1 ms", 1}, {10, "10 ms", 10}, {100, "100 ms", 100}};
inline constexpr TSetting<TNumberChoice<int>> kHoldOff{"trigger.holdOffMs", kHoldOffChoices, 0};

// The channel (0 or 1) whose crossings the trigger looks for, or the generator (2), whose periods begin the
// sweeps as they arrive at the input; the setup numbers them from 1.
inline constexpr int kGeneratorTrigger = 2;
inline constexpr TNumberChoice<int> kTriggerChannelChoices[] = {
    {0, "Trigger on channel 1", 1},
    {1, "Trigger on channel 2", 2},
    {kGeneratorTrigger, "Trigger on Generator", 3}};
inline constexpr TSetting<TNumberChoice<int>> kTriggerChannel{"trigger.channel", kTriggerChannelChoices, 0};

inline constexpr TFlagSetting kTriggerMarks{"trigger.marks", false};

// ---- The input ----

inline constexpr std::string_view kDeviceKey = "input.device";
inline constexpr std::string_view kFormatKey = "input.format";
// What a format may be: the rates, channels and widths a setup or the command line may ask for. The menu's
// entries are the capture format menu's (CaptureFormatMenu.cpp), which names each from its parts.
inline constexpr int64_t kLeastRateHz = 1000;
inline constexpr int64_t kGreatestRateHz = MAX_RATE_HZ;
inline constexpr int64_t kFormatChannels[] = {1, 2};
inline constexpr int64_t kFormatBits[] = {8, 16};
constexpr bool IsFormatRate(int64_t hz) { return hz >= kLeastRateHz && hz <= kGreatestRateHz; }
constexpr bool IsFormatChannels(int64_t n) { return n == kFormatChannels[0] || n == kFormatChannels[1]; }
constexpr bool IsFormatBits(int64_t n) { return n == kFormatBits[0] || n == kFormatBits[1]; }
// The menu's entries beyond the default: 16-bit stereo at each of these rates.
inline constexpr uint32_t kStereoFormatRatesHz[] = {44100, 48000, 96000, 192000};

// ---- What the chart shows ----

inline constexpr TFlagSetting kChannel1Shown{"display.channel1", true};
inline constexpr TFlagSetting kChannel2Shown{"display.channel2", true};
inline constexpr TFlagSetting kXYMode{"display.xy", false};
inline constexpr TFlagSetting kMeasurements{"display.measurements", false};
inline constexpr TFlagSetting kCursors{"display.cursors", false};
// The trace drawn through the signal between its samples where fewer than the plot's pixel columns are shown.
inline constexpr TFlagSetting kInterpolation{"display.interpolation", false};

// ---- Each channel's vertical controls ----

// The plot's height in divisions, for a channel on a scale of its own.
inline constexpr int kVerticalDivisions = 8;

// A channel's scale: a level per division in the channel's unit (volts for a calibrated channel, sample units
// otherwise), stepped 1-2-5; 0 follows the panel's "Vert. View" range, as both channels did before they had
// scales of their own. A setup writes the number, or "panel" for 0.
inline constexpr std::string_view kChannelScaleKeys[] = {"channel1.scale", "channel2.scale"};
inline constexpr std::string_view kFollowPanelWord = "panel";
inline constexpr double kFollowPanel = 0;
// The finest and coarsest scale, in sample units per division: twenty 16-bit steps to the plot's height, and
// a sample's whole range in less than half of it.
inline constexpr double kFinestScaleUnits = 0.01;
inline constexpr double kCoarsestScaleUnits = 50;

// A channel's position: how far its zero stands above the plot's centre, in divisions; the keys move it a
// quarter of a division at a time.
inline constexpr std::string_view kChannelPositionKeys[] = {"channel1.position", "channel2.position"};
inline constexpr double kLowestPosition = -kVerticalDivisions / 2.0;
inline constexpr double kHighestPosition = kVerticalDivisions / 2.0;
inline constexpr double kPositionStep = 0.25;

// Coupling: DC as recorded, or AC through a DC-blocking high-pass of kAcCutoffHz.
inline constexpr TWordChoice<bool> kCouplingChoices[] = {{false, "DC", "dc"}, {true, "AC", "ac"}};
inline constexpr TSetting<TWordChoice<bool>> kChannelCoupling[] = {
    {"channel1.coupling", kCouplingChoices, 0}, {"channel2.coupling", kCouplingChoices, 0}};
inline constexpr double kAcCutoffHz = 1.0;

// Invert: the channel shown and measured upside down.
inline constexpr TFlagSetting kChannelInverted[] = {{"channel1.invert", false}, {"channel2.invert", false}};

// ---- The spectrum window ----

inline constexpr TFlagSetting kSpectrumOpen{"spectrum.open", false};

inline constexpr TNumberChoice<int> kSpectrumChannelChoices[] = {{0, "Channel 1", 1}, {1, "Channel 2", 2}};
inline constexpr TSetting<TNumberChoice<int>> kSpectrumChannel{"spectrum.channel", kSpectrumChannelChoices,
                                                               0};

inline constexpr TNumberChoice<int> kFftSizeChoices[] = {
    {1024, "1,024", 1024},    {2048, "2,048", 2048},    {4096, "4,096", 4096},    {8192, "8,192", 8192},
    {16384, "16,384", 16384}, {32768, "32,768", 32768}, {65536, "65,536", 65536},
};
inline constexpr TSetting<TNumberChoice<int>> kFftSize{"spectrum.fftSize", kFftSizeChoices, 2};

// The window function, as the code TWindowFunction gives it (Hann, Blackman-Harris, flat-top, rectangular).
inline constexpr TWordChoice<int> kWindowFunctionChoices[] = {
    {0, "Hann", "hann"},
    {1, "Blackman-Harris", "blackman-harris"},
    {2, "Flat-top (amplitude)", "flat-top"},
    {3, "Rectangular", "rectangular"},
};
inline constexpr TSetting<TWordChoice<int>> kWindowFunction{"spectrum.window", kWindowFunctionChoices, 0};

// Each new spectrum weighs 1/this in the exponential average.
inline constexpr int kExponentialWeight = 16;
// The averaging: its kind as TAveraging::Kind gives it (0 off, 1 the latest `count`, 2 exponential) and
// count.
struct TAveragingChoice {
    int kind;
    int count;
    constexpr bool operator==(const TAveragingChoice&) const = default;
};
inline constexpr TWordChoice<TAveragingChoice> kAveragingChoices[] = {
    {{0, 1}, "Off", "off"},
    {{1, 4}, "4", "4"},
    {{1, 16}, "16", "16"},
    {{1, 64}, "64", "64"},
    {{2, kExponentialWeight}, "Exponential, 1/16", "exponential"},
};
inline constexpr TSetting<TWordChoice<TAveragingChoice>> kAveraging{"spectrum.averaging", kAveragingChoices,
                                                                    0};

inline constexpr TFlagSetting kPeakHold{"spectrum.peakHold", false};
inline constexpr TFlagSetting kLogFrequency{"spectrum.logFrequency", false};

inline constexpr TNumberChoice<int> kDbPerDivisionChoices[] = {
    {1, "1 dB", 1}, {2, "2 dB", 2}, {5, "5 dB", 5}, {10, "10 dB", 10}, {20, "20 dB", 20}};
inline constexpr TSetting<TNumberChoice<int>> kDbPerDivision{"spectrum.dbPerDivision", kDbPerDivisionChoices,
                                                             3};

// The level axis's top, in dBFS.
inline constexpr TNumberChoice<int> kReferenceLevelChoices[] = {
    {20, "20 dBFS", 20},    {10, "10 dBFS", 10},    {0, "0 dBFS", 0},       {-10, "-10 dBFS", -10},
    {-20, "-20 dBFS", -20}, {-40, "-40 dBFS", -40}, {-60, "-60 dBFS", -60},
};
inline constexpr TSetting<TNumberChoice<int>> kReferenceLevel{"spectrum.referenceDbfs",
                                                              kReferenceLevelChoices, 2};

inline constexpr TFlagSetting kQualityReadout{"spectrum.quality", false};
inline constexpr TFlagSetting kHarmonicsReadout{"spectrum.harmonics", false};

// ---- The function generator ----

// A number from min to max, in steps of `step`; the window's spin boxes and setups take these bounds.
struct TNumberSetting {
    std::string_view key;
    double min, max, step, defaultValue;
};

// A channel's waveform, as the code TWaveform (FunctionGenerator.h) gives it. The Generator window, setups
// and the command line's --generate offer the first kPlainWaveforms: those a frequency, a level and a shape
// define; the rest the generator plays when given their further settings.
inline constexpr TWordChoice<int> kGeneratorWaveformChoices[] = {
    {0, "Sine", "sine"},
    {1, "Square", "square"},
    {2, "Triangle", "triangle"},
    {3, "Sawtooth", "sawtooth"},
    {4, "Pulse", "pulse"},
    {5, "White noise", "white-noise"},
    {6, "Pink noise", "pink-noise"},
    {7, "DC", "dc"},
    {8, "Sweep", "sweep"},
    {9, "Multitone", "multitone"},
    {10, "Arbitrary (file)", "arbitrary"},
};
inline constexpr int kPlainWaveforms = 8;
inline constexpr TSetting<TWordChoice<int>> kGeneratorWaveform{
    "generator.waveform1", {kGeneratorWaveformChoices, kPlainWaveforms}, 0};
inline constexpr TSetting<TWordChoice<int>> kGeneratorWaveforms[] = {
    kGeneratorWaveform, {"generator.waveform2", kGeneratorWaveform.choices, 0}};
// Each channel's frequency (Hz; up to 0.49 x the highest output rate, 192 kHz), level (dBFS, the peak),
// offset (of full scale) and shape (percent: a square's duty cycle, a triangle's symmetry, a pulse's width
// in its period).
inline constexpr TNumberSetting kGeneratorFrequencies[] = {
    {"generator.frequencyHz1", 0.01, 94080, 0.001, 1000},
    {"generator.frequencyHz2", 0.01, 94080, 0.001, 1000}};
inline constexpr TNumberSetting kGeneratorLevels[] = {{"generator.levelDbfs1", -120, 0, 0.1, -20},
                                                      {"generator.levelDbfs2", -120, 0, 0.1, -20}};
inline constexpr TNumberSetting kGeneratorOffsets[] = {{"generator.offset1", -1, 1, 0.001, 0},
                                                       {"generator.offset2", -1, 1, 0.001, 0}};
inline constexpr TNumberSetting kGeneratorShapes[] = {{"generator.shapePercent1", 1, 99, 0.1, 50},
                                                      {"generator.shapePercent2", 1, 99, 0.1, 50}};
// How far channel 2 lags channel 1, in degrees, and the level nothing the output plays goes beyond.
inline constexpr TNumberSetting kGeneratorPhase{"generator.phaseDegrees", -180, 180, 0.1, 0};
inline constexpr TNumberSetting kGeneratorLevelLimit{"generator.levelLimitDbfs", -60, 0, 0.5, -6};

// ---- The frequency response window ----

inline constexpr TFlagSetting kResponseOpen{"response.open", false};

// The method, as the window numbers it (0 the exponential sweep, 1 the stepped sine).
inline constexpr TWordChoice<int> kResponseMethodChoices[] = {{0, "Sine sweep", "sweep"},
                                                              {1, "Stepped sine", "stepped"}};
inline constexpr TSetting<TWordChoice<int>> kResponseMethod{"response.method", kResponseMethodChoices, 0};
// The range (Hz), the results' points to a decade, the
// sweep's length (s), the excitation's level (dBFS, its peak) and the averages.
inline constexpr TNumberSetting kResponseStart{"response.startHz", 1, 90000, 0.1, 20};
inline constexpr TNumberSetting kResponseStop{"response.stopHz", 1, 90000, 0.1, 20000};
inline constexpr TRangeSetting kResponsePointsPerDecade{"response.pointsPerDecade", 4, 200, 48};
inline constexpr TNumberSetting kResponseSweepSeconds{"response.sweepSeconds", 0.5, 20, 0.1, 1};
inline constexpr TNumberSetting kResponseLevel{"response.levelDbfs", -60, 0, 0.1, -6};
inline constexpr TRangeSetting kResponseAverages{"response.averages", 1, 16, 1};
// Channel 2 takes the output straight back: the result is channel 1 over channel 2.
inline constexpr TFlagSetting kResponseReference{"response.reference", false};

// The smoothing's width in octaves (0 is off); a setup writes the fraction's denominator (0 for off).
inline constexpr TNumberChoice<double> kResponseSmoothingChoices[] = {
    {0, "Off", 0},
    {1.0 / 48, "1/48 octave", 48},
    {1.0 / 24, "1/24 octave", 24},
    {1.0 / 12, "1/12 octave", 12},
    {1.0 / 6, "1/6 octave", 6},
    {1.0 / 3, "1/3 octave", 3},
    {1.0, "1/1 octave", 1},
};
inline constexpr TSetting<TNumberChoice<double>> kResponseSmoothing{"response.smoothing",
                                                                    kResponseSmoothingChoices, 0};

// What the right-hand axis shows, as the window numbers it.
inline constexpr TWordChoice<int> kResponsePhaseViewChoices[] = {{0, "Phase, wrapped", "wrapped"},
                                                                 {1, "Phase, unwrapped", "unwrapped"},
                                                                 {2, "Group delay", "group-delay"}};
inline constexpr TSetting<TWordChoice<int>> kResponsePhaseView{"response.phaseView",
                                                               kResponsePhaseViewChoices, 0};

// The faint trace behind the magnitude, as the window numbers it.
inline constexpr TWordChoice<int> kResponseFaintTraceChoices[] = {
    {0, "Coherence", "coherence"}, {1, "Distortion", "distortion"}, {2, "No faint trace", "none"}};
inline constexpr TSetting<TWordChoice<int>> kResponseFaintTrace{"response.faintTrace",
                                                                kResponseFaintTraceChoices, 0};

// ---- Calibration ----

// Each channel's calibration as its full scale in volts, or "none"; the bounds are the calibration's own
// (Calibration.h).
inline constexpr std::string_view kCalibrationKeys[] = {"calibration.channel1", "calibration.channel2"};

}  // namespace settings
