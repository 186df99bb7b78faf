#include "Reconstruction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

namespace {

constexpr int kTaps = 2 * TReconstruction::kHalfTaps;
// The Kaiser window's shape: about 52 dB of stop band for a transition from 0.45 to 0.55 of the rate over
// 32 taps, so that a tone at 0.45 of the rate keeps its amplitude to 0.3 % and its image at 0.55 is gone.
constexpr double kKaiserBeta = 4.8;
// The largest model the prediction fits, and the least samples it fits one to.
constexpr int kPredictionOrder = 8;
constexpr size_t kLeastSamplesToPredict = 4;

// The modified Bessel function of the first kind, order 0, by its series (which converges fast for the
// window's arguments).
double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50 && term > 1e-17 * sum; ++k) {
        const double half = x / (2 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

double Kernel(double distance) {
    const double ratio = distance / TReconstruction::kHalfTaps;
    if (std::fabs(ratio) >= 1) return 0;
    const double window = BesselI0(kKaiserBeta * std::sqrt(1 - ratio * ratio)) / BesselI0(kKaiserBeta);
    const double x = std::numbers::pi * distance;
    return (distance == 0 ? 1.0 : std::sin(x) / x) * window;
}

// Row q holds the weights of the taps for a position q / kPhases of a sample after the sample before it:
// tap j weighs the sample kHalfTaps - 1 - j before that one (negative: after). Each row sums to 1, so that
// a constant stays exactly constant.
using TKernelTable = std::array<std::array<double, kTaps>, TReconstruction::kPhases + 1>;

const TKernelTable& KernelTable() {
    static const TKernelTable table = [] {
        TKernelTable rows{};
        for (int q = 0; q <= TReconstruction::kPhases; ++q) {
            const double fraction = static_cast<double>(q) / TReconstruction::kPhases;
            double sum = 0;
            for (int j = 0; j < kTaps; ++j)
                sum += rows[q][j] = Kernel(fraction + TReconstruction::kHalfTaps - 1 - j);
            for (double& weight : rows[q]) weight /= sum;
        }
        return rows;
    }();
    return table;
}

// Solves `matrix` x = `vector` in place by Gaussian elimination with partial pivoting; `matrix` is n x n, row
// by row. A row without a pivot leaves its unknown at 0.
std::vector<double> Solve(std::vector<double> matrix, std::vector<double> vector) {
    const size_t n = vector.size();
    for (size_t col = 0; col < n; ++col) {
        size_t pivot = col;
        for (size_t row = col + 1; row < n; ++row)
            if (std::fabs(matrix[row * n + col]) > std::fabs(matrix[pivot * n + col])) pivot = row;
        if (matrix[pivot * n + col] == 0) continue;
        for (size_t k = 0; k < n; ++k) std::swap(matrix[col * n + k], matrix[pivot * n + k]);
        std::swap(vector[col], vector[pivot]);
        for (size_t row = col + 1; row < n; ++row) {
            const double factor = matrix[row * n + col] / matrix[col * n + col];
            for (size_t k = col; k < n; ++k) matrix[row * n + k] -= factor * matrix[col * n + k];
            vector[row] -= factor * vector[col];
        }
    }
    std::vector<double> x(n, 0.0);
    for (size_t row = n; row-- > 0;) {
        if (matrix[row * n + row] == 0) continue;
        double sum = vector[row];
        for (size_t k = row + 1; k < n; ++k) sum -= matrix[row * n + k] * x[k];
        x[row] = sum / matrix[row * n + row];
    }
    return x;
}

}  // namespace

std::vector<double> PredictAfter(std::span<const double> samples, int count, int order) {
    std::vector<double> predicted;
    if (samples.empty() || count <= 0) return predicted;
    predicted.reserve(static_cast<size_t>(count));
    const size_t n = samples.size();
    const double last = samples.back();
    const size_t poles = std::min<size_t>(static_cast<size_t>(std::max(order, 0)), n / 3);
    if (n < kLeastSamplesToPredict || poles == 0) {
        predicted.assign(static_cast<size_t>(count), last);
        return predicted;
    }
    // The model is fitted about the mean; a rest of a constant is a pole near 1 that the model takes too.
    const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(n);
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = samples[i] - mean;
    // Each sample from the `poles` before it and from the `poles` after it, by least squares over both (the
    // modified covariance method): exact for a sum of up to poles / 2 sines without noise, where Burg's
    // method is biased on so few samples.
    std::vector<double> normal(poles * poles, 0.0), right(poles, 0.0);
    const auto add = [&](double target, auto regressor) {
        for (size_t i = 0; i < poles; ++i) {
            right[i] += regressor(i) * target;
            for (size_t k = 0; k < poles; ++k) normal[i * poles + k] += regressor(i) * regressor(k);
        }
    };
    for (size_t t = poles; t < n; ++t) {
        add(x[t], [&](size_t i) { return x[t - 1 - i]; });
        add(x[n - 1 - t], [&](size_t i) { return x[n - t + i]; });
    }
    // A model with more poles than the signal needs has many solutions: a faint ridge picks the smallest.
    double diagonal = 0;
    for (size_t i = 0; i < poles; ++i) diagonal += normal[i * poles + i];
    for (size_t i = 0; i < poles; ++i)
        normal[i * poles + i] += 1e-9 * diagonal / static_cast<double>(poles) + 1e-300;
    const std::vector<double> weights = Solve(normal, right);
    // Kept within the sweep's own range widened by that range on either side: a model fitted to a few
    // noisy samples never throws the ends far off.
    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    const double reach = *highest - *lowest;
    for (int c = 0; c < count; ++c) {
        double next = 0;
        for (size_t i = 0; i < poles; ++i) next += weights[i] * x[x.size() - 1 - i];
        next = std::clamp(next + mean, *lowest - reach, *highest + reach) - mean;
        x.push_back(next);
        predicted.push_back(next + mean);
    }
    return predicted;
}

TReconstruction::TReconstruction(std::span<const float> sweep) : samples(sweep.size()) {
    if (sweep.empty()) return;
    const std::vector<double> values(sweep.begin(), sweep.end());
    const std::vector<double> reversed(values.rbegin(), values.rend());
    const std::vector<double> before = PredictAfter(reversed, kHalfTaps, kPredictionOrder);
    const std::vector<double> after = PredictAfter(values, kHalfTaps, kPredictionOrder);
    extended.reserve(values.size() + 2 * kHalfTaps);
    extended.insert(extended.end(), before.rbegin(), before.rend());
    extended.insert(extended.end(), values.begin(), values.end());
    extended.insert(extended.end(), after.begin(), after.end());
}

double TReconstruction::At(double position) const {
    if (samples == 0) return 0;
    // Within the reach of the continuation: from a sample before the first to the last sample.
    position = std::clamp(position, -1.0, static_cast<double>(samples - 1));
    const double base = std::floor(position);
    const double phase = (position - base) * kPhases;
    const auto row = static_cast<int>(std::min(std::floor(phase), static_cast<double>(kPhases - 1)));
    const double between = phase - row;
    const TKernelTable& table = KernelTable();
    // Tap 0 is the sample kHalfTaps - 1 before `base`; in `extended`, sample i stands at i + kHalfTaps.
    const double* first = extended.data() + static_cast<ptrdiff_t>(base) + 1;
    double low = 0, high = 0;
    for (int j = 0; j < kTaps; ++j) {
        low += table[row][j] * first[j];
        high += table[row + 1][j] * first[j];
    }
    return low + (high - low) * between;
}
