// A clearly visible mark around the control that has the keyboard focus: a two-pixel frame in the
// palette's highlight colour over the window, drawn once the focus came by the keyboard (Tab, Shift+Tab, a
// mnemonic) and kept until a click moves it. A click or the focus the window gives itself at the start
// draws none, so the window's picture is the one it always had until the keyboard is used.
#pragma once

#include <QPointer>
#include <QWidget>

class TFocusMark : public QWidget {
    Q_OBJECT

  public:
    // Marks the focus among the children of `window`.
    explicit TFocusMark(QWidget* window);

    // The control marked now, or null when no mark is drawn.
    QWidget* Marked() const { return isVisible() ? marked.data() : nullptr; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void Mark(QWidget* control);
    void Place();

    QPointer<QWidget> marked;
};
