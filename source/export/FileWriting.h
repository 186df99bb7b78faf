// Writing a file whole or not at all, the one way every output of the program (BMP, PNG, SVG, CSV) takes.
//
// The contents go to a temporary file beside the target, which replaces the target only once every byte of
// it is written; on failure the temporary file is removed and an existing file keeps its contents. A target
// that is no regular file is written in place: a character device (/dev/null, /dev/full) has nothing to
// replace and must not be renamed over. A pipe or a socket is refused: writing to one waits for a reader,
// and would hold the window up for as long as nobody reads. Failures raise platform::Exception: "Cannot
// create file <name>" when the file cannot be made (or is refused), "Stream write error" when its contents
// cannot be written.
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/Files.h"

void WriteWholeFile(const QString& fileName, const QByteArray& contents);

// Whether the open `file` is a pipe or a socket, where a write may wait for a reader indefinitely.
bool IsPipeOrSocket(platform::OpenFile& file);
// Raises "Cannot create file <name>: ..." when `fileName` names an existing pipe or socket (links followed).
void RefusePipeOrSocket(const QString& fileName);
[[noreturn]] void CannotWriteToPipeOrSocket(const QString& fileName);
