/*
 * Builds a repeated sine sweep to play, and turns the recording of it into gain, signal-to-noise
 * ratio, coherence and harmonic levels at logarithmically spaced frequencies. The constructor
 * fixes the sample layout of one period (silence, sweep, tail) and the deconvolver; the analysis
 * reuses both, so a capture has to start with the excitation and run at the same rate. Analyse
 * checks the capture, finds one latency from the first period, has AnalyseCopy reduce each period
 * to spectra, and then combines these frequency by frequency.
 */
#include "SweepMeasurement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Deconvolution.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kPreRollSeconds = 0.05;
constexpr double kFadeSeconds = 0.01;
// Harmonics 2 to 5; index 0 of the harmonic arrays holds the second.
constexpr int kFirstHarmonic = 2, kHarmonics = 4;

// The power of the noise at each frequency as the mean over those within a sixth of an octave each way: one
// reading of noise scatters widely about its mean, and a single low reading would pass a weak response.
std::vector<double> SmoothedPower(const std::vector<double>& frequencies, const std::vector<double>& power) {
    std::vector<double> smoothed(power.size());
    for (size_t i = 0; i < power.size(); ++i) {
        double sum = 0;
        int count = 0;
        // Around 1000 Hz this takes in about 891 to 1122 Hz; at the ends of the range the window
        // is one-sided. Point i lies within its own window, so count is at least 1.
        for (size_t j = 0; j < power.size(); ++j)
            if (std::fabs(std::log2(frequencies[j] / frequencies[i])) <= 1.0 / 6) {
                sum += power[j];
                ++count;
            }
        smoothed[i] = sum / count;
    }
    return smoothed;
}

double PowerRatioDb(double signal, double noise) {
    // Digital silence gives a noise power of 0: a finite 300 dB stands for any signal above it,
    // and 0 dB for no signal at all, instead of a division by zero.
    if (noise <= 0) return signal > 0 ? 300.0 : 0.0;
    return 10 * std::log10(signal / noise);
}

}  // namespace

// The vectors run parallel to the frequencies: entry i of each belongs to frequencies[i].
struct TSweepMeasurement::TCopy {
    std::vector<std::complex<double>> measured, reference;  // the reference is 1 without channel 2
    std::vector<double> measuredNoise, referenceNoise;      // powers; none without channel 2
    std::vector<std::array<std::complex<double>, kHarmonics>> harmonics;  // at k f
};

TSweepMeasurement::TSweepMeasurement(const TSweepSettings& settingsGiven) : settings(settingsGiven) {
    const TResponseSettings& common = settings.response;
    const double rate = common.rateHz;
    sweepStartHz = common.startHz / 4;
    // At 48 kHz with a range up to 20 kHz, twice the range would be 40 kHz, so the limit of 23,040
    // Hz applies.
    sweepStopHz = std::min(common.stopHz * 2, 0.48 * rate);
    sweepLength = static_cast<int>(std::lround(settings.sweepSeconds * rate));
    // For 20 Hz to 20 kHz at 48 kHz and a sweep of 1 s: 48000 / ln(23040 / 5) is about 5690
    // samples. The second harmonic's response then leads by 5690 ln 2 = 3944 samples, and the main
    // segment begins 1972 before its time 0.
    growthSamples = sweepLength / std::log(sweepStopHz / sweepStartHz);
    // The main response starts halfway between the second harmonic's and its own.
    before = static_cast<int>(growthSamples * std::log(2.0) / 2);
    after = static_cast<int>(std::lround(settings.impulseSeconds * rate));
    preRoll = static_cast<int>(std::lround(kPreRollSeconds * rate));
    // After the sweep: the longest latency, the response, a gap as long as it, and the stretch where the
    // noise is read.
    tail = static_cast<int>(std::lround((common.longestLatencySeconds + kFadeSeconds) * rate)) + 3 * after +
           before;
    period = preRoll + sweepLength + tail;
    frequencies = LogFrequencies(common.startHz, common.stopHz, common.pointsPerDecade);

    // The sweep: sin(2 pi f1 L (e^(t / L) - 1)), its frequency f1 e^(t / L).
    std::vector<float> sweep(static_cast<size_t>(sweepLength));
    const double peak = ExcitationPeak(common);
    const int fade = static_cast<int>(kFadeSeconds * rate);
    for (int n = 0; n < sweepLength; ++n) {
        // expm1 keeps the precision that e^x - 1 would lose in the first samples, where x is close
        // to 0.
        const double phase = 2 * kPi * sweepStartHz / rate * growthSamples * std::expm1(n / growthSamples);
        double envelope = 1;
        // The distance to the nearer end shapes both fades with one formula, so they mirror each
        // other.
        const int edge = std::min(n, sweepLength - 1 - n);
        if (edge < fade) envelope = 0.5 - 0.5 * std::cos(kPi * (edge + 0.5) / fade);
        sweep[static_cast<size_t>(n)] = static_cast<float>(peak * envelope * std::sin(phase));
    }
    deconvolver = std::make_unique<TDeconvolver>(sweep, period, rate, sweepStartHz, sweepStopHz);

    std::vector<float> copy(static_cast<size_t>(period), 0.0f);
    std::copy(sweep.begin(), sweep.end(), copy.begin() + preRoll);
    // Analyse applies the same lower bound of one to the averages; the two have to agree, or it
    // would expect a different number of periods than was played.
    for (int i = 0; i < std::max(1, common.averages); ++i)
        excitation.insert(excitation.end(), copy.begin(), copy.end());
}

// Defined here because the header only declares TDeconvolver, and the unique_ptr needs the
// complete type to delete it.
TSweepMeasurement::~TSweepMeasurement() = default;

// Response and noise are both cut with this one shape, so that their powers can be compared
// directly.
TSegment TSweepMeasurement::MainSegment(std::span<const double> deconvolved, int origin) const {
    return CutSegment(deconvolved, origin, before, after, before / 2, after / 2);
}

// Both channels are cut at the same origin, so a delay between them stays in the phase of their
// ratio. An empty reference means that channel 2 is not used.
TSweepMeasurement::TCopy TSweepMeasurement::AnalyseCopy(std::span<const float> measured,
                                                        std::span<const float> reference, int latency) {
    const double rate = settings.response.rateHz;
    const int origin = preRoll + latency;
    // The noise alone: the same window, late in the tail, where the whole inverse filter still lies over the
    // recording.
    const int noiseOrigin = preRoll + tail - after;
    TCopy copy;
    const std::vector<double> one = deconvolver->Deconvolve(measured);
    const TSegment response = MainSegment(one, origin), noise = MainSegment(one, noiseOrigin);
    std::vector<TSegment> harmonics;
    for (int k = kFirstHarmonic; k < kFirstHarmonic + kHarmonics; ++k) {
        // The lead can exceed the origin: with the figures above, the fifth harmonic leads by
        // about 9158 samples while the pre-roll is 2400. CutSegment is then given a negative
        // position.
        const int lead = static_cast<int>(std::lround(growthSamples * std::log(double(k))));
        // Each boundary lies halfway to the neighbouring response, the higher harmonic being the
        // earlier one. For k = 2 that is 1153 samples before and 1972 after, which just meets the
        // start of the main segment.
        const int harmonicBefore = static_cast<int>(growthSamples * std::log((k + 1.0) / k) / 2);
        const int harmonicAfter = static_cast<int>(growthSamples * std::log(k / (k - 1.0)) / 2);
        harmonics.push_back(CutSegment(one, origin - lead, harmonicBefore, harmonicAfter, harmonicBefore / 2,
                                       harmonicAfter / 2));
    }
    std::vector<double> rawNoise, rawReferenceNoise;
    std::vector<double> two;
    TSegment referenceResponse, referenceNoise;
    if (!reference.empty()) {
        two = deconvolver->Deconvolve(reference);
        referenceResponse = MainSegment(two, origin);
        referenceNoise = MainSegment(two, noiseOrigin);
    }
    for (size_t i = 0; i < frequencies.size(); ++i) {
        const double w = 2 * kPi * frequencies[i] / rate;
        copy.measured.push_back(Transform(response, w));
        rawNoise.push_back(std::norm(Transform(noise, w)));
        if (reference.empty()) {
            // Without channel 2 this value takes the reference's place, so the gain is divided by
            // it just as the fundamental and the harmonics are.
            copy.reference.push_back(deconvolver->BandEdgeAt(frequencies[i]));
        } else {
            copy.reference.push_back(Transform(referenceResponse, w));
            rawReferenceNoise.push_back(std::norm(Transform(referenceNoise, w)));
        }
        std::array<std::complex<double>, kHarmonics> atHarmonics;
        // The k-th harmonic of a tone at f appears at k f, so its response is read there but
        // stored under f. Frequencies beyond the sweep are computed too; Analyse leaves them out.
        for (int k = 0; k < kHarmonics; ++k)
            atHarmonics[k] = Transform(harmonics[k], w * (k + kFirstHarmonic)) /
                             deconvolver->BandEdgeAt(frequencies[i] * (k + kFirstHarmonic));
        copy.harmonics.push_back(atHarmonics);
    }
    // Smoothing needs the neighbours on both sides, so it waits until the loop has read every
    // frequency.
    copy.measuredNoise = SmoothedPower(frequencies, rawNoise);
    if (!reference.empty()) copy.referenceNoise = SmoothedPower(frequencies, rawReferenceNoise);
    return copy;
}

TResponse TSweepMeasurement::Analyse(const TCapture& capture) {
    const TResponseSettings& common = settings.response;
    const int averages = std::max(1, common.averages);
    const bool withReference = common.withReference;
    // Widened before multiplying, so that many long periods do not overflow an int. Samples beyond
    // this count are ignored.
    const size_t needed = static_cast<size_t>(averages) * static_cast<size_t>(period);
    if (capture.measured.size() < needed || (withReference && capture.reference.size() < needed))
        return Refused(TResponseVerdict::NoSignalBack, "The recording ended before the sweep came back.");
    if (CaptureClipped(capture))
        return Refused(TResponseVerdict::ClippedInput,
                       "The input clipped: lower the level or the input gain.");

    // The round trip, from the first sweep: where its impulse response arrives (the deconvolution is the
    // recording's correlation with the inverse filter).
    const auto slice = [&](std::span<const float> channel, int copy) {
        return channel.subspan(static_cast<size_t>(copy) * static_cast<size_t>(period),
                               static_cast<size_t>(period));
    };
    const std::vector<double> first =
        deconvolver->Deconvolve(slice(withReference ? capture.reference : capture.measured, 0));
    const int longest = static_cast<int>(std::lround(common.longestLatencySeconds * common.rateHz));
    // Counted from the sweep's start in the period. All copies share it, since a latency found
    // anew for each would shift their phases against one another and spoil the averages.
    const int latency = ArrivalIndex(first, preRoll, preRoll + longest + 1) - preRoll;

    std::vector<TCopy> copies;
    for (int copy = 0; copy < averages; ++copy)
        copies.push_back(
            AnalyseCopy(slice(capture.measured, copy),
                        withReference ? slice(capture.reference, copy) : std::span<const float>(), latency));

    TResponse result;
    result.verdict = TResponseVerdict::Measured;
    result.latencySeconds = latency / common.rateHz;
    bool anyMeasurable = false;
    for (size_t i = 0; i < frequencies.size(); ++i) {
        std::complex<double> cross, meanMeasured, meanReference;
        double measuredPower = 0, referencePower = 0, noise = 0, referenceNoise = 0;
        std::array<std::complex<double>, kHarmonics> harmonicSum{};
        for (const TCopy& copy : copies) {
            // The cross-spectrum keeps the phase between the channels, so what is unrelated to the
            // reference tends to cancel over the copies.
            cross += copy.measured[i] * std::conj(copy.reference[i]);
            measuredPower += std::norm(copy.measured[i]);
            referencePower += std::norm(copy.reference[i]);
            meanMeasured += copy.measured[i] / double(averages);
            meanReference += copy.reference[i] / double(averages);
            noise += copy.measuredNoise[i] / averages;
            if (withReference) referenceNoise += copy.referenceNoise[i] / averages;
            for (int k = 0; k < kHarmonics; ++k) harmonicSum[k] += copy.harmonics[i][k] / double(averages);
        }
        TResponsePoint point;
        point.frequencyHz = frequencies[i];
        // The least-squares gain over all copies: measured 1 and 0.5 against a reference of 1 and
        // 1 gives 1.5 / 2 = 0.75.
        point.gain = cross / referencePower;
        // Averaging n sweeps leaves 1 / n of the noise's power.
        point.signalToNoiseDb = PowerRatioDb(std::norm(meanMeasured), noise / averages);
        // The worse channel decides, as noise in either one spoils the gain.
        if (withReference)
            point.signalToNoiseDb = std::min(
                point.signalToNoiseDb, PowerRatioDb(std::norm(meanReference), referenceNoise / averages));
        // The same figures give 1.5² / (1.25 * 2) = 0.9; identical copies give 1. A single copy
        // would give 1 whatever the noise, so the field is left at its default.
        if (averages > 1) point.coherence = std::norm(cross) / (measuredPower * referencePower);
        const double fundamental = std::abs(meanMeasured / deconvolver->BandEdgeAt(frequencies[i]));
        for (int k = 0; k < kHarmonics; ++k) {
            const double harmonicHz = frequencies[i] * (k + kFirstHarmonic);
            // Clear of the sweep's fade-out, and below half the rate.
            if (harmonicHz <= sweepStopHz / 1.1 && harmonicHz < 0.5 * common.rateHz)
                point.harmonics[k] = std::abs(harmonicSum[k]) / fundamental;
        }
        // Points too weak to measure stay in the result; only a sweep without a single measurable
        // point is refused.
        anyMeasurable = anyMeasurable || point.Measurable();
        result.points.push_back(point);
    }
    if (!anyMeasurable)
        return Refused(TResponseVerdict::NoSignalBack,
                       "No signal came back: nothing of the sweep stood 20 dB above the noise.");
    return result;
}
