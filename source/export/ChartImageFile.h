// Saving the chart as a Windows bitmap, whole or not at all: a failed save never leaves a truncated bitmap
// behind, nor destroys the file that was there.
#pragma once

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QImage;
class QIODevice;
class QString;
class QWidget;
QT_END_NAMESPACE

// Draws the chart at its size on screen, on white (RenderChart), and writes it to `fileName` as a Windows
// bitmap whatever the name's extension (SaveBitmapFile).
void SaveChartToBitmapFile(QWidget* chart, const QString& fileName);

// Writes `image` to `fileName` as a Windows bitmap whatever the name's extension, through WriteWholeFile.
// Raises "Cannot create file <name>" when the file cannot be made, "Stream write error" when writing fails.
void SaveBitmapFile(const QImage& image, const QString& fileName);

// Writes `image` as a Windows bitmap to `device`, which is open for writing. Raises "Stream write error" when
// the device refuses any part of it.
void WriteBitmap(const QImage& image, QIODevice& device);
