// The windows the spectrum applies to a block before its transform, all sums of cosines:
//   w[n] = a0 - a1 cos(2 pi n / N) + a2 cos(4 pi n / N) - ...   (periodic: the block is one period of it)
// and what follows from their coefficients: the response to a sine between two bins or far from it, and how
// wide its main lobe is.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

enum class TWindowFunction {
    // The default: a narrow main lobe, sidelobes 31 dB down; a tone between bins reads 1.4 dB low in its bin.
    Hann,
    // Four terms, sidelobes 92 dB down: for small components near a large one (distortion, noise).
    BlackmanHarris,
    // Five terms, flat to 0.01 dB across a bin: a tone's level reads right in its largest bin wherever it
    // lies.
    FlatTop,
    // No window: only for signals periodic in the block; elsewhere its leakage hides everything 20 dB down.
    Rectangular,
};

class TWindowShape {
  public:
    explicit TWindowShape(TWindowFunction function);

    TWindowFunction Function() const { return function; }
    // The window's values over a block of `length` samples.
    std::vector<double> Values(int length) const;
    // The window's mean value, its coherent gain: a sine of amplitude A centred on a bin gives that bin a
    // magnitude of A * length * gain / 2.
    double CoherentGain() const { return coefficients[0]; }
    // The magnitude of the window's transform at `offset` bins from a sine's frequency, relative to the one
    // at the sine's own frequency (for blocks long enough that sin(x / N) is x / N).
    double Response(double offset) const;
    // The same exactly, for a block of `length` samples: the response at `offset` bins (outside the main
    // lobe; 0 on a whole bin) of the periodic window, aliases included. It gives a tone's leakage into a far
    // bin, where it stands above Response() (the long-block form) by up to 4 dB.
    double ResponseInBlock(double offset, int length) const;
    // Beyond this many bins from a tone, ResponseInBlock() falls steadily with the distance, whatever the
    // tone's place between bins (the sidelobes of Blackman-Harris rise again up to 37 bins, the flat-top's
    // up to 18).
    int IrregularSidelobesBins() const { return 40; }
    // The highest sidelobe's Response(), beyond the main lobe (with 1 dB to spare): no bin outside a tone's
    // main lobe gets more of it.
    double HighestSidelobe() const { return highestSidelobe; }
    // The main lobe: a tone shows in the bins less than this far from its frequency, and nowhere else above
    // the sidelobes.
    int LobeHalfWidthBins() const { return static_cast<int>(coefficients.size()); }

  private:
    friend class TBlockResponse;

    TWindowFunction function;
    std::vector<double> coefficients;  // a0, a1, ...
    double highestSidelobe;
};

// ResponseInBlock() for one block length, with what depends on the length alone (each term's phase turn)
// worked out once: a sine and a sine-cosine pair for each offset, however many terms the window has. And how
// far a tone's leakage reaches a threshold, sought with a few of those, from bounds and a table of the
// response worked out once too.
class TBlockResponse {
  public:
    TBlockResponse(const TWindowShape& shape, int length);

    // The same as shape.ResponseInBlock(offset, length), to the rounding: |sin(pi offset)| Kernels(offset).
    double At(double offset) const;
    // The sum of the shifted Dirichlet kernels without their common sin(pi offset), over N a0: the response
    // of tones an offset of a whole number of bins apart differs only in it.
    double Kernels(double offset) const;
    // The most that Kernels() gives, with 1 dB to spare, among the irregular sidelobes: from `bins` +
    // `tenths` / 10 to `bins` + (`tenths` + 1) / 10 bins beyond the main lobe (`bins` from 0 to
    // shape.IrregularSidelobesBins(), `tenths` from 0 to 9). With the sine apart, what is left varies
    // smoothly, without the zeros on whole bins: a tenth of a bin bounds it closely.
    double IrregularKernelsBound(int bins, int tenths) const {
        return irregularKernelsBounds[static_cast<size_t>(10 * bins + tenths)];
    }

    // Beyond the irregular sidelobes, Kernels() falls steadily up to half the block: two distances from a
    // tone (in bins) between which it falls to `level`, from its values at every eighth of an octave. None
    // for the farther one where it stays above `level` up to half the block.
    struct TCrossing {
        double nearer;
        std::optional<double> farther;
    };
    TCrossing SteadyFallTo(double level) const;

    // The farthest whole number of bins from `bins` (a component's place, in bins) towards higher (+1) or
    // lower (-1) bins, within the band from 0 to half the rate, where a component of that magnitude on its
    // own bin leaks at least `least` (a squared magnitude); past the main lobe's last bin if nowhere. Sought
    // on from `reached`, the reach for a larger `least`, if there is one.
    int Reach(double bins, double magnitude, int direction, double least, std::optional<int> reached) const;

  private:
    struct TTerm {
        double weight;            // the term's coefficient, its sign and the 1/2 of its two kernels
        double cosTurn, sinTurn;  // of its phase turn, pi m / N
    };
    std::vector<TTerm> terms;
    double length;
    int binCount;
    int lobeHalfWidth, irregularSidelobes;
    double highestSidelobe;
    double scale;  // 1 / (N a0)
    // For each tenth of a bin of distance from the lobe's edge on.
    std::vector<double> irregularKernelsBounds;
    // Kernels() at distances from the steady fall's start to half the block, an eighth of an octave apart.
    std::vector<double> steadyDistances, steadyKernels;
};
