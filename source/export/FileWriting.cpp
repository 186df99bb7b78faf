#include "FileWriting.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/Assertions.h"

namespace {

[[noreturn]] void CannotCreate(const QString& fileName) {
    throw platform::Exception("Cannot create file " + fileName.toStdString());
}

bool IsPipeOrSocket(std::optional<platform::FileKind> kind) {
    return kind == platform::FileKind::Pipe || kind == platform::FileKind::Socket;
}

// Writes and flushes; QFileDevice::close forgets an error that an earlier unbuffered write met.
bool WriteAndFlush(QFileDevice& file, const QByteArray& contents) {
    return file.write(contents) == contents.size() && file.flush() && file.error() == QFileDevice::NoError;
}

// For names that are no regular file (a device), and for names too long to leave room for the temporary
// file's: written in place. `removeOnFailure` for a file that did not exist before.
void WriteInPlace(const QString& fileName, const QByteArray& contents, bool removeOnFailure) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) CannotCreate(fileName);
    const bool written = WriteAndFlush(file, contents);
    file.close();
    if (written) return;
    if (removeOnFailure) file.remove();
    throw platform::Exception("Stream write error");
}

}  // namespace

bool IsPipeOrSocket(platform::OpenFile& file) { return IsPipeOrSocket(file.Kind()); }

void CannotWriteToPipeOrSocket(const QString& fileName) {
    throw platform::Exception("Cannot create file " + fileName.toStdString() +
                              ": a pipe or socket, which would hold the program up until read");
}

void RefusePipeOrSocket(const QString& fileName) {
    if (IsPipeOrSocket(platform::KindOfFileAt(QFile::encodeName(fileName).toStdString())))
        CannotWriteToPipeOrSocket(fileName);
}

void WriteWholeFile(const QString& fileName, const QByteArray& contents) {
    RefusePipeOrSocket(fileName);
    const QFileInfo target(fileName);
    if (target.isDir()) CannotCreate(fileName);
    const bool existed = target.exists();
    if (existed && !target.isFile()) return WriteInPlace(fileName, contents, false);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return WriteInPlace(fileName, contents, !existed);
    const bool written = WriteAndFlush(file, contents);
    if (!written) file.cancelWriting();
    // Puts the finished file in place of the final name, or removes it after any failure.
    if (file.commit()) return;
    if (!written) throw platform::Exception("Stream write error");
    // Written whole, but not put in place: a name too long to leave room for the temporary one beside it,
    // or one that cannot be made at all (then the same failure comes again here).
    WriteInPlace(fileName, contents, !existed);
}
