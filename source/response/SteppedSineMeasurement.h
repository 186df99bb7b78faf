// The stepped sine: one frequency at a time, each tone left to settle, then correlated at its own frequency
// over whole periods (and at its harmonics, for the distortion). Slower than the sweep, and the most accurate
// in noise: each point gets the whole of its tone's energy, and the noise in one frequency alone.
//
// The excitation: a short silence; a short exponential sweep, whose deconvolution gives the round trip's
// latency; a silence as long as the longest latency; then the tones, each faded in and out over 5 ms; a
// silence for the last to come back.
#pragma once

#include <memory>
#include <vector>

#include "Response.h"

class TDeconvolver;

struct TSteppedSineSettings {
    TResponseSettings response;
    // After each change of frequency, at least this long and this many periods before measuring.
    double settleSeconds = 0.05;
    double settlePeriods = 4;
    // Each average measured over at least this long and this many periods.
    double measureSeconds = 0.05;
    double measurePeriods = 8;
};

class TSteppedSineMeasurement {
  public:
    explicit TSteppedSineMeasurement(const TSteppedSineSettings& settings);
    ~TSteppedSineMeasurement();

    const std::vector<float>& Excitation() const { return excitation; }
    // The frequencies played: those asked for, each moved (by less than a part in a thousand) to hold a whole
    // number of periods in its measured stretch.
    std::vector<double> Frequencies() const;
    TResponse Analyse(const TCapture& capture);

  private:
    struct TTone {
        double hz;
        int start;         // the tone's first sample in the excitation, its phase's origin
        int measureStart;  // the first measured sample
        int blockLength;   // whole periods, once per average
    };

    TSteppedSineSettings settings;
    int preRoll, probeLength, probeEnd;
    std::vector<float> excitation;
    std::vector<TTone> tones;
    std::unique_ptr<TDeconvolver> probe;
};
