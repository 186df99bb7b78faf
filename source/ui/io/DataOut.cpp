/*
 * Takes the chart's data out of the program: the trace as CSV, the chart as a picture or to the
 * clipboard, and the painter's samples as a WAV recording. Each click handler asks for a file name
 * and hands it to a method that does the work without a dialog. A recording lives as long as
 * `recorder` is set: StartRecordingTo sets it, a timer calls ShowRecordingState while it runs, and
 * each way of stopping goes through FinishRecording. FollowCapture must come before the first
 * recording.
 */
#include "DataOut.h"

#include <QAction>
#include <QChartView>
#include <QFileInfo>
#include <QScopeGuard>

#include "ChartBand.h"
#include "Constants.h"
#include "MenuActions.h"
#include "SaveDialog.h"
#include "Trace.h"
#include "TraceExport.h"
#include "WavRecorder.h"
#include "platform/Application.h"
#include "platform/Assertions.h"

namespace {

const QString kRecordingKey = QStringLiteral("rec");
// Four looks a second, so the elapsed time changes soon after each full second and a failed write
// is noticed quickly.
constexpr int kTickMs = 250;

// These texts are both offered in the dialog and compared with the filter it reports, so the two
// uses must stay identical.
const QString kPngFilter = QStringLiteral("PNG image (*.png)");
const QString kSvgFilter = QStringLiteral("SVG drawing (*.svg)");

// "m:ss", or "h:mm:ss" from an hour on.
QString Elapsed(qint64 milliseconds) {
    // Whole seconds, rounded down: 65,999 ms gives "1:05" and 3,725,000 ms gives "1:02:05".
    const qint64 seconds = milliseconds / 1000;
    if (seconds < 3600) return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

// With one decimal: 24,000 samples at 48,000 Hz give "0.5".
QString Seconds(int64_t samples, uint32_t rateHz = SAMPLE_RATE_HZ) {
    return QString::number(static_cast<double>(samples) / rateHz, 'f', 1);
}

}  // namespace

TDataOut::TDataOut(QWidget* owner, QChartView* chartView, const TTrace& sweepTrace, TChartBand& chartBand,
                   TFrameTap& painterTap)
    : window(owner), chart(chartView), trace(sweepTrace), band(chartBand), tap(painterTap) {
    exportCsv =
        NewMenuAction(this, QStringLiteral("Export trace as CSV..."), QKeySequence(Qt::CTRL | Qt::Key_E));
    savePicture = NewMenuAction(this, QStringLiteral("Save chart as PNG or SVG..."),
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    copyChart = NewMenuAction(this, QStringLiteral("Copy chart"), QKeySequence(Qt::CTRL | Qt::Key_C));
    record = NewMenuAction(this, QStringLiteral("Record WAV..."), QKeySequence(Qt::CTRL | Qt::Key_R), true);
    OnTriggered(exportCsv, [this] { ExportCsvClick(); });
    OnTriggered(savePicture, [this] { SavePictureClick(); });
    OnTriggered(copyChart, [this] { CopyChartClick(); });
    OnTriggered(record, [this] { RecordClick(); });
    recordingTicks.setInterval(kTickMs);
    // RunHandler wraps the call because ShowRecordingState throws when the writer has failed, and
    // an exception must not pass through Qt's event loop.
    connect(&recordingTicks, &QTimer::timeout, this,
            [this] { platform::Application::RunHandler([this] { ShowRecordingState(); }); });
}

// Ends a running recording without FinishRecording, so no signal, band text or message box comes
// from an object being destroyed.
TDataOut::~TDataOut() { recorder.reset(); }

// Both functions are called when a recording starts, and `lost` again when it ends, so what they
// refer to must outlive the recording.
void TDataOut::FollowCapture(std::function<TCaptureFormat()> format, std::function<uint64_t()> lost) {
    recordedFormat = std::move(format);
    lostFrames = std::move(lost);
}

void TDataOut::ExportCsvClick() {
    // Made at the first use and kept for the later ones.
    if (!csvDialog)
        csvDialog = new TSaveDialog(window, QStringLiteral("Export trace as CSV"),
                                    {QStringLiteral("CSV files (*.csv)")}, QStringLiteral("csv"));
    if (const QString name = csvDialog->AskFileName(); !name.isEmpty()) ExportCsvTo(name);
}

void TDataOut::ExportCsvTo(const QString& fileName) {
    // The two lists run in step, one element a channel. The spans own no samples; they only point
    // at them while the file is written.
    std::vector<std::span<const float>> channels;
    std::vector<std::optional<double>> voltsPerUnit;
    for (int c = 0; c < trace.ChannelCount(); ++c) {
        channels.emplace_back(trace.Channel(c));
        voltsPerUnit.push_back(calibrations[c].voltsPerUnit);
    }
    SaveTraceToCsvFile(channels, trace.SampleRateHz(), fileName, voltsPerUnit);
}

void TDataOut::SavePictureClick() {
    if (!pictureDialog) {
        pictureDialog = new TSaveDialog(window, QStringLiteral("Save chart as PNG or SVG"),
                                        {kPngFilter, kSvgFilter}, QStringLiteral("png"));
        // The name gets the chosen kind's extension when it has none.
        connect(pictureDialog, &QFileDialog::filterSelected, pictureDialog, [this](const QString& filter) {
            pictureDialog->setDefaultSuffix(filter == kSvgFilter ? QStringLiteral("svg")
                                                                 : QStringLiteral("png"));
        });
    }
    const QString name = pictureDialog->AskFileName();
    if (name.isEmpty()) return;
    // The extension decides; a name with neither takes the kind chosen in the dialog.
    const QString suffix = QFileInfo(name).suffix().toLower();
    // "a.svg" is written as SVG even with the PNG filter chosen; "a.jpg" follows the filter, so
    // with PNG chosen it holds a PNG image.
    const bool svg =
        suffix == "svg" || (suffix != "png" && pictureDialog->selectedNameFilter() == kSvgFilter);
    SavePictureTo(name, svg);
}

void TDataOut::SavePictureTo(const QString& fileName, bool svg) {
    // Only the PNG needs the screen's pixel ratio, as a drawing has no pixels of its own.
    if (svg)
        SaveChartToSvgFile(chart, fileName);
    else
        SaveChartToPngFile(chart, fileName, chart->devicePixelRatioF());
}

void TDataOut::CopyChartClick() { CopyChartToClipboard(chart, chart->devicePixelRatioF()); }

// One entry both starts and stops. The guard runs on each way out: a cancelled dialog, a stop, a
// start, or an exception from StartRecordingTo.
void TDataOut::RecordClick() {
    // The entry toggles its check mark itself; it shows whether a recording runs, whatever happens below.
    const auto showState = qScopeGuard([this] { record->setChecked(Recording()); });
    if (Recording()) return StopRecording();
    if (!wavDialog)
        wavDialog = new TSaveDialog(window, QStringLiteral("Record to WAV file"),
                                    {QStringLiteral("WAV audio (*.wav)")}, QStringLiteral("wav"));
    if (const QString name = wavDialog->AskFileName(); !name.isEmpty()) StartRecordingTo(name);
}

void TDataOut::StartRecordingTo(const QString& fileName) {
    PLATFORM_ASSERT(!Recording(), "One recording at a time");
    // Announced before the first sample is copied, so that a source that keeps pace for the recording (the
    // generator) does so from the recording's first sample on.
    emit recordingChanged(true);
    try {
        // If the file or the writer cannot be set up, `recorder` stays empty, the listeners are
        // told that no recording runs after all, and the caller gets the exception.
        recorder = std::make_unique<TWavRecorder>(tap, fileName, recordedFormat());
        // The count at the start, which FinishRecording subtracts from the count at the end.
        lostBefore = lostFrames();
    } catch (...) {
        emit recordingChanged(false);
        throw;
    }
    recordingFor.start();
    recordingTicks.start();
    record->setChecked(true);
    ShowRecordingState();
}

// Needs a running recording; both callers test `recorder` first. It shows no message itself but
// returns what the callers need to tell the user.
TDataOut::Finished TDataOut::FinishRecording() {
    recordingTicks.stop();
    // Waits for the writer to write what the painter's tap still holds and to close the file.
    std::unique_ptr<TWavRecorder> finished = std::move(recorder);
    // Read while the recorder still exists, for the caller's messages.
    const int64_t dropped = finished->SamplesDropped();
    const QString fileName = finished->FileName();
    const uint32_t rate = finished->Format().rateHz;
    // A new open of the device counts afresh: whatever is above the count at the start was lost meanwhile.
    const uint64_t lostNow = lostFrames();
    // From 500 at the start to 620 now, 120 were lost; a count of 30 now is below 500, so it began
    // again and all 30 are taken.
    const uint64_t lost = lostNow >= lostBefore ? lostNow - lostBefore : lostNow;
    // The recorder is gone before recordingChanged(false) is emitted, so a listener finds the
    // recording finished.
    finished.reset();
    band.SetText(kRecordingKey, QString());
    record->setChecked(false);
    emit recordingChanged(false);
    return {fileName, rate, dropped, lost};
}

void TDataOut::StopRecording() {
    if (!recorder) return;
    // Finished before any message box opens, so the band and the menu entry are already up to date
    // while the user reads it.
    const auto [fileName, rate, dropped, lost] = FinishRecording();
    if (dropped > 0)
        platform::Application::MessageBox(
            QStringLiteral("The recording in %1 misses %2 samples (%3 s): the disk did not keep up.")
                .arg(fileName)
                .arg(dropped)
                .arg(Seconds(dropped, rate)),
            platform::Application::Title());
    // A separate loss from the one above: these frames were missed before they reached the
    // recorder, so both messages may appear.
    if (lost > 0)
        platform::Application::MessageBox(
            QStringLiteral("The recording in %1 misses %2 frames (%3 s) that the sound card recorded: the "
                           "program did not take them in time.")
                .arg(fileName)
                .arg(lost)
                .arg(Seconds(static_cast<int64_t>(lost), rate)),
            platform::Application::Title());
}

// Leaves a note in the band instead of opening a message box.
void TDataOut::StopRecordingAsTheCaptureEnded() {
    if (!recorder) return;
    const Finished finished = FinishRecording();
    // Set after FinishRecording, which clears the same key. The note stays until the next
    // recording writes its own state there.
    band.SetText(kRecordingKey, QStringLiteral("REC stopped: the capture ended; %1 keeps what came before")
                                    .arg(QFileInfo(finished.fileName).fileName()));
}

// Called by the timer and once at the start, so the band shows "REC 0:00" without waiting for the
// first tick.
void TDataOut::ShowRecordingState() {
    if (!recorder) return;
    if (recorder->Failed()) {
        // Copied out first, because StopRecording destroys the recorder they come from.
        const QString reason = recorder->Failure();
        const QString fileName = recorder->FileName();
        const int64_t written = recorder->SamplesWritten();
        const uint32_t rate = recorder->Format().rateHz;
        StopRecording();
        // Thrown only after the recording is fully stopped, so the next tick cannot report the
        // same failure again.
        throw platform::Exception(
            QStringLiteral("Stream write error: %1 - the recording stopped; %2 keeps the "
                           "first %3 s")
                .arg(reason, fileName, Seconds(written, rate))
                .toStdString());
    }
    // After 65 seconds with 480 samples dropped the band reads "REC 1:05  (480 samples lost)".
    QString text = QStringLiteral("REC %1").arg(Elapsed(recordingFor.elapsed()));
    if (const int64_t dropped = recorder->SamplesDropped(); dropped > 0)
        text += QStringLiteral("  (%1 samples lost)").arg(dropped);
    band.SetText(kRecordingKey, text);
}
