#include "Periodicity.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "RealTransform.h"

namespace {

// The crossing counts once the signal has gone from at or below mid − h to at or above mid + h, h being a
// tenth of the peak-to-peak (and at least one step of a sample, so that the last bit's flicker on a quiet
// input counts nothing). Noise smaller than that around the crossing cannot count it twice.
constexpr double kHysteresisFraction = 0.1;
// Intervals between crossings that spread more than this (standard deviation over mean) are no period.
constexpr double kMaximumIntervalSpread = 0.1;
// How finely an interpolated crossing is placed at best, in samples: the rounding of 8-bit samples moves the
// crossing of a full-scale tone of 80 samples a period by about 0.01 sample.
constexpr double kCrossingTimingFloor = 0.01;

// The autocorrelation's peaks must be this close to a perfect match (1) to mean a period...
constexpr double kLeastClarity = 0.8;
// ...and the period is the first peak nearly as high as the highest, so that a wave whose half-period
// nearly repeats is not read at twice its frequency.
constexpr double kFirstPeakFraction = 0.9;
// The lags compared leave at least this share of the sweep overlapping: a sweep of 1.2 periods still shows
// its period.
constexpr double kLeastOverlapShare = 1.0 / 8;
// A sweep of less than two periods compares less than a period with itself: only a near-perfect match then
// tells a period, not a chance likeness of two parts of a complex wave.
constexpr double kLeastClarityUnderTwoPeriods = 0.97;
// Below this many samples a period, the autocorrelation's peaks are too coarse and the spectrum reads the
// tone; the spectrum is trusted only for such short periods, where the autocorrelation cannot help.
constexpr double kShortestAutocorrelationPeriod = 8;
constexpr double kLongestSpectralPeriod = 16;
// Where an interpolated peak of the autocorrelation lies: to within 0.02 sample, and a 20,000th of the period
// more for the broad peaks of long periods (errors of at most half that were found over two-tone waves of
// 8 to 1,300 samples a period, at 8 and 16 bits).
constexpr double kPeakTimingUncertainty = 0.02;
constexpr double kPeakTimingPerPeriod = 1.0 / 20000;
// The spectrum's strongest line must hold this share of the power to be a tone, not noise.
constexpr double kLeastToneShare = 0.5;

// ---- Crossings ----

// A rising crossing of the mid level between sample `index` and the next, `fraction` of the way. Kept in
// two parts so that crossings of the same shape a whole number of samples apart are exactly that far apart.
struct Crossing {
    int64_t index;
    double fraction;
};

double Distance(const Crossing& from, const Crossing& to) {
    return static_cast<double>(to.index - from.index) + (to.fraction - from.fraction);
}

std::vector<Crossing> RisingCrossings(std::span<const double> sweep, double step) {
    std::vector<Crossing> crossings;
    const auto [lowest, highest] = std::minmax_element(sweep.begin(), sweep.end());
    const double peakToPeak = *highest - *lowest;
    if (peakToPeak == 0) return crossings;
    const double mid = (*highest + *lowest) / 2.0;
    const double hysteresis = std::max(kHysteresisFraction * peakToPeak, step);
    const double below = mid - hysteresis, above = mid + hysteresis;

    // Where the signal was last seen beyond the band; unknown until it first leaves the band.
    enum class Side { Unknown, Below, Above } side = Side::Unknown;
    // The latest rising crossing of mid since the signal was last below the band.
    Crossing pending{};
    bool hasPending = false;
    for (size_t i = 0; i < sweep.size(); ++i) {
        const double s = sweep[i];
        if (i > 0 && sweep[i - 1] < mid && s >= mid) {
            pending = Crossing{static_cast<int64_t>(i) - 1, (mid - sweep[i - 1]) / (s - sweep[i - 1])};
            hasPending = true;
        }
        if (s <= below) {
            side = Side::Below;
            hasPending = false;
        } else if (s >= above) {
            if (side == Side::Below && hasPending) crossings.push_back(pending);
            side = Side::Above;
        }
    }
    return crossings;
}

bool SteadyIntervals(const std::vector<Crossing>& crossings) {
    const double intervals = static_cast<double>(crossings.size() - 1);
    const double mean = Distance(crossings.front(), crossings.back()) / intervals;
    double sumOfSquares = 0;
    for (size_t k = 1; k < crossings.size(); ++k)
        sumOfSquares += std::pow(Distance(crossings[k - 1], crossings[k]), 2);
    const double variance = std::max(0.0, sumOfSquares / intervals - mean * mean);
    return std::sqrt(variance) <= kMaximumIntervalSpread * mean;
}

// The least-squares line through the crossings' places against their count: its slope is the period, and
// the scatter about it says how well the slope is known.
TPeriod FitPeriod(const std::vector<Crossing>& crossings) {
    const auto count = static_cast<double>(crossings.size());
    const double middle = (count - 1) / 2;
    double meanPlace = 0;
    for (const Crossing& c : crossings) meanPlace += Distance(crossings.front(), c);
    meanPlace /= count;
    double covariance = 0, spread = 0;
    for (size_t k = 0; k < crossings.size(); ++k) {
        covariance +=
            (static_cast<double>(k) - middle) * (Distance(crossings.front(), crossings[k]) - meanPlace);
        spread += std::pow(static_cast<double>(k) - middle, 2);
    }
    const double period = covariance / spread;
    double residuals = 0;
    for (size_t k = 0; k < crossings.size(); ++k)
        residuals += std::pow(Distance(crossings.front(), crossings[k]) - meanPlace -
                                  period * (static_cast<double>(k) - middle),
                              2);
    // Two degrees of freedom are the line's; with fewer than two left the scatter tells nothing.
    const double scatter = crossings.size() >= 4 ? std::sqrt(residuals / (count - 2)) : 0.0;
    return {period, std::max(scatter, kCrossingTimingFloor) / std::sqrt(spread)};
}

// ---- Transforms ----

// The transform of `points` points, kept for the next sweep, which is mostly as long: making a plan of
// 131,072 points costs several times the transform itself. One per thread and use, the latest size only.
RealTransform& TransformOf(std::unique_ptr<RealTransform>& kept, int points) {
    if (!kept || kept->points != points) kept = std::make_unique<RealTransform>(points);
    return *kept;
}

int PowerOfTwoAtLeast(size_t n) {
    int points = 1;
    while (static_cast<size_t>(points) < n) points *= 2;
    return points;
}

std::vector<double> WithoutMean(std::span<const double> sweep) {
    double mean = 0;
    for (double s : sweep) mean += s;
    mean /= static_cast<double>(sweep.size());
    std::vector<double> centred(sweep.begin(), sweep.end());
    for (double& s : centred) s -= mean;
    return centred;
}

// A peak between whole lags: the vertex of the parabola through the highest value and its two neighbours.
// Its height, not the highest value's, says how well a short period repeats, whose peak falls between lags.
struct Peak {
    double place, height;
};
Peak Vertex(const std::vector<double>& values, int at) {
    const double before = values[at - 1], peak = values[at], after = values[at + 1];
    const double curvature = before - 2 * peak + after;
    if (curvature >= 0) return {static_cast<double>(at), peak};
    const double offset = 0.5 * (before - after) / curvature;
    return {at + offset, peak - 0.25 * (before - after) * offset};
}

// ---- Autocorrelation ----

// The normalised square difference function (McLeod and Wyvill, 2005) for lags 0 to `longestLag`:
// 2·Σ x[i]·x[i+τ] / Σ (x[i]² + x[i+τ]²), 1 where the sweep repeats itself exactly τ samples later.
std::vector<double> NormalisedAutocorrelation(const std::vector<double>& x, int longestLag) {
    const int n = static_cast<int>(x.size());
    thread_local std::unique_ptr<RealTransform> kept;
    RealTransform& transform = TransformOf(kept, PowerOfTwoAtLeast(2 * x.size()));
    transform.Load(x);
    transform.Forward();
    for (int k = 0; k <= transform.points / 2; ++k) {
        transform.spectrum[k][0] = transform.Power(k);
        transform.spectrum[k][1] = 0;
    }
    transform.Inverse();  // the autocorrelation, times the transform's length

    std::vector<double> nsdf(static_cast<size_t>(longestLag) + 1);
    double energy = 0;
    for (double s : x) energy += s * s;
    double overlapEnergy = 2 * energy;  // Σ x[i]² + x[i+τ]² over the overlap, for τ = 0
    for (int lag = 0; lag <= longestLag; ++lag) {
        if (lag > 0) overlapEnergy -= x[lag - 1] * x[lag - 1] + x[n - lag] * x[n - lag];
        const double correlation = transform.real[lag] / transform.points;
        nsdf[lag] = overlapEnergy > 0 ? 2 * correlation / overlapEnergy : 0;
    }
    return nsdf;
}

// The highest lag of each positive stretch after the first negative one; a stretch still rising at the
// longest lag has no peak yet.
std::vector<int> KeyMaxima(const std::vector<double>& nsdf) {
    std::vector<int> maxima;
    const int longest = static_cast<int>(nsdf.size()) - 1;
    bool pastFirstDip = false, inStretch = false;
    int best = 0;
    for (int lag = 1; lag <= longest; ++lag) {
        if (!pastFirstDip) {
            pastFirstDip = nsdf[lag] < 0;
            continue;
        }
        if (nsdf[lag] > 0) {
            if (!inStretch || nsdf[lag] > nsdf[best]) best = lag;
            inStretch = true;
        } else if (inStretch) {
            maxima.push_back(best);
            inStretch = false;
        }
    }
    if (inStretch && best < longest) maxima.push_back(best);
    return maxima;
}

// The highest lag within `reach` of `around` if it is a peak (higher than both sides of the range), else 0.
int PeakNear(const std::vector<double>& nsdf, double around, double reach) {
    const int first = std::max(1, static_cast<int>(std::ceil(around - reach)));
    const int last =
        std::min(static_cast<int>(nsdf.size()) - 2, static_cast<int>(std::floor(around + reach)));
    if (last - first < 2) return 0;
    const int best =
        static_cast<int>(std::max_element(nsdf.begin() + first, nsdf.begin() + last + 1) - nsdf.begin());
    return best > first && best < last && nsdf[best] >= kLeastClarity ? best : 0;
}

// The normalised square difference at one lag, between whole lags by linear interpolation.
double Likeness(std::span<const double> sweep, double lag) {
    const std::vector<double> x = WithoutMean(sweep);
    const auto at = [&x](size_t shift) {
        if (shift >= x.size()) return 0.0;
        double correlation = 0, energy = 0;
        for (size_t i = 0; i + shift < x.size(); ++i) {
            correlation += x[i] * x[i + shift];
            energy += x[i] * x[i] + x[i + shift] * x[i + shift];
        }
        return energy > 0 ? 2 * correlation / energy : 0.0;
    };
    const auto whole = static_cast<size_t>(lag);
    const double part = lag - static_cast<double>(whole);
    return (1 - part) * at(whole) + part * at(whole + 1);
}

// ---- Spectrum ----

// The squared magnitude of the windowed sweep's transform at `cycles` per sample.
double PowerAt(const std::vector<double>& windowed, double cycles) {
    std::complex<double> sum = 0;
    const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi * cycles);
    std::complex<double> phase = 1;
    for (size_t i = 0; i < windowed.size(); ++i) {
        sum += windowed[i] * phase;
        phase *= turn;
        if (i % 64 == 63) phase /= std::abs(phase);  // keep the rotation on the unit circle
    }
    return std::norm(sum);
}

// The frequency, in cycles per sample, of the highest power between `low` and `high`, by golden section.
double HighestBetween(const std::vector<double>& windowed, double low, double high) {
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double a = high - ratio * (high - low), b = low + ratio * (high - low);
    double powerA = PowerAt(windowed, a), powerB = PowerAt(windowed, b);
    for (int i = 0; i < 40; ++i) {
        if (powerA > powerB) {
            high = b, b = a, powerB = powerA;
            a = high - ratio * (high - low), powerA = PowerAt(windowed, a);
        } else {
            low = a, a = b, powerA = powerB;
            b = low + ratio * (high - low), powerB = PowerAt(windowed, b);
        }
    }
    return (low + high) / 2;
}

}  // namespace

std::optional<TPeriod> PeriodFromCrossings(std::span<const double> sweep, double step) {
    if (sweep.empty()) return std::nullopt;
    const std::vector<Crossing> crossings = RisingCrossings(sweep, step);
    if (crossings.size() < 2 || !SteadyIntervals(crossings)) return std::nullopt;
    const TPeriod period = FitPeriod(crossings);
    // Two or three crossings are steady by chance on a complex wave that crosses its mid level at uneven
    // places: the sweep must also repeat itself a period later.
    const double least =
        2 * period.samples > static_cast<double>(sweep.size()) ? kLeastClarityUnderTwoPeriods : kLeastClarity;
    if (period.samples >= kShortestAutocorrelationPeriod && Likeness(sweep, period.samples) < least)
        return std::nullopt;
    return period;
}

std::optional<TPeriod> PeriodFromAutocorrelation(std::span<const double> sweep) {
    const int n = static_cast<int>(sweep.size());
    const int longestLag = n - std::max(static_cast<int>(n * kLeastOverlapShare), 8);
    if (longestLag < 4) return std::nullopt;
    const std::vector<double> nsdf = NormalisedAutocorrelation(WithoutMean(sweep), longestLag);
    const std::vector<int> maxima = KeyMaxima(nsdf);
    if (maxima.empty()) return std::nullopt;
    std::vector<Peak> peaks;
    double highest = 0;
    for (int lag : maxima) {
        peaks.push_back(Vertex(nsdf, lag));
        highest = std::max(highest, peaks.back().height);
    }
    const Peak first = *std::find_if(peaks.begin(), peaks.end(),
                                     [&](const Peak& p) { return p.height >= kFirstPeakFraction * highest; });
    if (first.height < kLeastClarity) return std::nullopt;
    if (2 * first.place > n && first.height < kLeastClarityUnderTwoPeriods) return std::nullopt;
    const double rough = first.place;

    // The same peak many periods on places the period as many times more finely.
    const double peakUncertainty = kPeakTimingUncertainty + kPeakTimingPerPeriod * rough;
    for (int periods = static_cast<int>(longestLag / rough); periods >= 2; --periods)
        if (const int peak = PeakNear(nsdf, periods * rough, rough / 4))
            return TPeriod{Vertex(nsdf, peak).place / periods, peakUncertainty / periods};
    return TPeriod{rough, peakUncertainty};
}

std::optional<TPeriod> PeriodFromSpectrum(std::span<const double> sweep) {
    const size_t n = sweep.size();
    if (n < 16) return std::nullopt;
    std::vector<double> windowed = WithoutMean(sweep);
    for (size_t i = 0; i < n; ++i)
        windowed[i] *=
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));

    // At least twice as many points as samples: a line falls within a quarter of a window's bin of a point,
    // and the golden section below finds it between them.
    thread_local std::unique_ptr<RealTransform> kept;
    RealTransform& transform = TransformOf(kept, PowerOfTwoAtLeast(2 * n));
    transform.Load(windowed);
    transform.Forward();
    const double pointsPerBin = static_cast<double>(transform.points) / static_cast<double>(n);
    const int lobe = static_cast<int>(std::ceil(2 * pointsPerBin));  // Hann's main lobe: ±2 bins
    const int half = transform.points / 2;
    int strongest = 0;
    double total = 0;
    for (int k = 0; k <= half; ++k) {
        total += transform.Power(k);
        if (k > lobe && (strongest == 0 || transform.Power(k) > transform.Power(strongest))) strongest = k;
    }
    if (strongest == 0 || total == 0) return std::nullopt;
    double line = 0;
    for (int k = std::max(0, strongest - lobe); k <= std::min(half, strongest + lobe); ++k)
        line += transform.Power(k);
    const double share = line / total;
    if (share < kLeastToneShare) return std::nullopt;

    const double cycles = HighestBetween(windowed, (strongest - 1) / static_cast<double>(transform.points),
                                         (strongest + 1) / static_cast<double>(transform.points));
    // The Cramér-Rao bound for a tone's frequency, doubled for the window's wider lobe: the signal-to-noise
    // ratio is the line's power over the rest.
    const double signalToNoise = share / std::max(1.0 - share, 1e-12);
    const double cyclesUncertainty =
        2 * std::sqrt(12.0 / (signalToNoise * std::pow(static_cast<double>(n), 3))) / (2 * std::numbers::pi);
    return TPeriod{1 / cycles, std::max(cyclesUncertainty / (cycles * cycles), 1e-7 / cycles)};
}

std::optional<TPeriod> FindPeriod(std::span<const double> sweep, double step) {
    if (sweep.empty()) return std::nullopt;
    const auto [lowest, highest] = std::minmax_element(sweep.begin(), sweep.end());
    if (*highest - *lowest < 2 * step) return std::nullopt;
    if (const auto period = PeriodFromCrossings(sweep, step)) return period;
    const auto fromAutocorrelation = PeriodFromAutocorrelation(sweep);
    if (fromAutocorrelation && fromAutocorrelation->samples >= kShortestAutocorrelationPeriod)
        return fromAutocorrelation;
    const auto fromSpectrum = PeriodFromSpectrum(sweep);
    if (fromSpectrum && fromSpectrum->samples < kLongestSpectralPeriod) return fromSpectrum;
    return std::nullopt;
}
