/*
 * An event filter on the whole application drives a frame that is itself a child of the window. A
 * focus change reaches eventFilter, which has Mark store the control or null, and Place then lays
 * the frame over it or hides it. Moves, resizes and hides of the marked control or of its
 * ancestors queue Place again. Place runs from a zero timer and reads the stored pointer only
 * then, so a control destroyed meanwhile reads as null.
 */
#include "FocusMark.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int kMarkWidth = 2;

}  // namespace

TFocusMark::TFocusMark(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    qApp->installEventFilter(this);
}

bool TFocusMark::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool focusIn = type == QEvent::FocusIn;
    const bool moved = type == QEvent::Move || type == QEvent::Resize || type == QEvent::Hide;
    if (!focusIn && !(moved && marked)) return false;  // the test every event of the program meets
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget == this || widget->window() != parentWidget()) return false;
    if (focusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                reason == Qt::ShortcutFocusReason;
        // Focus that comes back from a popup or with the window's activation leaves the mark as it
        // stands.
        if (byKeyboard)
            Mark(widget);
        else if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            Mark(nullptr);
    } else if (widget == marked || widget->isAncestorOf(marked)) {
        // Inside the scrolled panel the control moves as the panel scrolls to it.
        QTimer::singleShot(0, this, [this] { Place(); });
    }
    return false;
}

void TFocusMark::Mark(QWidget* control) {
    marked = control;
    // After the scroll area has scrolled the control into view.
    QTimer::singleShot(0, this, [this] { Place(); });
}

void TFocusMark::Place() {
    if (!marked || !marked->isVisible()) {
        hide();
        return;
    }
    const QRect area(marked->mapTo(parentWidget(), QPoint(0, 0)), marked->size());
    // The frame lies outside the control: one of 100 by 20 at (10, 10) gets 104 by 24 at (8, 8).
    setGeometry(area.adjusted(-kMarkWidth, -kMarkWidth, kMarkWidth, kMarkWidth));
    show();
    raise();
}

void TFocusMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), kMarkWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // A pen is centred on its path, so half its width, 1 pixel, keeps the stroke inside.
    painter.drawRect(
        QRectF(rect()).adjusted(kMarkWidth / 2.0, kMarkWidth / 2.0, -kMarkWidth / 2.0, -kMarkWidth / 2.0));
}
