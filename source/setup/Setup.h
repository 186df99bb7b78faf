// A setup: the choices of the window's panel and menus, kept in a small JSON file that the user saves and
// opens again ("Save setup...", "Open setup...", --setup). This unit reads and writes the file and knows
// nothing of the window: each entry is optional, and one the file leaves out leaves that choice as it is.
//
// The file is a JSON object with "version" (1) and the entries, grouped by where they are chosen:
//   {"version": 1, "source": "sine", "timeSpanMs": 20, "verticalRange": 60,
//    "trigger": {"type": "rising", "level": -20, "positionPercent": 25, ...},
//    "input": {"device": "", "format": {"rateHz": 48000, "channels": 2, "bits": 16}},
//    "display": {"channel1": true, ...}, "spectrum": {"fftSize": 8192, ...},
//    "calibration": {"channel1": 2.5, "channel2": "none"},
//    "channel1": {"scale": 0.5, "position": 1, "coupling": "ac", "invert": false},
//    "generator": {"waveform1": "sine", "frequencyHz1": 1000, "levelDbfs1": -20, ...},
//    "response": {"method": "stepped", "startHz": 20, "stopHz": 20000, "smoothing": 6, ...}}
// Reading never fails as a whole but for a file that is no JSON object or whose version this program does not
// read: each entry that is wrong (its type, a value outside its range, a name that is no entry) is left out
// and named among the problems, and every other entry is still taken.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "CaptureFormat.h"

// The version this program writes, and the latest it reads.
constexpr int kSetupVersion = 1;
// A setup file is a few hundred bytes; anything far larger is not one (and /dev/zero never ends).
constexpr qint64 kSetupMaxBytes = 1 << 20;

struct TSetup {
    // The panel: "audio-input", "sine", "square" or "triangle"; the time base's span in ms, 0.05 to 10,000
    // in 1-2-5 steps (the panel's 10, 20, 50, 100 and 200 among them); ±20, ±40, ±60, ±80, ±100, or 128 for
    // the whole range; "none", "rising" or "falling"; a level from -128 to 127.
    std::optional<QString> source;
    std::optional<double> timeSpanMs;
    std::optional<int> verticalRange;
    std::optional<QString> triggerType;
    std::optional<int> triggerLevel;
    // The trigger's menu: 0 to 90 %; 0, 2, 4, 8 or 16; "auto" or "normal"; 0, 1, 10 or 100 ms; channel 1 or
    // 2; the marks on or off.
    std::optional<int> triggerPositionPercent;
    std::optional<int> hysteresis;
    std::optional<QString> triggerMode;
    std::optional<int> holdOffMs;
    std::optional<int> triggerChannel;
    std::optional<bool> triggerMarks;
    // The capture device by its name ("" for the system's default) and the capture format: 1,000 to
    // 192,000 Hz, 1 or 2 channels, 8 or 16 bits.
    std::optional<QString> device;
    std::optional<TCaptureFormat> format;
    // What the chart shows.
    std::optional<bool> channel1Shown;
    std::optional<bool> channel2Shown;
    std::optional<bool> xyMode;
    std::optional<bool> measurements;
    std::optional<bool> cursors;
    std::optional<bool> interpolation;
    // The spectrum window: open or closed; channel 1 or 2; 1,024 to 65,536 points; "hann",
    // "blackman-harris", "flat-top" or "rectangular"; "off", "4", "16", "64" or "exponential"; 1, 2, 5, 10 or
    // 20 dB a division below a reference of 20, 10, 0, -10, -20, -40 or -60 dBFS; the readout's extras.
    std::optional<bool> spectrumOpen;
    std::optional<int> spectrumChannel;
    std::optional<int> fftSize;
    std::optional<QString> windowFunction;
    std::optional<QString> averaging;
    std::optional<bool> peakHold;
    std::optional<bool> logFrequency;
    std::optional<int> dbPerDivision;
    std::optional<int> referenceDbfs;
    std::optional<bool> qualityReadout;
    std::optional<bool> harmonicsReadout;
    // Each channel's calibration, as its full scale in volts peak (1 µV to 10 kV), or 0 for none: sample
    // units. The file writes none as "none".
    std::optional<double> channel1FullScaleVolts;
    std::optional<double> channel2FullScaleVolts;
    // Each channel's vertical controls: its scale per division in its unit (volts once calibrated), or 0 for
    // the panel's range (the file writes "panel"); its position in divisions, -4 to 4; "dc" or "ac";
    // inverted.
    std::optional<double> channel1Scale;
    std::optional<double> channel2Scale;
    std::optional<double> channel1Position;
    std::optional<double> channel2Position;
    std::optional<QString> channel1Coupling;
    std::optional<QString> channel2Coupling;
    std::optional<bool> channel1Inverted;
    std::optional<bool> channel2Inverted;
    // The function generator, each channel's (1, then 2): its waveform ("sine", "square", "triangle",
    // "sawtooth", "pulse", "white-noise", "pink-noise" or "dc"), frequency (0.01 to 94,080 Hz), level (-120
    // to 0 dBFS), offset (-1 to 1 of full scale) and shape (1 to 99 %); channel 2's lag behind channel 1
    // (-180 to 180°); the level limit (-60 to 0 dBFS). Never whether the output is on: it starts off.
    std::optional<QString> generatorWaveform1, generatorWaveform2;
    std::optional<double> generatorFrequencyHz1, generatorFrequencyHz2;
    std::optional<double> generatorLevelDbfs1, generatorLevelDbfs2;
    std::optional<double> generatorOffset1, generatorOffset2;
    std::optional<double> generatorShapePercent1, generatorShapePercent2;
    std::optional<double> generatorPhaseDegrees;
    std::optional<double> generatorLevelLimitDbfs;
    // The frequency response window: open or closed; "sweep" or "stepped"; the range, 1 to 90,000 Hz; 4 to
    // 200 points a decade; the sweep's length, 0.5 to 20 s; the level, -60 to 0 dBFS; 1 to 16 averages;
    // the reference on channel 2; the smoothing as its fraction of an octave's denominator (48, 24, 12, 6,
    // 3, 1; 0 for off); "wrapped", "unwrapped" or "group-delay"; "coherence", "distortion" or "none".
    std::optional<bool> responseOpen;
    std::optional<QString> responseMethod;
    std::optional<double> responseStartHz, responseStopHz;
    std::optional<int> responsePointsPerDecade;
    std::optional<double> responseSweepSeconds;
    std::optional<double> responseLevelDbfs;
    std::optional<int> responseAverages;
    std::optional<bool> responseReference;
    std::optional<int> responseSmoothing;
    std::optional<QString> responsePhaseView;
    std::optional<QString> responseFaintTrace;

    bool operator==(const TSetup&) const = default;
};

// What is wrong with one entry ("trigger.level"), or with the whole file (an empty entry).
struct TSetupProblem {
    QString entry;
    QString why;

    bool operator==(const TSetupProblem&) const = default;
    // "trigger.level: 300 is not from -128 to 127", or the reason alone.
    QString Text() const;
};

struct TSetupReading {
    TSetup setup;
    QList<TSetupProblem> problems;
};

// The entries of `contents` that are right, and what is wrong with the others.
TSetupReading ReadSetup(const QByteArray& contents);
// The same from a file, read without ever waiting on it; one that is missing, unreadable, no regular file (a
// folder, a pipe, a device) or too large is a problem of the whole file, which says which.
TSetupReading ReadSetupFile(const QString& fileName);
// The file for `setup`: its version and the entries it holds, indented, in UTF-8.
QByteArray WriteSetup(const TSetup& setup);

// A file of 40,000 wrong entries, or of one wrong entry of a megabyte, makes as many problems or as long a
// text: a box or a terminal lists at most kMostProblemsListed, each of at most kLongestProblemShown
// characters, its entry of at most kLongestEntryShown, and then how many more there are.
constexpr qsizetype kMostProblemsListed = 20;
constexpr qsizetype kLongestProblemShown = 100;
constexpr qsizetype kLongestEntryShown = 40;

// The problems as lines to list, each "entry: why", what is too long cut to its start and "..."; then
// "and N more" if some are left out.
QStringList ListedProblems(const QList<TSetupProblem>& problems);
// The same as one text, each line indented: "  entry: why".
QString ProblemLines(const QList<TSetupProblem>& problems);

// The step of the time base (settings::kTimeBase) whose span is `ms` milliseconds; -1 if none is.
int TimeBaseStepOfMs(double ms);
