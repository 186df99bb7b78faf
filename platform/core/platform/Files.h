// Files as the system keeps them, for the few places where the program needs more than Qt's files give: a
// file opened without ever waiting on it (a named pipe with nobody at its other end opens at once), the kind
// of file an open file is, writing at an offset, flushing to the disk, and a regular file read whole up to a
// bound.
//
// Failures are told by the C library's error numbers (<cerrno>: ENOENT, EACCES, EAGAIN...), which every
// system's C library knows and std::strerror puts into words. A path is the bytes the system names the file
// by (QFile::encodeName gives them). FilesPosix.cpp implements this on POSIX systems; a Windows build would
// implement the same declarations on its own calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class FileKind { Regular, Folder, Pipe, Socket, Device, Other };

// The kind of file `path` names, links followed; nothing when there is none or it cannot be looked at.
std::optional<FileKind> KindOfFileAt(const std::string& path);

// An open file, closed when it goes.
class OpenFile {
  public:
    // Opens `path` for writing (and reading), made afresh or emptied, without waiting on it: a named pipe
    // that nobody reads opens at once, for the caller to see what it is (Kind) and refuse it. Writes to the
    // open file wait as any write does. IsOpen tells whether it opened, Error why not.
    static OpenFile CreateForWriting(const std::string& path);

    OpenFile() = default;
    ~OpenFile() { Close(); }
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool IsOpen() const { return handle_ >= 0; }
    // The error number of the last call that failed, the open included; 0 while none has.
    int Error() const { return error_; }

    // What the open file itself is: no other file can have taken its name's place since it was opened.
    std::optional<FileKind> Kind();
    // Writes the `count` bytes at `offset` whole, or stops at the first error (a disk that takes nothing more
    // is ENOSPC); `done` counts the bytes written either way.
    bool WriteAt(int64_t offset, const uint8_t* bytes, size_t count, size_t& done);
    // Flushes what was written to the disk; a file that has no disk (a device) has nothing to flush.
    bool SyncToDisk();
    void Close();

  private:
    OpenFile(intptr_t handle, int error) : handle_(handle), error_(error) {}

    intptr_t handle_ = -1;  // the system's number or handle of the open file; -1 when none
    int error_ = 0;
};

// A regular file read whole, or why it was not.
struct BoundedRead {
    enum class Outcome { Read, Failed, NotRegular, TooLarge };
    Outcome outcome = Outcome::Failed;
    std::string contents;  // when Read
    int error = 0;         // when Failed: the error number (EAGAIN for a file that would have waited)
    FileKind kind = FileKind::Other;  // when NotRegular
};

// The contents of `path` (links followed) if it is a regular file of at most `maxBytes`. Nothing here waits
// on the file: it is opened without blocking, so that a pipe with no writer opens at once and a file of the
// system that streams (/proc/kmsg) gives what it holds, or EAGAIN, instead of waiting for more. What it is
// comes from the open file itself, so that no other file can take its place between the look and the read;
// and the size it states is not trusted (a file of /proc states none): reading stops one byte past the bound.
BoundedRead ReadRegularFile(const std::string& path, size_t maxBytes);

}  // namespace platform
