// Starting PortAudio for the one device the program records from, ALSA's "default" PCM, quietly and lightly.
//
// Pa_Initialize starts every host API the PortAudio library was built with. Debian's has JACK, whose host API
// becomes a JACK client at once: JACK's client library sets up its metadata database (1.5 MiB of Berkeley DB
// code, files in /dev/shm) and, with no JACK server running, prints on standard error. The program never
// records through PortAudio's JACK host API, so while PortAudio starts, the process declines to become a JACK
// client (jack_client_open is the program's own there; at any other time it is JACK's). The ALSA host API
// lists every PCM of ALSA's configuration and opens each one to learn what it can do, which loads every
// plugin's libraries (the a52 encoder brings libavcodec, the jack plugin a JACK client, ...) and lets each
// print what it cannot find. The program records from "default" alone and opens it by its ALSA name, so while
// PortAudio starts, ALSA's configuration lists that one PCM; the others go back as soon as PortAudio has
// started, so that "default" resolves through the whole configuration when it is opened.
#pragma once

#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <string>

namespace platform::audio {

// Pa_Initialize, as above. Also silences ALSA's error printer for the process: its messages repeat what the
// calls return.
PaError InitializePortAudioForDefaultInput();

// Whether the ALSA PCM `pcm` ("default" unless the user chose another) can be opened for recording now: 0,
// or ALSA's (negative) error. PortAudio reports a failed open by name with lines of its own on standard error;
// a missing device is normal.
int TryAlsaCapture(const std::string& pcm);

// Stream parameters that record from the ALSA PCM `pcm`, named rather than chosen from PortAudio's device
// list (which holds nothing but "default" and the cards, and may not hold it either when its probe failed).
class AlsaInput {
  public:
    AlsaInput(std::string pcm, int channels, PaSampleFormat format, double suggestedLatency);
    AlsaInput(const AlsaInput&) = delete;
    AlsaInput& operator=(const AlsaInput&) = delete;
    const PaStreamParameters* Parameters() const { return &parameters_; }

  private:
    const std::string pcm_;  // alsaName_ points into it
    PaAlsaStreamInfo alsaName_{};
    PaStreamParameters parameters_{};
};

}  // namespace platform::audio
