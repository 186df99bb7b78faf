// The exponential sine sweep (Farina's method): a sine whose frequency rises exponentially from below the
// range to above it, recorded, and deconvolved by the sweep's inverse filter into the system's impulse
// response. Gain and phase are that response's transform. A sweep spends the same time in each octave, so
// that the k-th harmonic a distortion makes follows the sweep exactly L ln k earlier (L the time the
// frequency takes to grow e-fold): its impulse response comes out before the linear one, apart from it; it is
// cut away, and read on its own as the distortion against frequency.
//
// The excitation, averages times over: a short silence, the sweep with 10 ms fades at both ends, and a
// silence in which the response dies away, the round trip's latency passes and the noise is read.
#pragma once

#include <memory>
#include <vector>

#include "Response.h"
#include "Segment.h"

class TDeconvolver;

struct TSweepSettings {
    TResponseSettings response;
    double sweepSeconds = 1.0;
    // How long after its start the impulse response is read: the finest detail in frequency is about its
    // inverse.
    double impulseSeconds = 0.25;
};

class TSweepMeasurement {
  public:
    explicit TSweepMeasurement(const TSweepSettings& settings);
    ~TSweepMeasurement();

    // Everything to play, one channel, full scale 1.
    const std::vector<float>& Excitation() const { return excitation; }
    // The sweep's own ends: two octaves below the range asked for, an octave above it short of half the rate.
    double SweepStartHz() const { return sweepStartHz; }
    double SweepStopHz() const { return sweepStopHz; }
    TResponse Analyse(const TCapture& capture);

  private:
    struct TCopy;  // what one sweep's recording gives at each frequency
    TCopy AnalyseCopy(std::span<const float> measured, std::span<const float> reference, int latency);
    TSegment MainSegment(std::span<const double> deconvolved, int origin) const;

    TSweepSettings settings;
    double sweepStartHz, sweepStopHz;
    int preRoll, sweepLength, tail, period;
    int before, after;     // the main segment around the response's time 0
    double growthSamples;  // L, in samples
    std::vector<float> excitation;
    std::vector<double> frequencies;
    std::unique_ptr<TDeconvolver> deconvolver;
};
