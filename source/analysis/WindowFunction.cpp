#include "WindowFunction.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace {

// The coefficients, normalised to a peak of 1. Blackman-Harris: F. J. Harris, "On the use of windows for
// harmonic analysis with the discrete Fourier transform", 1978 (the four-term, -92 dB window). Flat-top: the
// five-term window of ISO 18431-1 and of common analysers (MATLAB's flattopwin).
std::vector<double> Coefficients(TWindowFunction function) {
    switch (function) {
        case TWindowFunction::Hann:
            return {0.5, 0.5};
        case TWindowFunction::BlackmanHarris:
            return {0.35875, 0.48829, 0.14128, 0.01168};
        case TWindowFunction::FlatTop:
            return {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
        case TWindowFunction::Rectangular:
            break;
    }
    return {1.0};
}

double Sinc(double x) {
    if (x == 0.0) return 1.0;
    return std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

}  // namespace

TWindowShape::TWindowShape(TWindowFunction windowFunction)
    : function(windowFunction), coefficients(Coefficients(windowFunction)) {
    // The sidelobes fall steadily beyond the irregular ones: the highest lies among those, sought in steps of
    // a hundredth of a bin.
    double highest = 0;
    for (double offset = LobeHalfWidthBins(); offset <= LobeHalfWidthBins() + IrregularSidelobesBins();
         offset += 0.01)
        highest = std::max(highest, Response(offset));
    highestSidelobe = highest * std::pow(10.0, 1.0 / 20.0);
}

std::vector<double> TWindowShape::Values(int length) const {
    std::vector<double> values(static_cast<size_t>(length));
    for (int n = 0; n < length; ++n) {
        double value = 0;
        double sign = 1;
        for (size_t m = 0; m < coefficients.size(); ++m, sign = -sign)
            value += sign * coefficients[m] *
                     std::cos(2.0 * std::numbers::pi * static_cast<double>(m) * n / length);
        values[static_cast<size_t>(n)] = value;
    }
    return values;
}

double TWindowShape::Response(double offset) const {
    // Each cosine term shifts the rectangular window's response, sinc, by its own number of bins either way.
    double sum = coefficients[0] * Sinc(offset);
    for (size_t m = 1; m < coefficients.size(); ++m) {
        const double shift = static_cast<double>(m);
        sum += coefficients[m] / 2.0 * (Sinc(offset + shift) + Sinc(offset - shift));
    }
    return std::abs(sum / coefficients[0]);
}

double TWindowShape::ResponseInBlock(double offset, int length) const {
    // The transform of the periodic window times a sine `offset` bins away is a sum of Dirichlet kernels,
    // sin(pi x) / sin(pi x / N), shifted by each term's bins, with a phase of pi m / N between the terms. The
    // far sidelobes are what is left of their cancelling, so the phases are kept.
    // On a whole bin, the kernels' zeros: nothing (and no 0 / 0 where a shifted kernel peaks).
    if (std::abs(offset - std::round(offset)) < 1e-9) return 0.0;
    const double n = length;
    std::complex<double> sum = 0;
    double sign = 1;
    for (size_t m = 0; m < coefficients.size(); ++m, sign = -sign) {
        const double shift = static_cast<double>(m);
        const std::complex<double> turn = std::polar(1.0, std::numbers::pi * shift / n);
        const std::complex<double> terms =
            std::conj(turn) / std::sin(std::numbers::pi * (offset - shift) / n) +
            turn / std::sin(std::numbers::pi * (offset + shift) / n);
        sum += sign * coefficients[m] / 2.0 * terms;
    }
    return std::abs(std::sin(std::numbers::pi * offset) * sum) / (n * coefficients[0]);
}

TBlockResponse::TBlockResponse(const TWindowShape& shape, int blockLength)
    : length(blockLength),
      binCount(blockLength / 2 + 1),
      lobeHalfWidth(shape.LobeHalfWidthBins()),
      irregularSidelobes(shape.IrregularSidelobesBins()),
      highestSidelobe(shape.HighestSidelobe()),
      scale(1.0 / (blockLength * shape.coefficients[0])) {
    double sign = 1;
    for (size_t m = 0; m < shape.coefficients.size(); ++m, sign = -sign) {
        const double turn = std::numbers::pi * static_cast<double>(m) / length;
        terms.push_back({sign * shape.coefficients[m] / 2.0, std::cos(turn), std::sin(turn)});
    }
    // Sought in steps of a hundredth of a bin, as the highest sidelobe is: far finer than the kernels'
    // changes. Each tenth of a bin holds the most of its eleven steps, both ends included.
    const double spare = std::pow(10.0, 1.0 / 20.0);
    std::vector<double> steps;
    for (int step = 0; step <= 100 * (irregularSidelobes + 1); ++step)
        steps.push_back(Kernels(lobeHalfWidth + step / 100.0));
    const size_t tenths = (steps.size() - 1) / 10;
    for (size_t tenth = 0; tenth < tenths; ++tenth) {
        const auto first = steps.begin() + static_cast<std::ptrdiff_t>(10 * tenth);
        irregularKernelsBounds.push_back(*std::max_element(first, first + 11) * spare);
    }
    for (double distance = lobeHalfWidth + irregularSidelobes + 1; distance <= blockLength / 2.0;
         distance *= std::pow(2.0, 1.0 / 8.0)) {
        steadyDistances.push_back(distance);
        steadyKernels.push_back(Kernels(distance));
    }
}

TBlockResponse::TCrossing TBlockResponse::SteadyFallTo(double level) const {
    const auto below = std::find_if(steadyKernels.begin(), steadyKernels.end(),
                                    [level](double kernels) { return kernels < level; });
    const size_t farther = static_cast<size_t>(below - steadyKernels.begin());
    if (farther == steadyKernels.size()) return {steadyDistances.empty() ? 0.0 : steadyDistances.back(), {}};
    return {farther == 0 ? 0.0 : steadyDistances[farther - 1], steadyDistances[farther]};
}

double TBlockResponse::At(double offset) const {
    if (std::abs(offset - std::round(offset)) < 1e-9) return 0.0;
    return std::abs(std::sin(std::numbers::pi * offset)) * Kernels(offset);
}

double TBlockResponse::Kernels(double offset) const {
    // As in ResponseInBlock(), with each shifted kernel's sin(pi (offset -+ m) / N) from the sine and cosine
    // of pi offset / N and the term's turn.
    const double angle = std::numbers::pi * offset / length;
    const double sine = std::sin(angle), cosine = std::cos(angle);
    double real = 0, imaginary = 0;
    for (const TTerm& term : terms) {
        const double inverseBelow = 1.0 / (sine * term.cosTurn - cosine * term.sinTurn);
        const double inverseAbove = 1.0 / (sine * term.cosTurn + cosine * term.sinTurn);
        // conj(turn) / below + turn / above
        real += term.weight * term.cosTurn * (inverseBelow + inverseAbove);
        imaginary += term.weight * term.sinTurn * (inverseAbove - inverseBelow);
    }
    return std::sqrt(real * real + imaginary * imaginary) * scale;
}

int TBlockResponse::Reach(double bins, double magnitude, int direction, double least,
                          std::optional<int> reached) const {
    const auto inside = [this](int k) { return k >= 0 && k < binCount; };
    const int lobe = lobeHalfWidth;
    const int start =
        direction > 0 ? static_cast<int>(std::ceil(bins + lobe)) : static_cast<int>(std::floor(bins - lobe));
    // Nothing beyond the main lobe, until a bin is found.
    int reach = reached.value_or(start - direction);
    // A component whose highest sidelobe stays below `least` (a harmonic in the noise) leaks nowhere; nor
    // does one on a whole bin, where every other bin holds a zero of the window's response.
    const double highest = magnitude * highestSidelobe;
    const double fraction = bins - std::round(bins);
    if (highest * highest < least || std::abs(fraction) < 1e-9) return reach;
    // Every bin lies as far between two whole bins from the component: the response's sin(pi offset) is the
    // same in all, only the kernels change.
    const double sine = std::abs(std::sin(std::numbers::pi * fraction));
    const auto leaks = [&](int k) {
        const double leakage = magnitude * sine * Kernels(k - bins);
        return leakage * leakage >= least;
    };
    // From the first bin beyond the main lobe, `irregular` bins where the sidelobes rise and fall, then the
    // steady fall: either the leakage reaches into it, or the farthest irregular bin it reaches is the reach
    // (sought back from their far end: a larger `least` reached no farther than `reach`).
    const int steady = start + direction * (irregularSidelobes + 1);
    if (direction * (reach - steady) < 0) {
        if (!inside(steady) || !leaks(steady)) {
            // Only where the sidelobes there can reach `least` is the leakage worked out, and only in the
            // band.
            const int tenths = std::clamp(static_cast<int>((direction * (start - bins) - lobe) * 10.0), 0, 9);
            const int top = binCount - 1;
            const int farthest = direction > 0 ? std::min(steady - 1, top) : std::max(steady + 1, 0);
            const int nearest = direction > 0 ? std::max(reach + 1, 0) : std::min(reach - 1, top);
            for (int k = farthest; direction * (k - nearest) >= 0; k -= direction) {
                const double bound =
                    magnitude * sine * IrregularKernelsBound(direction * (k - start), tenths);
                if (bound * bound >= least && leaks(k)) return k;
            }
            return reach;
        }
        reach = steady;
    }
    // In the steady fall, the leakage only falls: the window's kernels, tabulated, tell two bins its end lies
    // between (each checked, the table being coarse), and halving steps find it there.
    int k = reach;
    const TCrossing crossing = SteadyFallTo(std::sqrt(least) / (magnitude * sine));
    const int nearer = direction > 0 ? static_cast<int>(std::floor(bins + crossing.nearer))
                                     : static_cast<int>(std::ceil(bins - crossing.nearer));
    if (direction * (nearer - k) > 0 && inside(nearer) && leaks(nearer)) k = nearer;
    const int end = direction > 0 ? binCount - 1 : 0;
    int farther = end;
    if (crossing.farther)
        farther = direction > 0 ? std::min(end, static_cast<int>(std::ceil(bins + *crossing.farther)))
                                : std::max(end, static_cast<int>(std::floor(bins - *crossing.farther)));
    if (direction * (farther - k) > 0) {
        if (!leaks(farther)) {
            // `k` leaks, `farther` does not.
            while (std::abs(farther - k) > 1) {
                const int middle = k + (farther - k) / 2;
                (leaks(middle) ? k : farther) = middle;
            }
            return k;
        }
        k = farther;
    }
    // Where the table is off, doubling steps past the end, then halving back to it.
    int step = 1;
    while (inside(k + direction * step) && leaks(k + direction * step)) {
        k += direction * step;
        step *= 2;
    }
    for (step /= 2; step >= 1; step /= 2)
        if (inside(k + direction * step) && leaks(k + direction * step)) k += direction * step;
    return k;
}
