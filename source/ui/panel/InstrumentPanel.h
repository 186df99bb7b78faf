// The instrument panel: the program's controls as visible widgets, in groups named like a bench scope's
// front panel ("Acquire", "Horizontal", "Vertical", "Trigger", "Measure", "Analyse"), under a status line
// (format and rate, span per division, trigger state, samples lost). It is closed at the start; its entry,
// "Instrument panel" (Ctrl+D), opens it beside the chart: the window grows by the panel's width, so that
// nothing covers the chart, and shrinks back when it closes. Closed, it leaves the window as it was.
//
// The panel holds no setting: each group's controls are bound to what holds it (PanelGroup.h). Whoever makes
// the window fills the groups; a later feature adds a group of its own with AddGroup.
#pragma once

#include <QList>
#include <QWidget>

#include "PanelGroup.h"
#include "StatusLine.h"

QT_BEGIN_NAMESPACE
class QAction;
class QLabel;
class QScrollArea;
class QVBoxLayout;
QT_END_NAMESPACE

class TInstrumentPanel : public QWidget {
    Q_OBJECT

  public:
    explicit TInstrumentPanel(QWidget* window);

    // "Instrument panel", Ctrl+D, checkable: checked while the panel is open.
    QAction* const toggleAction;

    // A new group, below the others.
    TPanelGroup* AddGroup(const QString& title);
    const QList<TPanelGroup*>& Groups() const { return groups; }
    // The group titled `title`, or null.
    TPanelGroup* Group(const QString& title) const;

    // Shows the status, when open (closed, nothing is written); the groups' mirrored texts are read again.
    void ShowStatus(const TStatus& status);
    // Two lines, each within the panel's width (StatusLines); the whole status, as one line, is its
    // description for a screen reader and Status().
    QLabel* StatusLine() const { return statusLine; }
    QString Status() const;
    bool Open() const;

  private:
    void SetOpen(bool open);

    QLabel* statusLine;
    QScrollArea* scroller;
    QWidget* groupsHolder;
    QVBoxLayout* groupsLayout;
    QList<TPanelGroup*> groups;
    int minimumWidthClosed = 0;
};
