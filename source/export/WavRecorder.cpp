#include "WavRecorder.h"

#include <chrono>

#include "Constants.h"
#include "FrameTap.h"
#include "WavFile.h"
#include "platform/Assertions.h"

namespace {

constexpr auto kWriteInterval = std::chrono::milliseconds(20);
constexpr auto kSyncInterval = std::chrono::seconds(1);

}  // namespace

TWavRecorder::TWavRecorder(TFrameTap& painterTap, const QString& name, const TCaptureFormat& captureFormat,
                           size_t tapSamples)
    : WorkerThread(false), tap(painterTap), format(captureFormat), fileName(name) {
    // The file first: a name that cannot be written fails here, before the painter copies anything.
    file = std::make_unique<TWavFile>(fileName, format);
    // Not value-initialised: the pages are touched only as the tap fills them.
    frameBuffer.reset(new int16_t[tapSamples]);
    tap.Open({frameBuffer.get(), tapSamples});
    StartThread("wav recorder");
}

TWavRecorder::~TWavRecorder() {
    // The painter stops copying first, so that what the writer takes last is all there will be.
    tap.Close();
    {
        std::lock_guard lock(stopMutex);
        stopping = true;
    }
    stopRequested.notify_one();
    EndThread();
}

int64_t TWavRecorder::SamplesDropped() const { return tap.Dropped() / format.channels; }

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

bool TWavRecorder::WriteWhatTheTapHolds() {
    bool ok = true;
    tap.Read([&](std::span<const int16_t> samples) {
        if (!ok) return;
        // 8-bit samples travel shifted up to 16 bits; the file takes them back down for an 8-bit file, as
        // unsigned bytes with 128 the middle (the inverse of the capture's conversion).
        int64_t written = 0;
        ok = file->WriteSamples(samples.data(), samples.size(), written);
        samplesWritten.fetch_add(written / format.channels, std::memory_order_relaxed);
    });
    return ok;
}

void TWavRecorder::Fail() {
    // The painter stops copying; the file keeps what it holds, under a header that counts it.
    tap.Close();
    failure = file->Error();
    file->Close();
    failed.store(true, std::memory_order_release);
}
