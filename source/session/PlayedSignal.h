// What the output plays: a renderer that the output turns on and off, each time with a fade, so that nothing
// is heard with a click. It starts off and silent. SetOutputOn comes from the GUI thread without waiting for
// the real-time side; FadedOut may be read from any thread.
#pragma once

#include "platform/audio/OutputRenderer.h"

class TPlayedSignal : public platform::audio::OutputRenderer {
  public:
    // On: fades in from silence. Off: fades out to silence, and stays silent.
    virtual void SetOutputOn(bool on) = 0;
    // Off, and the fade-out has ended: what it renders from now on is silence.
    virtual bool FadedOut() const = 0;
};
