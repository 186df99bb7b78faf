// The WAV file a recording writes: PCM samples after a header of 80 bytes, both written here on a descriptor
// of the file's own, so that every error is known by its errno and the data can be flushed to the disk.
//
// A RIFF header counts the file's bytes in 32 bits, which holds 4 GiB: 6.2 hours of 16-bit stereo at
// 48,000 Hz, 93 minutes at 192,000 Hz, 2.5 days of 8-bit mono at 20,000 Hz. Up to that the file is a plain
// PCM WAV file whose header keeps, after "WAVE", a 'JUNK' chunk of 28 zero bytes in reserve. Past it the
// file becomes RF64 (EBU Tech 3306), which libsndfile, sox and ffmpeg read at its true length: "RIFF" turns
// "RF64", the 32-bit sizes all ones, and the reserve the 'ds64' chunk of the same size that holds the 64-bit
// ones, so that no sample moves. Readers of plain WAV skip a 'JUNK' chunk as any chunk they do not know.
//
// The header is rewritten after every write, so that the file always counts what it holds.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "CaptureFormat.h"
#include "platform/Files.h"

class TWavFile {
  public:
    // Creates `fileName` (replacing a file of that name) with the header of an empty file of `format`.
    // Raises platform::Exception "Cannot create file <name>" when it cannot be created (or is a pipe or a
    // socket), or "Stream write error: <reason>" when the header cannot be written (a regular file is then
    // removed: nothing of the recording is in it).
    TWavFile(const QString& fileName, const TCaptureFormat& format);
    ~TWavFile() { Close(); }
    TWavFile(const TWavFile&) = delete;
    TWavFile& operator=(const TWavFile&) = delete;

    // Appends `count` bytes of samples as the file holds them; false, with Error() saying why, when not all
    // of them were written. `written` receives how many were; the header counts them either way.
    bool Write(const uint8_t* bytes, size_t count, int64_t& written);
    // Appends `count` 16-bit samples (frames of them interleaved) at the file's width: an 8-bit file keeps
    // each one's high byte, made unsigned. As Write, `written` counting samples.
    bool WriteSamples(const int16_t* samples, size_t count, int64_t& written);
    bool SyncToDisk();
    std::string Error() const;
    // Pads the data to an even length, writes the final header and closes; losing nothing already written.
    void Close();

    // For tests: the next write lands `count` bytes further on, past a hole that reads as zeros, so that the
    // sizes of hours of recording are reached in a sparse file without writing them.
    void SkipAhead(int64_t count) { dataBytes += count; }

  private:
    bool WriteHeader(int64_t padBytes);

    const TCaptureFormat format;
    platform::OpenFile file;
    int64_t dataBytes = 0;
    std::vector<uint8_t> scratch;  // samples converted to the file's bytes
};
