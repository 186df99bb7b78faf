/*
 * Encodes the picture as a bitmap in memory, then hands the finished bytes to WriteWholeFile. An
 * image that cannot be encoded is thus refused before the target is touched, and a chart takes the
 * same path as a ready image.
 */
#include "ChartImageFile.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "FileWriting.h"
#include "TraceExport.h"
#include "platform/Assertions.h"

void SaveChartToBitmapFile(QWidget* chart, const QString& fileName) {
    // The chart's logical size, as on screen, whatever the screen's scale.
    SaveBitmapFile(RenderChart(chart, 1.0).convertToFormat(QImage::Format_RGB32), fileName);
}

void WriteBitmap(const QImage& image, QIODevice& device) {
    QImageWriter writer(&device, "bmp");
    if (!writer.write(image)) throw platform::Exception("Stream write error");
}

void SaveBitmapFile(const QImage& image, const QString& fileName) {
    QBuffer bitmap;
    bitmap.open(QIODevice::WriteOnly);
    WriteBitmap(image, bitmap);
    WriteWholeFile(fileName, bitmap.data());
}
