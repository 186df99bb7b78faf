#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <cmath>

#include "ChartView.h"
#include "GeneratorThread.h"
#include "MainFormImpl.h"
#include "PainterThread.h"
#include "SampleRing.h"
#include "Session.h"
#include "Trace.h"
#include "TraceView.h"
#include "platform/Application.h"
#include "support/BoxRecorder.h"
#include "support/ComboBoxes.h"
#include "support/SampleStream.h"
#include "support/TraceRecorder.h"
#include "support/Waiting.h"

using testing_support::BoxRecorder;
using testing_support::Pick;
using testing_support::TraceRecorder;
using testing_support::WaitUntil;

namespace {

class ViewControls : public ::testing::Test {
  protected:
    void SetUp() override { form.show(); }
    BoxRecorder boxes;
    TMainForm form;
};

// An axis whose two ends are equal has no interval to divide: it still gets a finite, positive tick step
// rather than a NaN that would stop the chart from drawing its ticks.
TEST(SetAxisRange, EqualEndsGiveAFiniteTickStep) {
    QValueAxis axis;
    SetAxisRange(&axis, 5.0, 5.0);
    EXPECT_EQ(axis.min(), 5.0);
    EXPECT_EQ(axis.max(), 5.0);
    EXPECT_TRUE(std::isfinite(axis.tickInterval()));
    EXPECT_GT(axis.tickInterval(), 0.0);
}

TEST_F(ViewControls, EverySequenceOfVerticalRangesSetsBothLimitsOfTheLastChoice) {
    const double limits[6][2] = {{-20, 20}, {-40, 40}, {-60, 60}, {-80, 80}, {-100, 100}, {-128, 127}};
    const std::vector<std::vector<int>> sequences = {
        {0, 5, 0}, {5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5}, {2, 2, 0, 4}, {1, -1}, {3, 6}, {5},
    };
    for (const auto& sequence : sequences) {
        std::string picked = "entries";
        int last = 5;
        for (int entry : sequence) {
            picked += " " + std::to_string(entry);
            SCOPED_TRACE(picked);
            Pick(form.cmbVertResolution, entry);
            if (entry >= 0 && entry < 6) last = entry;
            EXPECT_EQ(form.LeftAxis()->min(), limits[last][0]);
            EXPECT_EQ(form.LeftAxis()->max(), limits[last][1]);
        }
        Pick(form.cmbVertResolution, 5);
    }
    EXPECT_TRUE(boxes.boxes.empty()) << "no axis error, ever";
}

TEST_F(ViewControls, ATimeSpanChosenMidSweepTakesEffectAtTheNextSample) {
    TraceRecorder recorder(*form.trace, *form.traceView);
    Pick(form.cmbHorizResolution, 4);  // "200 ms"
    for (int i = 0; i < 300; ++i) form.session->Painter().AddSample(1);
    Pick(form.cmbHorizResolution, 0);  // "  10 ms" with the 4,000-sample sweep at slot 300
    for (int i = 0; i < 100; ++i) form.session->Painter().AddSample(2);
    ASSERT_EQ(recorder.traces.size(), 1u);
    EXPECT_EQ(recorder.traces[0].y.size(), 200u);
    EXPECT_EQ(recorder.traces[0].y[100], 1) << "slots 0 to 100 are from before the change";
    EXPECT_EQ(recorder.traces[0].y[101], 2);
    EXPECT_NEAR(form.BottomAxis()->max(), 9.95, 1e-9);

    Pick(form.cmbHorizResolution, 4);
    for (int i = 0; i < 4000; ++i) form.session->Painter().AddSample(3);
    ASSERT_EQ(recorder.traces.size(), 2u);
    EXPECT_EQ(recorder.traces[1].y.size(), 4000u);
    EXPECT_NEAR(form.BottomAxis()->max(), 199.95, 1e-9);
    EXPECT_EQ(form.BottomAxis()->min(), 0.0);
}

// Each entry of the time-span selector, picked as a user would while the generator's sine runs: the sweep
// length and the bottom axis' last time, worked out by hand at 20,000 samples/s (0.05 ms apart, the first at
// 0 ms, so the last at (length - 1) x 0.05 ms).
struct TimeSpan {
    const char* caseName;
    int entry;
    const char* entryText;
    size_t sweepLength;
    double lastMs;
};
void PrintTo(const TimeSpan& span, std::ostream* out) { *out << '"' << span.entryText << '"'; }

class TimeSpans : public ViewControls, public ::testing::WithParamInterface<TimeSpan> {};

TEST_P(TimeSpans, EachEntryPlotsSweepsOfItsLengthUpToItsLastTime) {
    const TimeSpan& span = GetParam();
    ASSERT_EQ(form.cmbHorizResolution->itemText(span.entry), span.entryText);
    Pick(form.cmbSource, 1);  // "Sine Wave - 250Hz"
    Pick(form.cmbHorizResolution, span.entry);
    TraceRecorder recorder(*form.trace, *form.traceView);
    QTest::mouseClick(form.btnStartStop, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return recorder.traces.size() >= 3; }));
    // Read before Stop is clicked: no plot is served in between, so the axis is that of the last trace.
    const double axisMin = form.BottomAxis()->min(), axisMax = form.BottomAxis()->max();
    QTest::mouseClick(form.btnStartStop, Qt::LeftButton);

    const auto sine = TGeneratorThread::BuildWaveTables()[TGeneratorThread::WAVEFORM_SINE];
    for (size_t t = 0; t < recorder.traces.size(); ++t) {
        SCOPED_TRACE("trace " + std::to_string(t));
        const testing_support::Trace& trace = recorder.traces[t];
        ASSERT_EQ(trace.y.size(), span.sweepLength);
        EXPECT_EQ(trace.x.front(), 0.0);
        EXPECT_NEAR(trace.x.back(), span.lastMs, 1e-9);
        EXPECT_TRUE(testing_support::IsRunOfTable(trace.y, sine));
    }
    EXPECT_EQ(axisMin, 0.0);
    EXPECT_NEAR(axisMax, span.lastMs, 1e-9);
    EXPECT_TRUE(boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Entries, TimeSpans,
                         ::testing::Values(TimeSpan{"Span10ms", 0, "  10 ms", 200, 9.95},
                                           TimeSpan{"Span20ms", 1, "  20 ms", 400, 19.95},
                                           TimeSpan{"Span50ms", 2, "  50 ms", 1000, 49.95},
                                           TimeSpan{"Span100ms", 3, "100 ms", 2000, 99.95},
                                           TimeSpan{"Span200ms", 4, "200 ms", 4000, 199.95}),
                         [](const ::testing::TestParamInfo<TimeSpan>& info) {
                             return std::string(info.param.caseName);
                         });

TEST_F(ViewControls, TheTriggerLevelFollowsTheTrackBarAsASignedValue) {
    struct Step {
        Qt::Key key;
        const char* keyName;
        const char* label;
        int level;
    };
    const Step steps[] = {
        {Qt::Key_Home, "Home", "-128", -128},       {Qt::Key_End, "End", "127", 127},
        {Qt::Key_PageDown, "PageDown", "125", 125}, {Qt::Key_Home, "Home", "-128", -128},
        {Qt::Key_PageUp, "PageUp", "-126", -126},
    };
    form.tkbTriggerLevel->setFocus();
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.keyName) + " to " + step.label);
        QTest::keyClick(form.tkbTriggerLevel, step.key);
        EXPECT_EQ(form.lblTriggerLevel->text(), step.label);
        EXPECT_EQ(form.session->Painter().Trigger().level, step.level);
    }
    form.tkbTriggerLevel->triggerAction(QAbstractSlider::SliderMove);  // from code: no handler
    form.tkbTriggerLevel->setSliderPosition(0);
    QTest::keyClick(form.tkbTriggerLevel, Qt::Key_Left);  // one step below 0
    EXPECT_EQ(form.lblTriggerLevel->text(), "-1");
    EXPECT_EQ(form.session->Painter().Trigger().level, -1) << "-1, not 255";
    QTest::keyClick(form.tkbTriggerLevel, Qt::Key_Right);
    EXPECT_EQ(form.lblTriggerLevel->text(), "0");
    EXPECT_EQ(form.session->Painter().Trigger().level, 0);
}

TEST_F(ViewControls, TheTriggerTypeFollowsTheSelectorAndUnknownEntriesAreIgnored) {
    struct Case {
        int entry, triggerType;
    };
    // In this order: an unknown entry leaves the type that the last known one set.
    const Case cases[] = {{1, 1}, {2, 2}, {0, 0}, {2, 2}, {-1, 2}, {3, 2}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("entry " + std::to_string(c.entry));
        Pick(form.cmbTriggerType, c.entry);
        EXPECT_EQ(form.session->Painter().Trigger().type, c.triggerType);
    }
    Pick(form.cmbHorizResolution, -1);
    EXPECT_EQ(form.session->Painter().LastIndex(), 1999);
}

TEST_F(ViewControls, ARisingTriggerAtZeroGivesAStablePicture) {
    Pick(form.cmbTriggerType, 1);
    Pick(form.cmbHorizResolution, 0);
    TraceRecorder recorder(*form.trace, *form.traceView);
    form.session->Generator().StartGenerating();
    ASSERT_TRUE(WaitUntil([&] { return recorder.traces.size() >= 12; }));
    form.session->Generator().StopGenerating();
    // After the first triggered sweep, every trace starts at the rising zero crossing of the sine.
    for (size_t t = 2; t < 12; ++t) {
        EXPECT_EQ(recorder.traces[t].y[0], 0) << "trace " << t;
        EXPECT_EQ(recorder.traces[t].y[1], 6) << "trace " << t;
        EXPECT_EQ(recorder.traces[t].y, recorder.traces[2].y) << "trace " << t;
    }
}

QPushButton* SaveButtonOf(QFileDialog* dialog) {
    const auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
}

// Saving goes through the real save dialog, answered by a timer as a user would.
class Saving : public ViewControls {
  protected:
    enum class Answer { Save, Cancel };

    // Clicks "Save BMP...", answers the dialog, answers "Yes" to the overwrite question if it comes and "OK"
    // to any other box the dialog shows.
    void SaveAs(const QString& path, Answer answer = Answer::Save) {
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && dialogSeen) {
                dialogRefused = true;  // still open after the answer: the dialog would not take the name
                dialog->reject();
            } else if (dialog) {
                dialogSeen = dialog;
                // As a user types the name into the dialog's file name field.
                if (auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    nameField->setText(path);
                else
                    dialog->selectFile(path);
                // Posted, so that this slot returns first: the overwrite question runs an event loop of its
                // own inside accept(), and a timer is not fired again while its slot still runs.
                QMetaObject::invokeMethod(
                    dialog,
                    [dialog, answer] {
                        if (answer == Answer::Cancel) {
                            dialog->reject();
                        } else if (QPushButton* save = SaveButtonOf(dialog)) {
                            save->click();
                        } else {
                            ADD_FAILURE() << "the dialog has no Save button";
                            dialog->reject();
                        }
                    },
                    Qt::QueuedConnection);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                dialogBoxes.push_back({box->windowTitle(), box->text(), box->textFormat(), box->icon(),
                                       dialogSeen && box->parentWidget() == dialogSeen});
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    overwriteAsked = true;
                    yes->click();
                } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                    ok->click();
                }
            }
        });
        answerer.start(5);
        QTest::mouseClick(form.bntSaveBMP, Qt::LeftButton);
    }
    QImage Saved(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(2), "BM") << "a Windows bitmap";
        return QImage(path, "BMP");
    }
    static int RedPixels(const QImage& image) {
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                red += qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
            }
        return red;
    }
    void DrawOneSineTrace() {
        TraceRecorder recorder(*form.trace, *form.traceView);
        form.session->Generator().StartGenerating();
        ASSERT_TRUE(WaitUntil([&] { return !recorder.traces.empty(); }));
        form.session->Generator().StopGenerating();
        ASSERT_TRUE(WaitUntil([&] { return form.session->Ring()->FreeSlots() == SAMPLE_BUFFER_SIZE; }));
        QApplication::processEvents();
    }
    QString InFolder(const char* name) { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }

    // A message box shown while the dialog was open.
    struct DialogBox {
        QString title, text;
        Qt::TextFormat textFormat;
        QMessageBox::Icon icon;
        bool overTheDialog;
    };

    QTemporaryDir folder;
    QFileDialog* dialogSeen = nullptr;
    bool overwriteAsked = false;
    bool dialogRefused = false;
    std::vector<DialogBox> dialogBoxes;
};

TEST_F(Saving, TheDialogHasTheSaveSettings) {
    SaveAs(QString(), Answer::Cancel);
    ASSERT_NE(dialogSeen, nullptr);
    EXPECT_EQ(dialogSeen->windowTitle(), QString::fromUtf8("Salvar imagem como..."));
    EXPECT_EQ(dialogSeen->nameFilters(), QStringList{"Arquivos Bitmap (*.bmp *.BMP)"});
    EXPECT_EQ(dialogSeen->defaultSuffix(), "bmp");
    EXPECT_EQ(dialogSeen->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(dialogSeen->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST_F(Saving, TheFileIsTheChartAsShownOnWhite) {
    DrawOneSineTrace();
    SaveAs(InFolder("trace"));  // no extension: the dialog adds ".bmp"
    const QImage saved = Saved(InFolder("trace.bmp"));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), form.Chart->size());
    EXPECT_EQ(saved.pixel(1, 1), qRgb(255, 255, 255));
    QPixmap onScreen(form.Chart->size());
    static_cast<QWidget*>(form.Chart)->render(&onScreen);
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              onScreen.toImage().convertToFormat(QImage::Format_RGB32))
        << "the trace's red pixels where the chart shows them";
    EXPECT_GT(RedPixels(saved), 500);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Saving, AnyExtensionGetsABitmapAndAnEnlargedWindowALargerOne) {
    form.resize(1000, 700);
    QApplication::processEvents();
    SaveAs(InFolder("chart.png"));
    const QImage saved = Saved(InFolder("chart.png"));
    EXPECT_EQ(saved.size(), QSize(1000, 603));
    EXPECT_EQ(RedPixels(saved), 0) << "before any trace: the empty chart";
}

TEST_F(Saving, AnExistingFileIsReplacedAfterTheQuestion) {
    QFile existing(InFolder("old.bmp"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write(QByteArray(10 * 1000 * 1000, 'x'));
    existing.close();
    SaveAs(InFolder("old.bmp"));
    EXPECT_TRUE(overwriteAsked);
    EXPECT_EQ(Saved(InFolder("old.bmp")).size(), form.Chart->size());
    EXPECT_LT(QFileInfo(InFolder("old.bmp")).size(), 10 * 1000 * 1000) << "replaced, not appended to";
}

TEST_F(Saving, ANameInAnExistingSubfolderIsSaved) {
    ASSERT_TRUE(QDir(folder.path()).mkpath("sub/deeper"));
    SaveAs(InFolder("sub/deeper/chart.bmp"));
    EXPECT_FALSE(dialogRefused);
    EXPECT_TRUE(dialogBoxes.empty());
    EXPECT_EQ(Saved(InFolder("sub/deeper/chart.bmp")).size(), form.Chart->size());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Saving, CancellingWritesNothingAndShowsNothing) {
    SaveAs(InFolder("never.bmp"), Answer::Cancel);
    EXPECT_FALSE(QFile::exists(InFolder("never.bmp")));
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_TRUE(boxes.boxes.empty());
}

// Each case in a window of its own: the save dialog completes a typed name from what it saw before.
struct MissingFolder {
    const char* label;
    const char* name;    // typed, in the test's folder
    const char* folder;  // the folder the refusal names, in the test's folder
};
void PrintTo(const MissingFolder& missing, std::ostream* out) { *out << missing.name; }

class ANameInAMissingFolder : public Saving, public ::testing::WithParamInterface<MissingFolder> {};

// As a file dialog refuses a path that does not exist: a warning over the dialog, which stays open for
// another name; nothing is written and no error box follows.
TEST_P(ANameInAMissingFolder, IsRefusedInsideTheDialog) {
    QFile plain(InFolder("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    SaveAs(InFolder(GetParam().name));
    EXPECT_TRUE(dialogRefused) << "the dialog stayed open";
    ASSERT_EQ(dialogBoxes.size(), 1u);
    EXPECT_EQ(dialogBoxes[0].title, QString::fromUtf8("Salvar imagem como..."));
    EXPECT_EQ(dialogBoxes[0].text,
              InFolder(GetParam().folder) +
                  "\nDirectory not found.\nPlease verify the correct directory name was given.");
    EXPECT_EQ(dialogBoxes[0].textFormat, Qt::PlainText) << "the folder named as typed";
    EXPECT_EQ(dialogBoxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(dialogBoxes[0].overTheDialog);
    EXPECT_TRUE(boxes.boxes.empty()) << "no \"Cannot create file\" box";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"plain"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ANameInAMissingFolder,
    ::testing::Values(MissingFolder{"Missing", "missing/chart.bmp", "missing"},
                      MissingFolder{"TwoMissing", "missing/deeper/chart.bmp", "missing/deeper"},
                      MissingFolder{"MissingWithoutAName", "missing/", "missing"},
                      MissingFolder{"AFileInItsPlace", "plain/chart.bmp", "plain"},
                      MissingFolder{"ATagInItsName", "<b>missing/chart.bmp", "<b>missing"}),
    [](const auto& info) { return std::string(info.param.label); });

struct SaveFailure {
    const char* label;
    const char* name;  // in the test's folder
    const char* text;  // the box's text, after "<folder>/" where the name appears in it
};
void PrintTo(const SaveFailure& failure, std::ostream* out) { *out << failure.name; }

class SavingFails : public Saving, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(SavingFails, ShowsTheStandardErrorBoxAndThePlottingGoesOn) {
    ASSERT_TRUE(QFile::link("/dev/full", InFolder("full.bmp")));  // opens, then refuses every byte
    // A link to a file in a folder that is gone: the dialog takes the name, the file cannot be made.
    ASSERT_TRUE(QFile::link(InFolder("gone/chart.bmp"), InFolder("gone.bmp")));
    SaveAs(InFolder(GetParam().name));
    ASSERT_FALSE(dialogRefused);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8(GetParam().text).replace("<folder>", folder.path()));
    EXPECT_EQ(boxes.boxes[0].caption, platform::Application::Title());
    EXPECT_EQ(boxes.boxes[0].icon, platform::Application::BoxIcon::Critical);
    DrawOneSineTrace();  // acquisition and plotting go on
}

INSTANTIATE_TEST_SUITE_P(Cases, SavingFails,
                         ::testing::Values(SaveFailure{"StreamWriteError", "full.bmp", "Stream write error."},
                                           SaveFailure{"CannotCreateFile", "gone.bmp",
                                                       "Cannot create file <folder>/gone.bmp."}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(StandardErrorText, AddsAFullStopAfterALetterOrDigitOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"Stream write error", "Stream write error."},
        {"code 5", "code 5."},
        {"done.", "done."},
        {"really?", "really?."},
        {"", ""},
        {"a/b", "a/b."},
        {"x-", "x-"},
        {"Wow!", "Wow!"},
    };
    for (const auto& [message, shown] : cases) {
        SCOPED_TRACE(std::string("\"") + message + "\"");
        EXPECT_EQ(platform::Application::StandardErrorText(QString::fromUtf8(message)),
                  QString::fromUtf8(shown));
    }
}

}  // namespace
