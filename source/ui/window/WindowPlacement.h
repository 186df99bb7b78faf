// Where the main window opens: centred on its screen's free area, yet never with its top-left corner (the
// title bar, the Start button) off that area, however small the screen or large the scale factor.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// The top-left corner for a window whose outer size is `windowSize` on a screen whose free area (without
// panels and docks) is `available`: centred in it, and flush with the area's left or top edge in a direction
// in which the window is larger than the area.
QPoint CentredTopLeft(QSize windowSize, const QRect& available);

// Moves a top-level window to that corner of the free area of the screen it opens on.
void PlaceCentredOnItsScreen(QWidget& window);
