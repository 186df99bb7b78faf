// The WAV file a recording writes, on its own: its header read back byte by byte and through libsndfile, for
// a short file and for files on either side of the 4 GiB a RIFF header can count. Those are reached
// by skipping ahead over a hole between a few real samples at each end: a sparse file that costs the disk a
// few kilobytes and the test a few milliseconds, removed with the test's folder.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <array>
#include <cstring>
#include <vector>

#include "WavFile.h"
#include "support/QtPrinting.h"

namespace {

// The header's layout, as laid down here: "RIFF" or "RF64" with its size and "WAVE" (12 bytes), "JUNK" or
// "ds64" with 28 bytes of contents (36), "fmt " with 16 (24), and the "data" chunk's own 8.
constexpr int64_t kHeaderBytes = 12 + 36 + 24 + 8;
constexpr int64_t kLargestRiffSize = 0xFFFF'FFFF;

std::vector<uint8_t> ReadBytes(const QString& name, int64_t count) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.read(count);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

uint64_t LittleEndian(const std::vector<uint8_t>& bytes, size_t at, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes.at(at + static_cast<size_t>(i));
    return value;
}

std::string Id(const std::vector<uint8_t>& bytes, size_t at) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// A known signal: a ramp across the 16-bit range, a different value in every sample of every channel.
std::vector<int16_t> Ramp(int frames, int channels, int first) {
    std::vector<int16_t> samples;
    for (int i = 0; i < frames * channels; ++i)
        samples.push_back(static_cast<int16_t>((first + i) * 53 % 65536));
    return samples;
}

// As the file holds it, read back as 16-bit values: an 8-bit sample keeps only its high byte.
std::vector<int16_t> AsStored(std::vector<int16_t> samples, int bits) {
    if (bits == 8)
        for (int16_t& s : samples) s = static_cast<int16_t>((s >> 8) * 256);
    return samples;
}

class WavFile : public ::testing::Test {
  protected:
    QString InFolder(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }
    QTemporaryDir folder;
};

TEST_F(WavFile, AShortFileIsPlainPcmWavWithItsReserveForLargeSizesInAJunkChunk) {
    const QString name = InFolder("short.wav");
    {
        TWavFile file(name, TCaptureFormat{20000, 1, 8});
        int64_t written = 0;
        const std::array<uint8_t, 3> samples{0x83, 0x7C, 0x87};
        ASSERT_TRUE(file.Write(samples.data(), samples.size(), written));
        EXPECT_EQ(written, 3);
    }
    // Worked by hand: byte for byte the file libsndfile's WAV writer makes of these samples (a 44-byte
    // header, the samples and the pad byte that evens the data chunk), with a 36-byte 'JUNK' chunk after
    // "WAVE" and the RIFF size 36 larger.
    const std::vector<uint8_t> expected{
        'R',  'I',  'F',  'F', 76,   0,    0, 0, 'W', 'A', 'V', 'E', 'J', 'U', 'N', 'K', 28, 0, 0, 0,  //
        0,    0,    0,    0,   0,    0,    0, 0, 0,   0,   0,   0,   0,   0,   0,   0,   0,  0, 0, 0,  //
        0,    0,    0,    0,   0,    0,    0, 0, 'f', 'm', 't', ' ', 16,  0,   0,   0,   1,  0, 1, 0,  //
        0x20, 0x4E, 0,    0,   0x20, 0x4E, 0, 0, 1,   0,   8,   0,   'd', 'a', 't', 'a', 3,  0, 0, 0,  //
        0x83, 0x7C, 0x87, 0};
    EXPECT_EQ(ReadBytes(name, 1000), expected);
    SF_INFO info{};
    SNDFILE* sound = sf_open(QFile::encodeName(name).constData(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr);
    sf_close(sound);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    EXPECT_EQ(info.frames, 3);
}

// A file of `dataBytes` of samples: `kEdgeFrames` frames of the ramp, a hole, and `kEdgeFrames` frames more.
struct LargeFile {
    const char* what;
    TCaptureFormat format;
    int64_t dataBytes;
    bool rf64WhileOpen;  // as a crash would leave it
    bool rf64;           // once closed
};

class WavFileLarge : public WavFile, public ::testing::WithParamInterface<LargeFile> {
  protected:
    static constexpr int kEdgeFrames = 1000;
};

// Reads the file's header and checks it counts `dataBytes` of samples at `format`, as RIFF or as RF64.
void ExpectHeader(const QString& name, const TCaptureFormat& format, int64_t dataBytes, bool rf64) {
    const int64_t fileBytes = QFileInfo(name).size();
    const std::vector<uint8_t> header = ReadBytes(name, kHeaderBytes);
    ASSERT_EQ(header.size(), size_t{kHeaderBytes});
    EXPECT_EQ(Id(header, 8), "WAVE");
    if (rf64) {
        // EBU Tech 3306: the 32-bit sizes all ones, the true ones in the 'ds64' chunk that comes first.
        EXPECT_EQ(Id(header, 0), "RF64");
        EXPECT_EQ(LittleEndian(header, 4, 4), 0xFFFF'FFFFu);
        EXPECT_EQ(Id(header, 12), "ds64");
        EXPECT_EQ(LittleEndian(header, 16, 4), 28u);
        EXPECT_EQ(LittleEndian(header, 20, 8), static_cast<uint64_t>(fileBytes - 8)) << "the RIFF size";
        EXPECT_EQ(LittleEndian(header, 28, 8), static_cast<uint64_t>(dataBytes)) << "the data size";
        EXPECT_EQ(LittleEndian(header, 36, 8),
                  static_cast<uint64_t>(dataBytes / (format.channels * format.bits / 8)))
            << "the frames";
        EXPECT_EQ(LittleEndian(header, 44, 4), 0u) << "no table";
        EXPECT_EQ(LittleEndian(header, 76, 4), 0xFFFF'FFFFu) << "the data chunk's size";
    } else {
        EXPECT_EQ(Id(header, 0), "RIFF");
        EXPECT_EQ(LittleEndian(header, 4, 4), static_cast<uint64_t>(fileBytes - 8));
        EXPECT_EQ(Id(header, 12), "JUNK");
        EXPECT_EQ(LittleEndian(header, 16, 4), 28u);
        EXPECT_EQ(LittleEndian(header, 76, 4), static_cast<uint64_t>(dataBytes)) << "the data chunk's size";
    }
    EXPECT_EQ(Id(header, 48), "fmt ");
    EXPECT_EQ(LittleEndian(header, 56, 2), 1u) << "PCM";
    EXPECT_EQ(LittleEndian(header, 58, 2), static_cast<uint64_t>(format.channels));
    EXPECT_EQ(LittleEndian(header, 60, 4), format.rateHz);
    EXPECT_EQ(LittleEndian(header, 70, 2), static_cast<uint64_t>(format.bits));
    EXPECT_EQ(Id(header, 72), "data");
}

// Opens the file with libsndfile and checks its format, its length and the samples at both ends.
void ExpectReadBack(const QString& name, const TCaptureFormat& format, int64_t frames, bool rf64,
                    const std::vector<int16_t>& first, const std::vector<int16_t>& last) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(QFile::encodeName(name).constData(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, (rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) |
                               (format.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16));
    EXPECT_EQ(info.channels, format.channels);
    EXPECT_EQ(info.samplerate, static_cast<int>(format.rateHz));
    EXPECT_EQ(info.frames, frames);
    std::vector<int16_t> read(first.size());
    EXPECT_EQ(sf_read_short(sound, read.data(), static_cast<sf_count_t>(read.size())),
              static_cast<sf_count_t>(read.size()));
    EXPECT_EQ(read, first);
    const sf_count_t lastFrames = static_cast<sf_count_t>(last.size()) / format.channels;
    EXPECT_EQ(sf_seek(sound, frames - lastFrames, SEEK_SET), frames - lastFrames);
    read.assign(last.size(), 0);
    EXPECT_EQ(sf_read_short(sound, read.data(), static_cast<sf_count_t>(read.size())),
              static_cast<sf_count_t>(read.size()));
    EXPECT_EQ(read, last);
    sf_close(sound);
}

TEST_P(WavFileLarge, TheHeaderCountsTheTrueSizesAndLibsndfileReadsTheFileWhole) {
    const LargeFile& c = GetParam();
    const int bytesPerFrame = c.format.channels * c.format.bits / 8;
    const int64_t frames = c.dataBytes / bytesPerFrame;
    const std::vector<int16_t> first = Ramp(kEdgeFrames, c.format.channels, 0);
    const std::vector<int16_t> last = Ramp(kEdgeFrames, c.format.channels, 7);
    const QString name = InFolder("large.wav");
    {
        TWavFile file(name, c.format);
        int64_t written = 0;
        ASSERT_TRUE(file.WriteSamples(first.data(), first.size(), written));
        file.SkipAhead(c.dataBytes - 2 * kEdgeFrames * bytesPerFrame);
        ASSERT_TRUE(file.WriteSamples(last.data(), last.size(), written));
        EXPECT_EQ(written, static_cast<int64_t>(last.size()));
        SCOPED_TRACE("as a crash would leave it: never closed");
        EXPECT_EQ(QFileInfo(name).size(), kHeaderBytes + c.dataBytes);
        ExpectHeader(name, c.format, c.dataBytes, c.rf64WhileOpen);
        ExpectReadBack(name, c.format, frames, c.rf64WhileOpen, AsStored(first, c.format.bits),
                       AsStored(last, c.format.bits));
    }
    SCOPED_TRACE("closed");
    EXPECT_EQ(QFileInfo(name).size(), kHeaderBytes + c.dataBytes + c.dataBytes % 2)
        << "with a pad byte when odd";
    ExpectHeader(name, c.format, c.dataBytes, c.rf64);
    ExpectReadBack(name, c.format, frames, c.rf64, AsStored(first, c.format.bits),
                   AsStored(last, c.format.bits));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &status), 0);
    EXPECT_LT(status.st_blocks * 512, 1 << 20) << "a sparse file: the hole costs no disk";
}

// The boundary: a RIFF header counts the file's bytes after its first 8 in 32 bits, so the largest file it
// describes has 2^32 - 1 + 8 bytes, 2^32 - 1 - 72 of them samples (and a pad byte when those are odd).
INSTANTIATE_TEST_SUITE_P(
    Cases, WavFileLarge,
    ::testing::Values(
        // 4,294,967,220 bytes: 1,073,741,805 frames of 4 bytes, the most under 2^32 - 1 - 72 = 4,294,967,223.
        LargeFile{
            "16-bit stereo, the most a RIFF header counts", {48000, 2, 16}, 4'294'967'220, false, false},
        LargeFile{"16-bit stereo, a frame more", {48000, 2, 16}, 4'294'967'224, true, true},
        LargeFile{"8-bit mono, the most a RIFF header counts", {20000, 1, 8}, 4'294'967'222, false, false},
        // 72 + 4,294,967,223 = 2^32 - 1 while it is open; the pad byte that closing adds tips it over.
        LargeFile{"8-bit mono, a sample more, odd", {20000, 1, 8}, 4'294'967'223, false, true},
        // 4.32 GB at 192,000 Hz: 5,625 s, which a wrapped RIFF header reads as 32.59 s.
        LargeFile{"16-bit stereo at 192000 Hz, 94 minutes", {192000, 2, 16}, 4'320'000'000, true, true},
        LargeFile{"8-bit stereo, past 8 GiB", {44100, 2, 8}, 9'000'000'000, true, true}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
