#include "WavRecorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "Constants.h"
#include "FileWriting.h"
#include "SampleTap.h"
#include "platform/Assertions.h"

namespace {

constexpr auto kWriteInterval = std::chrono::milliseconds(20);
constexpr auto kSyncInterval = std::chrono::seconds(1);

}  // namespace

// The open WAV file: a descriptor of our own, so that its errors are known by their errno and the data can be
// flushed to the disk, with libsndfile writing the format through virtual I/O on it.
class TWavFile {
  public:
    TWavFile(const QString& name, const TCaptureFormat& capture) {
        // Opened without waiting, so that even a pipe with no reader is only looked at, never waited on.
        fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK,
                    0666);
        if (fd < 0) throw platform::Exception("Cannot create file " + name.toStdString());
        if (IsPipeOrSocket(fd)) {
            ::close(fd);
            fd = -1;
            CannotWriteToPipeOrSocket(name);
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
        SF_INFO format{};
        format.samplerate = static_cast<int>(capture.rateHz);
        format.channels = capture.channels;
        format.format = SF_FORMAT_WAV | (capture.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
        sound = sf_open_virtual(&io, SFM_WRITE, &format, this);
        // libsndfile writes the header as it opens, but does not fail the open when that write fails.
        if (!sound || lastErrno) {
            const std::string reason = lastErrno ? std::strerror(lastErrno) : sf_strerror(nullptr);
            if (sound) sf_close(sound);
            sound = nullptr;
            RemoveIfRegular(name);
            throw platform::Exception("Stream write error: " + reason);
        }
        // After every write the header is rewritten to count what the file holds, so that it stays playable.
        sf_command(sound, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    }
    ~TWavFile() { Close(); }

    // Writes `count` bytes; false, with Error() saying why, when not all of them were written. `written`
    // receives how many were.
    bool Write(const uint8_t* bytes, size_t count, int64_t& written) {
        written = sf_write_raw(sound, bytes, static_cast<sf_count_t>(count));
        return written == static_cast<int64_t>(count);
    }
    // Writes `count` 16-bit samples, frames of them interleaved; as Write.
    bool WriteSamples(const int16_t* samples, size_t count, int64_t& written) {
        written = sf_write_short(sound, samples, static_cast<sf_count_t>(count));
        return written == static_cast<int64_t>(count);
    }
    bool SyncToDisk() {
        if (::fdatasync(fd) == 0 || errno == EINVAL) return true;  // EINVAL: a device that has no disk
        lastErrno = errno;
        return false;
    }
    std::string Error() const { return lastErrno ? std::strerror(lastErrno) : sf_strerror(sound); }

    // Writes the final header (the last of many) and closes; a failure here loses nothing already written.
    void Close() {
        if (sound) sf_close(sound);
        sound = nullptr;
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

  private:
    void RemoveIfRegular(const QString& name) {
        struct stat status {};
        const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
        ::close(fd);
        fd = -1;
        if (regular) QFile::remove(name);  // nothing of the recording is in it
    }

    static TWavFile& Of(void* self) { return *static_cast<TWavFile*>(self); }
    static sf_count_t Length(void* self) {
        struct stat status {};
        return ::fstat(Of(self).fd, &status) == 0 ? status.st_size : -1;
    }
    static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
        return ::lseek(Of(self).fd, offset, whence);
    }
    static sf_count_t Tell(void* self) { return ::lseek(Of(self).fd, 0, SEEK_CUR); }
    static sf_count_t Read(void* into, sf_count_t count, void* self) {
        const ssize_t got = ::read(Of(self).fd, into, static_cast<size_t>(count));
        return got < 0 ? 0 : got;
    }
    // Writes all of it or stops at the first error, keeping its errno.
    static sf_count_t Write(const void* bytes, sf_count_t count, void* self) {
        TWavFile& file = Of(self);
        sf_count_t done = 0;
        while (done < count) {
            const ssize_t put =
                ::write(file.fd, static_cast<const char*>(bytes) + done, static_cast<size_t>(count - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                file.lastErrno = put < 0 ? errno : ENOSPC;
                break;
            }
            done += put;
        }
        return done;
    }

    int fd = -1;
    SNDFILE* sound = nullptr;
    int lastErrno = 0;
};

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
        // 8-bit samples travel shifted up to 16 bits; libsndfile takes them back down for an 8-bit file.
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
