// What the output plays: a renderer that the output turns on and off, each time with a fade, so that nothing
// is heard with a click. It starts off and silent. SetOutputOn comes from the GUI thread without waiting for
// the real-time side; FadedOut may be read from any thread.
#pragma once

#include <cstdint>

#include "platform/audio/OutputRenderer.h"

// Where the signal's present period began, for a trigger that locks to it: `start` in the signal's frames
// (counted from the first it rendered, a fraction of a frame included), `length` in frames; and how many
// frames it has rendered. Not valid for a signal without a period (noise), or before it has rendered one.
struct TSignalPeriod {
    bool valid = false;
    double start = 0;
    double length = 0;
    uint64_t rendered = 0;
};

class TPlayedSignal : public platform::audio::OutputRenderer {
  public:
    // On: fades in from silence. Off: fades out to silence, and stays silent.
    virtual void SetOutputOn(bool on) = 0;
    // Off, and the fade-out has ended: what it renders from now on is silence.
    virtual bool FadedOut() const = 0;
    // From any thread, without waiting for the real-time side.
    virtual TSignalPeriod Period() const { return {}; }
};
