// Recording to a WAV file: every frame the painter takes, from the moment the recorder is made until it
// goes, as 8-bit unsigned mono PCM at 20,000 Hz (or at the capture format's rate, channels and width), in a
// WAV file that turns RF64 past 4 GiB (WavFile.h).
//
// The painter never waits for the disk: it copies each frame into its tap (FrameTap.h), and a writer thread
// of the recorder's own takes what has gathered there every 20 ms and writes it in one go. The tap holds 2^22
// samples: 3.5 minutes at the sound card's 20,000 samples/s, and still seconds at the unpaced generator's
// rate, so the writer may stall that long (a slow disk, a busy machine) without losing a sample. Should it
// fall behind for longer, the painter goes on and the samples that find no room are left out of the file and
// counted (SamplesDropped), never waited for.
//
// The file's header is rewritten after every write, and the data is flushed to the disk every second, so a
// crash or a power loss leaves a playable file of what was written until then. A write error (a full disk)
// stops the recording: the writer closes the tap and the file, which keeps, with a valid header, what was
// written, and reports the failure (Failed, Failure) for the GUI thread to show.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "CaptureFormat.h"
#include "FrameTap.h"
#include "platform/WorkerThread.h"

class TWavFile;

class TWavRecorder : public platform::WorkerThread {
  public:
    static constexpr size_t kDefaultTapSamples = size_t{1} << 22;

    // On the GUI thread: creates `fileName` (replacing a file of that name) with its header and starts
    // recording the frames that `tap` offers, at `format`; `tapSamples` (a power of two) sizes the tap, in
    // samples. Raises platform::Exception "Cannot create file <name>" when the file cannot be created, or
    // "Stream write error ..." when its header cannot be written (the file is then removed). `tap` outlives
    // the recorder.
    TWavRecorder(TFrameTap& tap, const QString& fileName, const TCaptureFormat& format,
                 size_t tapSamples = kDefaultTapSamples);
    // The same at the default format.
    TWavRecorder(TFrameTap& tap, const QString& fileName, size_t tapSamples = kDefaultTapSamples)
        : TWavRecorder(tap, fileName, TCaptureFormat{}, tapSamples) {}
    // Stops recording: closes the tap, writes what it still holds and closes the file.
    ~TWavRecorder() override;

    QString FileName() const { return fileName; }
    const TCaptureFormat& Format() const { return format; }
    // Samples in the file so far (frames: a sample per channel).
    int64_t SamplesWritten() const { return samplesWritten.load(std::memory_order_relaxed); }
    // Samples the painter took but left out of the file because the writer had fallen behind.
    int64_t SamplesDropped() const;
    // True once the writer has stopped on a write error; Failure() then says what happened.
    bool Failed() const { return failed.load(std::memory_order_acquire); }
    QString Failure() const;

  protected:
    void Execute() override;

  private:
    bool WriteWhatTheTapHolds();
    void Fail();

    TFrameTap& tap;
    const TCaptureFormat format;
    const QString fileName;
    std::unique_ptr<int16_t[]> frameBuffer;
    std::unique_ptr<TWavFile> file;
    std::atomic<int64_t> samplesWritten{0};
    std::atomic<bool> failed{false};
    std::string failure;  // written by the writer before `failed`

    std::mutex stopMutex;
    std::condition_variable stopRequested;
    bool stopping = false;
};
