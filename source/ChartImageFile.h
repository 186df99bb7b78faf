// Writing the chart's picture to a file as a Windows bitmap, whole or not at all: a failed save never leaves
// a truncated bitmap behind, nor destroys the file that was there.
#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QImage;
class QIODevice;
class QString;
QT_END_NAMESPACE

// Writes `image` to `fileName` as a Windows bitmap whatever the name's extension. The bitmap goes to a
// temporary file beside the target, which replaces the target only once every byte of it is written; on
// failure the temporary file is removed and an existing file keeps its contents. A name that is a device
// rather than a file (/dev/null, a pipe) is written to directly: there is nothing to replace, and nothing to
// rename over it. Raises "Cannot create file <name>" when the file cannot be made, "Stream write error" when
// writing fails.
void SaveBitmapFile(const QImage& image, const QString& fileName);

// Writes `image` as a Windows bitmap to `device`, which is open for writing. Raises "Stream write error" when
// the device refuses any part of it.
void WriteBitmap(const QImage& image, QIODevice& device);
