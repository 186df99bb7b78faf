#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QPoint CentredTopLeft(QSize windowSize, const QRect& available) {
    const int left = available.left() + (available.width() - windowSize.width()) / 2;
    const int top = available.top() + (available.height() - windowSize.height()) / 2;
    return {std::max(left, available.left()), std::max(top, available.top())};
}

void PlaceCentredOnItsScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;  // no screen at all: nowhere to centre on
    // A window's position is that of its frame; before the first show the frame is not known yet and this is
    // the window's own size.
    window.move(CentredTopLeft(window.frameGeometry().size(), screen->availableGeometry()));
}
