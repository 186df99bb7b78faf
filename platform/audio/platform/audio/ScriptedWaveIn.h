// A waveform-audio input device for tests: it records what the test plays into it, at once or at a chosen
// pace, and may stop delivering while it records, as a stalled sound server; any one call can be made to fail
// with a chosen number (failing without acting, but for Reset, which as the contract asks still stops
// recording and hands the buffers back) or to wait until the test lets it go on; notifications can be held
// back and released later, in an order the test chooses; and every call is logged. The rule that a silent
// device has stopped working applies only when the test turns it on (FailWhenSilentFor).
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/QueuedWaveIn.h"

namespace platform::audio {

// ListInputDevices can be held (HoldCalls) but is neither logged nor made to fail.
enum class WaveInCall {
    Open,
    PrepareHeader,
    UnprepareHeader,
    AddBuffer,
    Start,
    Reset,
    Close,
    ListInputDevices
};

struct WaveInCallRecord {
    WaveInCall call;
    WaveInHandle handle;
    const WaveHeader* header;
    uint32_t result;
};

struct HeldNotification {
    ThreadId callbackThread;
    uint32_t message;
    WaveInHandle handle;
    WaveHeader* header;
};

class ScriptedWaveIn : public QueuedWaveIn {
  public:
    ~ScriptedWaveIn() override;

    uint32_t Open(WaveInHandle* handle, const WaveFormat* format, ThreadId callbackThread) override;
    uint32_t PrepareHeader(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) override;
    uint32_t UnprepareHeader(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) override;
    uint32_t AddBuffer(WaveInHandle handle, WaveHeader* header, uint32_t headerSize) override;
    uint32_t Start(WaveInHandle handle) override;
    uint32_t Reset(WaveInHandle handle) override;
    uint32_t Close(WaveInHandle handle) override;

    // The `occurrence`-th call of this kind from now on returns `result` and does nothing else.
    void FailCall(WaveInCall call, uint32_t result, int occurrence = 1);

    // From now on, calls of this kind wait, before they act, until ReleaseHeldCalls; CallsWaiting tells how
    // many are waiting.
    void HoldCalls(WaveInCall call);
    void ReleaseHeldCalls();
    int CallsWaiting();

    // While held, notifications are kept instead of posted. Release posts the held ones in the order they
    // came, all of them or only those with one message number (the others stay held).
    void HoldNotifications(bool hold);
    void ReleaseHeldNotifications(std::optional<uint32_t> onlyMessage = std::nullopt);

    // Records `bytes` at once into the queued buffers of the newest open; returns how many found no buffer.
    size_t Play(const std::vector<uint8_t>& bytes);
    // Hands back the buffer being filled, as it is (possibly with 0 bytes recorded).
    void HandBackCurrentBuffer() { HandBackFront(NewestHandle()); }
    // The device stops working, as when the sound server goes away while recording.
    void StopWorking() { MarkFailed(NewestHandle()); }
    // `frames` recorded for the newest open were dropped before they reached its buffers, as a sound server
    // that overflowed while its client was not reading.
    void ReportDropped(uint64_t frames) { CountDropped(NewestHandle(), frames); }
    // From the next start on, a thread of the device records `bytes` over and over at `bytesPerSecond`,
    // in slices of a hundredth of a second, until the device is reset or closed.
    void PlayPacedFromStart(std::vector<uint8_t> bytes, double bytesPerSecond);
    // The paced recording stops delivering, while the device stays started.
    void StopDelivering() { StopPacedPlayback(); }
    using QueuedWaveIn::FailWhenSilentFor;

    // The capture devices the device reports, the default first; none unless a test gives some. An open while
    // a device is chosen that is not among them fails with WAVE_BAD_DEVICE, as when a device has gone away.
    void SetInputDeviceNames(std::vector<std::string> names);
    // The same, with the descriptions the listing gives (a name alone is its own description).
    void SetInputDevices(std::vector<InputDevice> devices);
    // From now on a listing ends with `outcome`: the names above when it is Listed (as at first), none
    // otherwise, as when the sound system does not answer or cannot start.
    void SetInputDeviceListingOutcome(InputDeviceListing::Outcome outcome);
    InputDeviceListing ListInputDevices() override;
    void ChooseInputDevice(const std::string& name) override;
    std::string ChosenInputDevice() override;
    // From now on the device `name` ("" for the default) cannot record `format`: its open fails with
    // WAVE_BAD_FORMAT and SupportsFormat says so. Any other well-formed PCM format it can record, unless the
    // test said which rates and channels the device records (SetRecordableFormats), as FormatsOf answers.
    void RefuseFormat(const std::string& name, const WaveFormat& format);
    void SetRecordableFormats(const std::string& name, RecordableFormats formats);
    RecordableFormats FormatsOf(const std::string& name) override;
    bool SupportsFormat(const std::string& name, const WaveFormat& format) override;
    // The device each successful open recorded from, in order ("" for the system's default).
    std::vector<std::string> OpenedDevices();

    std::vector<WaveInCallRecord> Calls();
    int CountOf(WaveInCall call);
    WaveInHandle NewestHandle();
    std::optional<WaveFormat> LastFormat();

  protected:
    uint32_t OpenSource(WaveInHandle handle, const WaveFormat& format) override;
    uint32_t StartSource(WaveInHandle handle) override;
    void StopSource(WaveInHandle handle) override;
    void CloseSource(WaveInHandle) override {}
    void Notify(ThreadId callbackThread, uint32_t message, WaveInHandle handle, WaveHeader* header) override;

  private:
    template <typename RealCall>
    uint32_t Logged(WaveInCall call, WaveInHandle handle, const WaveHeader* header, RealCall&& real);
    void WaitWhileHeld(WaveInCall call);
    void StopPacedPlayback();
    bool SupportsFormatLocked(const std::string& name, const WaveFormat& format);

    struct InjectedFailure {
        WaveInCall call;
        int callsToPass;
        uint32_t result;
    };

    std::mutex scriptMutex_;  // guards the script and the log below
    std::vector<InjectedFailure> failures_;
    std::optional<WaveInCall> heldCall_;
    int callsWaiting_ = 0;
    std::condition_variable heldCallReleased_;
    std::vector<WaveInCallRecord> calls_;
    bool holding_ = false;
    std::vector<HeldNotification> held_;
    WaveInHandle newestHandle_ = 0;
    std::optional<WaveFormat> lastFormat_;
    std::vector<InputDevice> inputDevices_;
    std::vector<std::pair<std::string, WaveFormat>> refusedFormats_;
    std::map<std::string, RecordableFormats> recordableFormats_;
    InputDeviceListing::Outcome listingOutcome_ = InputDeviceListing::Outcome::Listed;
    std::string chosenDevice_;
    std::vector<std::string> openedDevices_;
    std::vector<uint8_t> pacedBytes_;
    double pacedBytesPerSecond_ = 0;

    std::thread pacedPlayer_;
    std::mutex pacedMutex_;
    std::condition_variable pacedStop_;
    bool pacedStopRequested_ = false;
};

}  // namespace platform::audio
