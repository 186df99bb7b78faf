// A frequency response as both measuring methods give it: at each frequency the gain of channel 1 over its
// reference (channel 2 taking the output straight back, or the generated signal itself), with what tells how
// far each value can be trusted. Plain data, without Qt.
#pragma once

#include <array>
#include <complex>
#include <limits>
#include <span>
#include <string>
#include <vector>

// Below this many dB above the noise a value is not shown as measured.
inline constexpr double kLeastSignalToNoiseDb = 20.0;

// What both methods are told.
struct TResponseSettings {
    double startHz = 20, stopHz = 20000;
    double rateHz = 48000;
    // The excitation's peak, full scale 1; it never exceeds levelLimit, the output's own limit.
    double level = 0.5;
    double levelLimit = 1.0;
    int averages = 1;
    // The results' frequencies: this many to a decade, from startHz up to stopHz.
    double pointsPerDecade = 48;
    // Channel 2 takes the output straight back: the result is channel 1 over channel 2. Without it, channel 1
    // over the generated signal, the round trip's latency removed.
    bool withReference = false;
    // The longest round trip looked for, in seconds.
    double longestLatencySeconds = 0.5;
};

// What came back while the excitation played: channel 1 (and channel 2 with the reference), from the frame at
// which the first frame of the excitation was played, or earlier. Full scale 1.
struct TCapture {
    std::span<const float> measured;
    std::span<const float> reference;
    // A sample this far from 0, or farther, is taken as clipped: the input's largest code.
    double clipLevel = 0.999;
};

enum class TResponseVerdict {
    Measured,
    ClippedInput,  // the input reached its full scale: the response would be the clipping's
    NoSignalBack,  // nothing of the excitation came back above the noise
};

struct TResponsePoint {
    double frequencyHz = 0;
    std::complex<double> gain;  // channel 1 over its reference
    double signalToNoiseDb = 0;
    // The 2nd to 5th harmonics over the fundamental, as ratios of amplitude; NaN where a harmonic lies beyond
    // what was measured.
    std::array<double, 4> harmonics{
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    // From 0 to 1 between averages; NaN with one average.
    double coherence = std::numeric_limits<double>::quiet_NaN();

    bool Measurable() const { return signalToNoiseDb >= kLeastSignalToNoiseDb; }
    // The harmonics together over the fundamental (THD), NaN where none was measured.
    double Distortion() const;
};

struct TResponse {
    TResponseVerdict verdict = TResponseVerdict::NoSignalBack;
    // Why not measured, in a sentence; empty when measured.
    std::string refusal;
    // The round trip found between the generated signal and what came back (on channel 2 with the
    // reference, on channel 1 without), in seconds.
    double latencySeconds = std::numeric_limits<double>::quiet_NaN();
    // Empty unless measured; the points too weak to trust are kept, marked by Measurable().
    std::vector<TResponsePoint> points;
};

// The frequencies from `startHz` to `stopHz`, `perDecade` to a decade, both ends included.
std::vector<double> LogFrequencies(double startHz, double stopHz, double perDecade);

// The excitation's peak: the level asked for, within the output's limit.
double ExcitationPeak(const TResponseSettings& settings);

// The first clipped sample of either channel, the refusal when there is one.
bool CaptureClipped(const TCapture& capture);
TResponse Refused(TResponseVerdict verdict, std::string why);
