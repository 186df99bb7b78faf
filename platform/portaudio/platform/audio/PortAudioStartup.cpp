#include "platform/audio/PortAudioStartup.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <jack/jack.h>

#include <cstdarg>
#include <vector>

namespace {

// Set on the thread that runs Pa_Initialize, for as long as it runs.
thread_local bool portAudioStarting = false;

}  // namespace

// The process's jack_client_open: it comes before JACK's own in the lookup of every library's calls (the
// executable is searched first). While PortAudio starts, it declines at once, as when no JACK server runs;
// at any other time (say, ALSA's default PCM is JACK's plugin) it hands the call to JACK's.
extern "C" jack_client_t* jack_client_open(const char* clientName, jack_options_t options,
                                           jack_status_t* status, ...) {
    if (portAudioStarting) {
        if (status) *status = static_cast<jack_status_t>(JackFailure | JackServerFailed);
        return nullptr;
    }
    using ClientOpen = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
    static const auto jacksOwn = reinterpret_cast<ClientOpen>(dlsym(RTLD_NEXT, "jack_client_open"));
    if (!jacksOwn) {
        if (status) *status = static_cast<jack_status_t>(JackFailure);
        return nullptr;
    }
    // JACK's optional arguments are strings, one per option bit below, in this order.
    const char* optional[4] = {};
    int count = 0;
    va_list arguments;
    va_start(arguments, status);
    for (const jack_options_t option : {JackServerName, JackLoadName, JackLoadInit, JackSessionID})
        if (options & option) optional[count++] = va_arg(arguments, const char*);
    va_end(arguments);
    return jacksOwn(clientName, options, status, optional[0], optional[1], optional[2], optional[3]);
}

namespace platform::audio {

namespace {

constexpr const char* kDefaultPcm = "default";

void SilentAlsaErrorHandler(const char*, int, const char*, int, const char*, ...) {}

// For as long as it lives, ALSA's global configuration lists no PCM but "default". It holds a reference to
// the configuration, so that the PCMs go back into the tree they came from even if ALSA reads its files again
// meanwhile. A configuration without "default" is left whole: PortAudio's ALSA host API fails an assertion
// when it finds no PCM at all.
class OnlyTheDefaultPcm {
  public:
    OnlyTheDefaultPcm() {
        if (snd_config_update_ref(&top_) < 0) {
            top_ = nullptr;
            return;
        }
        snd_config_t* defaultPcm = nullptr;
        if (snd_config_search(top_, "pcm", &pcms_) < 0 ||
            snd_config_search(pcms_, kDefaultPcm, &defaultPcm) < 0)
            return;
        snd_config_iterator_t at, next;
        snd_config_for_each(at, next, pcms_) {
            snd_config_t* pcm = snd_config_iterator_entry(at);
            if (pcm != defaultPcm) detached_.push_back(pcm);
        }
        for (snd_config_t* pcm : detached_) snd_config_remove(pcm);
    }
    ~OnlyTheDefaultPcm() {
        for (snd_config_t* pcm : detached_)
            if (snd_config_add(pcms_, pcm) < 0) snd_config_delete(pcm);
        if (top_) snd_config_unref(top_);
    }
    OnlyTheDefaultPcm(const OnlyTheDefaultPcm&) = delete;
    OnlyTheDefaultPcm& operator=(const OnlyTheDefaultPcm&) = delete;

  private:
    snd_config_t* top_ = nullptr;
    snd_config_t* pcms_ = nullptr;
    std::vector<snd_config_t*> detached_;
};

}  // namespace

PaError InitializePortAudioForDefaultInput() {
    snd_lib_error_set_handler(SilentAlsaErrorHandler);
    OnlyTheDefaultPcm onlyTheDefaultPcm;
    portAudioStarting = true;
    const PaError result = Pa_Initialize();
    portAudioStarting = false;
    return result;
}

int TryAlsaCapture(const std::string& name) {
    snd_pcm_t* pcm = nullptr;
    const int result = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (result == 0) snd_pcm_close(pcm);
    return result;
}

AlsaInput::AlsaInput(std::string pcm, int channels, PaSampleFormat format, double suggestedLatency)
    : pcm_(std::move(pcm)) {
    PaAlsa_InitializeStreamInfo(&alsaName_);
    alsaName_.deviceString = pcm_.c_str();
    parameters_.device = paUseHostApiSpecificDeviceSpecification;
    parameters_.channelCount = channels;
    parameters_.sampleFormat = format;
    parameters_.suggestedLatency = suggestedLatency;
    parameters_.hostApiSpecificStreamInfo = &alsaName_;
}

}  // namespace platform::audio
