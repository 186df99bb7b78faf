// The acquisition of one window, without the window: the road between the sources and the painter (Road.h:
// through the sample ring at the default format, the frame ring at any other), the three workers (the capture
// thread, the generator and the painter), the painter's taps (every sample or frame for a recording, the
// latest samples for the spectrum), the format the workers record at and the sound device they record from;
// beside them, the output (Output.h).
//
// The session starts and stops a source, makes the workers anew for another format or after a failure, and
// keeps the settings every new painter and generator takes (time span, trigger, waveform, pacing). The
// painter's sweeps leave through the sink it is given (the window's trace), so a test can drive a session
// with a sink of its own. It knows nothing of Qt: what the user must see (a failure, a capture that ended)
// reaches whoever made it through TEvents, on the GUI thread.
//
// All of it is called on the GUI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CaptureFormat.h"
#include "GeneratorLock.h"
#include "GeneratorSignal.h"
#include "GeneratorThread.h"
#include "Output.h"
#include "PainterThread.h"
#include "Settings.h"
#include "SweepGatherer.h"
#include "WaveInThread.h"

class SampleRing;
class TFrameRing;
class TRoad;
class TFrameTap;
class TStreamTap;
class TSweepSink;

namespace platform::audio {
class WaveInDriver;
}

class TSession {
  public:
    // What Start starts: the capture of the sound device's input, or the generator's test signal.
    enum class TSource : uint8_t { AudioInput, Generator };

    // What the session tells its owner, on the GUI thread. Any of them may be left empty.
    struct TEvents {
        // A failing device call, to be shown to the user; the capture thread waits until it returns.
        TShowFailure showCaptureFailure;
        // A failure ended the capture thread, its failures shown: the session is stopped. The next Start of
        // "Audio Input" makes a new capture thread, which opens the device afresh.
        std::function<void()> captureEnded;
        // The painter or the generator ended on an exception: the session has closed the ring and stopped.
        // The next Start makes the workers anew.
        std::function<void(const std::string& message)> workerFailed;
        // The workers were made anew, at this format.
        std::function<void(const TCaptureFormat& format)> workersRenewed;
        // The time base took another step (settings::kTimeBase): chosen, or moved to the shortest span a
        // new format offers.
        std::function<void(int step)> timeBaseChanged;
    };

    // Makes the taps and the workers at the default format, the painter's sweeps going to `sink`, which
    // outlives the session. The sound device is the one installed now.
    explicit TSession(TSweepSink& sink, TEvents events = {});
    // Ends the workers in the order that never deadlocks (see EndWorkers).
    ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // Starts `source` (nothing while running), making the workers anew first if they failed or record
    // another format than the one chosen.
    void Start(TSource source);
    // Stops the source that Start started (nothing while stopped).
    void Stop();
    // From Start until Stop, a failure, or a capture that a failure ended.
    bool Running() const { return running; }

    // The format to record at: while stopped the workers are made anew for it at once, while running at the
    // next Start.
    void SetFormat(const TCaptureFormat& format);
    // The format the workers record and generate at.
    const TCaptureFormat& Format() const { return workersFormat; }
    // Ends the workers and makes them anew at the format chosen, with the settings kept.
    void RenewWorkers();
    // The sound device's input device was chosen anew (WaveInDriver::ChooseInputDevice): while recording
    // "Audio Input", the capture ends and starts again on it, so that what is plotted is what the user
    // chose; a failure to open it is shown and ends the capture as at Start. Stopped, the next Start opens
    // it.
    void InputDeviceChosen();

    // The settings, kept for every new worker and applied to the present ones at once.
    // Waveform of the generator.
    void SetWaveform(TGeneratorThread::Waveform waveform);
    // Time-span code 0..4, the panel's entries (TPainterThread::SetTimeBase): the time base's step of that
    // span.
    void SetTimeSpan(int code);
    // The time base: the step of settings::kTimeBase the painter's sweeps span. A step shorter than the
    // shortest the workers' format offers (settings::ShortestTimeBaseStep) is taken as that one, and so is
    // the step chosen when the workers are made anew at such a format; a step beyond the table changes
    // nothing. Spans from settings::kLeastRollSpanUs on roll while the trigger is "Ausente".
    void SetTimeBaseStep(int step);
    int TimeBaseStep() const { return timeBaseStep; }
    // The shortest step at the workers' format.
    int ShortestTimeBaseStep() const;
    // Whether the time base rolls with the trigger set now.
    bool Rolls() const;
    // The whole trigger (type, level, channel, position, band, mode, hold-off), as one value: the painter
    // takes it whole.
    void SetTrigger(const TTriggerSettings& settings);
    const TTriggerSettings& Trigger() const { return trigger; }
    // Each channel's AC coupling and inversion, before the trigger and the sweep (ChannelConditioning.h); and
    // whether a channel's AC coupling is still settling in the present painter.
    void SetConditioning(const TConditioning& settings);
    bool AcSettling(int channel) const;

    // A recording of the generator lasts as long as the time it ran: while one runs the generator keeps to
    // the sample rate.
    void PaceForRecording(bool recording);

    // Frames the device dropped since the capture thread's last open.
    uint64_t LostFrames() const;

    // The painter's taps: they live as long as the session, across renewals. The frame tap carries every
    // format's frames (the default format's as frames of one 8-bit channel).
    TFrameTap& FrameTap() { return *frameTap; }
    // Shared, as the spectrum window may outlive the session.
    const std::shared_ptr<TStreamTap>& StreamTap() const { return streamTap; }
    // The sound device the capture thread records from.
    const std::shared_ptr<platform::audio::WaveInDriver>& Device() const { return device; }

    // The output: its device and format, its start and stop with fades, and the signal it plays. It runs
    // apart from the sources: recording and playing start and stop independently, each at its own format.
    // Off until started.
    TOutput& Output() { return output; }
    // The function generator the output plays unless handed another signal.
    generator::TFunctionGenerator& FunctionGenerator() { return generatorSignal.Generator(); }
    TGeneratorSignal& GeneratorSignal() { return generatorSignal; }
    // Plays the function generator at the output's format (its rate, and dither for 16 bits): WAVE_OK, or
    // why not (TOutput::Start).
    uint32_t StartGenerator();

    // The trigger on the generator (settings::kGeneratorTrigger): works out afresh where the played signal's
    // periods arrive at the input, for the painter to begin its sweeps there. Called a few times a second
    // while recording and playing. The two streams' frames are put side by side once both have run for half
    // a second: the output's clock tells when one of its frames was heard, the input's (the earliest arrival
    // of the painter's frames) which input frame came in at that moment. From then on frames are counted,
    // not timed, so every sweep begins at the same point of the period, until either stream starts again or
    // loses frames.
    void FollowGenerator();
    // The round trip when the streams were last put side by side: the output's latency (from a frame's
    // rendering until it is heard) and the input's (on average, from the earliest arrival of a frame until
    // the painter has it). None before.
    std::optional<std::chrono::microseconds> RoundTripLatency() const { return roundTrip; }
    TGeneratorLock& GeneratorLock() { return generatorLock; }

    // The present workers and ring, for tests and benchmarks: a renewal replaces them. One of the two rings
    // is null, as the format is the default or not.
    TWaveInThread& Capture() { return *waveInThread; }
    TGeneratorThread& Generator() { return *generatorThread; }
    TPainterThread& Painter() { return *painterThread; }
    SampleRing* Ring() { return ring.get(); }
    TFrameRing* FrameRing() { return frameRing.get(); }

  private:
    void MakeWorkers();
    std::unique_ptr<TRoad> MakeRoad();
    void EndWorkers();
    void CloseRing();
    std::unique_ptr<TWaveInThread> NewWaveInThread();
    void StartCapture();
    void ApplySettings();
    void WorkerFailed(const std::string& message);
    void CaptureEnded();

    TSweepSink& sink;
    const TEvents events;
    const std::shared_ptr<platform::audio::WaveInDriver> device;
    TGeneratorSignal generatorSignal;  // before the output, which stops playing it before it goes
    TOutput output;

    // Before the rings and workers, so that they go after them.
    TGeneratorLock generatorLock;
    std::unique_ptr<TFrameTap> frameTap;
    std::shared_ptr<TStreamTap> streamTap;

    TCaptureFormat chosenFormat;
    TCaptureFormat workersFormat;
    std::unique_ptr<SampleRing> ring;
    std::unique_ptr<TFrameRing> frameRing;
    std::unique_ptr<TRoad> road;  // through one of the two rings
    std::unique_ptr<TWaveInThread> waveInThread;
    std::unique_ptr<TPainterThread> painterThread;
    std::unique_ptr<TGeneratorThread> generatorThread;

    bool running = false;
    TSource started = TSource::AudioInput;
    bool captureEnded = false;   // a failure ended the capture thread
    bool workersFailed = false;  // an exception ended the painter or the generator
    bool ending = false;         // EndWorkers is under way

    // The settings every new worker takes. The painter's own time span is 200 ms until told otherwise.
    TGeneratorThread::Waveform waveform = TGeneratorThread::WAVEFORM_SINE;
    int timeBaseStep = settings::TimeBaseStepOfPanel(settings::kTimeSpan.Count() - 1);
    TTriggerSettings trigger;
    TConditioning conditioning;
    bool paced = false;

    // How the input's frames stand against the output's, once put side by side (FollowGenerator).
    struct TStreamsSideBySide {
        bool made = false;
        double inputFrame = 0;   // the painter's frame that came in
        double outputFrame = 0;  // when this frame of the output's stream was heard
        int outputStarts = 0;
        uint64_t lost = 0, underruns = 0;
    };
    TStreamsSideBySide sideBySide;
    std::optional<std::chrono::microseconds> roundTrip;
    void ForgetSideBySide();
};
