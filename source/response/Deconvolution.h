// The linear deconvolution of recordings by one excitation: each recording's transform times the excitation's
// inverse filter, back to time (FFTW behind it). What the excitation made of the system is left as its
// impulse response, at the latency it came back with; what came before the excitation (a harmonic's
// response to an exponential sweep) lands at negative times, which the circular transform puts at the end.
#pragma once

#include <complex>
#include <memory>
#include <span>
#include <vector>

class RealTransform;

class TDeconvolver {
  public:
    // For recordings of up to `recordingLength` samples. The inverse filter keeps to the band from `lowHz` to
    // `highHz`, where the excitation has its energy, and falls away over an octave outside it, so that
    // noise where the excitation has none is not raised. Falling away so steeply by itself, it would ring at
    // its low edge before the response as much as after it, and a response read from a short stretch before
    // it would lose that ringing at the lowest frequencies measured. So it also has a causal high-pass an
    // octave above `lowHz`, known at every frequency (BandEdgeAt), which leaves little at the edge to ring.
    TDeconvolver(std::span<const float> excitation, int recordingLength, double rateHz, double lowHz,
                 double highHz);
    ~TDeconvolver();
    TDeconvolver(const TDeconvolver&) = delete;
    TDeconvolver& operator=(const TDeconvolver&) = delete;

    // Element t is the response t samples after the excitation's first; element Length() - t is t before it.
    std::vector<double> Deconvolve(std::span<const float> recording);
    int Length() const;
    // What the deconvolution leaves of a system's response at `hz`, to divide a response read from it by.
    std::complex<double> BandEdgeAt(double hz) const;

  private:
    double rateHz;
    // A second-order Butterworth high-pass (its numerator b0, b1, b2 and denominator 1, a1, a2).
    double b0, b1, b2, a1, a2;
    std::unique_ptr<RealTransform> transform;
    std::vector<std::complex<double>> inverseFilter;  // one per bin, the 1 / N of the inverse transform in it
};

// The index of the element of largest magnitude among signal[from, to).
int PeakIndex(std::span<const double> signal, int from, int to);
// Where an impulse response arrives: the first of the elements up to its peak that reach half the peak's
// magnitude, going back from the peak while they do. A smooth response (a low-pass's, whose first samples
// are nearly as large as its peak) arrives with its first large sample, whichever the noise makes largest.
int ArrivalIndex(std::span<const double> signal, int from, int to);
