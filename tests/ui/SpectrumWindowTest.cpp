// The spectrum window in the main window: opened and closed from the chart's menu and with Ctrl+F, closed
// with the main window; while open it shows the spectrum of the generator's signals, at most 30 times a
// second, frozen while the trace does not change; while closed the painter publishes nothing. Its own context
// menu's choices, each starting at the window's former fixed setting, and a readout kept whole at any size.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QValueAxis>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "GeneratorThread.h"
#include "MainFormImpl.h"
#include "PainterThread.h"
#include "Session.h"
#include "SpectrumWindow.h"
#include "StreamTap.h"
#include "Trace.h"
#include "TraceView.h"
#include "support/MenuEntries.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

using testing_support::WaitUntil;

namespace {

using Clock = std::chrono::steady_clock;

// Runs each test on a real main window of its own: SetUp builds the form, borrows its spectrum
// window and stamps the time of each `updated` signal into `updates`. The helpers act as a user
// would, through menu entries, combo boxes and the start button, and the Wait helpers then poll
// either the count of updates or the painter's count of sweeps. Comparing those two counts is how
// the tests tell a window that is idle from a painter that has stopped. A test that replaces
// `form` must also renew `spectrum` and the connection, since both belong to the former form.
class SpectrumWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        form = std::make_unique<TMainForm>();
        spectrum = form->spectrumWindow;
        connection = QObject::connect(spectrum, &TSpectrumWindow::updated,
                                      [this] { updates.push_back(Clock::now()); });
    }
    // The form goes here, not with the fixture's members: those are destroyed in reverse order,
    // `updates` before `form`, so a late `updated` signal would reach the lambda after its vector
    // was gone. After a test that has already reset the form this does nothing.
    void TearDown() override { form.reset(); }

    // The readout as read: its items are joined by non-breaking spaces so that it wraps only between them.
    std::string ReadoutText() const {
        // QLabel::text() returns a copy, so the replacement leaves the label itself with its
        // non-breaking spaces.
        return spectrum->Readout()->text().replace(QChar::Nbsp, QLatin1Char(' ')).toStdString();
    }
    // An entry of the spectrum's own context menu, or of one of its submenus: {"Window", "Hann"}.
    QAction* SpectrumEntry(const QStringList& path) const {
        // Walks the path one text at a time, starting from the chart view's own actions: for
        // {"Window", "Hann"} it finds "Window", steps into that submenu, and finds "Hann" there.
        // The texts must match exactly. An unknown text gives null, and so does an empty path.
        QList<QAction*> entries = spectrum->ChartView()->actions();
        QAction* found = nullptr;
        for (const QString& text : path) {
            const auto match = std::find_if(entries.begin(), entries.end(),
                                            [&](QAction* entry) { return entry->text() == text; });
            if (match == entries.end()) return nullptr;
            // Taken before `entries` is replaced by the submenu's actions, after which the
            // iterator `match` is no longer valid.
            found = *match;
            if (QMenu* menu = found->menu<QMenu*>()) entries = menu->actions();
        }
        return found;
    }
    // Returns void because ASSERT_NE needs it. A failed assertion leaves only this helper: the
    // failure is recorded and the calling test runs on.
    void Choose(const QStringList& path) {
        QAction* entry = SpectrumEntry(path);
        ASSERT_NE(entry, nullptr) << path.join(QStringLiteral(" > ")).toStdString();
        entry->trigger();
    }
    QAction* MenuEntry() const {
        const QList<QAction*> entries = form->chartMenu->actions();
        const auto found = std::find_if(entries.begin(), entries.end(), [](QAction* entry) {
            return entry->text() == QStringLiteral("Spectrum");
        });
        return found == entries.end() ? nullptr : *found;
    }
    // The generator's waveform 0..2, running into the painter with 10 ms sweeps.
    void StartGenerator(int waveform) {
        form->cmbSource->setCurrentIndex(1 + waveform);
        // setCurrentIndex does not emit `activated`, which Qt sends only for a user's choice, so
        // it is emitted by hand with the same index. Waveform 0 is entry 1, as entry 0 of the list
        // is not one of the three waveforms.
        emit form->cmbSource->activated(1 + waveform);
        form->cmbHorizResolution->setCurrentIndex(0);
        emit form->cmbHorizResolution->activated(0);
        // Clicked last, so that the source and the sweep length are already chosen when the run
        // starts.
        QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    }
    // The generator's waveform 0..2, while running.
    void SwitchSource(int waveform) {
        form->cmbSource->setCurrentIndex(1 + waveform);
        emit form->cmbSource->activated(1 + waveform);
    }
    bool WaitForUpdates(size_t count) {
        // `count` is the total since `updates` was last cleared, not a number of new updates. To
        // wait for n more, pass updates.size() + n; a bare 1 returns at once if an update has
        // already come.
        return WaitUntil([&] { return updates.size() >= count; });
    }
    bool WaitForSweeps(long count) {
        // Unlike WaitForUpdates, this counts from now: the target is the present number of sweeps
        // plus `count`.
        const long until = SweepsPlotted() + count;
        return WaitUntil([&] { return SweepsPlotted() >= until; });
    }
    // Sweeps, and no update waiting for its turn: one scheduled before has run.
    bool WaitForSweepsAndNoPendingUpdate(long count) {
        const long until = SweepsPlotted() + count;
        // Both conditions must hold at the same poll. Sweeps alone would not do, as an update
        // scheduled earlier could still be waiting and would run after the caller has taken its
        // count.
        return WaitUntil([&] { return SweepsPlotted() >= until && !spectrum->UpdatePending(); });
    }
    std::unique_ptr<TMainForm> form;
    // Borrowed from `form`, which decides its lifetime; it must be fetched again after `form` is
    // replaced.
    TSpectrumWindow* spectrum = nullptr;
    QMetaObject::Connection connection;
    std::vector<Clock::time_point> updates;
    // Every sweep the painter hands over, shown or not.
    long SweepsPlotted() const { return static_cast<long>(form->trace->SweepsHandedOver()); }
};

TEST_F(SpectrumWindow, StartsClosedWithAnEntryAndItsShortcutInTheChartMenu) {
    EXPECT_FALSE(spectrum->isVisible());
    EXPECT_FALSE(form->session->StreamTap()->Wanted());
    QAction* entry = MenuEntry();
    ASSERT_NE(entry, nullptr);
    // The menu holds the window's own toggle action, not a second one kept in step, so its checked
    // state and its shortcut exist once.
    EXPECT_EQ(entry, spectrum->ToggleAction());
    EXPECT_EQ(entry->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    EXPECT_TRUE(entry->isCheckable());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_TRUE(form->actions().contains(entry)) << "the shortcut works wherever the focus is in the window";
    EXPECT_EQ(spectrum->windowTitle(), QStringLiteral("Spectrum"));
    // Although the form holds it, it is a top-level window, which is why the tests below activate
    // it separately from the form.
    EXPECT_TRUE(spectrum->isWindow());
}

// Three things must change together at each trigger: the visibility, the check mark, and whether
// the tap is wanted, which decides if the painter collects samples at all.
TEST_F(SpectrumWindow, TheMenuEntryOpensAndClosesIt) {
    form->show();
    MenuEntry()->trigger();
    EXPECT_TRUE(spectrum->isVisible());
    EXPECT_TRUE(MenuEntry()->isChecked());
    EXPECT_TRUE(form->session->StreamTap()->Wanted());
    MenuEntry()->trigger();
    EXPECT_FALSE(spectrum->isVisible());
    EXPECT_FALSE(MenuEntry()->isChecked());
    EXPECT_FALSE(form->session->StreamTap()->Wanted());
}

TEST_F(SpectrumWindow, CtrlFOpensItFromTheMainWindowAndClosesItFromEither) {
    form->show();
    QApplication::setActiveWindow(form.get());
    // Qt matches a window's shortcuts only while that window is active, so a key sent before the
    // activation has arrived would be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->cmbSource, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(spectrum->isVisible());
    // Sent to another widget than the opening key was, to show that the shortcut does not depend
    // on which control receives it.
    QTest::keyClick(form->btnStartStop, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(spectrum->isVisible());

    MenuEntry()->trigger();
    QApplication::setActiveWindow(spectrum);
    ASSERT_TRUE(QTest::qWaitForWindowActive(spectrum));
    // The spectrum is a top-level window of its own, so the shortcut has to work from there as
    // well and not only from the form.
    QTest::keyClick(spectrum->ChartView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(spectrum->isVisible());
    EXPECT_FALSE(MenuEntry()->isChecked());
}

TEST_F(SpectrumWindow, ClosingItsOwnWindowUnchecksTheEntryAndStopsTheTap) {
    form->show();
    MenuEntry()->trigger();
    // Closes the window directly instead of through its entry, so the check mark and the tap must
    // follow the window here, not the other way round.
    spectrum->close();
    EXPECT_FALSE(MenuEntry()->isChecked());
    EXPECT_FALSE(form->session->StreamTap()->Wanted());
}

TEST_F(SpectrumWindow, ClosesWithTheMainWindowAndIsNotReopenedByANewOne) {
    form->show();
    MenuEntry()->trigger();
    // A size unlike the start size, so that a remembered size would show up in the new form below.
    spectrum->resize(900, 700);
    ASSERT_TRUE(spectrum->isVisible());
    form->close();
    EXPECT_FALSE(spectrum->isVisible());
    EXPECT_FALSE(form->session->StreamTap()->Wanted());

    // Nothing is remembered: a new main window starts with its spectrum closed, at the start size.
    const QSize startSize = TMainForm().spectrumWindow->size();
    // From here on `spectrum` still holds the former form's window, so the checks go through
    // form->spectrumWindow.
    form = std::make_unique<TMainForm>();
    form->show();
    EXPECT_FALSE(form->spectrumWindow->isVisible());
    EXPECT_EQ(form->spectrumWindow->size(), startSize);
    // Guards the check above: if the start size happened to be 900 x 700, a remembered size could
    // not be told from it.
    EXPECT_NE(startSize, QSize(900, 700));
}

TEST_F(SpectrumWindow, CanBeResized) {
    MenuEntry()->trigger();
    const QSize chartBefore = spectrum->ChartView()->size();
    spectrum->resize(spectrum->width() + 300, spectrum->height() + 200);
    // Lets the pending layout events run, after which the chart has its new size. The chart is to
    // take the whole growth, 300 by 200 pixels, and the readout none of it.
    QCoreApplication::processEvents();
    EXPECT_EQ(spectrum->ChartView()->width(), chartBefore.width() + 300);
    EXPECT_EQ(spectrum->ChartView()->height(), chartBefore.height() + 200);
}

TEST_F(SpectrumWindow, WhileClosedThePainterHandsOverNoSamples) {
    form->show();
    StartGenerator(TGeneratorThread::WAVEFORM_SINE);
    // 200 sweeps of 10 ms are about 2 s of signal, or 40,000 samples at 20,000 samples/s: enough
    // for more than nine blocks of 4,096, so a tap that was collecting would have published by
    // now.
    ASSERT_TRUE(WaitForSweeps(200));
    EXPECT_EQ(form->session->StreamTap()->Publications(), 0u);
    EXPECT_TRUE(updates.empty());

    MenuEntry()->trigger();
    ASSERT_TRUE(WaitForUpdates(1));
    MenuEntry()->trigger();
    ASSERT_TRUE(WaitForSweeps(2));  // the sweep that stops the collecting may still publish
    // The baseline is read only after the two sweeps above, so that a last publication already
    // under way is counted in it and not mistaken for a new one.
    const uint64_t published = form->session->StreamTap()->Publications();
    ASSERT_TRUE(WaitForSweeps(200));
    EXPECT_EQ(form->session->StreamTap()->Publications(), published);
    EXPECT_EQ(spectrum->Shown(), nullptr);
    EXPECT_EQ(spectrum->Series()->count(), 0)
        << "a closed window keeps no spectrum to show at its next opening";
}

TEST_F(SpectrumWindow, ShowsTheGeneratorsWaveformsAt250HzFrom0To10Khz) {
    const char* names[] = {"sine", "square", "triangle"};
    for (int waveform = 0; waveform < 3; ++waveform) {
        SCOPED_TRACE(names[waveform]);
        // A fresh form for each waveform. The old connection ended with the old window, so the
        // signal is connected again, and `updates` is cleared only once the old form is gone, so
        // that the counts below are the new window's alone.
        form = std::make_unique<TMainForm>();
        spectrum = form->spectrumWindow;
        updates.clear();
        QObject::connect(spectrum, &TSpectrumWindow::updated, [this] { updates.push_back(Clock::now()); });
        form->show();
        MenuEntry()->trigger();
        StartGenerator(waveform);
        ASSERT_TRUE(WaitForUpdates(2));

        const TSpectrumResult* shown = spectrum->Shown();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->peak);
        // The tolerance is 0.125 Hz while a bin is 20,000 / 4,096 = 4.88 Hz wide, so the peak has
        // to be interpolated between bins; the largest bin alone, number 51 at 249.02 Hz, would
        // miss by almost 1 Hz.
        EXPECT_NEAR(shown->peak->frequencyHz, 250.0, 250.0 * 0.0005);
        EXPECT_TRUE(ReadoutText().starts_with("Peak: 250.0")) << ReadoutText();
        // Harmonic distortion: the sine's is small, the square's and triangle's as their odd harmonics make
        // it.
        const double thdPercent[] = {0.5, 48.3, 12.1};
        ASSERT_TRUE(shown->thd);
        // A square's odd harmonics fall as 1/n, and the sum of 1/n^2 from n = 3 is pi^2/8 - 1 =
        // 0.234, whose root is 48.3 %. A triangle's fall as 1/n^2, giving the root of pi^4/96 - 1
        // = 0.0147, or 12.1 %. For the sine, 0.5 +- 0.5 accepts anything from 0 to 1 %.
        EXPECT_NEAR(*shown->thd * 100, thdPercent[waveform], waveform == 0 ? 0.5 : 1.0);
        EXPECT_NE(
            ReadoutText().find("THD: " + QString::number(*shown->thd * 100, 'f', 2).toStdString() + " %"),
            std::string::npos)
            << ReadoutText();

        // One point per bin, 0 to 10 kHz, every level on the chart.
        const QList<QPointF> points = spectrum->Series()->points();
        // Half the block's length plus one, because the bins at 0 Hz and at half the sample rate
        // both count. The points' x is in kHz, so the last one stands at 10.0.
        ASSERT_EQ(points.size(), TStreamTap::DEFAULT_LENGTH / 2 + 1);
        EXPECT_EQ(points.front().x(), 0.0);
        EXPECT_DOUBLE_EQ(points.back().x(), 10.0);
        EXPECT_EQ(spectrum->FrequencyAxis()->min(), 0.0);
        EXPECT_EQ(spectrum->FrequencyAxis()->max(), 10.0);
        EXPECT_EQ(spectrum->LevelAxis()->min(), -100.0);
        EXPECT_EQ(spectrum->LevelAxis()->max(), 0.0);
        const auto top = std::max_element(points.begin(), points.end(),
                                          [](QPointF a, QPointF b) { return a.y() < b.y(); });
        EXPECT_NEAR(top->x(), 0.25, 0.005);
        // Levels beyond the axis are drawn at its edge, so even an almost empty bin of the sine
        // gives a point at -100 dB or above.
        for (const QPointF& point : points) ASSERT_TRUE(point.y() >= -100.0 && point.y() <= 0.0) << point.y();
    }
}

TEST_F(SpectrumWindow, UpdatesWithTheTraceAtMost30TimesASecond) {
    form->show();
    MenuEntry()->trigger();
    StartGenerator(TGeneratorThread::WAVEFORM_SQUARE);
    ASSERT_TRUE(WaitForUpdates(1));
    // Updates run on this thread, so none is under way now: each one to come starts after `from`, and at
    // least 1/30 s after the one before. The 16th has come no sooner than 15/30 s from now, however fast the
    // generator fills its sweeps and however slowly a busy machine draws them.
    const auto from = Clock::now();
    const size_t before = updates.size();
    ASSERT_TRUE(WaitForUpdates(before + 16));
    // Index before + 15 is the 16th new update. The first may come at once, so only the 15 gaps
    // after it are certain: half a second.
    const double seconds = std::chrono::duration<double>(updates[before + 15] - from).count();
    EXPECT_GE(seconds, 15 / 30.0) << "15 intervals between updates";
}

TEST_F(SpectrumWindow, FreezesAndFollowsTheTraceAgainAfter) {
    struct Case {
        const char* name;
        std::function<void(bool)> freeze;
    };
    const Case cases[] = {
        // A held trace announces no change; sweeps still reach it (and are counted here regardless).
        {"a trace that announces no change", [this](bool on) { form->trace->blockSignals(on); }},
    };
    form->show();
    MenuEntry()->trigger();
    StartGenerator(TGeneratorThread::WAVEFORM_TRIANGLE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WaitForUpdates(updates.size() + 2));
        // Blocking the trace's signals cuts off the window's cue to update, while SweepsHandedOver
        // keeps counting, so the waits below still see the painter at work.
        c.freeze(true);
        // Lets an update scheduled before the freeze run first; otherwise it could come after
        // `frozenAt` is read and look like an update of a frozen window.
        ASSERT_TRUE(WaitForSweepsAndNoPendingUpdate(100));
        const size_t frozenAt = updates.size();
        const QList<QPointF> frozen = spectrum->Series()->points();
        ASSERT_TRUE(WaitForSweeps(300));
        EXPECT_FALSE(spectrum->UpdatePending()) << "a frozen window schedules nothing";
        EXPECT_EQ(updates.size(), frozenAt);
        EXPECT_EQ(spectrum->Series()->points(), frozen);

        c.freeze(false);
        // Two updates beyond the frozen count show that the window follows the trace again and did
        // not merely catch up once.
        EXPECT_TRUE(WaitForUpdates(frozenAt + 2));
    }
}

TEST_F(SpectrumWindow, ItsMenuStartsAtTheSettingsItHasAlwaysHad) {
    struct Case {
        QStringList path;
        bool checked;
    };
    const Case cases[] = {
        {{"Channel 1"}, true},
        {{"FFT size", "4,096"}, true},
        {{"FFT size", "65,536"}, false},
        {{"Window", "Hann"}, true},
        {{"Window", "Flat-top (amplitude)"}, false},
        {{"Averaging", "Off"}, true},
        {{"Averaging", "Exponential, 1/16"}, false},
        {{"Peak hold"}, false},
        {{"Logarithmic frequency"}, false},
        {{"dB per division", "10 dB"}, true},
        {{"Reference level", "0 dBFS"}, true},
        {{"THD+N, SINAD, SNR"}, false},
        {{"Harmonic levels"}, false},
    };
    // The table lists unchecked entries beside the checked ones of the same submenu, so a submenu
    // with two entries checked, or with the wrong one, fails as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.join(QStringLiteral(" > ")).toStdString());
        QAction* entry = SpectrumEntry(c.path);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isCheckable());
        EXPECT_EQ(entry->isChecked(), c.checked);
    }
    ASSERT_NE(SpectrumEntry({"Reset peak hold"}), nullptr);
    EXPECT_FALSE(SpectrumEntry({"Reset peak hold"})->isEnabled()) << "nothing held";
    EXPECT_EQ(spectrum->FftSize(), 4096);
    EXPECT_TRUE(spectrum->FrequencyAxis()->isVisible());
    EXPECT_FALSE(spectrum->LogFrequencyAxis()->isVisible());
    EXPECT_FALSE(spectrum->HeldSeries()->isVisible());
    EXPECT_EQ(spectrum->LevelAxis()->tickInterval(), 10.0);
}

TEST_F(SpectrumWindow, TheFftSizeSetsTheBlockAndTheBinsAndIsKeptAcrossAClose) {
    form->show();
    MenuEntry()->trigger();
    StartGenerator(TGeneratorThread::WAVEFORM_SQUARE);
    ASSERT_TRUE(WaitForUpdates(1));
    for (int size : {65536, 1024}) {
        SCOPED_TRACE(size);
        // The menu writes its sizes with English digit grouping, so 65536 is looked up as "65,536"
        // whatever the locale of the machine.
        Choose({"FFT size", QLocale(QLocale::English).toString(size)});
        EXPECT_EQ(form->session->StreamTap()->LengthWanted(), size);
        // Updates run on this thread and nothing has waited since the choice, so these checks see
        // the state the choice itself leaves: no spectrum, and a readout that says what is being
        // gathered.
        EXPECT_EQ(spectrum->Shown(), nullptr) << "the former size's spectrum is gone";
        EXPECT_EQ(ReadoutText(), "Gathering " + std::to_string(size) + " samples...");
        // 65,536 samples take 3.3 s at 20,000 samples/s.
        const size_t before = updates.size();
        ASSERT_TRUE(WaitForUpdates(before + 1));
        const TSpectrumResult* shown = spectrum->Shown();
        ASSERT_NE(shown, nullptr);
        // 65,536 samples give 32,769 levels and 1,024 give 513. The result keeps every bin, even
        // when the chart draws fewer points.
        EXPECT_EQ(shown->levelsDbfs.size(), static_cast<size_t>(size / 2 + 1));
        ASSERT_TRUE(shown->peak);
        EXPECT_NEAR(shown->peak->frequencyHz, 250.0, 0.125);
        const QList<QPointF> points = spectrum->Series()->points();
        const auto top = std::max_element(points.begin(), points.end(),
                                          [](QPointF a, QPointF b) { return a.y() < b.y(); });
        // 20.0 / size is one bin in kHz: about 0.0003 for 65,536 samples and 0.02 for 1,024.
        EXPECT_NEAR(top->x(), 0.25, 20.0 / size) << "the loudest point is the fundamental's";
        // When many bins share a pixel column, the point drawn must carry the loudest of them; an
        // average, or every n-th bin, would lower a narrow peak and fail here.
        EXPECT_NEAR(top->y(), *std::max_element(shown->levelsDbfs.begin(), shown->levelsDbfs.end()), 1e-9);
        if (size <= 8192) {
            EXPECT_EQ(points.size(), size / 2 + 1);
        } else {
            // A point a pixel column or two: far fewer than the bins.
            EXPECT_LT(points.size(), size / 8);
        }
    }
    // Closed and opened again: the chosen size must survive even though the spectrum shown is
    // dropped at the close.
    MenuEntry()->trigger();
    MenuEntry()->trigger();
    EXPECT_EQ(spectrum->FftSize(), 1024);
    EXPECT_TRUE(SpectrumEntry({"FFT size", "1,024"})->isChecked());
    ASSERT_TRUE(WaitForUpdates(updates.size() + 1));
    EXPECT_EQ(spectrum->Shown()->levelsDbfs.size(), 513u);
}

TEST_F(SpectrumWindow, TheLevelRangeAndTheLogarithmicAxis) {
    form->show();
    MenuEntry()->trigger();
    StartGenerator(TGeneratorThread::WAVEFORM_SQUARE);
    ASSERT_TRUE(WaitForUpdates(1));
    Choose({"dB per division", "5 dB"});
    Choose({"Reference level", "-20 dBFS"});
    // The axis spans ten divisions down from the reference: -20 - 10 x 5 = -70.
    EXPECT_EQ(spectrum->LevelAxis()->min(), -70.0);
    EXPECT_EQ(spectrum->LevelAxis()->max(), -20.0);
    EXPECT_EQ(spectrum->LevelAxis()->tickInterval(), 5.0);
    Choose({"Logarithmic frequency"});
    EXPECT_FALSE(spectrum->FrequencyAxis()->isVisible());
    EXPECT_TRUE(spectrum->LogFrequencyAxis()->isVisible());
    EXPECT_DOUBLE_EQ(spectrum->LogFrequencyAxis()->min(), 0.02);
    EXPECT_DOUBLE_EQ(spectrum->LogFrequencyAxis()->max(), 10.0);
    ASSERT_TRUE(WaitForUpdates(updates.size() + 2));
    const QList<QPointF> points = spectrum->Series()->points();
    ASSERT_FALSE(points.isEmpty());
    EXPECT_GE(points.front().x(), 0.02) << "nothing below 20 Hz on a logarithmic axis";
    // With bins 4.88 Hz apart, bin 4 at 19.5 Hz falls off the axis and bin 5 at 24.4 Hz is the
    // first drawn, within one bin's width of 20 Hz.
    EXPECT_LT(points.front().x(), 0.02 + 20000.0 / 4096 / 1000.0) << "but from the first bin above";
    for (const QPointF& point : points) ASSERT_GE(point.y(), -70.0);
    Choose({"Logarithmic frequency"});
    EXPECT_TRUE(spectrum->FrequencyAxis()->isVisible());
    // Checked with no wait in between: the switch redraws the spectrum already shown, with its
    // point at 0 Hz back, and does not leave the chart as it was until the next update.
    EXPECT_EQ(spectrum->Series()->points().front().x(), 0.0);
}

// Qt's warnings while it is installed, such as QLogValueAxis's about a range or points at or below zero.
class WarningsCaught {
  public:
    // Installing returns the handler that was there, kept for the destructor to put back. Until
    // then the messages go to Catch alone and are not passed on to the former handler.
    WarningsCaught() : former(qInstallMessageHandler(&Catch)) { caught.clear(); }
    ~WarningsCaught() { qInstallMessageHandler(former); }
    // Not copyable, because a copy's destructor would also put the former handler back, ending the
    // catching while the original still lives.
    WarningsCaught(const WarningsCaught&) = delete;
    WarningsCaught& operator=(const WarningsCaught&) = delete;
    // What was caught since the last call.
    static std::string Taken() {
        const std::string all = caught.join(QLatin1Char('\n')).toStdString();
        caught.clear();
        return all;
    }

  private:
    static void Catch(QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Debug and info messages are dropped; warnings and anything graver are kept.
        if (type != QtDebugMsg && type != QtInfoMsg) caught << message;
    }
    // Static because Qt takes a plain function pointer as its handler, which cannot carry an
    // object. The list is therefore shared, and only one instance should be installed at a time.
    static inline QStringList caught;
    QtMessageHandler former;
};

TEST_F(SpectrumWindow, TheLogarithmicAxisAndNewFftSizesBringNoQtWarnings) {
    form->show();
    MenuEntry()->trigger();
    // A sine of 0.3 radians a sample, handed straight to the window. The generator is never
    // started here, so no live update can come between a menu choice and the check that follows
    // it.
    const auto tone = [](int length) {
        std::vector<float> samples(static_cast<size_t>(length));
        for (int n = 0; n < length; ++n) samples[n] = static_cast<float>(64 * std::sin(0.3 * n));
        return samples;
    };
    // Drawn before the catching starts, so that the first check is about the change of axis alone,
    // made while a spectrum with a point at 0 Hz is on the chart.
    spectrum->ShowSpectrumOf(tone(spectrum->FftSize()));
    WarningsCaught warnings;
    Choose({"Logarithmic frequency"});
    EXPECT_EQ(WarningsCaught::Taken(), "") << "turning the axis logarithmic";
    for (int size : {8192, 1024}) {
        SCOPED_TRACE(size);
        Choose({"FFT size", QLocale(QLocale::English).toString(size)});
        // The block has to have the length just chosen, hence a new tone for each size.
        spectrum->ShowSpectrumOf(tone(size));
        EXPECT_EQ(WarningsCaught::Taken(), "") << "a new FFT size on a logarithmic axis";
    }
    Choose({"Logarithmic frequency"});
    EXPECT_EQ(WarningsCaught::Taken(), "") << "the axis linear again";
    Choose({"FFT size", "4,096"});
    EXPECT_EQ(WarningsCaught::Taken(), "") << "a new FFT size on a linear axis";
    // Choosing an FFT size drops the spectrum shown, so here the axis turns logarithmic over an
    // empty chart, the opposite of the first switch above.
    Choose({"Logarithmic frequency"});
    EXPECT_EQ(WarningsCaught::Taken(), "") << "the axis logarithmic again, nothing shown";
    EXPECT_TRUE(spectrum->LogFrequencyAxis()->isVisible());
}

// The readout of tones built here, at 20,000 samples/s through 4,096 points (4.88 Hz a bin). The peak's
// frequency scatters, from block to block of fresh noise, by 0.0167 bin through a Hann window with the noise
// 30 dB below the tone in a bin, by 0.26 bin through the flat-top (SpectrumTest measures both), and by
// 10^(-20/20) of that 20 dB further down: twice that is 0.016, 0.16 and 2.5 Hz.
TEST_F(SpectrumWindow, ThePeaksDigitsFollowItsUncertaintyAndTheThdCountsHarmonicsAboveTheNoise) {
    form->show();
    MenuEntry()->trigger();
    // The tones below are computed for this rate; at any other, every frequency expected in the
    // table would be off.
    ASSERT_EQ(form->trace->SampleRateHz(), 20000.0);
    // A tone at -6.0 dBFS (amplitude 64 of 128), its second harmonic at `second`, in white noise at
    // `noiseBelowDb` below it in a Hann window's bin: sigma = 64 * 10^(-dB / 20) / (2 sqrt(1.5 / 4096)).
    const auto tone = [](double second, double noiseBelowDb) {
        // A fixed seed, set anew at each call, so every case gets the same noise sequence, only
        // scaled, and the result repeats from run to run.
        std::mt19937 random(3);
        // Noise of deviation sigma has an rms amplitude of 2 sigma sqrt(1.5 / N) in one bin, 1.5
        // bins being the Hann window's noise bandwidth; this solves that for sigma. At 30 dB down:
        // 64 x 0.0316 / 0.0383 = about 53. At 90 dB down it is 0.053.
        std::normal_distribution<double> gaussian(
            0.0, 64 * std::pow(10.0, -noiseBelowDb / 20) / (2 * std::sqrt(1.5 / 4096)));
        std::vector<float> samples(4096);
        for (int n = 0; n < 4096; ++n) {
            // 1003.3 Hz is 205.48 bins, almost midway between two, where reading the peak off the
            // largest bin would be furthest from the truth.
            const double phase = 2 * std::numbers::pi * 1003.3 * n / 20000.0;
            samples[n] = static_cast<float>(64 * std::sin(phase) + second * std::sin(2 * phase) +
                                            (noiseBelowDb > 0 ? gaussian(random) : 0.0));
        }
        return samples;
    };
    constexpr double kNoNoise = 0;
    struct Case {
        const char* name;
        const char* window;
        double second, noiseBelowDb;
        const char* readout;
    };
    // Eight harmonics fit because the ninth is at 9,029.7 Hz and the tenth, at 10,033 Hz, lies
    // above half the sample rate. A second harmonic of 0.64 beside 64 is 1 %, or -40 dB.
    const Case cases[] = {
        // The float samples' rounding leaves harmonics near -150 dB, which stand above its noise.
        {"a clean tone: to 0.01 Hz", "Hann", 0, kNoNoise, "Peak: 1003.30 Hz, -6.0 dBFS    THD: 0.00 % (-14"},
        {"1 % second harmonic, noise 90 dB down: the one of eight above the noise", "Hann", 0.64, 90,
         "Peak: 1003.30 Hz, -6.0 dBFS    THD: 1.00 % (-40.0 dB, 1 of 8 harmonics below 10 kHz)"},
        {"noise 50 dB down: tenths", "Hann", 0, 50,
         "Peak: 1003.3 Hz, -6.0 dBFS    THD: no harmonic above the noise"},
        // The noise adds to the tone's level.
        {"noise 30 dB down: whole hertz", "Hann", 0, 30, "Peak: 1003 Hz, "},
        {"the flat-top, noise 30 dB down: tens of hertz", "Flat-top (amplitude)", 0, 30, "Peak: 1000 Hz, "},
    };
    // The last digit shown is the power of ten next above the uncertainty: 0.016 Hz gives tenths,
    // 0.16 Hz whole hertz, and 2.5 Hz tens, so 1003.3 reads as 1000. A clean tone stops at 0.01
    // Hz.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose({"Window", c.window});
        spectrum->ShowSpectrumOf(tone(c.second, c.noiseBelowDb));
        // Only the beginning is compared, so a case can leave out what the noise makes uncertain,
        // such as the level at 30 dB down.
        EXPECT_TRUE(ReadoutText().starts_with(c.readout)) << ReadoutText();
    }
}

TEST_F(SpectrumWindow, TheReadoutAddsNoiseAndDistortionTheHarmonicsAndTheAverage) {
    form->show();
    MenuEntry()->trigger();
    StartGenerator(TGeneratorThread::WAVEFORM_SQUARE);
    ASSERT_TRUE(WaitForUpdates(1));
    Choose({"THD+N, SINAD, SNR"});
    Choose({"Harmonic levels"});
    Choose({"Averaging", "16"});
    // The average fills up block by block, so the test waits for the full 16; before that the
    // readout would give a smaller count.
    ASSERT_TRUE(WaitUntil([&] { return spectrum->Shown() && spectrum->Shown()->averaged == 16; }));
    const TSpectrumResult& shown = *spectrum->Shown();
    ASSERT_TRUE(shown.quality && shown.peak);
    // Read without letting events run since `shown` was taken, so the text and the numbers come
    // from the same update. `shown` refers to the window's own result and is not used again after
    // the next wait.
    const std::string text = ReadoutText();
    const auto has = [&](const std::string& part) {
        EXPECT_NE(text.find(part), std::string::npos) << "no \"" << part << "\" in " << text;
    };
    const auto decibels = [](double value) { return QString::number(value, 'f', 1).toStdString(); };
    has("Average: 16 of 16");
    has("THD+N: " + decibels(shown.quality->thdPlusNoiseDb) + " dB");
    has("SINAD: " + decibels(shown.quality->sinadDb) + " dB");
    has("SNR: " + decibels(shown.quality->snrDb) + " dB");
    // The list starts at the second harmonic, so harmonic n is at index n - 2: index 1 is the
    // third and index 8 the tenth, the last one listed.
    has("Harmonics (dBFS): 2: " + decibels(shown.harmonics[0].levelDbfs) +
        " 3: " + decibels(shown.harmonics[1].levelDbfs));
    has("10: " + decibels(shown.harmonics[8].levelDbfs));
    EXPECT_EQ(text.find("11: "), std::string::npos) << "nine harmonics listed";
    // The square wave: its third harmonic 9.5 dB below the fundamental; nearly all of its residual is
    // harmonics, so THD+N is about 20 log10(THD / sqrt(1 + THD^2)).
    EXPECT_NEAR(shown.harmonics[1].levelDbfs - shown.peak->levelDbfs, 20 * std::log10(1 / 3.0), 0.2);
    // With a THD of 0.483 this is 0.483 / 1.111 = 0.435, or about -7.2 dB: THD+N is measured
    // against the whole signal, not against the fundamental alone.
    EXPECT_NEAR(shown.quality->thdPlusNoiseDb, 20 * std::log10(*shown.thd / std::hypot(1.0, *shown.thd)),
                0.2);

    Choose({"Averaging", "Exponential, 1/16"});
    ASSERT_TRUE(WaitForUpdates(updates.size() + 1));
    EXPECT_NE(ReadoutText().find("Average: exponential, 1/16"), std::string::npos) << ReadoutText();
    Choose({"THD+N, SINAD, SNR"});
    Choose({"Harmonic levels"});
    Choose({"Averaging", "Off"});
    // With the extras off again the readout is back to a single line at once, without waiting for
    // an update.
    EXPECT_EQ(ReadoutText().find('\n'), std::string::npos) << ReadoutText();
    EXPECT_EQ(ReadoutText().find("Average"), std::string::npos) << ReadoutText();
}

TEST_F(SpectrumWindow, PeakHoldKeepsTheHighestLevelsUntilReset) {
    form->show();
    MenuEntry()->trigger();
    StartGenerator(TGeneratorThread::WAVEFORM_SINE);
    ASSERT_TRUE(WaitForUpdates(1));
    Choose({"Peak hold"});
    EXPECT_TRUE(spectrum->HeldSeries()->isVisible());
    EXPECT_TRUE(SpectrumEntry({"Reset peak hold"})->isEnabled());
    ASSERT_TRUE(WaitForUpdates(updates.size() + 3));
    ASSERT_FALSE(spectrum->Shown()->heldDbfs.empty());
    const QList<QPointF> held = spectrum->HeldSeries()->points();
    const QList<QPointF> live = spectrum->Series()->points();
    ASSERT_EQ(held.size(), live.size());
    // Both curves come from the same update, and its own levels already count towards the maximum,
    // so no held point may lie below the live one.
    for (qsizetype i = 0; i < held.size(); ++i) ASSERT_GE(held[i].y(), live[i].y()) << "point " << i;

    // The square's odd harmonics stay held once the sine is back.
    SwitchSource(TGeneratorThread::WAVEFORM_SQUARE);
    // Waits for the distortion and not for a number of updates, because blocks gathered around the
    // switch hold some of both waveforms. The limits lie well inside the square's 48 % and well
    // above the sine's.
    ASSERT_TRUE(WaitUntil(
        [&] { return spectrum->Shown() && spectrum->Shown()->thd && *spectrum->Shown()->thd > 0.3; }));
    SwitchSource(TGeneratorThread::WAVEFORM_SINE);
    ASSERT_TRUE(WaitUntil(
        [&] { return spectrum->Shown() && spectrum->Shown()->thd && *spectrum->Shown()->thd < 0.05; }));
    // 750 Hz, the square's third harmonic, is 153.6 bins, so bin 154. There the sine has next to
    // nothing, and the held level must stand over 20 dB higher.
    const int third = static_cast<int>(std::lround(750.0 / (20000.0 / 4096)));
    EXPECT_GT(spectrum->Shown()->heldDbfs[third], spectrum->Shown()->levelsDbfs[third] + 20);
    SpectrumEntry({"Reset peak hold"})->trigger();
    ASSERT_TRUE(WaitForUpdates(updates.size() + 1));
    // Exact equality holds only for the first block after the reset, which is then the whole
    // maximum; from the second one on the two may differ.
    EXPECT_EQ(spectrum->Shown()->heldDbfs, spectrum->Shown()->levelsDbfs);
    Choose({"Peak hold"});
    EXPECT_FALSE(spectrum->HeldSeries()->isVisible());
}

TEST_F(SpectrumWindow, TheFlatTopWindowReadsTheLevelInTheLargestBin) {
    form->show();
    MenuEntry()->trigger();
    StartGenerator(TGeneratorThread::WAVEFORM_SINE);
    ASSERT_TRUE(WaitForUpdates(1));
    // 250 Hz lies 0.2 bin above bin 51: a Hann window's bin reads 0.23 dB low, a flat-top's 0.01 dB.
    const auto largestBinShortfall = [&] {
        const TSpectrumResult& shown = *spectrum->Shown();
        // The peak's level is interpolated, so its distance to the largest bin is what the window
        // function loses when a tone falls between bins.
        return shown.peak->levelDbfs - *std::max_element(shown.levelsDbfs.begin(), shown.levelsDbfs.end());
    };
    EXPECT_NEAR(largestBinShortfall(), 0.23, 0.03);
    Choose({"Window", "Flat-top (amplitude)"});
    ASSERT_TRUE(WaitForUpdates(updates.size() + 1));
    // Checked again because the lambda reads both the result and its peak without looking.
    ASSERT_TRUE(spectrum->Shown() && spectrum->Shown()->peak);
    EXPECT_NEAR(largestBinShortfall(), 0.0, 0.02);
}

TEST_F(SpectrumWindow, AtItsSmallestTheReadoutIsStillWhole) {
    form->show();
    MenuEntry()->trigger();
    StartGenerator(TGeneratorThread::WAVEFORM_SQUARE);
    Choose({"THD+N, SINAD, SNR"});
    Choose({"Harmonic levels"});
    Choose({"Averaging", "64"});
    ASSERT_TRUE(WaitForUpdates(updates.size() + 2));
    // Far below what fits, so Qt holds the window at its minimum size; with every extra item
    // switched on, that minimum must still leave room for the longest readout.
    spectrum->resize(120, 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(spectrum->size(), spectrum->minimumSize());
    QLabel* readout = spectrum->Readout();
    // Every item on a line of its own width or less, and every line within the readout's height.
    const QRect inside = readout->contentsRect();
    // Splits at ordinary spaces and line ends only. An item's own words are joined by non-breaking
    // spaces, so each piece is one the label cannot wrap, and it has to fit the width by itself.
    for (const QString& item :
         readout->text().split(QRegularExpression(QStringLiteral("[ \n]+")), Qt::SkipEmptyParts))
        EXPECT_LE(readout->fontMetrics().horizontalAdvance(item), inside.width()) << item.toStdString();
    EXPECT_GE(readout->height(), readout->heightForWidth(readout->width()));
    EXPECT_GE(spectrum->ChartView()->height(), 200);
}

TEST_F(SpectrumWindow, TheMainWindowCanBeDestroyedWithTheSpectrumOpenAndRunning) {
    form->show();
    MenuEntry()->trigger();
    StartGenerator(TGeneratorThread::WAVEFORM_SINE);
    ASSERT_TRUE(WaitForUpdates(1));
    // The painter's last hand-overs still publish to the tap and change the trace while the window goes.
    const auto start = Clock::now();
    // Destroys the form while the generator and the painter are still running, so the time
    // measured includes bringing them to a stop.
    form.reset();
    EXPECT_LT(Clock::now() - start, testing_support::kGenerousBound);
}

}  // namespace

using testing_support::CheckedIn;

TEST_F(SpectrumWindow, ApplyTakesEveryEntryOfItsSettingsAndSettingsGivesItBack) {
    const TSpectrumWindow::TMenus& menus = spectrum->Menus();
    // Runs over the same table of choices the settings define, so an entry added there is tested
    // without a change here. Each round starts from a default setup and changes one field.
    for (const auto& choice : settings::kFftSizeChoices) {
        SCOPED_TRACE("FFT size " + std::string(choice.text));
        TSpectrumSetup setup;
        setup.fftSize = choice.value;
        // Apply returns what it refused; an empty list means that every field was taken.
        EXPECT_TRUE(spectrum->Apply(setup).isEmpty());
        EXPECT_EQ(spectrum->Settings().fftSize, choice.value);
        EXPECT_EQ(spectrum->FftSize(), choice.value);
        EXPECT_EQ(CheckedIn(menus.fftSize), choice.text);
        EXPECT_EQ(form->session->StreamTap()->LengthWanted(), choice.value) << "the tap is told";
    }
    for (const auto& choice : settings::kWindowFunctionChoices) {
        SCOPED_TRACE("window " + std::string(choice.text));
        TSpectrumSetup setup;
        setup.windowFunction = choice.value;
        EXPECT_TRUE(spectrum->Apply(setup).isEmpty());
        EXPECT_EQ(spectrum->Settings().windowFunction, choice.value);
        EXPECT_EQ(CheckedIn(menus.window), choice.text);
    }
    for (const auto& choice : settings::kAveragingChoices) {
        SCOPED_TRACE("averaging " + std::string(choice.text));
        TSpectrumSetup setup;
        setup.averaging = choice.value;
        EXPECT_TRUE(spectrum->Apply(setup).isEmpty());
        EXPECT_EQ(spectrum->Settings().averaging, choice.value);
        EXPECT_EQ(CheckedIn(menus.averaging), choice.text);
    }
    // Each division with each reference: the level axis spans ten divisions below the reference.
    for (const auto& division : settings::kDbPerDivisionChoices) {
        // For example 5 dB per division with a reference of -20 dBFS gives an axis from -70 to
        // -20.
        for (const auto& reference : settings::kReferenceLevelChoices) {
            SCOPED_TRACE(std::string(division.text) + " below " + std::string(reference.text));
            TSpectrumSetup setup;
            setup.dbPerDivision = division.value;
            setup.referenceDbfs = reference.value;
            EXPECT_TRUE(spectrum->Apply(setup).isEmpty());
            EXPECT_EQ(spectrum->Settings().dbPerDivision, division.value);
            EXPECT_EQ(spectrum->Settings().referenceDbfs, reference.value);
            EXPECT_EQ(CheckedIn(menus.dbPerDivision), division.text);
            EXPECT_EQ(CheckedIn(menus.referenceLevel), reference.text);
            EXPECT_EQ(spectrum->LevelAxis()->max(), reference.value);
            EXPECT_EQ(spectrum->LevelAxis()->min(), reference.value - 10 * division.value);
        }
    }
    // On first, then off, so that the second round has something to switch off and does not just
    // find the starting state.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        TSpectrumSetup setup;
        setup.peakHold = setup.logFrequency = setup.quality = setup.harmonics = on;
        EXPECT_TRUE(spectrum->Apply(setup).isEmpty());
        const TSpectrumSetup now = spectrum->Settings();
        EXPECT_EQ(now.peakHold, on);
        EXPECT_EQ(now.logFrequency, on);
        EXPECT_EQ(now.quality, on);
        EXPECT_EQ(now.harmonics, on);
        EXPECT_EQ(spectrum->HeldSeries()->isVisible(), on);
        EXPECT_EQ(spectrum->LogFrequencyAxis()->isVisible(), on);
    }
    // All at once, opened with them, and back as one.
    TSpectrumSetup all;
    all.open = true;
    all.channel = 0;
    all.fftSize = 8192;
    all.windowFunction = 2;  // flat-top
    all.averaging = settings::TAveragingChoice{1, 16};
    all.peakHold = true;
    all.logFrequency = false;
    all.dbPerDivision = 5;
    all.referenceDbfs = -20;
    all.quality = true;
    all.harmonics = false;
    EXPECT_TRUE(spectrum->Apply(all).isEmpty());
    // Compares the setup as a whole, so a field that one choice disturbs in another fails here,
    // even though each passed by itself above.
    EXPECT_EQ(spectrum->Settings(), all);
    EXPECT_TRUE(spectrum->ToggleAction()->isChecked());
    // The main window was never shown in this test: `open` alone brings the spectrum up and checks
    // its entry.
    EXPECT_TRUE(spectrum->isVisible());
}

TEST_F(SpectrumWindow, ApplyRefusesAValueNoEntryHasAndWaitsForChannel2) {
    TSpectrumSetup setup;
    // 3000 and 5 match no entry and are refused, while 2 dB per division does and is taken beside
    // them: one refusal does not hold back the rest of the setup.
    setup.fftSize = 3000;
    setup.referenceDbfs = 5;
    setup.dbPerDivision = 2;
    setup.channel = 1;
    const TRefusals refusals = spectrum->Apply(setup);
    // Two refusals, not three: channel index 1 is a valid choice that cannot be met yet, so it is
    // not reported. The assertion also protects the indexing below.
    ASSERT_EQ(refusals.size(), 2);
    EXPECT_EQ(refusals[0].key, "spectrum.fftSize");
    EXPECT_EQ(refusals[0].why.toStdString(), "the menu \"FFT size\" has no such entry");
    EXPECT_EQ(refusals[1].key, "spectrum.referenceDbfs");
    EXPECT_EQ(refusals[1].why.toStdString(), "the menu \"Reference level\" has no such entry");
    EXPECT_EQ(spectrum->Settings().fftSize, 4096) << "left as it was";
    EXPECT_EQ(spectrum->Settings().dbPerDivision, 2) << "taken";
    // One channel recorded: channel 2 waits for a sweep that brings it.
    EXPECT_EQ(spectrum->Settings().channel, 0);
    EXPECT_TRUE(spectrum->ChannelAction(0)->isChecked());
}
