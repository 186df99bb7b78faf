// The main window: the controls and the chart with its trace. It holds the session (Session.h), which owns
// the acquisition (the rings, the three worker threads, the painter's taps) and feeds the trace; the window
// shows it, and its handlers tell it what the user chose. The session lives until FormDestroy.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "CaptureFormat.h"
#include "MenuActions.h"
#include "Settings.h"
#include "Setup.h"

QT_BEGIN_NAMESPACE
class QAction;
class QMenu;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QValueAxis;
QT_END_NAMESPACE

class TCalibrationMenu;
class TCaptureFormatMenu;
class TChartBand;
class TInstrument;
class TChartView;
class TDataOut;
class TFocusMark;
class TGeneratorWindow;
class TInstrumentPanel;
class TDeviceMenu;
class TSaveDialog;
class TSession;
class TSetupMenu;
class TResponseWindow;
class TSpectrumWindow;
class TAutosetRun;
class TTimeBaseMenu;
class TTrace;
class TTraceView;
class TTraceZoom;
class TTriggerControls;
class TTriggerMarks;
class TVerticalControls;
class TXYMode;
struct TStatus;

// The panel's settings as values, by the types of Settings.h: the source, the time span in ms, the vertical
// range, the trigger's type (its TTriggerType code) and level. One left empty is left as it is.
struct TPanelSetup {
    std::optional<settings::TSource> source;
    std::optional<int> timeSpanMs;
    std::optional<settings::TVerticalRange> verticalRange;
    std::optional<int> triggerType;
    std::optional<int> triggerLevel;

    bool operator==(const TPanelSetup&) const = default;
};

class TMainForm : public QWidget {
    Q_OBJECT

  public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The window's components.
    QPushButton* btnStartStop;
    TChartView* Chart;
    QComboBox* cmbSource;
    QComboBox* cmbHorizResolution = nullptr;
    QWidget* pnlControls;
    QLabel* Label1;
    QLabel* Label2;
    QComboBox* cmbTriggerType;
    QSlider* tkbTriggerLevel;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* lblTriggerLevel;
    QPushButton* bntSaveBMP;
    TSaveDialog* savDialog = nullptr;  // made when first needed (see CreateSaveDialog)
    QLabel* Label5;
    QComboBox* cmbVertResolution;

    // Its event handlers, bound to the user's actions only: choosing an entry from code runs none of them.
    void FormCreate();
    void FormDestroy();
    void btnStartStopClick();
    void cmbSourceChange();
    void cmbHorizResolutionChange();
    void cmbTriggerTypeChange();
    void tkbTriggerLevelChange();
    void bntSaveBMPClick();
    void cmbVertResolutionChange();

    // The panel's settings as they are now; and chosen as the user would, each through its control and its
    // handler. A value no entry has is refused, and so is the source while running; the others still apply.
    TPanelSetup PanelSettings() const;
    TRefusals ApplyPanel(const TPanelSetup& setup);

    QValueAxis* LeftAxis() const;
    QValueAxis* BottomAxis() const;
    // The last sweep, and the axes and line that draw it on the chart.
    std::unique_ptr<TTrace> trace;
    std::unique_ptr<TTraceView> traceView;
    // Readouts and tags above the plot area; empty unless a feature writes there.
    std::unique_ptr<TChartBand> chartBand;
    // Everything beyond the panel's controls is found in the chart's context menu (right button), each entry
    // also reached through the window-wide shortcut shown beside it.
    QMenu* chartMenu;
    // Adds a group of entries to the chart's menu, after a separator, and their shortcuts to the window.
    void AddChartMenuGroup(const QList<QAction*>& actions);
    // In the chart's menu: the trace and the chart out as files, on the clipboard, recorded; the input
    // device.
    std::unique_ptr<TDataOut> dataOut;
    // In the chart's menu too: the trigger's position, band, mode, hold-off and marks, and the zoom of a
    // held trace; the marks on the chart; the zoom and pan with the mouse.
    // The time base ("Time base" and its steps, Ctrl+Up and Ctrl+Down), which the session keeps; the panel's
    // "Horiz. View" shows it while it is one of its entries.
    TTimeBaseMenu* timeBase = nullptr;
    TTriggerControls* triggerControls;
    TTriggerMarks* triggerMarks;
    TTraceZoom* traceZoom;
    std::unique_ptr<TDeviceMenu> inputDevices;
    // The output device, and "Output off", whose key works in every window of the program.
    std::unique_ptr<TDeviceMenu> outputDevices;
    std::shared_ptr<void> outputOffRegistration;
    QTimer outputStatusTicks;  // the output's underruns, shown while it plays
    void CreateOutputMenu();
    void ShowOutputStatus();
    // What the function generator plays on the output, and the output turned on, in a window of its own
    // (closed at the start; the output off).
    TGeneratorWindow* generatorWindow = nullptr;
    void CreateGeneratorWindow();
    // The capture format, its channels and the trigger's channel; X-Y mode, with two channels.
    TCaptureFormatMenu* captureFormats = nullptr;
    TXYMode* xyMode = nullptr;
    TInstrument* instrument;
    // Each channel's scale, position, coupling and inversion, in the chart's menu.
    TVerticalControls* verticalControls = nullptr;
    // Autoset (AutosetRun.h), and the trigger's level typed in the trigger channel's unit (volts once it is
    // calibrated), both beside them in the menu.
    TAutosetRun* autoset = nullptr;
    QAction* triggerLevelAction = nullptr;  // "Trigger level...", Ctrl+Shift+L
    // Sets the trigger's level to `level` in the trigger channel's unit, at the nearest whole sample unit, as
    // the slider would; false, changing nothing, for a level beyond the slider's range.
    bool SetTriggerLevel(double level);
    // The window's choices saved to a file and opened again, last in the chart's menu.
    TSetupMenu* setupMenu = nullptr;
    // The window's choices as a setup, and a setup applied to them: WindowSetup.h says how.
    TSetup CollectSetup() const;
    QList<TSetupProblem> ApplySetup(const TSetup& setup);
    // Each channel's calibration (volts per sample unit), for the run: the readouts, the cursors, the
    // vertical axis' title and the CSV follow it.
    TCalibrationMenu* calibration;

    // The spectrum of the stream's latest samples (the session's stream tap), in a window of its own (closed
    // at the start).
    TSpectrumWindow* spectrumWindow;

    // The frequency response from the session's output to the input, in a window of its own (closed at the
    // start); deleted before the session.
    TResponseWindow* responseWindow = nullptr;

    // The acquisition that the window shows: its workers, their ring and taps, Start and Stop.
    std::unique_ptr<TSession> session;

    // The instrument panel beside the chart, closed at the start (Ctrl+D, first in the chart's menu).
    TInstrumentPanel* instrumentPanel = nullptr;
    // The mark around the control that the keyboard gave the focus to.
    TFocusMark* focusMark = nullptr;
    // "Quit", Ctrl+Q, last in the chart's menu: as closing the window.
    QAction* quitAction = nullptr;
    // The Menu key and Shift+F10 open the chart's menu at the plot.
    QAction* menuKeyAction = nullptr;
    // Opens the chart's menu at the middle of its plot area, as the keyboard does.
    void OpenChartMenuAtThePlot();
    // The panel's status line written anew (while the panel is open).
    void ShowPanelStatus();
    // What the status line shows now: the format, a division's span, the trigger's state, frames lost.
    TStatus PanelStatus() const;

  protected:
    // Closing the window ends the program, whatever dialog or box is open over it: each is rejected (a box as
    // if its OK was pressed), so that its exec returns and the program's own event loop sees the window
    // closed; a capture failure met from then on is not shown. The window manager's close reaches here even
    // while a modal dialog blocks the window.
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateComponents();
    void CreateChart();
    void CreateChartMenu();
    void CreateSpectrumWindow();
    void CreateResponseWindow();
    void CreateSaveDialog();
    void CreateTimeBaseMenu();
    void ShowTimeBase(int step);
    void CreateTriggerControls();
    void ShowTriggerMarks();
    void CreateCalibrationMenu();
    void FollowCalibrations();
    void CreateVerticalControls();
    void AskTriggerLevel();
    // Makes `autoset` and gives its entry (in AutosetRun.cpp, which sees the window; the window sees it only
    // through this).
    QAction* CreateAutoset();
    void ShowCoupling();
    void BindHandlers();
    void CreateSession();
    // What the session tells: a capture that a failure ended, a worker that failed, workers made anew.
    void CaptureEnded();
    void WorkerFailed(const std::string& message);
    void ShowWorkersFormat(const TCaptureFormat& format);
    bool closing = false;  // the window was closed, or is going: failures are no longer shown
    void ShowStopped();
    void CreateCaptureFormatMenu();
    void ShowLostFrames();
    void CreateInstrumentPanel();
    // Its groups, each control bound to what holds its setting (WindowPanel.cpp).
    void FillInstrumentPanel();
    void CreateKeyboardAccess();
    void NameForScreenReaders();
    void DescribeChart();
};
