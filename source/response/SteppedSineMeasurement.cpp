/*
 * Builds one long signal of a probe sweep and separate tones, then reads a system's gain, noise
 * and distortion from the recording of it. The constructor lays out the signal and notes in
 * `tones` where each tone starts and is measured; Analyse relies on those positions, so the
 * recording must line up with the signal as built. Analyse first finds the latency from the probe,
 * shifts the tones' positions by it, and correlates each measured block with its tone. The sums
 * over a tone's blocks then give one point.
 */
#include "SteppedSineMeasurement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Deconvolution.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kPreRollSeconds = 0.05, kProbeSeconds = 0.25, kFadeSeconds = 0.005;
// The 2nd to 5th harmonics fill the four places of TResponsePoint::harmonics.
constexpr int kHighestHarmonic = 5;

// A raised-cosine step from 0 to 1 over `length` samples, at sample `n` of it.
double Rise(int n, int length) { return 0.5 - 0.5 * std::cos(kPi * (n + 0.5) / length); }

// The sum of signal[from + n] e^(-j w (from + n - origin)) over a block: a block's correlation with a
// tone whose phase is 0 at `origin`.
std::complex<double> Correlate(std::span<const float> signal, int from, int length, int origin, double w) {
    std::complex<double> sum;
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> phasor;
    for (int n = 0; n < length; ++n) {
        // Set first at n = 0, then afresh from the exact angle every 512 samples, so that rounding
        // in the repeated turning does not build up.
        if (n % 512 == 0) phasor = std::polar(1.0, -w * (from + n - origin));
        sum += static_cast<double>(signal[static_cast<size_t>(from + n)]) * phasor;
        phasor *= step;
    }
    return sum;
}

// One block of one channel: its correlation at the tone's frequency and harmonics, and the power left over
// once they and the block's mean are taken away (the noise).
struct TBlock {
    std::array<std::complex<double>, kHighestHarmonic + 1> at;  // at[k]: at k f; at[0] unused
    std::array<bool, kHighestHarmonic + 1> below;               // k f below 0.45 times the rate
    double residual = 0;
};

// The block must lie wholly within the signal and hold whole periods of `hz`, or the energies
// taken away below would overlap. A sine of amplitude 0.5 over 1000 samples has |Y| = 250, and 2 x
// 250^2 / 1000 = 125 is its whole energy.
TBlock Read(std::span<const float> signal, int from, int length, int origin, double hz, double rateHz) {
    TBlock block;
    double energy = 0, sum = 0;
    for (int n = 0; n < length; ++n) {
        const double sample = signal[static_cast<size_t>(from + n)];
        energy += sample * sample;
        sum += sample;
    }
    // Over whole periods the mean and the harmonics are orthogonal: each takes its own energy away,
    // 2 |Y|^2 / length for a sine, sum^2 / length for the mean.
    double explained = sum * sum / length;
    for (int k = 1; k <= kHighestHarmonic; ++k) {
        // At 48 kHz the limit is 21600 Hz: a 5 kHz tone is read up to its 4th harmonic, 20 kHz,
        // and at[5] stays 0.
        block.below[k] = k * hz < 0.45 * rateHz;
        if (!block.below[k]) continue;
        block.at[k] = Correlate(signal, from, length, origin, 2 * kPi * k * hz / rateHz);
        explained += 2 * std::norm(block.at[k]) / length;
    }
    // Rounding can leave a clean block's difference slightly below 0.
    block.residual = std::max(0.0, energy - explained);
    return block;
}

double PowerRatioDb(double signal, double noise) {
    // Without noise the ratio has no finite value: 300 dB serves for it, or 0 dB when there is no
    // signal either.
    if (noise <= 0) return signal > 0 ? 300.0 : 0.0;
    return 10 * std::log10(signal / noise);
}

}  // namespace

TSteppedSineMeasurement::TSteppedSineMeasurement(const TSteppedSineSettings& settingsGiven)
    : settings(settingsGiven) {
    const TResponseSettings& common = settings.response;
    const double rate = common.rateHz, peak = ExcitationPeak(common);
    const int averages = std::max(1, common.averages);
    const int longest = static_cast<int>(std::lround(common.longestLatencySeconds * rate));
    preRoll = static_cast<int>(std::lround(kPreRollSeconds * rate));
    probeLength = static_cast<int>(std::lround(kProbeSeconds * rate));

    // The probe: an exponential sweep over the range, as the sweep method's.
    const double lowHz = common.startHz / 4, highHz = std::min(common.stopHz * 2, 0.48 * rate);
    // The samples in which the sweep's frequency grows by a factor of e, so that it runs from
    // lowHz at the first sample to highHz after probeLength of them.
    const double growth = probeLength / std::log(highHz / lowHz);
    const int fade = static_cast<int>(std::lround(kFadeSeconds * rate));
    std::vector<float> sweep(static_cast<size_t>(probeLength));
    for (int n = 0; n < probeLength; ++n) {
        const int edge = std::min(n, probeLength - 1 - n);
        const double envelope = edge < 2 * fade ? Rise(edge, 2 * fade) : 1.0;
        sweep[static_cast<size_t>(n)] = static_cast<float>(
            peak * envelope * std::sin(2 * kPi * lowHz / rate * growth * std::expm1(n / growth)));
    }
    // The silence outlasts the longest latency, so the probe is back before the first tone starts.
    // At 48 kHz with the default settings this is 2400 + 12000 + 24000 + 240 = 38640 samples.
    probeEnd = preRoll + probeLength + longest + fade;
    // The deconvolver is given the sweep without the silence before it, so a response without
    // delay arrives at element preRoll, not 0.
    probe = std::make_unique<TDeconvolver>(sweep, probeEnd + longest, rate, lowHz, highHz);
    excitation.assign(static_cast<size_t>(preRoll), 0.0f);
    excitation.insert(excitation.end(), sweep.begin(), sweep.end());
    excitation.resize(static_cast<size_t>(probeEnd), 0.0f);

    for (const double asked : LogFrequencies(common.startHz, common.stopHz, common.pointsPerDecade)) {
        const double periods = std::ceil(std::max(settings.measurePeriods, settings.measureSeconds * asked));
        const int blockLength = static_cast<int>(std::lround(periods * rate / asked));
        TTone tone;
        // The block is rounded to whole samples and the tone moved to fit it. For 1010 Hz at 48
        // kHz, 50.5 periods become 51, which take 2423.76 samples, rounded to 2424, and the tone
        // is played at 1009.90 Hz.
        tone.hz = periods * rate / blockLength;
        tone.start = static_cast<int>(excitation.size());
        tone.blockLength = blockLength;
        // Low tones are ruled by the periods: at 20 Hz, 4 periods take 0.2 s, more than the 0.05
        // s.
        const int settle = static_cast<int>(
            std::ceil(std::max(settings.settleSeconds, settings.settlePeriods / tone.hz) * rate));
        tone.measureStart = tone.start + fade + settle;
        // The fades lie outside the measured blocks, so each block sees the tone at its full
        // amplitude.
        const int length = fade + settle + averages * blockLength + fade;
        const double w = 2 * kPi * tone.hz / rate;
        for (int n = 0; n < length; ++n) {
            double envelope = 1;
            if (n < fade) envelope = Rise(n, fade);
            if (length - 1 - n < fade) envelope = Rise(length - 1 - n, fade);
            // The phase is 0 at the tone's first sample, the origin that Analyse passes to Read.
            excitation.push_back(static_cast<float>(peak * envelope * std::sin(w * n)));
        }
        tones.push_back(tone);
    }
    // Leaves room for the last tone to come back: its blocks, shifted by up to `longest`, still
    // end within the excitation's length.
    excitation.resize(excitation.size() + static_cast<size_t>(longest + fade), 0.0f);
}

// Defined here, where TDeconvolver is a complete type; the header only declares it, and unique_ptr
// needs the whole type to delete it.
TSteppedSineMeasurement::~TSteppedSineMeasurement() = default;

std::vector<double> TSteppedSineMeasurement::Frequencies() const {
    std::vector<double> frequencies;
    for (const TTone& tone : tones) frequencies.push_back(tone.hz);
    return frequencies;
}

TResponse TSteppedSineMeasurement::Analyse(const TCapture& capture) {
    const TResponseSettings& common = settings.response;
    const int averages = std::max(1, common.averages);
    const bool withReference = common.withReference;
    // The block reads below do not check their ranges; they rely on each recording being at least
    // as long as the excitation.
    if (capture.measured.size() < excitation.size() ||
        (withReference && capture.reference.size() < excitation.size()))
        return Refused(TResponseVerdict::NoSignalBack, "The recording ended before the last tone came back.");
    if (CaptureClipped(capture))
        return Refused(TResponseVerdict::ClippedInput,
                       "The input clipped: lower the level or the input gain.");

    // The round trip: where the probe's impulse response arrives.
    const std::span<const float> timing = withReference ? capture.reference : capture.measured;
    // The recording is cut at probeEnd to keep the tones out of the deconvolution.
    const std::vector<double> probed = probe->Deconvolve(timing.first(static_cast<size_t>(probeEnd)));
    const int longest = static_cast<int>(std::lround(common.longestLatencySeconds * common.rateHz));
    // The search's end is exclusive, so the latency is from 0 to `longest`. An arrival at element
    // 2880 with a preRoll of 2400 is 480 samples, 10 ms at 48 kHz.
    const int latency = ArrivalIndex(probed, preRoll, preRoll + longest + 1) - preRoll;

    TResponse result;
    result.verdict = TResponseVerdict::Measured;
    result.latencySeconds = latency / common.rateHz;
    bool anyMeasurable = false;
    for (const TTone& tone : tones) {
        std::complex<double> cross, measuredSum, referenceSum;
        double measuredPower = 0, referencePower = 0, measuredNoise = 0, referenceNoise = 0;
        std::array<double, kHighestHarmonic + 1> harmonicPower{};
        std::array<bool, kHighestHarmonic + 1> below{};
        for (int block = 0; block < averages; ++block) {
            const int from = tone.measureStart + block * tone.blockLength;
            // The block and the phase's origin move by the latency together, which takes the round
            // trip out of the phase. The generated tone is read unshifted.
            const TBlock one = Read(capture.measured, from + latency, tone.blockLength, tone.start + latency,
                                    tone.hz, common.rateHz);
            // The reference: channel 2 at the same place, or the tone as generated.
            const TBlock two =
                withReference ? Read(capture.reference, from + latency, tone.blockLength,
                                     tone.start + latency, tone.hz, common.rateHz)
                              : Read(excitation, from, tone.blockLength, tone.start, tone.hz, common.rateHz);
            // Summing Y conj(X) and dividing by the sum of |X|^2 gives the least-squares gain over
            // the blocks; with one block it is simply Y / X.
            cross += one.at[1] * std::conj(two.at[1]);
            measuredPower += std::norm(one.at[1]);
            referencePower += std::norm(two.at[1]);
            measuredSum += one.at[1];
            referenceSum += two.at[1];
            measuredNoise += one.residual;
            referenceNoise += two.residual;
            for (int k = 2; k <= kHighestHarmonic; ++k) harmonicPower[k] += std::norm(one.at[k]);
            // The same for each block of a tone, since it depends on the frequency and rate alone.
            below = one.below;
        }
        TResponsePoint point;
        point.frequencyHz = tone.hz;
        point.gain = cross / referencePower;
        // The correlations are summed as complex values before squaring, so the tone adds in step
        // while the noise adds as power: 4 averages give 16 times the signal over 4 times the
        // noise, a gain of 6 dB.
        point.signalToNoiseDb = PowerRatioDb(std::norm(measuredSum), measuredNoise);
        // The gain is no better than the weaker of its two channels.
        if (withReference)
            point.signalToNoiseDb =
                std::min(point.signalToNoiseDb, PowerRatioDb(std::norm(referenceSum), referenceNoise));
        // It is 1 when the blocks share one gain and falls as they differ. A single block would
        // give 1 whatever the noise, so it is left NaN.
        if (averages > 1) point.coherence = std::norm(cross) / (measuredPower * referencePower);
        // Powers become an amplitude ratio: a harmonic with 0.0001 of the fundamental's power
        // gives 0.01.
        for (int k = 2; k <= kHighestHarmonic; ++k)
            if (below[k]) point.harmonics[k - 2] = std::sqrt(harmonicPower[k] / measuredPower);
        anyMeasurable = anyMeasurable || point.Measurable();
        result.points.push_back(point);
    }
    // One measurable tone is enough to keep the result, with its weak points in it; the refusal
    // drops all the points and the latency.
    if (!anyMeasurable)
        return Refused(TResponseVerdict::NoSignalBack,
                       "No signal came back: no tone stood 20 dB above the noise.");
    return result;
}
