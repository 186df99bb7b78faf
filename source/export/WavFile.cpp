#include "WavFile.h"

#include <QFile>
#include <array>
#include <cstring>

#include "FileWriting.h"
#include "platform/Assertions.h"

namespace {

// "RIFF" or "RF64", its size and "WAVE" (12 bytes); 'JUNK' or 'ds64' (8 + 28); 'fmt ' (8 + 16); "data" and
// its size (8).
constexpr size_t kReserveBytes =
    28;  // ds64: the RIFF size, the data size, the frames (8 bytes each), a table
constexpr size_t kHeaderBytes = 12 + 8 + kReserveBytes + 8 + 16 + 8;
// What a 32-bit size holds; in an RF64 file each of them says "see 'ds64'" instead.
constexpr uint64_t kLargest32BitSize = 0xFFFF'FFFF;

// Lays a header out, little-endian as RIFF is.
class THeaderWriter {
  public:
    void Id(const char (&id)[5]) { Bytes(reinterpret_cast<const uint8_t*>(id), 4); }
    void U16(uint64_t value) { Little(value, 2); }
    void U32(uint64_t value) { Little(value, 4); }
    void U64(uint64_t value) { Little(value, 8); }
    void Zeros(size_t count) { at += count; }
    const std::array<uint8_t, kHeaderBytes>& Bytes() const { return bytes; }

  private:
    void Bytes(const uint8_t* from, size_t count) {
        std::memcpy(bytes.data() + at, from, count);
        at += count;
    }
    void Little(uint64_t value, int width) {
        for (int i = 0; i < width; ++i) bytes[at++] = static_cast<uint8_t>(value >> (8 * i));
    }

    std::array<uint8_t, kHeaderBytes> bytes{};
    size_t at = 0;
};

// The header of a file of `dataBytes` of samples of `format` followed by `padBytes`.
std::array<uint8_t, kHeaderBytes> Header(const TCaptureFormat& format, int64_t dataBytes, int64_t padBytes) {
    const uint64_t riffBytes = kHeaderBytes - 8 + static_cast<uint64_t>(dataBytes + padBytes);
    const bool rf64 = riffBytes > kLargest32BitSize;
    const uint32_t bytesPerFrame = format.channels * format.bits / 8u;
    THeaderWriter header;
    header.Id(rf64 ? "RF64" : "RIFF");
    header.U32(rf64 ? kLargest32BitSize : riffBytes);
    header.Id("WAVE");
    if (rf64) {
        header.Id("ds64");
        header.U32(kReserveBytes);
        header.U64(riffBytes);
        header.U64(static_cast<uint64_t>(dataBytes));
        header.U64(static_cast<uint64_t>(dataBytes) / bytesPerFrame);
        header.U32(0);  // no table of other chunks' sizes
    } else {
        header.Id("JUNK");
        header.U32(kReserveBytes);
        header.Zeros(kReserveBytes);
    }
    header.Id("fmt ");
    header.U32(16);
    header.U16(1);  // PCM
    header.U16(format.channels);
    header.U32(format.rateHz);
    header.U32(format.rateHz * bytesPerFrame);
    header.U16(bytesPerFrame);
    header.U16(format.bits);
    header.Id("data");
    header.U32(rf64 ? kLargest32BitSize : static_cast<uint64_t>(dataBytes));
    return header.Bytes();
}

void RemoveIfRegular(platform::OpenFile& file, const QString& name) {
    if (file.Kind() == platform::FileKind::Regular) QFile::remove(name);
}

}  // namespace

TWavFile::TWavFile(const QString& name, const TCaptureFormat& captureFormat) : format(captureFormat) {
    // Opened without waiting, so that even a pipe with no reader is only looked at, never waited on.
    file = platform::OpenFile::CreateForWriting(QFile::encodeName(name).toStdString());
    if (!file.IsOpen()) throw platform::Exception("Cannot create file " + name.toStdString());
    if (IsPipeOrSocket(file)) {
        file.Close();
        CannotWriteToPipeOrSocket(name);
    }
    if (!WriteHeader(0)) {
        const std::string reason = Error();
        RemoveIfRegular(file, name);
        file.Close();
        throw platform::Exception("Stream write error: " + reason);
    }
}

bool TWavFile::Write(const uint8_t* bytes, size_t count, int64_t& written) {
    size_t done = 0;
    const bool all = file.WriteAt(kHeaderBytes + dataBytes, bytes, count, done);
    dataBytes += static_cast<int64_t>(done);
    written = static_cast<int64_t>(done);
    // After a failed write too: what did reach the file stays counted.
    const bool counted = WriteHeader(0);
    return all && counted;
}

bool TWavFile::WriteSamples(const int16_t* samples, size_t count, int64_t& written) {
    // As libsndfile converts: an 8-bit sample is the high byte of the 16-bit one, 128 the middle.
    const size_t width = format.bits / 8u;
    scratch.resize(count * width);
    for (size_t i = 0; i < count; ++i) {
        const auto sample = static_cast<uint16_t>(samples[i]);
        if (width == 1) {
            scratch[i] = static_cast<uint8_t>((sample >> 8) ^ 0x80);
        } else {
            scratch[2 * i] = static_cast<uint8_t>(sample);
            scratch[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
        }
    }
    int64_t bytes = 0;
    const bool all = Write(scratch.data(), scratch.size(), bytes);
    written = bytes / static_cast<int64_t>(width);
    return all;
}

bool TWavFile::SyncToDisk() { return file.SyncToDisk(); }

std::string TWavFile::Error() const { return std::strerror(file.Error()); }

void TWavFile::Close() {
    if (!file.IsOpen()) return;
    // A chunk's contents are of even length: an odd count of bytes takes a zero after it.
    const uint8_t pad = 0;
    size_t padded = 0;
    if (dataBytes % 2 == 1) file.WriteAt(kHeaderBytes + dataBytes, &pad, 1, padded);
    WriteHeader(static_cast<int64_t>(padded));
    file.Close();
}

bool TWavFile::WriteHeader(int64_t padBytes) {
    const std::array<uint8_t, kHeaderBytes> header = Header(format, dataBytes, padBytes);
    size_t done = 0;
    return file.WriteAt(0, header.data(), header.size(), done);
}
