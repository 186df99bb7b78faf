// Files.h on POSIX systems: open and fcntl, stat and fstat, read and pwrite, fdatasync.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/Files.h"

namespace platform {

namespace {

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    return FileKind::Other;
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd;
    // A negative `fd` is an open that failed and left nothing to close.
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<FileKind> KindOfFileAt(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link to a folder counts as a folder and a link whose target is gone
    // gives nothing.
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return KindOf(status.st_mode);
}

OpenFile OpenFile::CreateForWriting(const std::string& path) {
    // O_NONBLOCK so that even a pipe with no reader is only opened, never waited on; writes then block again.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    // errno is taken at once, before another call can overwrite it.
    if (fd < 0) return OpenFile(-1, errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return OpenFile(fd, 0);
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), error_(other.error_) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        // The file held until now is closed first, or its descriptor would leak. The check above
        // keeps a self-assignment from closing the very file it should keep.
        Close();
        handle_ = std::exchange(other.handle_, -1);
        error_ = other.error_;
    }
    return *this;
}

std::optional<FileKind> OpenFile::Kind() {
    struct stat status {};
    if (::fstat(static_cast<int>(handle_), &status) != 0) {
        error_ = errno;
        return std::nullopt;
    }
    return KindOf(status.st_mode);
}

bool OpenFile::WriteAt(int64_t offset, const uint8_t* bytes, size_t count, size_t& done) {
    done = 0;
    while (done < count) {
        // pwrite may take fewer bytes than asked, so each round goes on from `done`: with 10 bytes
        // at offset 100 and 4 written, the next call writes the last 6 at offset 104.
        const ssize_t put = ::pwrite(static_cast<int>(handle_), bytes + done, count - done,
                                     offset + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A return of 0 is no error to the system and sets no errno, so ENOSPC is supplied
            // here; without leaving the loop it could repeat forever.
            error_ = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

bool OpenFile::SyncToDisk() {
    if (::fdatasync(static_cast<int>(handle_)) == 0 || errno == EINVAL) return true;  // EINVAL: no disk
    error_ = errno;
    return false;
}

void OpenFile::Close() {
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));
    // Marks the file as closed, so that the destructor after an explicit Close does not close a
    // number the system may have given to another file.
    handle_ = -1;
}

BoundedRead ReadRegularFile(const std::string& path, size_t maxBytes) {
    BoundedRead read;
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0) {
        read.error = errno;
        return read;
    }
    if (!S_ISREG(status.st_mode)) {
        read.outcome = BoundedRead::Outcome::NotRegular;
        read.kind = KindOf(status.st_mode);
        return read;
    }
    // Spares reading a file that already states too large a size. One that states 0 passes, and
    // the loop below holds it to the bound.
    if (static_cast<uint64_t>(status.st_size) > maxBytes) {
        read.outcome = BoundedRead::Outcome::TooLarge;
        return read;
    }
    char chunk[64 * 1024];
    // `<=` because a file of exactly `maxBytes` needs one more read to meet its end: with a bound
    // of 10, 10 bytes go round again and get 0 (Read), while 11 leave the loop as TooLarge.
    while (read.contents.size() <= maxBytes) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            read.error = errno;
            // What was read before the error is dropped; `outcome` is still Failed, its initial
            // value.
            read.contents.clear();
            return read;
        }
        if (got == 0) {
            read.outcome = BoundedRead::Outcome::Read;
            return read;
        }
        read.contents.append(chunk, static_cast<size_t>(got));
    }
    read.contents.clear();
    read.outcome = BoundedRead::Outcome::TooLarge;
    return read;
}

}  // namespace platform
