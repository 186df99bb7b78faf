// The chart as "Save BMP..." writes it, read back, once the event loop has laid out what changed (the band's
// lines, the chart's margins, an axis' title).
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include "ChartImageFile.h"

inline QImage SavedBitmap(QWidget* chart, const QTemporaryDir& folder) {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString path = QDir(folder.path()).filePath(QStringLiteral("chart.bmp"));
    SaveChartToBitmapFile(chart, path);
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}
