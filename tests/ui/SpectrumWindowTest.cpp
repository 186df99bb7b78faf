// The spectrum window in the main window: opened and closed from the chart's menu and with Ctrl+F, closed
// with the main window; while open it shows the spectrum of the generator's signals, at most 30 times a
// second, frozen while the trace does not change; while closed the painter publishes nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QValueAxis>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "GeneratorThread.h"
#include "MainFormImpl.h"
#include "PainterThread.h"
#include "SpectrumWindow.h"
#include "StreamTap.h"
#include "Trace.h"
#include "TraceView.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

using testing_support::WaitUntil;

namespace {

using Clock = std::chrono::steady_clock;

class SpectrumWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        form = std::make_unique<TMainForm>();
        spectrum = form->spectrumWindow;
        connection = QObject::connect(spectrum, &TSpectrumWindow::updated,
                                      [this] { updates.push_back(Clock::now()); });
    }
    void TearDown() override { form.reset(); }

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
        emit form->cmbSource->activated(1 + waveform);
        form->cmbHorizResolution->setCurrentIndex(0);
        emit form->cmbHorizResolution->activated(0);
        QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    }
    bool WaitForUpdates(size_t count) {
        return WaitUntil([&] { return updates.size() >= count; });
    }
    bool WaitForSweeps(long count) {
        const long until = SweepsPlotted() + count;
        return WaitUntil([&] { return SweepsPlotted() >= until; });
    }
    // Sweeps, and no update waiting for its turn: one scheduled before has run.
    bool WaitForSweepsAndNoPendingUpdate(long count) {
        const long until = SweepsPlotted() + count;
        return WaitUntil([&] { return SweepsPlotted() >= until && !spectrum->UpdatePending(); });
    }
    std::unique_ptr<TMainForm> form;
    TSpectrumWindow* spectrum = nullptr;
    QMetaObject::Connection connection;
    std::vector<Clock::time_point> updates;
    // Every sweep the painter hands over, shown or not.
    long SweepsPlotted() const { return static_cast<long>(form->trace->SweepsHandedOver()); }
};

TEST_F(SpectrumWindow, StartsClosedWithAnEntryAndItsShortcutInTheChartMenu) {
    EXPECT_FALSE(spectrum->isVisible());
    EXPECT_FALSE(form->streamTap->Wanted());
    QAction* entry = MenuEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry, spectrum->ToggleAction());
    EXPECT_EQ(entry->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    EXPECT_TRUE(entry->isCheckable());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_TRUE(form->actions().contains(entry)) << "the shortcut works wherever the focus is in the window";
    EXPECT_EQ(spectrum->windowTitle(), QStringLiteral("Spectrum"));
    EXPECT_TRUE(spectrum->isWindow());
}

TEST_F(SpectrumWindow, TheMenuEntryOpensAndClosesIt) {
    form->show();
    MenuEntry()->trigger();
    EXPECT_TRUE(spectrum->isVisible());
    EXPECT_TRUE(MenuEntry()->isChecked());
    EXPECT_TRUE(form->streamTap->Wanted());
    MenuEntry()->trigger();
    EXPECT_FALSE(spectrum->isVisible());
    EXPECT_FALSE(MenuEntry()->isChecked());
    EXPECT_FALSE(form->streamTap->Wanted());
}

TEST_F(SpectrumWindow, CtrlFOpensItFromTheMainWindowAndClosesItFromEither) {
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->cmbSource, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(spectrum->isVisible());
    QTest::keyClick(form->btnStartStop, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(spectrum->isVisible());

    MenuEntry()->trigger();
    QApplication::setActiveWindow(spectrum);
    ASSERT_TRUE(QTest::qWaitForWindowActive(spectrum));
    QTest::keyClick(spectrum->ChartView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(spectrum->isVisible());
    EXPECT_FALSE(MenuEntry()->isChecked());
}

TEST_F(SpectrumWindow, ClosingItsOwnWindowUnchecksTheEntryAndStopsTheTap) {
    form->show();
    MenuEntry()->trigger();
    spectrum->close();
    EXPECT_FALSE(MenuEntry()->isChecked());
    EXPECT_FALSE(form->streamTap->Wanted());
}

TEST_F(SpectrumWindow, ClosesWithTheMainWindowAndIsNotReopenedByANewOne) {
    form->show();
    MenuEntry()->trigger();
    spectrum->resize(900, 700);
    ASSERT_TRUE(spectrum->isVisible());
    form->close();
    EXPECT_FALSE(spectrum->isVisible());
    EXPECT_FALSE(form->streamTap->Wanted());

    // Nothing is remembered: a new main window starts with its spectrum closed, at the start size.
    const QSize startSize = TMainForm().spectrumWindow->size();
    form = std::make_unique<TMainForm>();
    form->show();
    EXPECT_FALSE(form->spectrumWindow->isVisible());
    EXPECT_EQ(form->spectrumWindow->size(), startSize);
    EXPECT_NE(startSize, QSize(900, 700));
}

TEST_F(SpectrumWindow, CanBeResized) {
    MenuEntry()->trigger();
    const QSize chartBefore = spectrum->ChartView()->size();
    spectrum->resize(spectrum->width() + 300, spectrum->height() + 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(spectrum->ChartView()->width(), chartBefore.width() + 300);
    EXPECT_EQ(spectrum->ChartView()->height(), chartBefore.height() + 200);
}

TEST_F(SpectrumWindow, WhileClosedThePainterHandsOverNoSamples) {
    form->show();
    StartGenerator(TGeneratorThread::WAVEFORM_SINE);
    ASSERT_TRUE(WaitForSweeps(200));
    EXPECT_EQ(form->streamTap->Publications(), 0u);
    EXPECT_TRUE(updates.empty());

    MenuEntry()->trigger();
    ASSERT_TRUE(WaitForUpdates(1));
    MenuEntry()->trigger();
    ASSERT_TRUE(WaitForSweeps(2));  // the sweep that stops the collecting may still publish
    const uint64_t published = form->streamTap->Publications();
    ASSERT_TRUE(WaitForSweeps(200));
    EXPECT_EQ(form->streamTap->Publications(), published);
    EXPECT_EQ(spectrum->Shown(), nullptr);
    EXPECT_EQ(spectrum->Series()->count(), 0)
        << "a closed window keeps no spectrum to show at its next opening";
}

TEST_F(SpectrumWindow, ShowsTheGeneratorsWaveformsAt250HzFrom0To10Khz) {
    const char* names[] = {"sine", "square", "triangle"};
    for (int waveform = 0; waveform < 3; ++waveform) {
        SCOPED_TRACE(names[waveform]);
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
        EXPECT_NEAR(shown->peak->frequencyHz, 250.0, 250.0 * 0.0005);
        EXPECT_TRUE(spectrum->Readout()->text().startsWith(QStringLiteral("Peak: 250.0")))
            << spectrum->Readout()->text().toStdString();
        // Harmonic distortion: the sine's is small, the square's and triangle's as their odd harmonics make
        // it.
        const double thdPercent[] = {0.5, 48.3, 12.1};
        ASSERT_TRUE(shown->thd);
        EXPECT_NEAR(*shown->thd * 100, thdPercent[waveform], waveform == 0 ? 0.5 : 1.0);
        EXPECT_TRUE(spectrum->Readout()->text().contains(
            QStringLiteral("THD: %1 %").arg(QString::number(*shown->thd * 100, 'f', 2))))
            << spectrum->Readout()->text().toStdString();

        // One point per bin, 0 to 10 kHz, every level on the chart.
        const QList<QPointF> points = spectrum->Series()->points();
        ASSERT_EQ(points.size(), TStreamTap::LENGTH / 2 + 1);
        EXPECT_EQ(points.front().x(), 0.0);
        EXPECT_DOUBLE_EQ(points.back().x(), 10.0);
        EXPECT_EQ(spectrum->FrequencyAxis()->min(), 0.0);
        EXPECT_EQ(spectrum->FrequencyAxis()->max(), 10.0);
        EXPECT_EQ(spectrum->LevelAxis()->min(), -100.0);
        EXPECT_EQ(spectrum->LevelAxis()->max(), 0.0);
        const auto top = std::max_element(points.begin(), points.end(),
                                          [](QPointF a, QPointF b) { return a.y() < b.y(); });
        EXPECT_NEAR(top->x(), 0.25, 0.005);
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
        c.freeze(true);
        ASSERT_TRUE(WaitForSweepsAndNoPendingUpdate(100));
        const size_t frozenAt = updates.size();
        const QList<QPointF> frozen = spectrum->Series()->points();
        ASSERT_TRUE(WaitForSweeps(300));
        EXPECT_FALSE(spectrum->UpdatePending()) << "a frozen window schedules nothing";
        EXPECT_EQ(updates.size(), frozenAt);
        EXPECT_EQ(spectrum->Series()->points(), frozen);

        c.freeze(false);
        EXPECT_TRUE(WaitForUpdates(frozenAt + 2));
    }
}

TEST_F(SpectrumWindow, TheMainWindowCanBeDestroyedWithTheSpectrumOpenAndRunning) {
    form->show();
    MenuEntry()->trigger();
    StartGenerator(TGeneratorThread::WAVEFORM_SINE);
    ASSERT_TRUE(WaitForUpdates(1));
    // The painter's last hand-overs still publish to the tap and change the trace while the window goes.
    const auto start = Clock::now();
    form.reset();
    EXPECT_LT(Clock::now() - start, testing_support::kGenerousBound);
}

}  // namespace
