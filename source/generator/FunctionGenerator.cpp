#include "FunctionGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "BandLimitedEdges.h"
#include "PhaseAccumulator.h"
#include "TripleBuffer.h"

namespace generator {
// The real-time side's parts: named, not anonymous, as the engine (a member of the class) holds them.
namespace rendering {

constexpr double kTwoPi = 2 * std::numbers::pi;
// A change is ramped over this long, or over a period of the lower frequency when that is longer, up to
// kLongestRampSeconds.
constexpr double kRampSeconds = 0.005;
constexpr double kLongestRampSeconds = 0.1;
// A change of channel 2's phase that would take longer than this by slowing down is made the shortest way.
constexpr double kLongestPhaseShiftSeconds = 1.0;
constexpr double kGreatestSweepSeconds = 3600;
constexpr unsigned kGreatestBurstCycles = 1000000;

double Clamp(double value, double low, double high) {
    return std::isfinite(value) ? std::clamp(value, low, high) : low;
}
double Amplitude(double dbfs) { return std::pow(10.0, dbfs / 20); }
// The fraction of a cycle, in [0, 1).
double Fraction(double cycles) { return cycles - std::floor(cycles); }
// Raised cosine from 0 to 1 as x goes from 0 to 1.
double Smooth(double x) { return 0.5 - 0.5 * std::cos(std::numbers::pi * x); }

// ---- Settings as the real-time side takes them: plain values only ----

struct TPlainChannel {
    TWaveform waveform;
    double frequencyHz, amplitude, offset, dutyCycle, symmetry, pulseWidthSeconds;
    TSweep sweep;
    TMultitone multitone;
    TBurst burst;
    const TWaveTable* table;
};

struct TPlan {
    TPlainChannel channels[2];
    double channel2LagCycles;
    double rateHz;
};

TPlainChannel Plain(const TChannelSettings& s) {
    return {s.waveform,  s.frequencyHz, Amplitude(s.levelDbfs), s.offset,
            s.dutyCycle, s.symmetry,    s.pulseWidthSeconds,    s.sweep,
            s.multitone, s.burst,       s.table.get()};
}

bool IsPeriodic(TWaveform waveform) {
    switch (waveform) {
        case TWaveform::Sine:
        case TWaveform::Square:
        case TWaveform::Triangle:
        case TWaveform::Sawtooth:
        case TWaveform::Pulse:
        case TWaveform::Dc:
        case TWaveform::Arbitrary:
            return true;
        default:
            return false;
    }
}

// Whether two settings differ only in frequency, level and offset: what is ramped without a cross-fade.
bool SameShape(const TPlainChannel& a, const TPlainChannel& b) {
    return a.waveform == b.waveform && a.dutyCycle == b.dutyCycle && a.symmetry == b.symmetry &&
           a.pulseWidthSeconds == b.pulseWidthSeconds && a.sweep == b.sweep && a.multitone == b.multitone &&
           a.burst == b.burst && a.table == b.table;
}

// ---- Pink noise: Paul Kellet's refined filter of white noise, its poles moved to the rate ----

struct TPinkFilter {
    static constexpr int kSections = 6;
    // At 44,100 Hz: poles and gains of the six one-pole sections, and the direct and once-delayed terms.
    static constexpr double kPoles[kSections] = {0.99886, 0.99332, 0.96900, 0.86650, 0.55000, -0.7616};
    static constexpr double kGains[kSections] = {0.0555179, 0.0750759, 0.1538520,
                                                 0.3104856, 0.5329522, -0.0168980};
    static constexpr double kDirect = 0.5362, kDelayed = 0.115926;

    double poles[kSections], gains[kSections], scale = 1;

    // The same analog poles at `rateHz` (each section's gain at DC kept), and the scale that makes the
    // output's RMS 1 for white noise of RMS 1: from the impulse response's energy, worked out in closed form.
    void SetRate(double rateHz) {
        for (int i = 0; i < kSections; ++i) {
            poles[i] = kPoles[i] > 0 ? std::pow(kPoles[i], 44100.0 / rateHz) : kPoles[i];
            gains[i] = kGains[i] * (1 - poles[i]) / (1 - kPoles[i]);
        }
        double energy = 0, first = kDirect, second = kDelayed;
        for (int i = 0; i < kSections; ++i) {
            for (int j = 0; j < kSections; ++j) energy += gains[i] * gains[j] / (1 - poles[i] * poles[j]);
            first += gains[i];
            second += gains[i] * poles[i];
        }
        double sumGains = 0, sumGainPoles = 0;
        for (int i = 0; i < kSections; ++i) sumGains += gains[i], sumGainPoles += gains[i] * poles[i];
        energy += first * first - sumGains * sumGains + second * second - sumGainPoles * sumGainPoles;
        scale = 1 / std::sqrt(energy);
    }
};

struct TPinkState {
    double sections[TPinkFilter::kSections]{};
    double previousWhite = 0;
    double Next(const TPinkFilter& filter, double white) {
        double pink = filter.kDirect * white + filter.kDelayed * previousWhite;
        for (int i = 0; i < TPinkFilter::kSections; ++i) {
            sections[i] = filter.poles[i] * sections[i] + filter.gains[i] * white;
            pink += sections[i];
        }
        previousWhite = white;
        return pink * filter.scale;
    }
};

// Gaussian white noise of RMS 1: xorshift64* and Box-Muller, two values a draw.
struct TGaussian {
    std::uint64_t state;
    double spare = 0;
    bool hasSpare = false;
    double Uniform() {  // in (0, 1]
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return (static_cast<double>((state * 0x2545F4914F6CDD1Dull) >> 11) + 1) * 0x1.0p-53;
    }
    double Next() {
        if (hasSpare) {
            hasSpare = false;
            return spare;
        }
        const double radius = std::sqrt(-2 * std::log(Uniform()));
        const double angle = kTwoPi * Uniform();
        spare = radius * std::sin(angle);
        hasSpare = true;
        return radius * std::cos(angle);
    }
};

// ---- A periodic wave of peak 1, by the phase p in [0, 1) ----

struct TShape {
    TWaveform waveform;
    double duty, symmetry;
    const TWaveTable* table;

    double Value(double p, double width) const {
        switch (waveform) {
            case TWaveform::Sine:
                return std::sin(kTwoPi * p);
            case TWaveform::Square:
                return p < duty ? 1 : -1;
            case TWaveform::Pulse:
                return p < width ? 1 : 0;
            case TWaveform::Sawtooth:
                return p < 0.5 ? 2 * p : 2 * p - 2;
            case TWaveform::Triangle: {
                const double up = symmetry / 2, down = 1 - symmetry / 2;
                if (p < up) return 2 * p / symmetry;
                if (p < down) return 1 - 2 * (p - up) / (1 - symmetry);
                return -1 + 2 * (p - down) / symmetry;
            }
            case TWaveform::Dc:
                return 1;
            case TWaveform::Arbitrary: {
                const auto& samples = table->samples;
                const double x = p * static_cast<double>(samples.size());
                const auto i = std::min(static_cast<std::size_t>(x), samples.size() - 1);
                const double next = samples[(i + 1) % samples.size()];
                return samples[i] + (x - static_cast<double>(i)) * (next - samples[i]);
            }
            default:
                return 0;
        }
    }
    // The slope at the phase (per cycle), where the wave has one.
    double Slope(double p) const {
        switch (waveform) {
            case TWaveform::Sine:
                return kTwoPi * std::cos(kTwoPi * p);
            case TWaveform::Sawtooth:
                return 2;
            case TWaveform::Triangle:
                return p < symmetry / 2 || p >= 1 - symmetry / 2 ? 2 / symmetry : -2 / (1 - symmetry);
            default:
                return 0;
        }
    }
    // Its jumps and bends inside the period, (0, 1): at most two.
    struct TCorner {
        double phase, jump, bend;  // bend: of the slope, per cycle
    };
    int Corners(double width, TCorner corners[2]) const {
        switch (waveform) {
            case TWaveform::Square:
                corners[0] = {duty, -2, 0};
                return 1;
            case TWaveform::Pulse:
                corners[0] = {width, -1, 0};
                return width > 0 && width < 1 ? 1 : 0;
            case TWaveform::Sawtooth:
                corners[0] = {0.5, -2, 0};
                return 1;
            case TWaveform::Triangle: {
                const double bend = 2 / symmetry + 2 / (1 - symmetry);
                corners[0] = {symmetry / 2, 0, -bend};
                corners[1] = {1 - symmetry / 2, 0, bend};
                return 2;
            }
            default:
                return 0;
        }
    }
};

// ---- A raised-cosine ramp of a value ----

struct TRamp {
    double from = 0, to = 0;
    long length = 0, done = 0;
    double value = 0;
    void Start(double target, long samples) {
        from = value;
        to = target;
        length = samples;
        done = 0;
        if (samples <= 0 || from == to) value = to, done = length;
    }
    bool Running() const { return done < length; }
    double Next() {
        if (done < length) value = from + (to - from) * Smooth(static_cast<double>(++done) / length);
        return value;
    }
};

}  // namespace rendering

using namespace rendering;

// ---- The real-time side ----

// What a channel plays through one waveform's settings: its shape and its own state (a sweep's time, a
// multitone's phases, noise), so that two can play at once while one fades into the other.
struct TVoice {
    TPlainChannel settings{};
    TShape shape{};
    bool periodic = false;
    std::uint64_t burstStart = 0;  // the cycle a burst begins with
    std::uint64_t sweepSample = 0;
    double tonePhases[kMaxTones]{};
    double toneAmplitudes[kMaxTones]{};
    TGaussian noise{0x853C49E6748FEA9Bull};
    TPinkState pink;

    bool GateOn(std::uint64_t cycle) const {
        if (!settings.burst.on) return true;
        if (cycle < burstStart) return false;
        const std::uint64_t within =
            (cycle - burstStart) % (settings.burst.cyclesOn + settings.burst.cyclesOff);
        return within < settings.burst.cyclesOn;
    }
};

struct TFunctionGenerator::TShared {
    TTripleBuffer<TPlan> plans;
    // On or off (bit 0) and how many times it was asked (above it), so that the end of a fade-out is told
    // apart from that of an earlier one.
    std::atomic<unsigned> onRequest{0};
    std::atomic<unsigned> fadedOutRequest{0};  // the request whose fade-out has ended
    std::atomic<double> limitAmplitude{Amplitude(kDefaultLevelLimitDbfs)};
    std::atomic<double> ditherStep{0};
    // The tables the real-time side plays, per channel (its voice and the one fading out): the GUI thread
    // frees no table it finds here.
    std::atomic<const TWaveTable*> tablesPlaying[4]{};
    // The period snapshot, under a sequence count (odd while it is written).
    std::atomic<std::uint64_t> snapshotSequence{0};
    std::atomic<std::uint64_t> snapshotStart{0}, snapshotRendered{0};
    std::atomic<double> snapshotFraction{0}, snapshotPeriod{0};
    std::atomic<bool> snapshotValid{false};
    // The GUI thread's: the tables of the settings in each slot of `plans`, and those taken out of a slot
    // that the real-time side may still play.
    std::shared_ptr<const TWaveTable> slotTables[3][2];
    std::vector<std::shared_ptr<const TWaveTable>> retiredTables;
};

struct TFunctionGenerator::TEngine {
    static constexpr int kRingSize = 256;  // beyond 2 x the edges' half width, a power of two
    static constexpr int kDelay = TBandLimitedEdges::kHalfWidth;

    struct TChannel {
        TPhaseAccumulator phase;
        TRamp step;  // cycles a sample
        TRamp amplitude, offset;
        TRamp crossFade;  // 0: the old voice alone; 1: the new one
        TVoice voices[2];
        int current = 0;
        // A shift of the phase in progress: cycles taken off (or, negative, added) along a raised cosine.
        double shiftCycles = 0;
        long shiftLength = 0, shiftDone = 0;
        double ring[kRingSize]{};
    };

    const TBandLimitedEdges& edges = TBandLimitedEdges::Get();
    TPlan plan{};
    bool havePlan = false;
    double rate = kDefaultRateHz;
    TPinkFilter pinkFilter;
    TChannel channels[2];
    double pendingLagCycles = 0;  // a change of channel 2's phase not yet begun
    std::uint64_t generated = 0;  // samples generated; frames written lag them by kDelay
    double fade = 0;              // 0 to 1, along a raised cosine
    double lastWrap = -1;         // channel 1's latest period start, in generated samples
    double lastPeriod = 0;
    double limit = 1;                         // the level limit's amplitude
    TGaussian dither{0xD1B54A32D192ED03ull};  // its uniform values, for the TPDF dither

    long RampSamples(double hzA, double hzB) const {
        const double period = 1 / std::max(std::min(hzA, hzB), kLeastFrequencyHz);
        return static_cast<long>(std::ceil(std::clamp(period, kRampSeconds, kLongestRampSeconds) * rate));
    }

    // A burst begins with cycle `burstStart`: the next whole one.
    void SetUpVoice(TVoice& voice, const TPlainChannel& settings, std::uint64_t burstStart, int index) {
        voice.settings = settings;
        voice.shape = {settings.waveform, settings.dutyCycle, settings.symmetry, settings.table};
        voice.periodic =
            IsPeriodic(settings.waveform) && (settings.waveform != TWaveform::Arbitrary || settings.table);
        voice.burstStart = burstStart;
        voice.sweepSample = 0;
        std::fill(std::begin(voice.tonePhases), std::end(voice.tonePhases), 0.0);
        for (std::size_t i = 0; i < settings.multitone.count; ++i)
            voice.toneAmplitudes[i] = Amplitude(settings.multitone.tones[i].levelDb);
        voice.noise = TGaussian{0x853C49E6748FEA9Bull + 0x9E3779B97F4A7C15ull * static_cast<unsigned>(index)};
        voice.pink = {};
    }

    // Takes up a new plan: each channel glides to its frequency, ramps to its level and offset, and fades
    // into a new voice when its waveform changed.
    void Apply(const TPlan& next) {
        if (next.rateHz != rate || !havePlan) {
            rate = next.rateHz;
            pinkFilter.SetRate(rate);
        }
        for (int c = 0; c < 2; ++c) {
            TChannel& ch = channels[c];
            const TPlainChannel& to = next.channels[c];
            const double step = to.frequencyHz / rate;
            if (!havePlan) {
                ch.step.Start(step, 0);
                ch.amplitude.Start(to.amplitude, 0);
                ch.offset.Start(to.offset, 0);
                SetUpVoice(ch.voices[0], to, generated == 0 ? 0 : ch.phase.cycles + 1, c);
                ch.current = 0;
                ch.crossFade.value = 1;
                continue;
            }
            const TPlainChannel& from = ch.voices[ch.current].settings;
            const long ramp = RampSamples(from.frequencyHz, to.frequencyHz);
            ch.step.Start(step, ramp);
            ch.amplitude.Start(to.amplitude, ramp);
            ch.offset.Start(to.offset, ramp);
            if (SameShape(from, to)) {
                ch.voices[ch.current].settings = to;
            } else {
                ch.current ^= 1;
                SetUpVoice(ch.voices[ch.current], to, ch.phase.cycles + 1, c);
                ch.crossFade.value = 0;
                ch.crossFade.Start(1, ramp);
            }
        }
        if (!havePlan) {
            channels[1].phase.fraction = Fraction(-next.channel2LagCycles);
        } else if (next.channel2LagCycles != plan.channel2LagCycles) {
            pendingLagCycles += next.channel2LagCycles - plan.channel2LagCycles;
        }
        plan = next;
        havePlan = true;
    }

    bool Ramping(const TChannel& ch) const {
        return ch.step.Running() || ch.amplitude.Running() || ch.offset.Running() || ch.crossFade.Running();
    }
    bool Ramping() const { return Ramping(channels[0]) || Ramping(channels[1]); }

    // Starts a shift of channel 2's phase when one is due: while both channels play the same frequency, the
    // one that puts channel 2 its lag behind channel 1; otherwise a change of the lag asked for. Channel 2
    // slows down to shift (its frequency never rises above the one set, so no step grows), or, when that
    // would take long, goes the shortest way.
    void ScheduleShift() {
        TChannel& ch = channels[1];
        if (ch.shiftDone < ch.shiftLength || Ramping()) return;
        double shift;
        if (plan.channels[0].frequencyHz == plan.channels[1].frequencyHz) {
            const double lead =
                Fraction(ch.phase.fraction - channels[0].phase.fraction + plan.channel2LagCycles);
            shift = lead < 1e-9 || lead > 1 - 1e-9 ? 0 : lead;
            pendingLagCycles = 0;
        } else {
            shift = Fraction(pendingLagCycles);
            pendingLagCycles = 0;
        }
        if (shift == 0) return;
        const double step = ch.step.value;
        double length = std::max(kRampSeconds * rate, step > 0 ? 2 * shift / step : INFINITY);
        if (length > kLongestPhaseShiftSeconds * rate) {
            length = kLongestPhaseShiftSeconds * rate;
            if (shift > 0.5) shift -= 1;
        }
        ch.shiftCycles = shift;
        ch.shiftLength = static_cast<long>(std::ceil(length));
        ch.shiftDone = 0;
    }

    void AddEdge(TChannel& ch, double time, double jump, double bend) {
        // `time` in generated samples; the edge touches the samples within kDelay of it.
        const auto first = static_cast<std::int64_t>(std::floor(time)) - kDelay + 1;
        for (std::int64_t k = std::max<std::int64_t>(first, 0); k < first + 2 * kDelay; ++k) {
            const double t = static_cast<double>(k) - time;
            if (t <= -kDelay || t >= kDelay) continue;
            double& sample = ch.ring[k & (kRingSize - 1)];
            if (jump != 0) sample += jump * edges.Step(t);
            if (bend != 0) sample += bend * edges.Ramp(t);
        }
    }

    // One sample of a voice, its edges and bends within the sample added to the ring. `from` is the phase at
    // the previous sample, `step` what it advanced by, `wrapped` whether a new cycle began in between.
    double VoiceSample(TChannel& ch, TVoice& v, double weight, double amplitude, double from, double step,
                       bool wrapped, double now) {
        const double gain = weight * amplitude;
        const std::uint64_t cycle = ch.phase.cycles;
        const bool gateNow = v.GateOn(cycle);
        const TPlainChannel& s = v.settings;
        if (!v.periodic) {
            const double value = NonPeriodicValue(v);  // runs on while the burst is off
            return gateNow ? gain * value : 0;
        }
        const double width = std::clamp(s.pulseWidthSeconds * rate * step, 0.0, 1.0);
        const double to = ch.phase.fraction;
        const double sampleStart = now - 1;
        if (step > 0) {
            TShape::TCorner corners[2];
            const int count = v.shape.Corners(width, corners);
            const bool gateBefore = wrapped ? v.GateOn(cycle - 1) : gateNow;
            for (int i = 0; i < count; ++i) {
                const TShape::TCorner& corner = corners[i];
                double at = -1;
                bool gate = gateNow;
                if (!wrapped && corner.phase > from && corner.phase <= to) at = (corner.phase - from) / step;
                if (wrapped && corner.phase > from) at = (corner.phase - from) / step, gate = gateBefore;
                if (wrapped && corner.phase <= to) at = (1 - from + corner.phase) / step;
                if (at >= 0 && gate)
                    AddEdge(ch, sampleStart + at, gain * corner.jump, gain * corner.bend * step);
            }
            if (wrapped) {
                // The wave's own jump at the period's start, and the gate's, in one.
                const double before = gateBefore ? 1.0 : 0.0, after = gateNow ? 1.0 : 0.0;
                const double last = 1 - 1e-12;
                const double jump = after * v.shape.Value(0, width) - before * v.shape.Value(last, width);
                const double bend = after * v.shape.Slope(0) - before * v.shape.Slope(last);
                if (std::fabs(jump) > 1e-9 || std::fabs(bend) > 1e-9)
                    AddEdge(ch, sampleStart + (1 - from) / step, gain * jump, gain * bend * step);
            }
        }
        return gateNow ? gain * v.shape.Value(to, width) : 0;
    }

    double NonPeriodicValue(TVoice& v) {
        const TPlainChannel& s = v.settings;
        switch (s.waveform) {
            case TWaveform::WhiteNoise:
                return v.noise.Next() / std::numbers::sqrt2;
            case TWaveform::PinkNoise:
                return v.pink.Next(pinkFilter, v.noise.Next()) / std::numbers::sqrt2;
            case TWaveform::Sweep:
                return SweepValue(v);
            case TWaveform::Multitone: {
                double sum = 0;
                for (std::size_t i = 0; i < s.multitone.count; ++i) {
                    const TTone& tone = s.multitone.tones[i];
                    v.tonePhases[i] = Fraction(v.tonePhases[i] + tone.frequencyHz / rate);
                    sum += v.toneAmplitudes[i] * std::sin(kTwoPi * v.tonePhases[i]);
                }
                return sum;
            }
            default:
                return 0;
        }
    }

    // f(t) = f1·r^(t/T), r = f2/f1: its phase is f1·T/ln r·(r^(t/T) − 1) cycles.
    double SweepValue(TVoice& v) {
        const TSweep& sweep = v.settings.sweep;
        const double duration = sweep.durationSeconds * rate;
        if (static_cast<double>(v.sweepSample) + 1 > duration) {
            if (!sweep.repeat) return 0;
            v.sweepSample = 0;
        }
        const double t = static_cast<double>(++v.sweepSample) / rate;
        const double logRatio = std::log(sweep.stopHz / sweep.startHz);
        const double cycles = std::fabs(logRatio) < 1e-12
                                  ? sweep.startHz * t
                                  : sweep.startHz * sweep.durationSeconds / logRatio *
                                        std::expm1(t * logRatio / sweep.durationSeconds);
        return std::sin(kTwoPi * Fraction(cycles));
    }

    // The next sample of a channel, ramps and all, into the ring; returns the one `kDelay` samples older.
    double ChannelSample(int c) {
        TChannel& ch = channels[c];
        const double now = static_cast<double>(generated);
        double step = ch.step.Next();
        if (ch.shiftDone < ch.shiftLength) {
            const double x = static_cast<double>(++ch.shiftDone) / static_cast<double>(ch.shiftLength);
            step -= ch.shiftCycles * (1 - std::cos(kTwoPi * x)) / static_cast<double>(ch.shiftLength);
            step = std::clamp(step, 0.0, 0.5);
        }
        // Never above the level limit: the peak of the ideal wave is held to it (the edges' overshoot and
        // noise are clipped to it later).
        const double amplitude = std::min(ch.amplitude.Next(), limit);
        const double offset = ch.offset.Next();
        const double fadeIn = ch.crossFade.Next();
        const double from = ch.phase.fraction;
        const bool wrapped = ch.phase.Advance(step);
        if (c == 0 && wrapped && step > 0) NoteWrap(ch, now - 1 + (1 - from) / step, step);
        const std::size_t slot = generated & (kRingSize - 1);
        double value = offset;
        TVoice& newer = ch.voices[ch.current];
        value += VoiceSample(ch, newer, fadeIn, amplitude, from, step, wrapped, now);
        if (fadeIn < 1) {
            TVoice& older = ch.voices[ch.current ^ 1];
            value += VoiceSample(ch, older, 1 - fadeIn, amplitude, from, step, wrapped, now);
        }
        ch.ring[slot] += value;
        const std::size_t out = (generated - kDelay) & (kRingSize - 1);
        const double written = generated >= static_cast<std::uint64_t>(kDelay) ? ch.ring[out] : 0.0;
        if (generated >= static_cast<std::uint64_t>(kDelay)) ch.ring[out] = 0;
        return written;
    }

    // Channel 1 began a period at `time` (generated samples): in a burst, only the start of a burst counts.
    void NoteWrap(const TChannel& ch, double time, double step) {
        const TVoice& v = ch.voices[ch.current];
        if (!v.periodic) return;
        double periods = 1;
        if (v.settings.burst.on) {
            const unsigned total = v.settings.burst.cyclesOn + v.settings.burst.cyclesOff;
            if (ch.phase.cycles < v.burstStart || (ch.phase.cycles - v.burstStart) % total != 0) return;
            periods = total;
        }
        lastWrap = time;
        lastPeriod = periods / step;
    }
};

// ---- Settings from the GUI thread ----

namespace {

TChannelSettings Bounded(TChannelSettings s, double rate) {
    const double top = kGreatestFrequencyPerRate * rate;
    const auto frequency = [&](double hz) {
        return Clamp(std::round(hz / kFrequencyStepHz) * kFrequencyStepHz, kLeastFrequencyHz, top);
    };
    s.frequencyHz = frequency(s.frequencyHz);
    s.levelDbfs = Clamp(s.levelDbfs, -200, 0);
    s.offset = Clamp(s.offset, -1, 1);
    s.dutyCycle = Clamp(s.dutyCycle, 0.01, 0.99);
    s.symmetry = Clamp(s.symmetry, 0.01, 0.99);
    s.pulseWidthSeconds = Clamp(s.pulseWidthSeconds, 0, 1e6);
    s.sweep.startHz = frequency(s.sweep.startHz);
    s.sweep.stopHz = frequency(s.sweep.stopHz);
    s.sweep.durationSeconds = Clamp(s.sweep.durationSeconds, 0.01, kGreatestSweepSeconds);
    s.multitone.count = std::min(s.multitone.count, kMaxTones);
    for (std::size_t i = 0; i < s.multitone.count; ++i) {
        s.multitone.tones[i].frequencyHz = frequency(s.multitone.tones[i].frequencyHz);
        s.multitone.tones[i].levelDb = Clamp(s.multitone.tones[i].levelDb, -200, 0);
    }
    s.burst.cyclesOn = std::clamp(s.burst.cyclesOn, 1u, kGreatestBurstCycles);
    s.burst.cyclesOff = std::min(s.burst.cyclesOff, kGreatestBurstCycles);
    return s;
}

std::string FrequencyRefusal(const std::string& what, double hz, double rate) {
    const double top = kGreatestFrequencyPerRate * rate;
    if (std::isfinite(hz) && hz >= kLeastFrequencyHz && hz <= top) return {};
    char text[160];
    std::snprintf(text, sizeof text, "%s must be from 0.01 Hz to %.3f Hz (0.49 x the rate of %.0f Hz).",
                  what.c_str(), top, rate);
    return text;
}

std::string ChannelRefusal(const TChannelSettings& s, double rate) {
    if (auto refusal = FrequencyRefusal("The frequency", s.frequencyHz, rate); !refusal.empty())
        return refusal;
    if (!std::isfinite(s.levelDbfs) || s.levelDbfs > 0) return "The level must be at most 0 dBFS.";
    if (!std::isfinite(s.offset) || std::fabs(s.offset) > 1)
        return "The offset must be from -1 to 1 of full scale.";
    if (s.waveform == TWaveform::Square && !(s.dutyCycle >= 0.01 && s.dutyCycle <= 0.99))
        return "The duty cycle must be from 1 % to 99 %.";
    if (s.waveform == TWaveform::Triangle && !(s.symmetry >= 0.01 && s.symmetry <= 0.99))
        return "The symmetry must be from 1 % to 99 %.";
    if (s.waveform == TWaveform::Pulse &&
        !(s.pulseWidthSeconds > 0 && s.pulseWidthSeconds < 1 / s.frequencyHz))
        return "The pulse width must be above 0 and shorter than the period.";
    if (s.waveform == TWaveform::Sweep) {
        if (auto r = FrequencyRefusal("The sweep's start", s.sweep.startHz, rate); !r.empty()) return r;
        if (auto r = FrequencyRefusal("The sweep's stop", s.sweep.stopHz, rate); !r.empty()) return r;
        if (!(s.sweep.durationSeconds >= 0.01 && s.sweep.durationSeconds <= kGreatestSweepSeconds))
            return "The sweep's duration must be from 0.01 s to 1 hour.";
    }
    if (s.waveform == TWaveform::Multitone) {
        if (s.multitone.count < 1 || s.multitone.count > kMaxTones)
            return "A multitone has from 1 to 16 tones.";
        for (std::size_t i = 0; i < s.multitone.count; ++i) {
            if (auto r = FrequencyRefusal("A tone's frequency", s.multitone.tones[i].frequencyHz, rate);
                !r.empty())
                return r;
            if (!(s.multitone.tones[i].levelDb <= 0)) return "A tone's level must be at most 0 dB.";
        }
    }
    if (s.burst.on && (s.burst.cyclesOn < 1 || s.burst.cyclesOn > kGreatestBurstCycles ||
                       s.burst.cyclesOff > kGreatestBurstCycles))
        return "A burst is from 1 to 1,000,000 cycles on and up to 1,000,000 off.";
    if (s.waveform == TWaveform::Arbitrary && !s.table) return "An arbitrary waveform needs a file.";
    return {};
}

}  // namespace

std::string Refusal(const TGeneratorSettings& settings, double rateHz) {
    for (int c = 0; c < 2; ++c)
        if (auto refusal = ChannelRefusal(settings.channels[c], rateHz); !refusal.empty())
            return "Channel " + std::to_string(c + 1) + ": " + refusal;
    if (!std::isfinite(settings.channel2PhaseDegrees))
        return "Channel 2: the phase must be a number of degrees.";
    return {};
}

TFunctionGenerator::TFunctionGenerator()
    : m_shared(std::make_unique<TShared>()), m_engine(std::make_unique<TEngine>()) {
    m_engine->pinkFilter.SetRate(m_engine->rate);
    SetSettings(m_settings);
}

TFunctionGenerator::~TFunctionGenerator() = default;

void TFunctionGenerator::SetSampleRate(double rateHz) {
    m_rateHz = Clamp(rateHz, 1000, 1e6);
    SetSettings(m_settings);
}

double TFunctionGenerator::SampleRate() const { return m_rateHz; }

void TFunctionGenerator::SetSettings(const TGeneratorSettings& settings) {
    m_settings = settings;
    for (auto& channel : m_settings.channels) channel = Bounded(channel, m_rateHz);
    if (!std::isfinite(m_settings.channel2PhaseDegrees)) m_settings.channel2PhaseDegrees = 0;
    m_settings.channel2PhaseDegrees = std::remainder(m_settings.channel2PhaseDegrees, 360.0);

    TShared& shared = *m_shared;
    const unsigned slot = shared.plans.BackIndex();
    TPlan& plan = shared.plans.Back();
    for (int c = 0; c < 2; ++c) {
        plan.channels[c] = Plain(m_settings.channels[c]);
        if (shared.slotTables[slot][c]) shared.retiredTables.push_back(std::move(shared.slotTables[slot][c]));
        shared.slotTables[slot][c] = m_settings.channels[c].table;
    }
    plan.channel2LagCycles = m_settings.channel2PhaseDegrees / 360;
    plan.rateHz = m_rateHz;
    shared.plans.Publish();
    // A table neither in a slot nor played any more is freed here, on this thread.
    std::erase_if(shared.retiredTables, [&](const std::shared_ptr<const TWaveTable>& table) {
        for (int slotIndex = 0; slotIndex < 3; ++slotIndex)
            for (int c = 0; c < 2; ++c)
                if (shared.slotTables[slotIndex][c] == table) return true;  // held there already
        for (const auto& playing : shared.tablesPlaying)
            if (playing.load(std::memory_order_acquire) == table.get()) return false;
        return true;
    });
}

void TFunctionGenerator::SetChannel(int channel, const TChannelSettings& settings) {
    TGeneratorSettings next = m_settings;
    next.channels[std::clamp(channel, 0, 1)] = settings;
    SetSettings(next);
}

void TFunctionGenerator::SetChannel2Phase(double degrees) {
    TGeneratorSettings next = m_settings;
    next.channel2PhaseDegrees = degrees;
    SetSettings(next);
}

const TGeneratorSettings& TFunctionGenerator::Settings() const { return m_settings; }

void TFunctionGenerator::SetOutputOn(bool on) {
    ++m_onRequests;
    m_shared->onRequest.store(m_onRequests << 1 | (on ? 1u : 0u), std::memory_order_release);
}

bool TFunctionGenerator::IsOutputOn() const {
    return m_shared->onRequest.load(std::memory_order_acquire) & 1;
}

bool TFunctionGenerator::FadeOutEnded() const {
    const unsigned request = m_shared->onRequest.load(std::memory_order_acquire);
    return !(request & 1) && m_shared->fadedOutRequest.load(std::memory_order_acquire) == request;
}

void TFunctionGenerator::SetLevelLimitDbfs(double dbfs) {
    m_levelLimitDbfs = Clamp(dbfs, -200, 0);
    m_shared->limitAmplitude.store(Amplitude(m_levelLimitDbfs), std::memory_order_relaxed);
}

double TFunctionGenerator::LevelLimitDbfs() const { return m_levelLimitDbfs; }

void TFunctionGenerator::SetDitherStep(double step) {
    m_shared->ditherStep.store(Clamp(step, 0, 0.01), std::memory_order_relaxed);
}

TPeriodSnapshot TFunctionGenerator::PeriodSnapshot() const {
    const TShared& s = *m_shared;
    // A sequence lock: the fields are read acquiring, so that one written after the sequence count was read
    // shows a new count after it.
    for (;;) {
        const std::uint64_t before = s.snapshotSequence.load(std::memory_order_acquire);
        if (before & 1) continue;
        TPeriodSnapshot snapshot;
        snapshot.periodStartFrame = s.snapshotStart.load(std::memory_order_acquire);
        snapshot.periodStartFraction = s.snapshotFraction.load(std::memory_order_acquire);
        snapshot.periodFrames = s.snapshotPeriod.load(std::memory_order_acquire);
        snapshot.framesRendered = s.snapshotRendered.load(std::memory_order_acquire);
        snapshot.valid = s.snapshotValid.load(std::memory_order_acquire);
        if (s.snapshotSequence.load(std::memory_order_acquire) == before) return snapshot;
    }
}

void TFunctionGenerator::Render(float* interleaved, std::size_t frames, unsigned channels) noexcept {
    TShared& shared = *m_shared;
    TEngine& engine = *m_engine;
    // What is played is published before a slot is given back, so the GUI thread never frees it.
    for (int c = 0; c < 2; ++c) {
        const auto& ch = engine.channels[c];
        shared.tablesPlaying[2 * c].store(ch.voices[0].settings.table, std::memory_order_release);
        shared.tablesPlaying[2 * c + 1].store(ch.voices[1].settings.table, std::memory_order_release);
    }
    if (!engine.Ramping() && shared.plans.Take()) engine.Apply(shared.plans.Front());
    engine.ScheduleShift();

    const unsigned request = shared.onRequest.load(std::memory_order_acquire);
    const bool on = request & 1;
    const double limit = shared.limitAmplitude.load(std::memory_order_relaxed);
    engine.limit = limit;
    const double fadeStep = 1 / (kFadeSeconds * engine.rate);
    const double ditherStep = shared.ditherStep.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < frames; ++i) {
        engine.fade = on ? std::min(1.0, engine.fade + fadeStep) : std::max(0.0, engine.fade - fadeStep);
        const double gain = Smooth(engine.fade);
        for (int c = 0; c < 2; ++c) {
            double value = gain * engine.ChannelSample(c);
            if (ditherStep > 0 && gain > 0)
                value += ditherStep * (engine.dither.Uniform() + engine.dither.Uniform() - 1);
            if (static_cast<unsigned>(c) < channels)
                interleaved[i * channels + c] = static_cast<float>(std::clamp(value, -limit, limit));
        }
        for (unsigned c = 2; c < channels; ++c) interleaved[i * channels + c] = 0;
        ++engine.generated;
    }
    if (!on && engine.fade == 0) shared.fadedOutRequest.store(request, std::memory_order_release);

    // Channel 1's latest period start, moved to the frames written (kDelay later than generated).
    const std::uint64_t rendered = engine.generated;
    shared.snapshotSequence.fetch_add(1, std::memory_order_acq_rel);
    if (engine.lastWrap >= 0) {
        // The latest start generated may not be written yet: the one a period before it, then.
        double at = engine.lastWrap + TEngine::kDelay;
        if (at > static_cast<double>(rendered) && engine.lastPeriod > 0)
            at -= std::ceil((at - static_cast<double>(rendered)) / engine.lastPeriod) * engine.lastPeriod;
        const double first = std::ceil(at);
        shared.snapshotStart.store(static_cast<std::uint64_t>(std::max(first, 0.0)),
                                   std::memory_order_release);
        shared.snapshotFraction.store(first - at, std::memory_order_release);
        shared.snapshotPeriod.store(engine.lastPeriod, std::memory_order_release);
    }
    shared.snapshotValid.store(
        engine.lastWrap >= 0 && engine.channels[0].voices[engine.channels[0].current].periodic,
        std::memory_order_release);
    shared.snapshotRendered.store(rendered, std::memory_order_release);
    shared.snapshotSequence.fetch_add(1, std::memory_order_release);
}

}  // namespace generator
