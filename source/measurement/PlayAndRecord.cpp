/*
 * Runs an output and an input together so that the recording lines up with the excitation. The
 * constructor starts a recorder thread and the two answer each other through promises: the input
 * starts first, then the output, and only then does the recorder's loop begin. Its first buffer
 * arms the signal and the later ones are appended until enough frames have come, a stop is asked
 * for or a device fails. The recorder sets `done` last, and Finish joins it before it takes the
 * recording.
 */
#include "PlayAndRecord.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

#include "ExcitationSignal.h"
#include "platform/ThreadMessages.h"
#include "platform/ThreadName.h"

namespace {

using namespace platform::audio;

// A third of a second queued: the recorder takes each buffer as it comes, and a frame that finds no
// buffer is lost, which would shift what follows it against the excitation.
constexpr int kBuffers = 32;
constexpr int kBuffersPerSecond = 100;  // 10 ms each

// The calling thread's own message queue for the input's notifications, for as long as the run lasts.
class TNotificationQueue {
  public:
    // Must be made on the thread that will wait for the notifications, since the new id is bound
    // to the calling thread.
    TNotificationQueue() : id(platform::NewThreadId()) {
        platform::RegisterMessageQueue(id);
        platform::BindCurrentThread(id);
    }
    ~TNotificationQueue() { platform::UnregisterMessageQueue(id); }
    platform::ThreadId Id() const { return id; }
    // The next notification numbered `message`; the others stay queued.
    platform::ThreadMessage Next(uint32_t message) const {
        platform::ThreadMessage received;
        platform::GetThreadMessage(received, message, message);
        return received;
    }

  private:
    const platform::ThreadId id;
};

// One recording buffer and its header.
struct TBuffer {
    std::vector<uint8_t> bytes;
    WaveHeader header{};
};

// Appends the frames of a buffer, each channel to its own.
void AppendFrames(const WaveHeader& header, const TRunFormat& format, TRecording& recording) {
    const int bytesPerSample = format.bits / 8;
    // The division drops an incomplete frame at the buffer's end.
    const size_t frames = header.dwBytesRecorded / (bytesPerSample * format.channels);
    for (size_t frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < format.channels; ++channel) {
            const uint8_t* at = header.lpData + (frame * format.channels + channel) * bytesPerSample;
            float value;
            if (format.bits == 16) {
                int16_t code;
                // Copied rather than cast, as the bytes need not be aligned for a 16-bit read.
                std::memcpy(&code, at, sizeof code);
                value = code / 32768.0f;
            } else {
                // 8-bit samples are unsigned around 128: 0 gives -1 and 255 gives 127/128, the
                // clip level set in the constructor.
                value = (static_cast<int>(*at) - 128) / 128.0f;
            }
            (channel == 0 ? recording.channel1 : recording.channel2).push_back(value);
        }
}

}  // namespace

namespace {

// What the recorder and its owner share: the stops asked for and the progress.
struct TRunControl {
    std::atomic<bool> stop{false};
    // The caller's own flag, read until the recorder ends, so it must outlive the run.
    const std::atomic<bool>* externalStop = nullptr;
    std::function<void(double)> progress;
    std::atomic<double> share{0};

    bool StopAsked() const {
        return stop.load(std::memory_order_relaxed) ||
               (externalStop && externalStop->load(std::memory_order_relaxed));
    }
    void Report(double recorded) {
        share.store(recorded, std::memory_order_relaxed);
        if (progress) progress(recorded);
    }
};

// The input's side of a run, on a thread of its own, whose message queue takes the input's notifications:
// opens and starts the input, says so through `inputStarted`, waits for `outputStarted`, then records.
void Record(WaveInDriver& input, WaveOutDriver& outputDevice, const TRunFormat& format, size_t needed,
            TExcitationSignal& signal, std::promise<bool>& inputStarted, std::future<bool> outputStarted,
            TRunControl& control, TRecording& recording) {
    const TNotificationQueue queue;
    const WaveFormat pcm = PcmFormat(format.rateHz, format.channels, format.bits);
    WaveInHandle handle = 0;
    if (const uint32_t result = input.Open(&handle, &pcm, queue.Id()); result != WAVE_OK) {
        recording.outcome = TRunOutcome::NoInputDevice;
        recording.why = "The input could not be opened (error " + std::to_string(result) + ").";
        // The constructor is blocked on this answer, so it is given before leaving.
        inputStarted.set_value(false);
        return;
    }
    queue.Next(WAVE_IN_OPENED);
    // Sized once and never grown: the input holds pointers to these headers and their bytes until
    // they are unprepared.
    std::vector<TBuffer> buffers(kBuffers);
    // Rounded down to whole frames: at 88200 bytes a second and 4 bytes a frame, 882 becomes 880.
    const uint32_t bufferBytes = pcm.nAvgBytesPerSec / kBuffersPerSecond / pcm.nBlockAlign * pcm.nBlockAlign;
    for (TBuffer& buffer : buffers) {
        buffer.bytes.resize(bufferBytes);
        buffer.header.lpData = buffer.bytes.data();
        buffer.header.dwBufferLength = bufferBytes;
        input.PrepareHeader(handle, &buffer.header, sizeof(WaveHeader));
        // All buffers are queued before the start, so that the first frames already find one.
        input.AddBuffer(handle, &buffer.header, sizeof(WaveHeader));
    }
    const uint32_t started = input.Start(handle);
    // No return here: the input is open, so the run skips the loop and goes on to the clean-up
    // below.
    if (started != WAVE_OK) {
        recording.outcome = TRunOutcome::NoInputDevice;
        recording.why = "The input could not be started (error " + std::to_string(started) + ").";
    }
    inputStarted.set_value(started == WAVE_OK);
    // The frames before the first buffer came back are before the excitation could have.
    bool armed = false;
    uint64_t droppedBefore = 0;
    // The output's answer is awaited only if the input started, since otherwise the constructor
    // never gives one. After a failed output start the loop is skipped as well.
    const bool playing = started == WAVE_OK && outputStarted.get();
    while (playing) {
        const platform::ThreadMessage data = queue.Next(WAVE_IN_DATA);
        auto* header = reinterpret_cast<WaveHeader*>(data.lParam);
        // The first buffer only arms the signal and its frames are left out; appending starts with
        // the second.
        if (armed) AppendFrames(*header, format, recording);
        if (!armed) {
            signal.Arm();
            // Losses up to this point don't matter, so they become the base that is subtracted at
            // the end.
            input.GetDroppedFrames(handle, &droppedBefore);
        }
        armed = true;
        // Tested before the stop and the output, so a recording that is already whole counts as
        // Recorded even if a stop arrives with its last buffer.
        if (recording.channel1.size() >= needed) break;
        if (control.StopAsked()) {
            recording.outcome = TRunOutcome::Stopped;
            recording.why = "Stopped.";
            break;
        }
        // Without this the run would go on to its full length, recording an excitation that is no
        // longer played.
        if (!outputDevice.Playing()) {
            recording.outcome = TRunOutcome::NoOutputDevice;
            recording.why = "The output stopped playing.";
            break;
        }
        // The same buffer goes back to the input, which keeps the queue at its full number.
        if (input.AddBuffer(handle, header, sizeof(WaveHeader)) != WAVE_OK) {
            recording.outcome = TRunOutcome::InputFailed;
            recording.why = "The input stopped recording.";
            break;
        }
        control.Report(std::min(1.0, double(recording.channel1.size()) / needed));
    }
    uint64_t dropped = droppedBefore;
    input.GetDroppedFrames(handle, &dropped);
    // Only a run that is still good is marked, so an earlier reason, such as a stop, isn't
    // overwritten.
    if (recording.outcome == TRunOutcome::Recorded && dropped > droppedBefore) {
        recording.outcome = TRunOutcome::Interrupted;
        recording.why =
            "The input lost " + std::to_string(dropped - droppedBefore) + " frames while recording.";
    }
    // Underruns count from the output's start, before which nothing of the excitation played.
    if (const uint64_t underruns = outputDevice.Underruns();
        playing && recording.outcome == TRunOutcome::Recorded && underruns > 0) {
        recording.outcome = TRunOutcome::Interrupted;
        recording.why = "The output ran dry " + std::to_string(underruns) + " times while playing.";
    }
    // The input gives up its buffers before their headers are unprepared and their memory is
    // freed.
    input.Reset(handle);
    for (TBuffer& buffer : buffers) input.UnprepareHeader(handle, &buffer.header, sizeof(WaveHeader));
    // The closing notice is taken while the queue still exists, and is awaited only if the close
    // succeeded.
    if (input.Close(handle) == WAVE_OK) queue.Next(WAVE_IN_CLOSED);
}

}  // namespace

// Held by pointer, so that its address stays fixed while the recorder and the output use it. The
// recorder owns `recording` until it ends, save for the constructor's writes before it answers.
struct TPlayAndRecord::TShared {
    TExcitationSignal signal;
    TRunControl control;
    TRecording recording;
    std::atomic<bool> done{false};
    TShared(std::vector<float> excitation, double rateHz) : signal(std::move(excitation), rateHz) {}
};

// `length` is declared before `shared` and so is read before the excitation is moved away.
TPlayAndRecord::TPlayAndRecord(TOutput& outputGiven, WaveInDriver& input, const TRunFormat& formatGiven,
                               std::vector<float> excitationGiven, std::function<void(double)> progress,
                               const std::atomic<bool>* stop)
    : output(outputGiven),
      format(formatGiven),
      length(excitationGiven.size()),
      shared(std::make_unique<TShared>(std::move(excitationGiven), formatGiven.rateHz)) {
    shared->control.progress = std::move(progress);
    shared->control.externalStop = stop;
    TRecording& recording = shared->recording;
    recording.clipLevel = format.bits == 16 ? 32767.0 / 32768 : 127.0 / 128;
    std::promise<bool> inputStarted, outputStarted;
    std::future<bool> inputAnswer = inputStarted.get_future();
    recorder = std::thread([this, &input, &inputStarted, answer = outputStarted.get_future()]() mutable {
        platform::NameCurrentThread("response recorder");
        try {
            Record(input, *output.Device(), format, length, shared->signal, inputStarted, std::move(answer),
                   shared->control, shared->recording);
        } catch (const std::exception& failure) {
            // An exception leaving the thread's function would end the program, so it becomes the
            // run's outcome.
            shared->recording.outcome = TRunOutcome::InputFailed;
            shared->recording.why = failure.what();
        }
        // The release pairs with the acquire in Done: whoever sees true also sees the finished
        // recording.
        shared->done.store(true, std::memory_order_release);
    });
    // The output on this thread, once the input records.
    if (inputAnswer.get()) {
        output.SetFormat({format.rateHz, 1, OutputSample::Int16});
        output.Play(&shared->signal);
        const uint32_t result = output.Start();
        if (result != WAVE_OK) {
            recording.outcome = TRunOutcome::NoOutputDevice;
            recording.why = "The output could not be started (error " + std::to_string(result) + ").";
        }
        // Set after the outcome is written, so the recorder sees that outcome once it has the
        // answer.
        outputStarted.set_value(result == WAVE_OK);
    }
}

TPlayAndRecord::~TPlayAndRecord() {
    // Asked for first, so that the join in Finish waits for about one buffer and not for the whole
    // excitation.
    Stop();
    Finish();
}

bool TPlayAndRecord::Done() const { return shared->done.load(std::memory_order_acquire); }

double TPlayAndRecord::Progress() const { return shared->control.share.load(std::memory_order_relaxed); }

void TPlayAndRecord::Stop() { shared->control.stop.store(true, std::memory_order_relaxed); }

TRecording TPlayAndRecord::Finish() {
    // The destructor calls this again after the owner has; joining the thread twice would throw.
    if (finished) return {};
    finished = true;
    recorder.join();
    // The excitation fades out if it has not ended, and its stream stops, before the signal goes.
    output.Play(nullptr);
    TRecording recording = std::move(shared->recording);
    if (recording.outcome == TRunOutcome::Recorded) {
        // Buffers come whole, so the recording may run over: for 1000 frames in buffers of 480,
        // 1440 are recorded and 440 cut. A run that ended early keeps the length it reached.
        recording.channel1.resize(length);
        if (format.channels == 2) recording.channel2.resize(length);
    }
    return recording;
}

// Takes the first rate that fits, so the list must ascend. For 20000 Hz, 44100 reaches only 19845,
// while 48000 reaches 21600.
uint32_t OutputRateFor(double stopHz) {
    for (const uint32_t rate : kOutputRatesHz)
        if (stopHz <= kHighestShareOfRate * rate) return rate;
    return kOutputRatesHz[std::size(kOutputRatesHz) - 1];
}

TRecording PlayAndRecord(TOutput& output, WaveInDriver& input, const TRunFormat& format,
                         const std::vector<float>& excitation, const std::function<void(double)>& progress,
                         const std::atomic<bool>* stop) {
    // Finish blocks this thread until the recorder ends, yet `progress` is still called on the
    // recorder's thread.
    TPlayAndRecord run(output, input, format, excitation, progress, stop);
    return run.Finish();
}
