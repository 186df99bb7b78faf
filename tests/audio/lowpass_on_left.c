/* A stereo LADSPA plugin for the reference-channel test: its left channel passes through the LADSPA SDK's own
 * one-pole low-pass ("lpf" of filter.so, loaded from where the SDK installs it), its right channel is copied
 * as it comes. Loaded by module-ladspa-sink on a stereo sink, it puts the known filter on channel 1 while
 * channel 2 takes the output straight back, sample for sample: PulseAudio alone cannot split one stream so. */
#include <dlfcn.h>
#include <ladspa.h>
#include <stdlib.h>
#include <string.h>

#ifndef SDK_FILTER_PATH
#define SDK_FILTER_PATH "/usr/lib/ladspa/filter.so"
#endif

enum { kCutoff, kInLeft, kInRight, kOutLeft, kOutRight, kPorts };

typedef struct {
    const LADSPA_Descriptor* lpf;
    LADSPA_Handle filter;
    LADSPA_Data* ports[kPorts];
} Instance;

static const LADSPA_Descriptor* SdkLowPass(void) {
    static const LADSPA_Descriptor* found;
    if (found) return found;
    void* library = dlopen(SDK_FILTER_PATH, RTLD_NOW);
    if (!library) return NULL;
    LADSPA_Descriptor_Function describe = (LADSPA_Descriptor_Function)dlsym(library, "ladspa_descriptor");
    for (unsigned long i = 0; describe && describe(i); ++i)
        if (strcmp(describe(i)->Label, "lpf") == 0) found = describe(i);
    return found;
}

static LADSPA_Handle Instantiate(const LADSPA_Descriptor* descriptor, unsigned long rate) {
    (void)descriptor;
    const LADSPA_Descriptor* lpf = SdkLowPass();
    if (!lpf) return NULL;
    Instance* instance = calloc(1, sizeof *instance);
    instance->lpf = lpf;
    instance->filter = lpf->instantiate(lpf, rate);
    return instance;
}

static void Connect(LADSPA_Handle handle, unsigned long port, LADSPA_Data* data) {
    Instance* instance = handle;
    instance->ports[port] = data;
    /* The SDK's ports: 0 the cutoff, 1 the input, 2 the output. */
    if (port == kCutoff) instance->lpf->connect_port(instance->filter, 0, data);
    if (port == kInLeft) instance->lpf->connect_port(instance->filter, 1, data);
    if (port == kOutLeft) instance->lpf->connect_port(instance->filter, 2, data);
}

static void Activate(LADSPA_Handle handle) {
    Instance* instance = handle;
    if (instance->lpf->activate) instance->lpf->activate(instance->filter);
}

static void Run(LADSPA_Handle handle, unsigned long frames) {
    Instance* instance = handle;
    instance->lpf->run(instance->filter, frames);
    memmove(instance->ports[kOutRight], instance->ports[kInRight], frames * sizeof(LADSPA_Data));
}

static void Cleanup(LADSPA_Handle handle) {
    Instance* instance = handle;
    instance->lpf->cleanup(instance->filter);
    free(instance);
}

static const LADSPA_PortDescriptor kPortKinds[kPorts] = {
    LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL, LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO};
static const char* const kPortNames[kPorts] = {"Cutoff Frequency (Hz)", "Input L", "Input R", "Output L",
                                               "Output R"};
static const LADSPA_PortRangeHint kPortHints[kPorts] = {
    {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_SAMPLE_RATE, 0, 0.5f},
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

static const LADSPA_Descriptor kDescriptor = {
    .UniqueID = 0x5c0e,
    .Label = "lpf_left",
    .Properties = 0,
    .Name = "The SDK's low-pass on the left, the right straight through",
    .Maker = "tests",
    .Copyright = "None",
    .PortCount = kPorts,
    .PortDescriptors = kPortKinds,
    .PortNames = kPortNames,
    .PortRangeHints = kPortHints,
    .instantiate = Instantiate,
    .connect_port = Connect,
    .activate = Activate,
    .run = Run,
    .cleanup = Cleanup,
};

const LADSPA_Descriptor* ladspa_descriptor(unsigned long index) { return index == 0 ? &kDescriptor : NULL; }
