/*
 * Stands in for a recording device whose behaviour a test scripts. The overridden driver calls
 * pass through Logged, which may hold or fail them before QueuedWaveIn does the real work, and
 * then logs the result. Recorded bytes come from Play or from a pacing thread, and both hand them
 * to Deliver. scriptMutex_ guards the script and the log. Notify takes it while the base class
 * holds devicesMutex_, so it must never be held during a call into the base class that takes
 * devicesMutex_, or two threads could block each other.
 */
#include "platform/audio/ScriptedWaveIn.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform::audio {

// Both threads must end while this object is whole: the watch notifies through the Notify
// override, and the player uses the paced members.
ScriptedWaveIn::~ScriptedWaveIn() {
    StopWatchingSilence();
    StopPacedPlayback();
}

// Waits first, then looks for a failure, so a failure scripted while the call is held still
// applies to it. An injected result replaces the real call altogether.
template <typename RealCall>
uint32_t ScriptedWaveIn::Logged(WaveInCall call, WaveInHandle handle, const WaveHeader* header,
                                RealCall&& real) {
    WaitWhileHeld(call);
    std::optional<uint32_t> injected;
    {
        std::lock_guard lock(scriptMutex_);
        for (auto it = failures_.begin(); it != failures_.end(); ++it) {
            if (it->call != call) continue;
            // Counts down the calls to let pass. A failure for the 3rd call is stored as 2: the
            // first call makes it 1, the second makes it 0, and the third finds 0, takes the
            // result and removes the entry.
            if (it->callsToPass-- == 0) {
                injected = it->result;
                failures_.erase(it);
            }
            // Only the first entry for this kind counts the call, so another one for the same kind
            // starts counting once the first is used up.
            break;
        }
    }
    // Runs without scriptMutex_, which OpenSource, StartSource and Notify take themselves.
    const uint32_t result = injected ? *injected : real();
    // The log is in order of completion, so a call that is still held does not appear yet;
    // CallsWaiting shows it.
    std::lock_guard lock(scriptMutex_);
    calls_.push_back({call, handle, header, result});
    return result;
}

// Logged with handle 0, as no handle exists before the call; NewestHandle gives the new one after
// a success.
uint32_t ScriptedWaveIn::Open(WaveInHandle* handle, const WaveFormat* format, ThreadId callbackThread) {
    return Logged(WaveInCall::Open, 0, nullptr,
                  [&] { return QueuedWaveIn::Open(handle, format, callbackThread); });
}
uint32_t ScriptedWaveIn::PrepareHeader(WaveInHandle handle, WaveHeader* header, uint32_t size) {
    return Logged(WaveInCall::PrepareHeader, handle, header,
                  [&] { return QueuedWaveIn::PrepareHeader(handle, header, size); });
}
uint32_t ScriptedWaveIn::UnprepareHeader(WaveInHandle handle, WaveHeader* header, uint32_t size) {
    return Logged(WaveInCall::UnprepareHeader, handle, header,
                  [&] { return QueuedWaveIn::UnprepareHeader(handle, header, size); });
}
uint32_t ScriptedWaveIn::AddBuffer(WaveInHandle handle, WaveHeader* header, uint32_t size) {
    return Logged(WaveInCall::AddBuffer, handle, header,
                  [&] { return QueuedWaveIn::AddBuffer(handle, header, size); });
}
uint32_t ScriptedWaveIn::Start(WaveInHandle handle) {
    return Logged(WaveInCall::Start, handle, nullptr, [&] { return QueuedWaveIn::Start(handle); });
}
uint32_t ScriptedWaveIn::Reset(WaveInHandle handle) {
    const uint32_t result =
        Logged(WaveInCall::Reset, handle, nullptr, [&] { return QueuedWaveIn::Reset(handle); });
    // An injected failure skipped the real reset, so it is done here, outside the log. If the real
    // reset failed because the handle is unknown, this one fails the same way and changes nothing.
    if (result != WAVE_OK) QueuedWaveIn::Reset(handle);  // a failed reset still leaves the buffers alone
    return result;
}
uint32_t ScriptedWaveIn::Close(WaveInHandle handle) {
    return Logged(WaveInCall::Close, handle, nullptr, [&] { return QueuedWaveIn::Close(handle); });
}

// Occurrences count from 1, where 1 means the very next call.
void ScriptedWaveIn::FailCall(WaveInCall call, uint32_t result, int occurrence) {
    std::lock_guard lock(scriptMutex_);
    failures_.push_back({call, occurrence - 1, result});
}

// One kind is held at a time; a new kind replaces the earlier one.
void ScriptedWaveIn::HoldCalls(WaveInCall call) {
    std::lock_guard lock(scriptMutex_);
    heldCall_ = call;
}

void ScriptedWaveIn::ReleaseHeldCalls() {
    {
        std::lock_guard lock(scriptMutex_);
        heldCall_.reset();
    }
    heldCallReleased_.notify_all();
}

int ScriptedWaveIn::CallsWaiting() {
    std::lock_guard lock(scriptMutex_);
    return callsWaiting_;
}

// The count goes up under the same lock that the wait then releases, so a test that reads 1 from
// CallsWaiting knows the call has got this far and has not acted yet.
void ScriptedWaveIn::WaitWhileHeld(WaveInCall call) {
    std::unique_lock lock(scriptMutex_);
    if (heldCall_ != call) return;
    ++callsWaiting_;
    heldCallReleased_.wait(lock, [&] { return heldCall_ != call; });
    --callsWaiting_;
}

// Ending the hold does not post what was kept, so later notifications overtake the kept ones until
// ReleaseHeldNotifications is called.
void ScriptedWaveIn::HoldNotifications(bool hold) {
    std::lock_guard lock(scriptMutex_);
    holding_ = hold;
}

// Works whether or not the hold is still on, since it posts directly instead of going through
// Notify. With opened, data and closed messages held, releasing only the closed ones posts those
// and keeps the other two in their order.
void ScriptedWaveIn::ReleaseHeldNotifications(std::optional<uint32_t> onlyMessage) {
    std::vector<HeldNotification> released;
    {
        std::lock_guard lock(scriptMutex_);
        std::vector<HeldNotification> kept;
        for (const HeldNotification& held : held_)
            (!onlyMessage || held.message == *onlyMessage ? released : kept).push_back(held);
        held_ = std::move(kept);
    }
    for (const HeldNotification& n : released)
        PostToThread(n.callbackThread, n.message, n.handle, reinterpret_cast<intptr_t>(n.header));
}

void ScriptedWaveIn::Notify(ThreadId callbackThread, uint32_t message, WaveInHandle handle,
                            WaveHeader* header) {
    {
        std::lock_guard lock(scriptMutex_);
        if (holding_) {
            held_.push_back({callbackThread, message, handle, header});
            return;
        }
    }
    QueuedWaveIn::Notify(callbackThread, message, handle, header);
}

// Before any successful open the newest handle is 0, which no device has, so the whole size comes
// back as lost. The same happens while the device is not started.
size_t ScriptedWaveIn::Play(const std::vector<uint8_t>& bytes) {
    return Deliver(NewestHandle(), bytes.data(), bytes.size());
}

// StartSource copies these values, so a player that is already running keeps its old bytes and
// pace. Empty bytes or a rate of 0 or less turn pacing off for later starts.
void ScriptedWaveIn::PlayPacedFromStart(std::vector<uint8_t> bytes, double bytesPerSecond) {
    std::lock_guard lock(scriptMutex_);
    pacedBytes_ = std::move(bytes);
    pacedBytesPerSecond_ = bytesPerSecond;
}

// An empty name means the default device, which opens even when no devices are listed. The handle,
// format and device are noted only when the open succeeds, so a refused open leaves NewestHandle
// at the earlier one.
uint32_t ScriptedWaveIn::OpenSource(WaveInHandle handle, const WaveFormat& format) {
    std::lock_guard lock(scriptMutex_);
    if (!chosenDevice_.empty() &&
        std::none_of(inputDevices_.begin(), inputDevices_.end(),
                     [&](const InputDevice& device) { return device.name == chosenDevice_; }))
        return WAVE_BAD_DEVICE;
    if (!SupportsFormatLocked(chosenDevice_, format)) return WAVE_BAD_FORMAT;
    newestHandle_ = handle;
    lastFormat_ = format;
    openedDevices_.push_back(chosenDevice_);
    return WAVE_OK;
}

void ScriptedWaveIn::SetInputDeviceNames(std::vector<std::string> names) {
    std::vector<InputDevice> devices;
    for (std::string& name : names) devices.push_back({name, name});
    SetInputDevices(std::move(devices));
}

void ScriptedWaveIn::SetInputDevices(std::vector<InputDevice> devices) {
    std::lock_guard lock(scriptMutex_);
    inputDevices_ = std::move(devices);
}

void ScriptedWaveIn::RefuseFormat(const std::string& name, const WaveFormat& format) {
    std::lock_guard lock(scriptMutex_);
    refusedFormats_.emplace_back(name, format);
}

void ScriptedWaveIn::SetRecordableFormats(const std::string& name, RecordableFormats formats) {
    std::lock_guard lock(scriptMutex_);
    recordableFormats_[name] = std::move(formats);
}

// Gives default-constructed formats when the test has set none, although SupportsFormat then
// accepts whatever IsPcmFormat does.
RecordableFormats ScriptedWaveIn::FormatsOf(const std::string& name) {
    std::lock_guard lock(scriptMutex_);
    const auto found = recordableFormats_.find(name);
    return found == recordableFormats_.end() ? RecordableFormats{} : found->second;
}

bool ScriptedWaveIn::SupportsFormat(const std::string& name, const WaveFormat& format) {
    std::lock_guard lock(scriptMutex_);
    return SupportsFormatLocked(name, format);
}

// A refusal wins over the recordable formats. Refused formats are compared byte for byte, so one
// that differs in a single field is not refused.
bool ScriptedWaveIn::SupportsFormatLocked(const std::string& name, const WaveFormat& format) {
    const auto sameFormat = [&](const WaveFormat& other) {
        return std::memcmp(&other, &format, sizeof(WaveFormat)) == 0;
    };
    const auto recordable = recordableFormats_.find(name);
    const bool recorded =
        recordable == recordableFormats_.end() ? IsPcmFormat(format) : recordable->second.Includes(format);
    return recorded && std::none_of(refusedFormats_.begin(), refusedFormats_.end(), [&](const auto& refused) {
               return refused.first == name && sameFormat(refused.second);
           });
}

void ScriptedWaveIn::SetInputDeviceListingOutcome(InputDeviceListing::Outcome outcome) {
    std::lock_guard lock(scriptMutex_);
    listingOutcome_ = outcome;
}

// Waits before taking scriptMutex_, because WaitWhileHeld locks it too and a std::mutex cannot be
// locked twice by one thread.
InputDeviceListing ScriptedWaveIn::ListInputDevices() {
    WaitWhileHeld(WaveInCall::ListInputDevices);
    std::lock_guard lock(scriptMutex_);
    if (listingOutcome_ != InputDeviceListing::Outcome::Listed) return {listingOutcome_, {}, {}, 0};
    return InputDeviceListing::Listed(inputDevices_);
}

void ScriptedWaveIn::ChooseInputDevice(const std::string& name) {
    std::lock_guard lock(scriptMutex_);
    chosenDevice_ = name;
}

std::string ScriptedWaveIn::ChosenInputDevice() {
    std::lock_guard lock(scriptMutex_);
    return chosenDevice_;
}

std::vector<std::string> ScriptedWaveIn::OpenedDevices() {
    std::lock_guard lock(scriptMutex_);
    return openedDevices_;
}

// Without paced bytes the device starts but stays silent until Play.
uint32_t ScriptedWaveIn::StartSource(WaveInHandle handle) {
    std::vector<uint8_t> bytes;
    double bytesPerSecond;
    {
        std::lock_guard lock(scriptMutex_);
        bytes = pacedBytes_;
        bytesPerSecond = pacedBytesPerSecond_;
    }
    if (bytes.empty() || bytesPerSecond <= 0) return WAVE_OK;
    // The earlier player has to be joined first: assigning to a std::thread that is still joinable
    // ends the program.
    StopPacedPlayback();
    pacedStopRequested_ = false;
    pacedPlayer_ = std::thread([this, handle, bytes = std::move(bytes), bytesPerSecond] {
        // The device's own clock: a slice every 10 ms, as a sound card hands over its recording.
        const auto slice = std::max<size_t>(1, static_cast<size_t>(bytesPerSecond / 100));
        auto next = std::chrono::steady_clock::now();
        size_t at = 0;
        std::unique_lock lock(pacedMutex_);
        while (!pacedStopRequested_) {
            std::vector<uint8_t> chunk(slice);
            // Goes round the bytes without a break between slices: 3 bytes in slices of 4 give 0,
            // 1, 2, 0 and then 1, 2, 0, 1.
            for (uint8_t& byte : chunk) byte = bytes[at++ % bytes.size()];
            // Let go during the delivery, so that a stop request can be made while Deliver waits
            // for devicesMutex_.
            lock.unlock();
            Deliver(handle, chunk.data(), chunk.size());
            lock.lock();
            // Counted from the planned time, not from now, so delays do not add up; after a late
            // slice the next ones follow sooner until the pace is caught up.
            next += std::chrono::milliseconds(10);
            pacedStop_.wait_until(lock, next, [this] { return pacedStopRequested_; });
        }
    });
    return WAVE_OK;
}

// There is one player for the whole driver, so the handle makes no difference.
void ScriptedWaveIn::StopSource(WaveInHandle) { StopPacedPlayback(); }

// May be called repeatedly, or when nothing was ever started. The flag is set under pacedMutex_,
// so the player cannot miss the wake between checking the flag and going to sleep. The join comes
// after the unlock, because the player needs that mutex to finish.
void ScriptedWaveIn::StopPacedPlayback() {
    {
        std::lock_guard lock(pacedMutex_);
        pacedStopRequested_ = true;
    }
    pacedStop_.notify_all();
    if (pacedPlayer_.joinable()) pacedPlayer_.join();
}

std::vector<WaveInCallRecord> ScriptedWaveIn::Calls() {
    std::lock_guard lock(scriptMutex_);
    return calls_;
}

// Counts finished calls, injected failures included; for ListInputDevices it is 0, as listings are
// not logged.
int ScriptedWaveIn::CountOf(WaveInCall call) {
    std::lock_guard lock(scriptMutex_);
    int count = 0;
    for (const WaveInCallRecord& record : calls_) count += record.call == call;
    return count;
}

// Stays the same after Close, until another open succeeds.
WaveInHandle ScriptedWaveIn::NewestHandle() {
    std::lock_guard lock(scriptMutex_);
    return newestHandle_;
}

std::optional<WaveFormat> ScriptedWaveIn::LastFormat() {
    std::lock_guard lock(scriptMutex_);
    return lastFormat_;
}

}  // namespace platform::audio
