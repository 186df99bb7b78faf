// Autoset in the window (Ctrl+Shift+A, "Autoset" in the chart's menu): the choice of Autoset.h made from the
// trace and applied through the window's own controls, as the user would choose each: the span, each shown
// channel's scale and position (a flat one keeps its own), a rising trigger at the middle of the strongest
// channel's swing on that channel, and Auto mode; the span is one of the time base's steps that the format
// offers. A sweep that holds too little of the signal to find its period (a slow wave on a short span) is
// looked at again over 200 ms, in Auto mode; whatever is found is told in the chart's band, and on noise or
// silence every setting it touched is put back. It is done within a second of being asked (a sweep of the
// longest span and the one in progress), or says that no sweep came. The band tells it for 5 s.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

#include "Autoset.h"

QT_BEGIN_NAMESPACE
class QAction;
QT_END_NAMESPACE

class TMainForm;

class TAutosetRun : public QObject {
    Q_OBJECT

  public:
    explicit TAutosetRun(TMainForm& window);

    QAction* const action;  // "Autoset", Ctrl+Shift+A

    // As the entry does: decided at once, or after one more sweep.
    void Run();
    bool Looking() const { return looking.has_value(); }
    // What the last run found, and the band's text of it.
    const std::optional<TAutosetChoice>& Found() const { return found; }
    QString Told() const { return told; }

    // The longest a run waits for the sweep it looks at.
    static constexpr int kLongestWaitMs = 1000;
    // The span looked at for a slow wave: the longest that still gathers sweeps (roll mode begins beyond).
    static constexpr double kLookMs = 200;
    // How long the band tells what a run found.
    static constexpr int kToldForMs = 5000;

  signals:
    // A run is over, its outcome in the band.
    void done();

  private:
    TAutosetChoice Choose() const;
    bool StartLooking();
    void SweepCame();
    void GaveUp();
    void Finish(const TAutosetChoice& choice);
    void Apply(const TAutosetChoice& choice);
    void PutBack();
    void ChooseStep(int step);
    void Tell(const QString& text);
    QString Unit(int channel) const;

    TMainForm& window;
    // What a look changed, to be put back if it finds nothing.
    struct Look {
        int timeBaseStep;
        bool normal;
        size_t length;  // the sweep looked for, in frames
    };
    std::optional<Look> looking;
    QTimer waitTimer;
    QTimer clearTimer;
    QMetaObject::Connection sweeps;
    std::optional<TAutosetChoice> found;
    QString told;
};
