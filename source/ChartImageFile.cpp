#include "ChartImageFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include "platform/Assertions.h"

namespace {

[[noreturn]] void CannotCreate(const QString& fileName) {
    throw platform::Exception("Cannot create file " + fileName.toStdString());
}

[[noreturn]] void StreamWriteError() { throw platform::Exception("Stream write error"); }

// Unbuffered, so that every refused write shows at once: QSaveFile::commit() (Qt 6.4) does not notice a
// failure of its own final flush, and would put a truncated bitmap in place of the good file.
constexpr QIODevice::OpenMode kWriteMode = QIODevice::WriteOnly | QIODevice::Unbuffered;

bool IsDevice(const QFileInfo& target) { return target.exists() && !target.isFile() && !target.isDir(); }

void WriteToDevice(const QImage& image, const QString& fileName) {
    QFile device(fileName);
    if (!device.open(kWriteMode)) CannotCreate(fileName);
    WriteBitmap(image, device);
}

}  // namespace

void WriteBitmap(const QImage& image, QIODevice& device) {
    QImageWriter writer(&device, "bmp");
    if (!writer.write(image)) StreamWriteError();
}

void SaveBitmapFile(const QImage& image, const QString& fileName) {
    if (IsDevice(QFileInfo(fileName))) {
        WriteToDevice(image, fileName);
        return;
    }
    // A temporary file beside the target (beside the file a symbolic link points to), renamed over the target
    // by commit(). Leaving this scope without commit() removes the temporary file.
    QSaveFile file(fileName);
    if (!file.open(kWriteMode)) CannotCreate(fileName);
    WriteBitmap(image, file);
    if (!file.commit()) StreamWriteError();
}
