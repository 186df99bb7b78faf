/*
 * Checks how platform::KindOfFileAt, OpenFile and ReadRegularFile treat regular files, folders,
 * links, pipes, sockets and devices on a real file system. For each test the fixture builds a
 * fresh temporary folder holding one entry of each kind it can create, and the tests take the
 * devices and a /proc file from the system itself. Two tests run tables of cases through one call,
 * and the other two follow an OpenFile from creation through writing and syncing. The pipe has no
 * process at its other end, so a call that waited for one would hang the test.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/Files.h"

namespace {

using platform::BoundedRead;
using platform::FileKind;

// A temporary folder of the test's own, with a file of each kind in it, removed with it.
class Files : public testing::Test {
  protected:
    // A failed ASSERT here returns at once and the test body is skipped, but TearDown still runs,
    // so it has to cope with a half-built fixture.
    void SetUp() override {
        // A writable array, since mkdtemp puts the name it chose over the X's in place.
        char pattern[] = "/tmp/files-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        Regular("regular", "twelve bytes");
        ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
        ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
        ASSERT_EQ(::symlink(Path("folder").c_str(), Path("link-to-folder").c_str()), 0);
        // The member hides the system call's name inside this class, hence the leading :: on the
        // call.
        socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketPath = Path("socket");
        // Strictly less, because strcpy also writes the terminating zero.
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, socketPath.c_str());
        // It is bind that creates the socket's entry in the folder; nothing needs to listen on it.
        ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override {
        if (socket >= 0) ::close(socket);
        // Removes the link itself without following it.
        std::filesystem::remove_all(folder);
    }

    std::string Path(const std::string& name) const { return folder + "/" + name; }
    // The stream is a temporary, destroyed at the end of the statement, so the contents are
    // flushed and the file closed before a test looks at it.
    void Regular(const std::string& name, const std::string& contents) {
        std::ofstream(Path(name), std::ios::binary) << contents;
    }

    std::string folder;
    // -1 while no socket has been made, which TearDown tests before closing.
    int socket = -1;
};

TEST_F(Files, TellsTheKindOfEachFileByItsNameLinksFollowed) {
    struct Case {
        const char* name;
        std::string path;
        std::optional<FileKind> kind;
    };
    const Case cases[] = {
        {"a regular file", Path("regular"), FileKind::Regular},
        {"a folder", Path("folder"), FileKind::Folder},
        {"a link to a folder", Path("link-to-folder"), FileKind::Folder},
        {"a named pipe", Path("pipe"), FileKind::Pipe},
        {"a socket", Path("socket"), FileKind::Socket},
        {"a device", "/dev/null", FileKind::Device},
        {"no file at all", Path("missing"), std::nullopt},
    };
    for (const Case& row : cases) EXPECT_EQ(platform::KindOfFileAt(row.path), row.kind) << row.name;
}

TEST_F(Files, CreatingForWritingOpensAPipeWithoutAReaderAtOnceAndSaysWhatItIs) {
    // A plain write-only open of a pipe waits for a reader, and a non-blocking one fails with
    // ENXIO; this call must do neither.
    platform::OpenFile pipe = platform::OpenFile::CreateForWriting(Path("pipe"));
    ASSERT_TRUE(pipe.IsOpen()) << std::strerror(pipe.Error());
    EXPECT_EQ(pipe.Kind(), FileKind::Pipe);

    platform::OpenFile file = platform::OpenFile::CreateForWriting(Path("regular"));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Kind(), FileKind::Regular);
    // SetUp left twelve bytes here, so a size of 0 shows that opening alone emptied the file.
    EXPECT_EQ(std::filesystem::file_size(Path("regular")), 0u) << "an existing file is emptied";
    const uint8_t bytes[] = {'a', 'b', 'c'};
    size_t done = 0;
    EXPECT_TRUE(file.WriteAt(5, bytes, sizeof bytes, done));
    EXPECT_EQ(done, 3u);
    EXPECT_TRUE(file.SyncToDisk());
    file.Close();
    // Three bytes from offset 5 end at 8; had the offset been ignored the size would be 3.
    EXPECT_EQ(std::filesystem::file_size(Path("regular")), 8u) << "written at the offset, after a hole";

    platform::OpenFile inMissingFolder = platform::OpenFile::CreateForWriting(Path("missing/file"));
    EXPECT_FALSE(inMissingFolder.IsOpen());
    EXPECT_EQ(inMissingFolder.Error(), ENOENT);
}

TEST_F(Files, AFullDeviceFailsTheWriteWithItsErrorAndADeviceWithoutADiskSyncs) {
    platform::OpenFile full = platform::OpenFile::CreateForWriting("/dev/full");
    ASSERT_TRUE(full.IsOpen());
    const uint8_t bytes[64] = {};
    // Starts at 1 so that the 0 expected below must have been stored by the failed call.
    size_t done = 1;
    EXPECT_FALSE(full.WriteAt(0, bytes, sizeof bytes, done));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(full.Error(), ENOSPC);

    platform::OpenFile null = platform::OpenFile::CreateForWriting("/dev/null");
    ASSERT_TRUE(null.IsOpen());
    EXPECT_EQ(null.Kind(), FileKind::Device);
    // fsync on such a device fails with EINVAL, which SyncToDisk must not pass on as a failure.
    EXPECT_TRUE(null.SyncToDisk()) << std::strerror(null.Error());
}

TEST_F(Files, ReadsARegularFileUpToItsBoundAndSaysWhyNotOtherwise) {
    Regular("ten", "0123456789");
    Regular("empty", "");
    // error counts only in Failed rows and kind only in NotRegular rows; elsewhere 0 and Other are
    // fillers that are not compared.
    struct Case {
        const char* name;
        std::string path;
        size_t bound;
        BoundedRead::Outcome outcome;
        std::string contents;
        int error;
        FileKind kind;
    };
    using Outcome = BoundedRead::Outcome;
    const Case cases[] = {
        {"a file as long as the bound", Path("ten"), 10, Outcome::Read, "0123456789", 0, FileKind::Other},
        {"an empty file", Path("empty"), 10, Outcome::Read, "", 0, FileKind::Other},
        {"a file one byte past the bound", Path("ten"), 9, Outcome::TooLarge, "", 0, FileKind::Other},
        // A file of /proc states a size of 0: only the reading finds it longer than the bound.
        {"a file that states no size", "/proc/self/maps", 10, Outcome::TooLarge, "", 0, FileKind::Other},
        {"no file at all", Path("missing"), 10, Outcome::Failed, "", ENOENT, FileKind::Other},
        {"a folder", Path("link-to-folder"), 10, Outcome::NotRegular, "", 0, FileKind::Folder},
        // Opened for reading with blocking, it would wait for a writer for ever (the test until its
        // time-out).
        {"a pipe without a writer", Path("pipe"), 10, Outcome::NotRegular, "", 0, FileKind::Pipe},
        {"a device", "/dev/zero", 10, Outcome::NotRegular, "", 0, FileKind::Device},
    };
    for (const Case& row : cases) {
        const BoundedRead read = platform::ReadRegularFile(row.path, row.bound);
        EXPECT_EQ(read.outcome, row.outcome) << row.name;
        // Compared in every row, so a refused or failed read must leave contents empty: ten bytes
        // against a bound of 9 give none, not the first nine.
        EXPECT_EQ(read.contents, row.contents) << row.name;
        if (row.outcome == Outcome::Failed) {
            EXPECT_EQ(read.error, row.error) << row.name;
        }
        if (row.outcome == Outcome::NotRegular) {
            EXPECT_EQ(read.kind, row.kind) << row.name;
        }
    }
}

}  // namespace
