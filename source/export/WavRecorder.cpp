#include "WavRecorder.h"

#include <chrono>
#include <vector>

#include "Constants.h"
#include "SampleTap.h"
#include "WavFile.h"
#include "platform/Assertions.h"

namespace {

constexpr auto kWriteInterval = std::chrono::milliseconds(20);
constexpr auto kSyncInterval = std::chrono::seconds(1);

}  // namespace

TWavRecorder::TWavRecorder(TSampleTap& tap, const QString& name, size_t tapSamples)
    : WorkerThread(false), sampleTap(&tap), fileName(name) {
    // The file first: a name that cannot be written fails here, before the painter copies anything.
    file = std::make_unique<TWavFile>(fileName, format);
    // Not value-initialised: the pages are touched only as the tap fills them.
    sampleBuffer.reset(new int8_t[tapSamples]);
    tap.Open({sampleBuffer.get(), tapSamples});
    StartThread("wav recorder");
}

TWavRecorder::TWavRecorder(TFrameTap& tap, const QString& name, const TCaptureFormat& captureFormat,
                           size_t tapSamples)
    : WorkerThread(false), frameTap(&tap), format(captureFormat), fileName(name) {
    file = std::make_unique<TWavFile>(fileName, format);
    frameBuffer.reset(new int16_t[tapSamples]);
    tap.Open({frameBuffer.get(), tapSamples});
    StartThread("wav recorder");
}

void TWavRecorder::CloseTap() {
    if (sampleTap) sampleTap->Close();
    if (frameTap) frameTap->Close();
}

TWavRecorder::~TWavRecorder() {
    // The painter stops copying first, so that what the writer takes last is all there will be.
    CloseTap();
    {
        std::lock_guard lock(stopMutex);
        stopping = true;
    }
    stopRequested.notify_one();
    EndThread();
}

int64_t TWavRecorder::SamplesDropped() const {
    return sampleTap ? sampleTap->Dropped() : frameTap->Dropped() / format.channels;
}

QString TWavRecorder::Failure() const { return Failed() ? QString::fromStdString(failure) : QString(); }

void TWavRecorder::Execute() {
    auto lastSync = std::chrono::steady_clock::now();
    std::unique_lock lock(stopMutex);
    for (;;) {
        const bool last = stopRequested.wait_for(lock, kWriteInterval, [this] { return stopping; });
        lock.unlock();
        if (!WriteWhatTheTapHolds()) return Fail();
        if (last) break;
        if (std::chrono::steady_clock::now() - lastSync >= kSyncInterval) {
            if (!file->SyncToDisk()) return Fail();
            lastSync = std::chrono::steady_clock::now();
        }
        lock.lock();
    }
    file->Close();
}

bool TWavRecorder::WriteWhatTheTapHolds() { return sampleTap ? WriteSamples() : WriteFrames(); }

bool TWavRecorder::WriteFrames() {
    bool ok = true;
    frameTap->Read([&](std::span<const int16_t> samples) {
        if (!ok) return;
        // 8-bit samples travel shifted up to 16 bits; the file takes them back down for an 8-bit file.
        int64_t written = 0;
        ok = file->WriteSamples(samples.data(), samples.size(), written);
        samplesWritten.fetch_add(written / format.channels, std::memory_order_relaxed);
    });
    return ok;
}

bool TWavRecorder::WriteSamples() {
    bool ok = true;
    sampleTap->Read([&](std::span<const int8_t> samples) {
        if (!ok) return;
        // A WAV file's 8-bit samples are unsigned, 128 the middle: the inverse of the capture's conversion.
        std::vector<uint8_t>& bytes = scratch;
        bytes.resize(samples.size());
        for (size_t i = 0; i < samples.size(); ++i) bytes[i] = static_cast<uint8_t>(samples[i]) ^ 0x80;
        int64_t written = 0;
        ok = file->Write(bytes.data(), bytes.size(), written);
        samplesWritten.fetch_add(written, std::memory_order_relaxed);
    });
    return ok;
}

void TWavRecorder::Fail() {
    // The painter stops copying; the file keeps what it holds, under a header that counts it.
    CloseTap();
    failure = file->Error();
    file->Close();
    failed.store(true, std::memory_order_release);
}
