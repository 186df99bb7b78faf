// The waveform-audio input device: the contract that the capture thread relies on.
//
// A device is opened for one recording format and one callback thread, to whose message queue it posts its
// notifications: WAVE_IN_OPENED once it is open (before any data), WAVE_IN_DATA for each buffer it hands back
// (in the order the buffers were queued; lParam is the header's address), WAVE_IN_CLOSED once it is closed.
// Each notification carries the device's handle in wParam; a handle is never used twice within a process.
//
// The caller prepares 32-byte headers, queues them with AddBuffer and starts recording. The device fills the
// queued buffers one after another, writes dwBytesRecorded, sets WAVE_HEADER_DONE and posts WAVE_IN_DATA.
// Reset stops recording and hands back every queued buffer as done; once it has returned, failed or not, the
// device writes into none of the buffers again. Close fails while buffers are still queued.
//
// A device that delivers nothing for SILENT_RECORDING_LIMIT while recording (its sound server has stalled
// for that long, or hangs) has stopped working: it hands back the buffer being filled, as it is, and
// AddBuffer and Start fail from then on with WAVE_NO_DRIVER. A shorter stall of the server is lived through:
// the recording goes on once the server does, and what it lost meanwhile counts as dropped. No call waits on
// a stalled device for longer than SILENT_DEVICE_LIMIT. Time during which the whole process was stopped
// (SIGSTOP, a debugger) is no silence of the device's: it goes on recording, and what the sound server could
// not keep for it meanwhile counts as dropped too.
//
// A format is PCM as WAVEFORMATEX describes it: 8-bit unsigned or 16-bit signed little-endian samples, one or
// two channels interleaved (left first), nBlockAlign the bytes of one frame and nAvgBytesPerSec those of a
// second. Recorded bytes that find no queued buffer are dropped, never silently: the device counts them, in
// frames, for the caller to read.
//
// Every call returns WAVE_OK (0) or one of the numbers of WaveInResult. WaveInDriver is the interface; the
// PulseAudio back end records the system's default input or a capture device chosen by name, the scripted
// back end plays what a test gives it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ThreadMessages.h"

namespace platform::audio {

constexpr uint32_t WAVE_IN_OPENED = 958;
constexpr uint32_t WAVE_IN_CLOSED = 959;
constexpr uint32_t WAVE_IN_DATA = 960;

constexpr uint32_t WAVE_HEADER_DONE = 0x01;      // the device has handed the buffer back
constexpr uint32_t WAVE_HEADER_PREPARED = 0x02;  // set by PrepareHeader, cleared by UnprepareHeader
constexpr uint32_t WAVE_HEADER_QUEUED = 0x10;    // queued with the device

constexpr uint16_t PCM_FORMAT_TAG = 1;

constexpr std::chrono::milliseconds SILENT_DEVICE_LIMIT{2000};
// Longer than the stall of a few seconds that a sound server comes back from.
constexpr std::chrono::milliseconds SILENT_RECORDING_LIMIT{5000};

enum WaveInResult : uint32_t {
    WAVE_OK = 0,
    WAVE_ERROR = 1,           // unspecified failure, such as the sound server going away while recording
    WAVE_BAD_DEVICE = 2,      // no input device at all
    WAVE_DEVICE_BUSY = 4,     // the device exists but cannot be opened now
    WAVE_INVALID_HANDLE = 5,  // not a handle of an open device
    WAVE_NO_DRIVER = 6,       // the device stopped working: nothing more is recorded
    WAVE_NO_MEMORY = 7,
    WAVE_INVALID_PARAM = 11,  // a null or mis-sized header or format
    WAVE_BAD_FORMAT = 32,     // the recording format is not supported
    WAVE_STILL_QUEUED = 33,   // the buffer, or some buffer, is still queued with the device
    WAVE_UNPREPARED = 34,     // the header was not prepared
};

// The header of one recording buffer: 32 bytes. The device keeps its own queue, so the header needs no link.
struct WaveHeader {
    uint8_t* lpData;
    uint32_t dwBufferLength;
    uint32_t dwBytesRecorded;
    uint32_t dwUser;
    uint32_t dwFlags;
    uint32_t dwLoops;
    uint32_t reserved;
};
static_assert(sizeof(WaveHeader) == 32);

#pragma pack(push, 1)
struct WaveFormat {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18);

// A PCM format as above: `bitsPerSample` 8 or 16, `channels` 1 or 2, with the block size and byte rate
// worked out.
WaveFormat PcmFormat(uint32_t samplesPerSecond, uint16_t channels, uint16_t bitsPerSample);
// Whether `format` is such a format, its sizes agreeing with one another.
bool IsPcmFormat(const WaveFormat& format);

using WaveInHandle = uint32_t;

// The PCM formats a capture device records, as its back end knows them without opening it: every rate from
// lowestRate to highestRate (a sound server that converts any rate), or only the rates listed (a sound card's
// own), from one channel up to `channels`, at 8 and at 16 bits alike.
struct RecordableFormats {
    uint32_t lowestRate = 1;
    uint32_t highestRate = UINT32_MAX;
    std::vector<uint32_t> rates;  // when not empty, these rates alone
    uint16_t channels = 2;

    // Whether `format` is a PCM format (IsPcmFormat) of these rates and channels.
    bool Includes(const WaveFormat& format) const;
};

// A capture device as the sound system gives it: the name it is opened by (ChooseInputDevice) and the
// description the desktop shows ("Monitor of Built-in Audio Analog Stereo").
struct InputDevice {
    std::string name;
    std::string description;
    bool operator==(const InputDevice&) const = default;
};

// A look for the capture devices: their names, or why there are none to give.
struct InputDeviceListing {
    enum class Outcome {
        Listed,    // the back end answered; no names when it knows of no capture device
        NoAnswer,  // the sound system did not answer within SILENT_DEVICE_LIMIT
        Failed,    // the sound system could not be started
    };
    Outcome outcome = Outcome::Listed;
    std::vector<std::string> names;    // the system's default first; none unless Listed
    std::vector<InputDevice> devices;  // the same devices, in the same order, with their descriptions
    uint64_t generation = 0;  // counts the listings an InputDeviceLister has finished; 0 before the first

    static InputDeviceListing Listed(std::vector<InputDevice> devices);
};

class WaveInDriver {
  public:
    virtual ~WaveInDriver() = default;
    // Opens the chosen input (see ChooseInputDevice) for `format`; notifications go to `callbackThread`'s
    // queue.
    virtual uint32_t Open(WaveInHandle* handle, const WaveFormat* format, ThreadId callbackThread) = 0;
    virtual uint32_t PrepareHeader(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) = 0;
    virtual uint32_t UnprepareHeader(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) = 0;
    virtual uint32_t AddBuffer(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) = 0;
    virtual uint32_t Start(WaveInHandle handle) = 0;
    virtual uint32_t Reset(WaveInHandle handle) = 0;
    virtual uint32_t Close(WaveInHandle handle) = 0;
    // How many frames the device recorded for `handle` since its open and had to drop, because every queued
    // buffer was full or none was queued (or the back end's own buffer was full).
    virtual uint32_t GetDroppedFrames(WaveInHandle handle, uint64_t* frames) = 0;

    // The capture devices a user may choose from, by their names, the system's default first; none when the
    // back end knows of none. From any thread; it may take a while (a back end may probe its devices), but
    // never longer than SILENT_DEVICE_LIMIT: a sound system that does not answer by then is reported so.
    virtual InputDeviceListing ListInputDevices() { return {}; }
    // The device that the next Open records from, by one of those names; an empty name is the system's
    // default, and the choice until anything else is chosen. An open that no longer finds the chosen device
    // fails with WAVE_BAD_DEVICE. A back end without a choice records its one input whatever is chosen.
    virtual void ChooseInputDevice(const std::string& name) { (void)name; }
    virtual std::string ChosenInputDevice() { return {}; }
    // The rates and channels that the device `name` ("" for the system's default) records, from what the
    // back end knows of the device (its last listing), without opening it: quick enough for a menu about to
    // open. A back end that knows nothing of its devices takes every PCM format.
    virtual RecordableFormats FormatsOf(const std::string& name) {
        (void)name;
        return {};
    }
    // Whether the device `name` can record `format`: by default, whether FormatsOf includes it.
    virtual bool SupportsFormat(const std::string& name, const WaveFormat& format) {
        return FormatsOf(name).Includes(format);
    }

    // The process's device, installed once at start-up: the program installs the PulseAudio back end, tests
    // the scripted one. Asking before anything was installed is an assertion failure.
    static std::shared_ptr<WaveInDriver> Current();
    static void Install(std::shared_ptr<WaveInDriver> driver);
};

}  // namespace platform::audio
