// Getting data out of the window: the chart menu's entries and their window-wide shortcuts, the save dialogs,
// recording the generator to WAV with its tag above the plot, and what a user sees when a file cannot be
// written (the standard error box, and the program goes on).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <functional>

#include "ChartBand.h"
#include "ChartView.h"
#include "DataOut.h"
#include "DeviceMenu.h"
#include "GeneratorThread.h"
#include "MainFormImpl.h"
#include "PainterThread.h"
#include "SampleRing.h"
#include "SaveDialog.h"
#include "Session.h"
#include "SetupMenu.h"
#include "Trace.h"
#include "TraceView.h"
#include "WavRecorder.h"
#include "platform/Application.h"
#include "support/BoxRecorder.h"
#include "support/FileDialogAnswer.h"
#include "support/TraceRecorder.h"
#include "support/Waiting.h"
#include "support/WavReading.h"

using testing_support::BoxRecorder;
using testing_support::FileDialogAnswer;
using testing_support::IsRunOfPeriodicTable;
using testing_support::ReadWav;
using testing_support::TraceRecorder;
using testing_support::WaitUntil;

namespace {

const WaveTable kSine = TGeneratorThread::BuildWaveTables()[TGeneratorThread::WAVEFORM_SINE];

class DataOut : public ::testing::Test {
  protected:
    void SetUp() override {
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    QString InFolder(const QString& name) const { return QDir(folder.path()).filePath(name); }
    TDataOut& Out() { return *form.dataOut; }
    // A key pressed on a control of the window, which is active again after a dialog (as a window manager
    // makes it; the offscreen platform does not).
    void Press(QWidget* control, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(control, key, modifiers);
    }
    QString RecTag() const { return form.chartBand->Text(QStringLiteral("rec")); }

    // The generator's sine, as the user starts it: Source "Sine Wave - 250Hz", then Start.
    void StartSine() {
        form.cmbSource->setCurrentIndex(1);
        emit form.cmbSource->activated(1);
        QTest::mouseClick(form.btnStartStop, Qt::LeftButton);
    }
    void StopAcquisition() {
        QTest::mouseClick(form.btnStartStop, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return form.session->Ring()->FreeSlots() == SAMPLE_BUFFER_SIZE; }));
    }
    void DrawSineTraces(size_t count) {
        TraceRecorder recorder(*form.trace, *form.traceView);
        StartSine();
        ASSERT_TRUE(WaitUntil([&] { return recorder.traces.size() >= count; }));
        StopAcquisition();
        QApplication::processEvents();
    }
    // Whether the plotting goes on: a new trace arrives.
    bool PlottingGoesOn() {
        TraceRecorder recorder(*form.trace, *form.traceView);
        return WaitUntil([&] { return !recorder.traces.empty(); });
    }

    BoxRecorder boxes;
    TMainForm form;
    QTemporaryDir folder;
};

TEST_F(DataOut, TheChartMenuHoldsTheEntriesWithTheirShortcutsAndTheWindowTheShortcuts) {
    const struct {
        QAction* action;
        const char* text;
        QKeySequence shortcut;
    } entries[] = {
        {Out().exportCsv, "Export trace as CSV...", QKeySequence(QStringLiteral("Ctrl+E"))},
        {Out().savePicture, "Save chart as PNG or SVG...", QKeySequence(QStringLiteral("Ctrl+Shift+S"))},
        {Out().copyChart, "Copy chart", QKeySequence(QStringLiteral("Ctrl+C"))},
        {Out().record, "Record WAV...", QKeySequence(QStringLiteral("Ctrl+R"))},
    };
    const QList<QAction*> inMenu = form.chartMenu->actions();
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(entry.action->text(), entry.text);
        EXPECT_EQ(entry.action->shortcut(), entry.shortcut);
        EXPECT_TRUE(entry.action->isShortcutVisibleInContextMenu()) << "shown beside the entry";
        EXPECT_TRUE(inMenu.contains(entry.action));
        EXPECT_TRUE(form.actions().contains(entry.action)) << "whichever control has the focus";
        EXPECT_EQ(entry.action->shortcutContext(), Qt::WindowShortcut);
    }
    EXPECT_TRUE(Out().record->isCheckable());
    EXPECT_FALSE(Out().record->isChecked()) << "nothing is recorded until asked";
    EXPECT_FALSE(Out().Recording());
    EXPECT_TRUE(RecTag().isEmpty());
    EXPECT_TRUE(form.chartBand->Line().isEmpty()) << "the band shows nothing at the start";
    // The entries follow one another in one group; the input device's submenu comes after them, and after it,
    // past a separator, the setups' group, and Quit, past another, ends the menu.
    const qsizetype first = inMenu.indexOf(Out().exportCsv);
    EXPECT_EQ(inMenu.mid(first, 4), Out().Actions());
    const qsizetype device = inMenu.indexOf(form.inputDevices->Menu()->menuAction());
    EXPECT_GT(device, first + 3);
    EXPECT_EQ(inMenu.mid(device + 1),
              QList<QAction*>({inMenu[device + 1], form.setupMenu->saveAction, form.setupMenu->openAction,
                               inMenu[device + 4], form.quitAction}));
    EXPECT_TRUE(inMenu[device + 1]->isSeparator());
    EXPECT_TRUE(inMenu[device + 4]->isSeparator());
    EXPECT_EQ(form.inputDevices->Menu()->title(), "Input device");
}

TEST_F(DataOut, EachShortcutWorksWhileAControlOfThePanelHasTheFocus) {
    form.cmbTriggerType->setFocus();
    const struct {
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        TSaveDialog** dialog;
        const char* title;
    } dialogs[] = {
        {Qt::ControlModifier, Qt::Key_E, &Out().csvDialog, "Export trace as CSV"},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S, &Out().pictureDialog,
         "Save chart as PNG or SVG"},
        {Qt::ControlModifier, Qt::Key_R, &Out().wavDialog, "Record to WAV file"},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.title);
        FileDialogAnswer answer(InFolder("never"), FileDialogAnswer::Answer::Cancel);
        Press(form.cmbTriggerType, d.key, d.modifiers);
        ASSERT_NE(answer.seen, nullptr);
        EXPECT_EQ(answer.seen, *d.dialog);
        EXPECT_EQ(answer.seen->windowTitle(), d.title);
        EXPECT_EQ(answer.seen->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(answer.seen->testOption(QFileDialog::DontConfirmOverwrite));
    }
    EXPECT_FALSE(Out().Recording()) << "a cancelled dialog records nothing";
    EXPECT_FALSE(Out().record->isChecked());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    QGuiApplication::clipboard()->clear();
    Press(form.cmbTriggerType, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), form.Chart->size()) << "Ctrl+C copies the chart";
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DataOut, TheCsvDialogAddsTheExtensionAndTheFileHoldsTheSweepOnScreen) {
    form.cmbHorizResolution->setCurrentIndex(0);
    emit form.cmbHorizResolution->activated(0);  // 10 ms: 200 samples
    DrawSineTraces(3);
    FileDialogAnswer answer(InFolder("trace"));
    Out().exportCsv->trigger();
    EXPECT_EQ(answer.seen->nameFilters(), QStringList{"CSV files (*.csv)"});
    QFile file(InFolder("trace.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 202);  // the header, 200 samples, and the empty rest after the last line's end
    EXPECT_EQ(lines[0], "time_ms,sample");
    std::vector<int> values;
    for (int i = 1; i <= 200; ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        ASSERT_EQ(fields.size(), 2);
        EXPECT_NEAR(fields[0].toDouble(), (i - 1) * 0.05, 1e-9);
        values.push_back(fields[1].toInt());
    }
    EXPECT_EQ(values, std::vector<int>(form.trace->LastSweep().begin(), form.trace->LastSweep().end()));
    EXPECT_TRUE(IsRunOfPeriodicTable(values, kSine)) << "the generator's sine, as plotted";
    EXPECT_TRUE(boxes.boxes.empty());
}

// Every save asks the same way: a name in a missing folder is refused inside the dialog, which stays open;
// the next dialog, whichever it is, opens where the last file of the run was saved.
TEST_F(DataOut, EverySaveDialogRefusesAMissingFolderAndOffersTheLastFolderUsed) {
    DrawSineTraces(1);
    const struct {
        const char* entry;
        std::function<void()> open;
    } saves[] = {
        {"Save BMP...", [this] { form.bntSaveBMP->click(); }},
        {"Export trace as CSV...", [this] { Out().exportCsv->trigger(); }},
        {"Save chart as PNG or SVG...", [this] { Out().savePicture->trigger(); }},
        {"Record WAV...", [this] { Out().record->trigger(); }},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.entry);
        FileDialogAnswer answer(InFolder("missing/file"));
        save.open();
        EXPECT_TRUE(answer.refused) << "the dialog stayed open";
        EXPECT_EQ(answer.warning,
                  InFolder("missing") +
                      "\nDirectory not found.\nPlease verify the correct directory name was given.");
    }
    EXPECT_FALSE(Out().Recording());
    EXPECT_TRUE(boxes.boxes.empty()) << "no \"Cannot create file\" box";

    QTemporaryDir elsewhere;
    {
        FileDialogAnswer answer(QDir(elsewhere.path()).filePath("trace.csv"));
        Out().exportCsv->trigger();
    }
    ASSERT_TRUE(QFileInfo::exists(QDir(elsewhere.path()).filePath("trace.csv")));
    for (const auto& save : saves) {
        SCOPED_TRACE(save.entry);
        FileDialogAnswer answer(QString(), FileDialogAnswer::Answer::Cancel);
        save.open();
        ASSERT_NE(answer.seen, nullptr);
        EXPECT_EQ(QFileInfo(answer.seen->directory().path()).canonicalFilePath(),
                  QFileInfo(elsewhere.path()).canonicalFilePath());
    }
}

// The dialogs never read a file's contents to choose its icon or type, so typing a path that blocks its
// reader (/proc/kmsg) cannot hold the window up. A file whose name says nothing but whose first bytes are a
// PDF's shows the difference: Qt's own provider reads them.
TEST_F(DataOut, TheSaveDialogsTellFilesByTheirNamesAlone) {
    QFile document(InFolder("document"));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n");
    document.close();
    const QFileInfo info(document.fileName());
    ASSERT_TRUE(QFileIconProvider().type(info).contains(QStringLiteral("PDF")))
        << "the fixture reads as a PDF";

    FileDialogAnswer answer(QString(), FileDialogAnswer::Answer::Cancel);
    Out().exportCsv->trigger();
    ASSERT_NE(answer.seen, nullptr);
    ASSERT_NE(answer.seen->iconProvider(), nullptr);
    EXPECT_FALSE(answer.seen->iconProvider()->type(info).contains(QStringLiteral("PDF")));
    EXPECT_EQ(answer.seen->iconProvider()->type(QFileInfo(folder.path())), QFileDialog::tr("Folder"));
}

TEST_F(DataOut, ThePictureIsPngOrSvgByTheExtensionOrElseByTheChosenKind) {
    DrawSineTraces(2);
    const struct {
        const char* typed;
        QString filter;
        const char* saved;
        bool svg;
    } cases[] = {
        {"plain", QStringLiteral("PNG image (*.png)"), "plain.png", false},
        {"drawing", QStringLiteral("SVG drawing (*.svg)"), "drawing.svg", true},
        {"named.svg", QStringLiteral("PNG image (*.png)"), "named.svg", true},
        {"named.PNG", QStringLiteral("SVG drawing (*.svg)"), "named.PNG", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FileDialogAnswer answer(InFolder(c.typed), FileDialogAnswer::Answer::Save, c.filter);
        Out().savePicture->trigger();
        ASSERT_TRUE(QFileInfo::exists(InFolder(c.saved)));
        if (c.svg) {
            QSvgRenderer drawing(InFolder(c.saved));
            EXPECT_TRUE(drawing.isValid());
            EXPECT_EQ(drawing.defaultSize(), form.Chart->size());
        } else {
            QImageReader reader(InFolder(c.saved));
            EXPECT_EQ(reader.format(), "png");
            EXPECT_EQ(reader.read().size(), form.Chart->size() * form.Chart->devicePixelRatioF());
        }
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 4);
    EXPECT_TRUE(boxes.boxes.empty());
}

// Recording the unpaced generator: the painter runs as fast as it can, and the file must still hold every
// sample it took, with no gap (a gap would break the run of the sine's table).
TEST_F(DataOut, RecordingTheGeneratorKeepsEverySampleAndShowsTheTag) {
    StartSine();
    ASSERT_TRUE(PlottingGoesOn());
    FileDialogAnswer answer(InFolder("sine"));
    Press(form.cmbSource, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(Out().Recording());
    EXPECT_EQ(answer.seen->nameFilters(), QStringList{"WAV audio (*.wav)"});
    EXPECT_TRUE(Out().record->isChecked());
    EXPECT_EQ(RecTag(), "REC 0:00");
    ASSERT_TRUE(WaitUntil([&] { return RecTag() == "REC 0:01"; })) << "the elapsed time goes on";
    ASSERT_TRUE(WaitUntil([&] { return Out().Recorder()->SamplesWritten() > 100'000; }));
    const int64_t dropped = Out().Recorder()->SamplesDropped();
    Press(form.cmbSource, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(Out().Recording());
    EXPECT_FALSE(Out().record->isChecked());
    EXPECT_TRUE(RecTag().isEmpty());
    StopAcquisition();

    EXPECT_EQ(dropped, 0);
    const auto wav = ReadWav(InFolder("sine.wav"));
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    EXPECT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.info.samplerate, 20000);
    EXPECT_GT(wav.info.frames, 100'000);
    EXPECT_TRUE(IsRunOfPeriodicTable(wav.samples, kSine)) << "no sample missing";
    EXPECT_TRUE(boxes.boxes.empty());
}

// The generator makes samples far faster than the sound card when nothing holds it back; while it is recorded
// it keeps to the sample rate, so that the file plays for as long as the recording ran.
TEST_F(DataOut, ARecordingOfTheGeneratorLastsAsLongAsItRan) {
    StartSine();
    ASSERT_TRUE(PlottingGoesOn());
    const auto started = std::chrono::steady_clock::now();
    Out().StartRecordingTo(InFolder("timed.wav"));
    ASSERT_TRUE(
        WaitUntil([&] { return std::chrono::steady_clock::now() - started >= std::chrono::seconds(4); }));
    Out().StopRecording();
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    StopAcquisition();
    const auto wav = ReadWav(InFolder("timed.wav"));
    ASSERT_TRUE(wav.opened);
    const double lasts = static_cast<double>(wav.info.frames) / wav.info.samplerate;
    std::printf("the file plays %.4f s of a recording that ran %.4f s\n", lasts, ran);
    EXPECT_NEAR(lasts, ran, ran * 0.02)
        << "the file plays " << lasts << " s of a recording that ran " << ran << " s";
    EXPECT_TRUE(IsRunOfPeriodicTable(wav.samples, kSine)) << "no sample missing";
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DataOut, ClosingTheWindowWhileRecordingKeepsACompleteFile) {
    auto window = std::make_unique<TMainForm>();
    window->cmbSource->setCurrentIndex(1);
    emit window->cmbSource->activated(1);
    QTest::mouseClick(window->btnStartStop, Qt::LeftButton);
    window->dataOut->StartRecordingTo(InFolder("closed.wav"));
    ASSERT_TRUE(WaitUntil([&] { return window->dataOut->Recorder()->SamplesWritten() > 10'000; }));
    window.reset();
    const auto wav = ReadWav(InFolder("closed.wav"));
    ASSERT_TRUE(wav.opened);
    EXPECT_GT(wav.info.frames, 10'000);
    // The header (80 bytes) counts every sample in the file (a pad byte may even an odd count).
    EXPECT_LE(QFileInfo(InFolder("closed.wav")).size() - 80 - wav.info.frames, 1);
    EXPECT_TRUE(IsRunOfPeriodicTable(wav.samples, kSine));
}

// A name that cannot be written, through each entry's dialog (and the panel's "Save BMP..."): the standard
// error box, nothing left behind, and the plotting goes on. A pipe would hold the window up until something
// read it: it is refused before anything is opened.
struct Unwritable {
    const char* entry;
    const char* name;  // in the test's folder, unless absolute
    const char* box;   // "<folder>" stands for the folder
};

constexpr char kPipeRefusal[] = ": a pipe or socket, which would hold the program up until read.";

class DataOutFails : public DataOut, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(DataOutFails, ShowsTheStandardErrorBoxAndThePlottingGoesOn) {
    QFile plain(InFolder("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const char* name : {"full.csv", "full.png", "full.wav"})  // each opens, then refuses every byte
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), InFolder(name)));
    for (const char* name :
         {"pipe.csv", "pipe.png", "pipe.wav", "pipe.bmp"})  // no reader: a write would wait
        ASSERT_EQ(::mkfifo(QFile::encodeName(InFolder(name)).constData(), 0600), 0);
    const QStringList before =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    StartSine();
    ASSERT_TRUE(PlottingGoesOn());
    const std::string entry = GetParam().entry;
    FileDialogAnswer answer(InFolder(GetParam().name));
    if (entry == "bmp")
        form.bntSaveBMP->click();
    else
        (entry == "csv" ? Out().exportCsv : entry == "png" ? Out().savePicture : Out().record)->trigger();
    ASSERT_FALSE(answer.refused);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(
        boxes.boxes[0].text,
        QString::fromUtf8(GetParam().box).replace("<folder>", folder.path()).replace("<pipe>", kPipeRefusal));
    EXPECT_EQ(boxes.boxes[0].caption, platform::Application::Title());
    EXPECT_EQ(boxes.boxes[0].icon, platform::Application::BoxIcon::Critical);
    EXPECT_FALSE(Out().Recording());
    EXPECT_FALSE(Out().record->isChecked());
    EXPECT_TRUE(RecTag().isEmpty());
    EXPECT_TRUE(PlottingGoesOn());
    StopAcquisition();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataOutFails,
    ::testing::Values(Unwritable{"csv", "/proc/trace.csv", "Cannot create file /proc/trace.csv."},
                      Unwritable{"png", "/proc/chart.png", "Cannot create file /proc/chart.png."},
                      Unwritable{"wav", "/proc/take.wav", "Cannot create file /proc/take.wav."},
                      Unwritable{"csv", "pipe.csv", "Cannot create file <folder>/pipe.csv<pipe>"},
                      Unwritable{"png", "pipe.png", "Cannot create file <folder>/pipe.png<pipe>"},
                      Unwritable{"wav", "pipe.wav", "Cannot create file <folder>/pipe.wav<pipe>"},
                      Unwritable{"bmp", "pipe.bmp", "Cannot create file <folder>/pipe.bmp<pipe>"},
                      Unwritable{"csv", "full.csv", "Stream write error."},
                      Unwritable{"png", "full.png", "Stream write error."},
                      Unwritable{"wav", "full.wav", "Stream write error: No space left on device."}),
    [](const auto& info) {
        const std::string name = info.param.name;
        return std::string(info.param.entry) + (name.starts_with("full")   ? "_to_a_full_device"
                                                : name.starts_with("pipe") ? "_to_a_pipe"
                                                                           : "_where_no_file_can_be_made");
    });

// A recording that meets a write error part way (a full disk): the box says so, the recording stops, the file
// keeps what was written, and acquisition goes on.
class RecordingMeetsAWriteError : public DataOut {
  protected:
    void RecordUntilTheBox(const QString& fileName, const char* reason) {
        StartSine();
        ASSERT_TRUE(PlottingGoesOn());
        Out().StartRecordingTo(fileName);
        ASSERT_TRUE(WaitUntil([&] { return !boxes.boxes.empty(); }));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const auto wav = ReadWav(fileName);
        ASSERT_TRUE(wav.opened);
        EXPECT_GT(wav.info.frames, 0);
        EXPECT_TRUE(IsRunOfPeriodicTable(wav.samples, kSine));
        const QString expected =
            QStringLiteral("Stream write error: %1 - the recording stopped; %2 keeps the first %3 s.")
                .arg(QString::fromUtf8(reason), fileName, QString::number(wav.info.frames / 20000.0, 'f', 1));
        EXPECT_EQ(boxes.boxes[0].text, expected);
        EXPECT_EQ(boxes.boxes[0].icon, platform::Application::BoxIcon::Critical);
        EXPECT_FALSE(Out().Recording());
        EXPECT_FALSE(Out().record->isChecked());
        EXPECT_TRUE(RecTag().isEmpty());
        EXPECT_TRUE(PlottingGoesOn()) << "acquisition goes on";
        StopAcquisition();
    }
};

TEST_F(RecordingMeetsAWriteError, OnAFullDisk) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system of the test's own needs root";
    const QString mountPoint = InFolder("tiny");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("tiny")));
    ASSERT_EQ(::mount("scope-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=128k"), 0);
    RecordUntilTheBox(mountPoint + "/take.wav", "No space left on device");
    EXPECT_EQ(::umount(QFile::encodeName(mountPoint).constData()), 0);
}

TEST_F(RecordingMeetsAWriteError, PastAFileSizeLimit) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = original;
    limited.rlim_cur = 100'000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    RecordUntilTheBox(InFolder("limited.wav"), "File too large");
    ::setrlimit(RLIMIT_FSIZE, &original);
    ::signal(SIGXFSZ, previousHandler);
}

}  // namespace
