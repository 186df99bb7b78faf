// The ways out of the program beyond "Save BMP...", as entries of the chart's menu with window-wide
// shortcuts: the trace as CSV (Ctrl+E), the chart as a PNG or SVG file (Ctrl+Shift+S) or on the clipboard
// (Ctrl+C), and recording to WAV (Ctrl+R starts and stops). Each runs through the application's guard, so a
// file that cannot be written shows the standard error box and the program goes on.
//
// While recording, the band above the plot shows "REC" and the time since the recording started. A write
// error stops the recording and says so in the standard error box; the file keeps what was written. A capture
// that ends on a failure stops the recording too, which the band then says. Every
// feature starts off: nothing is recorded until the user asks.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "Calibration.h"
#include "CaptureFormat.h"

QT_BEGIN_NAMESPACE
class QAction;
class QChartView;
class QWidget;
QT_END_NAMESPACE

class TChartBand;
class TFrameTap;
class TSaveDialog;
class TTrace;
class TWavRecorder;

class TDataOut : public QObject {
    Q_OBJECT

  public:
    // `window` is the dialogs' parent; `chart` is what the pictures show, `trace` what the CSV holds, `tap`
    // the frames a recording takes (at the default format until FollowCapture says otherwise). All of them
    // outlive this object.
    TDataOut(QWidget* window, QChartView* chart, const TTrace& trace, TChartBand& band, TFrameTap& tap);
    // Stops a recording in progress, keeping its file.
    ~TDataOut() override;

    // A recording takes the tap's frames at the format that `format` tells when it starts; `lostFrames`
    // counts the frames the sound card dropped, which the closing box tells. Both outlive this object.
    void FollowCapture(std::function<TCaptureFormat()> format, std::function<uint64_t()> lostFrames);

    // The entries for the chart's menu, in their order there.
    QList<QAction*> Actions() const { return {exportCsv, savePicture, copyChart, record}; }

    QAction* exportCsv;
    QAction* savePicture;
    QAction* copyChart;
    QAction* record;  // checked while recording

    // Made when first needed: a file dialog starts a thread of its own.
    TSaveDialog* csvDialog = nullptr;
    TSaveDialog* pictureDialog = nullptr;
    TSaveDialog* wavDialog = nullptr;

    // Calibrated channels go into the CSV in volts.
    void SetCalibrations(const TCalibrations& channels) { calibrations = channels; }

    bool Recording() const { return recorder != nullptr; }
    const TWavRecorder* Recorder() const { return recorder.get(); }

    // The handlers behind the entries, each after its dialog.
    void ExportCsvTo(const QString& fileName);
    void SavePictureTo(const QString& fileName, bool svg);
    void StartRecordingTo(const QString& fileName);
    void StopRecording();
    // The capture that fed the recording has ended on a failure, which the user has been shown: the
    // recording stops, keeping its file, and the band says so in place of "REC" until the next recording.
    // No box of its own.
    void StopRecordingAsTheCaptureEnded();

  signals:
    // A recording is about to start (true; followed by false if it cannot), or has stopped (false).
    void recordingChanged(bool recording);

  private:
    void ExportCsvClick();
    void SavePictureClick();
    void CopyChartClick();
    void RecordClick();
    void ShowRecordingState();
    struct Finished {
        QString fileName;
        uint32_t rateHz;
        int64_t dropped;  // by the writer
        uint64_t lost;    // by the sound card
    };
    Finished FinishRecording();

    QWidget* window;
    QChartView* chart;
    const TTrace& trace;
    TChartBand& band;
    TFrameTap& tap;
    std::function<TCaptureFormat()> recordedFormat = [] { return TCaptureFormat{}; };
    std::function<uint64_t()> lostFrames = [] { return uint64_t{0}; };
    TCalibrations calibrations{};
    uint64_t lostBefore = 0;  // lostFrames() when the recording started
    std::unique_ptr<TWavRecorder> recorder;
    QElapsedTimer recordingFor;
    QTimer recordingTicks;  // refreshes the band, and notices a writer that has stopped on an error
};
