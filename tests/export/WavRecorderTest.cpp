// The WAV recorder on a tap fed by the test as the painter would feed it: the file's format and contents, a
// header that counts the samples while the recording goes on, a full disk (a tiny file system of the test's
// own, and a file-size limit that makes every write past it fail), names that cannot be created, and a writer
// that falls behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <numbers>

#include "FrameTap.h"
#include "WavRecorder.h"
#include "platform/Assertions.h"
#include "support/CoreWaiting.h"
#include "support/QtPrinting.h"
#include "support/WavReading.h"

using testing_support::ReadWav;
using testing_support::WaitUntil;

namespace {

// A known signal: a 1 kHz sine at 20,000 samples/s, peaks at +-100.
std::vector<int8_t> Sine(int count) {
    std::vector<int8_t> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(static_cast<int8_t>(std::lround(100 * std::sin(2 * std::numbers::pi * i / 20.0))));
    return samples;
}

std::vector<int> AsInts(const std::vector<int8_t>& samples, size_t count) {
    return std::vector<int>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count));
}

class WavRecording : public ::testing::Test {
  protected:
    QString InFolder(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }
    void Offer(const std::vector<int8_t>& samples) {
        for (int8_t s : samples) tap.Offer(s);
    }
    QTemporaryDir folder;
    TFrameTap tap;
};

TEST_F(WavRecording, TheFileHoldsEveryOfferedSampleAs8BitUnsignedMonoAt20000Hz) {
    const std::vector<int8_t> signal = Sine(30'000);
    const QString name = InFolder("sine.wav");
    {
        TWavRecorder recorder(tap, name);
        Offer(signal);
        ASSERT_TRUE(WaitUntil([&] { return recorder.SamplesWritten() == 30'000; }));
    }
    tap.Offer(1);  // after the recording: not in the file
    const auto wav = ReadWav(name);
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    EXPECT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.info.samplerate, 20000);
    EXPECT_EQ(wav.info.frames, 30'000);
    EXPECT_EQ(wav.samples, AsInts(signal, signal.size()));
    // 80 bytes of header (44 of a plain WAV file's and the 36 held in reserve for sizes past 4 GiB) and one
    // byte a sample: nothing else.
    EXPECT_EQ(QFileInfo(name).size(), 80 + 30'000);
}

TEST_F(WavRecording, WhileRecordingTheHeaderAlreadyCountsWhatWasWritten) {
    const std::vector<int8_t> signal = Sine(50'001);
    const QString name = InFolder("growing.wav");
    TWavRecorder recorder(tap, name);
    EXPECT_EQ(ReadWav(name).info.frames, 0) << "a valid, empty file from the start";
    for (size_t done = 0; done < signal.size(); done += 10'000) {
        const size_t until = std::min(signal.size(), done + 10'000);
        for (size_t i = done; i < until; ++i) tap.Offer(signal[i]);
        ASSERT_TRUE(WaitUntil([&] { return recorder.SamplesWritten() == static_cast<int64_t>(until); }));
        // As a crash would leave it: the recorder never closed the file.
        const auto wav = ReadWav(name);
        ASSERT_TRUE(wav.opened);
        EXPECT_EQ(wav.info.frames, static_cast<int64_t>(until));
        EXPECT_EQ(wav.samples, AsInts(signal, until));
    }
}

TEST_F(WavRecording, NamesWithSpacesAndNonAsciiLettersAreKept) {
    const QString name = InFolder("gravação do sinal ü 1.wav");
    { TWavRecorder recorder(tap, name); }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              QStringList{QString::fromUtf8("gravação do sinal ü 1.wav")});
    EXPECT_TRUE(ReadWav(name).opened);
}

TEST_F(WavRecording, AWriterThatFallsBehindLeavesSamplesOutAndCountsThem) {
    const std::vector<int8_t> signal = Sine(100'000);
    const QString name = InFolder("small tap.wav");
    TWavRecorder recorder(tap, name, 1024);
    // Far faster than the writer's rounds, every 20 ms: most samples find the 1,024 cells full.
    Offer(signal);
    ASSERT_TRUE(WaitUntil([&] { return recorder.SamplesWritten() + recorder.SamplesDropped() == 100'000; }));
    EXPECT_GT(recorder.SamplesDropped(), 0);
    EXPECT_EQ(ReadWav(name).info.frames, recorder.SamplesWritten());
}

// Names that cannot be created, each a case of its own.
struct Uncreatable {
    const char* what;
    QString name;  // relative to the test's folder
};

class WavRecordingCannotCreate : public WavRecording, public ::testing::WithParamInterface<Uncreatable> {};

TEST_P(WavRecordingCannotCreate, RaisesCannotCreateFileAndLeavesNothing) {
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("a folder.wav")));
    QFile plain(InFolder("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QString name = QDir(folder.path()).filePath(GetParam().name);
    try {
        TWavRecorder recorder(tap, name);
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& failure) {
        EXPECT_EQ(QString::fromStdString(failure.Message()), "Cannot create file " + name);
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_FALSE(tap.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WavRecordingCannotCreate,
    ::testing::Values(Uncreatable{"a folder", QStringLiteral("a folder.wav")},
                      Uncreatable{"inside a regular file", QStringLiteral("plain/take.wav")},
                      Uncreatable{"in a folder that does not exist", QStringLiteral("missing/take.wav")},
                      Uncreatable{"a name longer than the file system takes",
                                  QString(300, QChar('x')) + ".wav"}),
    [](const auto& info) {
        QString name = QString::fromUtf8(info.param.what);
        name.replace(' ', '_');
        return name.toStdString();
    });

TEST_F(WavRecording, ADeviceThatTakesNoByteFailsAtOnceAndIsNotRemoved) {
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), InFolder("full.wav")));
    try {
        TWavRecorder recorder(tap, InFolder("full.wav"));
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& failure) {
        EXPECT_EQ(failure.Message(), "Stream write error: No space left on device");
    }
    EXPECT_TRUE(QFileInfo(InFolder("full.wav")).isSymLink());
    EXPECT_FALSE(tap.IsOpen());
}

// A recording that meets a write error part way: the writer stops and reports it, the painter's tap closes,
// and the file keeps what was written under a header that counts it.
void ExpectStoppedWithWhatWasWritten(TWavRecorder& recorder, TFrameTap& tap,
                                     const std::vector<int8_t>& offered, const char* reason) {
    ASSERT_TRUE(WaitUntil([&] { return recorder.Failed(); }));
    EXPECT_EQ(recorder.Failure(), QString::fromUtf8(reason));
    EXPECT_FALSE(tap.IsOpen()) << "the painter copies nothing more";
    const auto wav = ReadWav(recorder.FileName());
    ASSERT_TRUE(wav.opened);
    EXPECT_GT(wav.info.frames, 0);
    EXPECT_EQ(wav.info.frames, recorder.SamplesWritten());
    EXPECT_EQ(wav.samples, AsInts(offered, wav.samples.size()));
}

TEST_F(WavRecording, AFullDiskStopsTheRecordingAndKeepsWhatWasWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system of the test's own needs root";
    const QString mountPoint = InFolder("tiny");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("tiny")));
    ASSERT_EQ(::mount("scope-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k"), 0)
        << std::strerror(errno);
    const std::vector<int8_t> signal = Sine(200'000);
    {
        TWavRecorder recorder(tap, mountPoint + "/take.wav");
        Offer(signal);
        ExpectStoppedWithWhatWasWritten(recorder, tap, signal, "No space left on device");
        EXPECT_LE(recorder.SamplesWritten(), 64 * 1024);
    }
    EXPECT_EQ(::umount(QFile::encodeName(mountPoint).constData()), 0) << std::strerror(errno);
}

// The same through a limit on the size of the files this process writes: every write past it fails with
// EFBIG, for any user.
TEST_F(WavRecording, AWriteErrorStopsTheRecordingAndKeepsWhatWasWritten) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = original;
    limited.rlim_cur = 50'000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::vector<int8_t> signal = Sine(120'000);
    {
        TWavRecorder recorder(tap, InFolder("limited.wav"));
        Offer(signal);
        ExpectStoppedWithWhatWasWritten(recorder, tap, signal, "File too large");
        EXPECT_EQ(recorder.SamplesWritten(), 50'000 - 80);  // all but the header's 80 bytes
    }
    ::setrlimit(RLIMIT_FSIZE, &original);
    ::signal(SIGXFSZ, previousHandler);
}

}  // namespace

namespace {

TEST_F(WavRecording, FramesOfAnotherFormatAreRecordedAtThatFormat) {
    // 1 kHz on channel 1 and 3 kHz on channel 2, half scale, 16-bit at 48,000 Hz; then the same at 8 bits,
    // where the file's samples are unsigned bytes of the 16-bit values' high byte.
    for (const TCaptureFormat format : {TCaptureFormat{48000, 2, 16}, TCaptureFormat{48000, 2, 8}}) {
        SCOPED_TRACE(std::to_string(format.bits) + "-bit");
        constexpr int kFrames = 12'000;
        std::vector<int16_t> interleaved;
        for (int i = 0; i < kFrames; ++i)
            for (const double hz : {1000.0, 3000.0})
                interleaved.push_back(static_cast<int16_t>(
                    std::lround(16384 * std::sin(2 * std::numbers::pi * hz * i / format.rateHz))));
        if (format.bits == 8)
            for (int16_t& s : interleaved)
                s = static_cast<int16_t>(s / 256 * 256);  // as 8-bit samples travel
        const QString name = InFolder("stereo.wav");
        TFrameTap frames;
        {
            TWavRecorder recorder(frames, name, format);
            for (int i = 0; i < kFrames; ++i) frames.Offer(&interleaved[2 * static_cast<size_t>(i)], 2);
            ASSERT_TRUE(WaitUntil([&] { return recorder.SamplesWritten() == kFrames; }));
        }
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(name).constData(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(info.samplerate, 48000);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.frames, kFrames);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | (format.bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_U8));
        // libsndfile reads 8-bit samples as 16-bit ones, the byte high.
        std::vector<int16_t> read(interleaved.size());
        EXPECT_EQ(sf_read_short(file, read.data(), static_cast<sf_count_t>(read.size())),
                  static_cast<sf_count_t>(read.size()));
        sf_close(file);
        EXPECT_EQ(read, interleaved);
    }
}

}  // namespace
