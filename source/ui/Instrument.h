// The measuring instrument beside the window's controls: measurements of the trace on screen, hold and
// single sweep, and cursors, each switched from the chart's context menu or its window-wide shortcut, and a
// box that lists every shortcut of that menu (F1). It owns the entries and wires them to the trace, the band
// above the plot (where its readouts and tags go) and the cursors. Everything starts off, and off it leaves
// the chart as it was.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QAction;
class QMenu;
class QMessageBox;
class QWidget;
QT_END_NAMESPACE

class TChartBand;
class TCursors;
class TTrace;
class TTraceView;
struct TMeasurements;

class TInstrument : public QObject {
    Q_OBJECT

  public:
    // `trace`, the `view` that shows it and `band` are the window's; `chartMenu` is read each time the
    // shortcut box opens; `window` owns this object and the box.
    TInstrument(TTrace& trace, const TTraceView& view, TChartBand& band, const QMenu* chartMenu,
                QWidget* window);

    // For the chart's menu, in its order.
    QList<QAction*> Actions() const;

    QAction* const measurementsAction;  // Ctrl+M, on/off
    QAction* const holdAction;          // Ctrl+H, on/off
    QAction* const singleSweepAction;   // Ctrl+T, arms (again); on while armed
    QAction* const cursorsAction;       // Ctrl+K, on/off
    QAction* const shortcutsAction;     // F1

    TCursors& Cursors() { return *cursors; }
    // The width of the samples recorded (8 or 16), which sets the decimals of the readouts.
    void SetSampleBits(int bits);
    // Readouts again, as a channel was switched on or off.
    void ShowMeasurements();
    // The shortcut box once it has been opened, else null.
    QMessageBox* ShortcutsBox() const { return shortcutsBox; }

  private:
    void ShowHoldState();
    void ShowCursorReadout();
    void OpenShortcutsBox();

    TTrace& trace;
    const TTraceView& traceView;
    TChartBand& band;
    int sampleBits = 8;
    const QMenu* chartMenu;
    QWidget* window;
    TCursors* cursors;
    QMessageBox* shortcutsBox = nullptr;
};

// The readouts as the band shows them; "—" where nothing can be measured.
QString MeasurementsText(const TMeasurements& m, int bits = 8);
QString CursorsText(double deltaMs, int deltaLevel);
