// Saving the chart's picture: the bitmap as written, and a save that fails (the file cannot be made, the disk
// fills up part-way) leaving what was there before untouched and nothing of its own behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <csignal>
#include <functional>

#include "ChartImageFile.h"
#include "platform/Assertions.h"
#include "support/QtPrinting.h"

namespace {

// The chart view's size at the window's start size, with something in every row and column.
QImage ChartSizedPicture() {
    QImage image(742, 376, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 251));
    return image;
}
// 24 bits a pixel, each row padded to a multiple of 4 bytes: 742 x 3 = 2226 -> 2228; 376 rows; 54 bytes of
// file and info headers.
constexpr qint64 kChartBitmapBytes = 54 + 2228 * 376;

QImage Decoded(const QByteArray& bytes) {
    return QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32);
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(contents), contents.size());
}

// What a save raised: its message, or an empty string.
std::string ErrorOfSaving(const QImage& image, const QString& fileName) {
    try {
        SaveBitmapFile(image, fileName);
    } catch (const platform::Exception& error) {
        return error.Message();
    }
    return {};
}

// A device that takes `budget` bytes, then refuses every write, as a disk does when it fills up.
class FillingDevice : public QIODevice {
  public:
    explicit FillingDevice(qint64 budget) : budget_(budget) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    QByteArray taken;

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        const qint64 room = budget_ - taken.size();
        if (room <= 0) return -1;
        taken.append(data, std::min(room, length));
        return std::min(room, length);
    }

  private:
    qint64 budget_;
};

TEST(WriteBitmap, ADeviceThatTakesEverythingGetsTheWholeBitmap) {
    FillingDevice device(10 * kChartBitmapBytes);
    WriteBitmap(ChartSizedPicture(), device);
    EXPECT_EQ(device.taken.size(), kChartBitmapBytes);
    EXPECT_TRUE(device.taken.startsWith("BM"));
    EXPECT_EQ(Decoded(device.taken), ChartSizedPicture());
}

TEST(WriteBitmap, ADeviceThatFillsUpAnywhereIsAStreamWriteError) {
    const std::pair<const char*, qint64> budgets[] = {
        {"nothing", 0},
        {"part of the file header", 10},
        {"the headers, no pixel", 54},
        {"half of the pixels", kChartBitmapBytes / 2},
        {"all but the last byte", kChartBitmapBytes - 1},
    };
    for (const auto& [name, budget] : budgets) {
        SCOPED_TRACE(name);
        FillingDevice device(budget);
        try {
            WriteBitmap(ChartSizedPicture(), device);
            ADD_FAILURE() << "no error";
        } catch (const platform::Exception& error) {
            EXPECT_EQ(error.Message(), "Stream write error");
        }
    }
}

class SaveBitmapFileTest : public ::testing::Test {
  protected:
    QString InFolder(const QString& name) const { return QDir(folder.path()).filePath(name); }
    // Every entry of the folder, hidden ones too: a temporary file left behind shows here.
    QStringList Entries() const {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir folder;
    const QImage picture = ChartSizedPicture();
};

TEST_F(SaveBitmapFileTest, WritesANewFileAndNothingElse) {
    EXPECT_EQ(ErrorOfSaving(picture, InFolder("chart.png")), "");
    EXPECT_EQ(Entries(), QStringList{"chart.png"});
    const QByteArray saved = Contents(InFolder("chart.png"));
    EXPECT_EQ(saved.size(), kChartBitmapBytes) << "a bitmap whatever the extension";
    EXPECT_EQ(Decoded(saved), picture);
}

TEST_F(SaveBitmapFileTest, ReplacesAnExistingFileWhole) {
    WriteFile(InFolder("old.bmp"), QByteArray(10 * 1000 * 1000, 'x'));
    EXPECT_EQ(ErrorOfSaving(picture, InFolder("old.bmp")), "");
    EXPECT_EQ(Entries(), QStringList{"old.bmp"});
    EXPECT_EQ(Decoded(Contents(InFolder("old.bmp"))), picture);
    EXPECT_EQ(QFileInfo(InFolder("old.bmp")).size(), kChartBitmapBytes) << "replaced, not written over";
}

TEST_F(SaveBitmapFileTest, ANameThatLinksToAFileReplacesThatFileAndKeepsTheLink) {
    WriteFile(InFolder("target.bmp"), "old");
    ASSERT_TRUE(QFile::link(InFolder("target.bmp"), InFolder("link.bmp")));
    EXPECT_EQ(ErrorOfSaving(picture, InFolder("link.bmp")), "");
    EXPECT_TRUE(QFileInfo(InFolder("link.bmp")).isSymLink());
    EXPECT_EQ(Decoded(Contents(InFolder("target.bmp"))), picture);
    EXPECT_EQ(Entries(), (QStringList{"link.bmp", "target.bmp"}));
}

// A device is written to, never renamed over (which, as root, would replace /dev/full with a file).
TEST_F(SaveBitmapFileTest, ADeviceIsWrittenToAndStaysADevice) {
    ASSERT_TRUE(QFile::link("/dev/full", InFolder("full.bmp")));  // opens, then refuses every byte
    const std::pair<const char*, const char*> devices[] = {
        {"/dev/null", ""},
        {"/dev/full", "Stream write error"},
    };
    for (const auto& [device, error] : devices) {
        SCOPED_TRACE(device);
        EXPECT_EQ(ErrorOfSaving(picture, QString::fromUtf8(device)), error);
        EXPECT_FALSE(QFileInfo(QString::fromUtf8(device)).isFile());
    }
    EXPECT_EQ(ErrorOfSaving(picture, InFolder("full.bmp")), "Stream write error");
    EXPECT_FALSE(QFileInfo("/dev/full").isFile());
    EXPECT_EQ(Entries(), QStringList{"full.bmp"});
}

TEST_F(SaveBitmapFileTest, ANameThatCannotBeCreatedLeavesNothing) {
    WriteFile(InFolder("plain"), "");
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    // Each fails for root too: inside a regular file, in a missing folder, a name that is a folder.
    for (const char* name : {"plain/chart.bmp", "missing/chart.bmp", "sub"}) {
        SCOPED_TRACE(name);
        const QString fileName = InFolder(QString::fromUtf8(name));
        EXPECT_EQ(ErrorOfSaving(picture, fileName), "Cannot create file " + fileName.toStdString());
        EXPECT_EQ(Entries(), (QStringList{"plain", "sub"}));
        EXPECT_TRUE(QDir(InFolder("sub")).isEmpty());
    }
}

// Lets no file of this process grow past `bytes` until destroyed: a write past the limit fails (EFBIG) as one
// on a full disk does (ENOSPC). The signal that such a write also raises, which would end the process, is
// ignored meanwhile.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = std::min(bytes, previous_.rlim_max);
        applied_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool Applied() const { return applied_; }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool applied_ = false;
};

// A small tmpfs mounted on a folder until destroyed; mounting needs root (CAP_SYS_ADMIN) and may be refused.
class SmallFilesystem {
  public:
    SmallFilesystem(const QString& folder, const char* size) : folder_(folder.toStdString()) {
        const std::string options = std::string("size=") + size;
        mounted_ = mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallFilesystem() {
        if (mounted_ && umount(folder_.c_str()) != 0) umount2(folder_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

  private:
    std::string folder_;
    bool mounted_ = false;
};

class ASaveThatFailsPartWay : public SaveBitmapFileTest {
  protected:
    // Saves over a good bitmap of another picture, and checks that the failure is reported and changed
    // nothing.
    void SaveOverAGoodFileAndFail(const std::function<std::string(const QString&)>& save) {
        const QString old = InFolder("old.bmp");
        ASSERT_EQ(ErrorOfSaving(SmallPicture(), old), "");
        const QByteArray before = Contents(old);
        EXPECT_EQ(save(old), "Stream write error");
        EXPECT_TRUE(Contents(old) == before) << "the good file is intact";
        EXPECT_EQ(Entries(), QStringList{"old.bmp"}) << "no temporary file left behind";
    }
    static QImage SmallPicture() {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return image;
    }
};

TEST_F(ASaveThatFailsPartWay, AtAFileSizeLimitLeavesTheOldFileAndNothingElse) {
    const std::pair<const char*, rlim_t> limits[] = {
        {"early: the first 64 KiB", 64 * 1024},
        {"late: all but the last byte", kChartBitmapBytes - 1},
    };
    for (const auto& [name, bytes] : limits) {
        SCOPED_TRACE(name);
        SaveOverAGoodFileAndFail([&](const QString& fileName) {
            FileSizeLimit limit(bytes);
            EXPECT_TRUE(limit.Applied());
            return ErrorOfSaving(picture, fileName);
        });
        QFile::remove(InFolder("old.bmp"));
    }
}

TEST_F(ASaveThatFailsPartWay, OnAFullDiskLeavesTheOldFileAndNothingElse) {
    SmallFilesystem disk(folder.path(), "256k");  // room for a third of the bitmap
    if (!disk.Mounted()) GTEST_SKIP() << "this process may not mount a filesystem";
    SaveOverAGoodFileAndFail([&](const QString& name) { return ErrorOfSaving(picture, name); });
}

}  // namespace
