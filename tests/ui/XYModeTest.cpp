// X-Y mode in the window, against the scripted sound device: the entry and its shortcut, enabled only while
// two channels are recorded; a circle (channel 1 = 100·sin, channel 2 = 100·cos) drawn as a circle on a
// square plot with the same scale on both axes; the chart given back unchanged when the mode is left.
#include <gtest/gtest.h>

#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QGraphicsLineItem>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QValueAxis>
#include <cmath>
#include <numbers>

#include "CaptureFormatMenu.h"
#include "ChartBand.h"
#include "ChartView.h"
#include "Cursors.h"
#include "Instrument.h"
#include "MainFormImpl.h"
#include "SweepSink.h"
#include "Trace.h"
#include "TraceView.h"
#include "TriggerControls.h"
#include "TriggerMarks.h"
#include "XYMode.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/ComboBoxes.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"
#include "support/WindowOnScriptedDevice.h"

using namespace platform::audio;
using testing_support::BoxRecorder;
using testing_support::Pick;

namespace {

bool IsRed(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }

// A circle of `radius` sample units drawn 25 times over a 100 ms sweep at 48,000 Hz: channel 1 radius·sin,
// channel 2 radius·cos, 192 samples a turn.
struct Circle {
    std::vector<float> channel1, channel2;
    explicit Circle(double radius) {
        for (int i = 0; i < 4800; ++i) {
            const double angle = 2 * std::numbers::pi * i / 192.0;
            channel1.push_back(static_cast<float>(radius * std::sin(angle)));
            channel2.push_back(static_cast<float>(radius * std::cos(angle)));
        }
    }
    TSweep Sweep() const { return TSweep{{channel1, channel2}, 48000.0}; }
};

class XYMode : public testing_support::WindowOnScriptedDevice {
  protected:
    QAction* Entry() const { return form->xyMode->action; }
    QChart* Chart() const { return form->Chart->chart(); }
    void ChooseFormat(const QString& name) { FormatEntry(name)->trigger(); }
    void ChooseStereo() { ChooseFormat(QStringLiteral("16-bit stereo, 48,000 Hz")); }
    QImage Render() {
        QCoreApplication::processEvents();  // whatever the chart's layout has pending
        QPixmap image(form->Chart->size());
        static_cast<QWidget*>(form->Chart)->render(&image);
        return image.toImage().convertToFormat(QImage::Format_RGB32);
    }
    // A point of the chart (its own coordinates) in the rendered image.
    QPointF InImage(const QPointF& inChart) const {
        const QPoint inViewport = form->Chart->mapFromScene(Chart()->mapToScene(inChart));
        return form->Chart->viewport()->mapTo(form->Chart, inViewport);
    }
};

// Whether a red pixel lies within `reach` pixels of `at`.
bool RedNear(const QImage& image, QPointF at, int reach) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const QPoint p(static_cast<int>(std::lround(at.x())) + dx,
                           static_cast<int>(std::lround(at.y())) + dy);
            if (image.rect().contains(p) && IsRed(image.pixel(p))) return true;
        }
    return false;
}

// Red pixels whose distance from `centre` is below `inner` or above `outer`.
int RedOutsideTheRing(const QImage& image, QPointF centre, double inner, double outer) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double distance = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            if ((distance < inner || distance > outer) && IsRed(image.pixel(x, y))) ++count;
        }
    return count;
}

TEST_F(XYMode, TheEntryNeedsTwoChannelsAndCtrlYTogglesIt) {
    EXPECT_EQ(Entry()->text(), "X-Y mode");
    EXPECT_EQ(Entry()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_TRUE(Entry()->isCheckable());
    EXPECT_TRUE(form->chartMenu->actions().contains(Entry())) << "in the chart's menu";
    EXPECT_FALSE(Entry()->isEnabled()) << "one channel is recorded at the start";
    QTest::keyClick(form->Chart, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(Entry()->isChecked()) << "a disabled entry's shortcut does nothing";

    ChooseStereo();
    ASSERT_TRUE(Entry()->isEnabled());
    QTest::keyClick(form->Chart, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(Entry()->isChecked());
    EXPECT_TRUE(form->traceView->XY());
    QTest::keyClick(form->Chart, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(Entry()->isChecked());
    EXPECT_FALSE(form->traceView->XY());

    // Back to one channel, X-Y mode is left and its entry disabled.
    QTest::keyClick(form->Chart, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_TRUE(form->traceView->XY());
    ChooseFormat(QStringLiteral("8-bit mono, 20,000 Hz"));
    EXPECT_FALSE(Entry()->isEnabled());
    EXPECT_FALSE(Entry()->isChecked());
    EXPECT_FALSE(form->traceView->XY());
    EXPECT_EQ(form->BottomAxis()->titleText(), "time (ms)");
}

TEST_F(XYMode, HidesTheTriggerMarksWhichStandOnTheTimeAxis) {
    ChooseStereo();
    Pick(form->cmbTriggerType, 1);                  // "Ascendente"
    form->triggerControls->marksAction->trigger();  // the marks on
    ASSERT_TRUE(form->triggerMarks->Shown());
    Entry()->trigger();
    EXPECT_FALSE(form->triggerMarks->Shown());
    form->triggerControls->marksAction->trigger();  // off
    form->triggerControls->marksAction->trigger();  // on again, still in X-Y mode
    EXPECT_FALSE(form->triggerMarks->Shown());
    Entry()->trigger();
    EXPECT_TRUE(form->triggerMarks->Shown());
    form->triggerControls->marksAction->trigger();
    EXPECT_FALSE(form->triggerMarks->Shown()) << "switched off in the menu";
}

TEST_F(XYMode, ThePlotStaysSquareWhenTheWindowIsResized) {
    ChooseStereo();
    Entry()->trigger();
    Render();
    const QRectF small = Chart()->plotArea();
    form->resize(form->width() + 200, form->height() + 150);
    ASSERT_TRUE(testing_support::WaitUntil([&] {
        return Chart()->plotArea().height() > small.height() + 100;
    })) << "the chart follows the window";
    Render();
    const QRectF large = Chart()->plotArea();
    EXPECT_NEAR(large.width(), large.height(), 1.0);
    EXPECT_NEAR(large.height(), small.height() + 150, 4.0) << "the window's extra height goes to the plot";
}

// X-Y is a view of its own: the readouts (two channels' and the phase, three lines at the first size) stand
// above the square plot at any size, the time cursors are hidden while the level cursors stay, and the
// vertical axis is channel 2's.
TEST_F(XYMode, TheReadoutsNeverCoverTheSquareAndTheTimeCursorsAreHidden) {
    ChooseStereo();
    const Circle circle(100);
    form->trace->Plot(circle.Sweep());
    form->instrument->measurementsAction->trigger();
    form->instrument->cursorsAction->trigger();
    Entry()->trigger();
    EXPECT_EQ(form->LeftAxis()->titleText(), "channel 2");
    EXPECT_EQ(form->BottomAxis()->titleText(), "channel 1");
    for (const QSize size : {QSize(742, 473), QSize(1280, 800), QSize(742, 473)}) {
        SCOPED_TRACE(size.width());
        form->resize(size);
        ASSERT_TRUE(testing_support::WaitUntil([&] { return form->size() == size; }));
        Render();
        const QRectF band = form->chartBand->Area();
        const QRectF plot = Chart()->plotArea();
        ASSERT_FALSE(band.isEmpty());
        EXPECT_LE(band.bottom(), plot.top()) << "the readouts above the plot";
        EXPECT_GE(band.top(), 0);
        EXPECT_NEAR(plot.width(), plot.height(), 1.0) << "still square";
        // Every level label of the left axis is drawn: the plot reaches down from below the band.
        EXPECT_GE(plot.top() - band.bottom(), 0);
    }
    const QString lines = form->chartBand->Line();
    EXPECT_TRUE(lines.contains(QStringLiteral("Ch2"))) << lines.toStdString();
    // Only the level cursors in X-Y mode, and their readout without a time.
    QList<QGraphicsLineItem*> shown;
    for (QGraphicsItem* item : Chart()->childItems())
        if (auto* line = dynamic_cast<QGraphicsLineItem*>(item); line && line->isVisible()) shown << line;
    ASSERT_EQ(shown.size(), 2);
    for (QGraphicsLineItem* line : shown) EXPECT_EQ(line->line().dy(), 0) << "level cursors lie across";
    EXPECT_FALSE(form->chartBand->Line().contains(QString::fromUtf8("Δt")));
    // Left, the time cursors are back where they were.
    Entry()->trigger();
    int visible = 0;
    for (QGraphicsItem* item : Chart()->childItems())
        if (auto* line = dynamic_cast<QGraphicsLineItem*>(item); line && line->isVisible()) ++visible;
    EXPECT_EQ(visible, 4);
    EXPECT_TRUE(form->chartBand->Line().contains(QString::fromUtf8("Δt")));
    EXPECT_EQ(form->LeftAxis()->titleText(), QString());
}

// A vertical range and a circle that fits it; the pixels expected are worked out from the range by hand.
struct CircleCase {
    int verticalEntry;  // of "Vert. View"
    double minimum, maximum, radius;
};

class XYModeCircle : public XYMode, public ::testing::WithParamInterface<CircleCase> {};

TEST_P(XYModeCircle, IsDrawnRoundOnASquarePlotWithTheSameScaleOnBothAxes) {
    const CircleCase c = GetParam();
    ChooseStereo();
    Pick(form->cmbVertResolution, c.verticalEntry);
    const Circle circle(c.radius);
    form->trace->Plot(circle.Sweep());
    Render();
    const QRectF room = Chart()->plotArea();
    Entry()->trigger();
    const QImage image = Render();

    EXPECT_EQ(form->BottomAxis()->titleText(), "channel 1");
    EXPECT_EQ(form->BottomAxis()->min(), c.minimum);
    EXPECT_EQ(form->BottomAxis()->max(), c.maximum);
    EXPECT_EQ(form->LeftAxis()->min(), c.minimum) << "the left axis keeps its range";
    EXPECT_EQ(form->LeftAxis()->max(), c.maximum);

    const QRectF plot = Chart()->plotArea();
    EXPECT_NEAR(plot.width(), plot.height(), 1.0) << "a square";
    // Where the plot was, as large as the room allows; the room is a few pixels narrower or wider for the
    // bottom axis' other labels.
    EXPECT_NEAR(plot.height(), room.height(), 4.0);
    EXPECT_NEAR(plot.center().x(), room.center().x(), 4.0) << "centred";
    EXPECT_NEAR(plot.center().y(), room.center().y(), 4.0);

    // Level v lies at left + (v - minimum) / span · side across, top + (maximum - v) / span · side down.
    const double span = c.maximum - c.minimum, side = plot.width();
    const auto at = [&](double x, double y) {
        return InImage(
            QPointF(plot.left() + (x - c.minimum) / span * side, plot.top() + (c.maximum - y) / span * side));
    };
    for (const auto& [x, y] : {std::pair{c.radius, 0.0}, {-c.radius, 0.0}, {0.0, c.radius}, {0.0, -c.radius}})
        EXPECT_TRUE(RedNear(image, at(x, y), 2)) << "the circle's extreme at (" << x << ", " << y << ")";
    const QPointF centre = at(0, 0);
    const double radiusPx = c.radius / span * side;
    const QRectF plotInImage(InImage(plot.topLeft()), InImage(plot.bottomRight()));
    EXPECT_EQ(RedOutsideTheRing(image.copy(plotInImage.toAlignedRect()),
                                centre - plotInImage.toAlignedRect().topLeft(), radiusPx - 3, radiusPx + 3),
              0)
        << "red on the plot off the circle";
}

INSTANTIATE_TEST_SUITE_P(VerticalRanges, XYModeCircle,
                         ::testing::Values(CircleCase{5, -128, 127, 100},  // "-128 -> 127", the default
                                           CircleCase{3, -80, 80, 50}));   // "-80 -> 80"

// Channel 1 across, channel 2 up: channel 1 held at 60 while channel 2 climbs from -50 to 50 is a vertical
// line at 60 on the bottom axis; the other way round it would lie across at 60 on the left.
TEST_F(XYMode, Channel1RunsAcrossAndChannel2Up) {
    ChooseStereo();
    std::vector<float> channel1(4800, 60.0f), channel2;
    for (int i = 0; i < 4800; ++i) channel2.push_back(static_cast<float>(-50.0 + 100.0 * i / 4799));
    form->trace->Plot(TSweep{{channel1, channel2}, 48000.0});
    Entry()->trigger();
    const QImage image = Render();
    const QRectF plot = Chart()->plotArea();
    // "-128 -> 127": level v at left + (v + 128) / 255 · side across, top + (127 - v) / 255 · side down.
    const auto at = [&](double x, double y) {
        return InImage(QPointF(plot.left() + (x + 128) / 255 * plot.width(),
                               plot.top() + (127 - y) / 255 * plot.height()));
    };
    for (const double y : {-45.0, 0.0, 45.0})
        EXPECT_TRUE(RedNear(image, at(60, y), 1)) << "at (60, " << y << ")";
    for (const auto& [x, y] :
         {std::pair{0.0, 60.0}, {-45.0, 60.0}, {45.0, 60.0}, {60.0, 70.0}, {60.0, -70.0}})
        EXPECT_FALSE(RedNear(image, at(x, y), 1)) << "at (" << x << ", " << y << ")";
}

TEST_F(XYMode, AVerticalRangeChosenInXYModeSetsBothAxes) {
    ChooseStereo();
    Entry()->trigger();
    Pick(form->cmbVertResolution, 1);  // "-40 -> 40"
    EXPECT_EQ(form->BottomAxis()->min(), -40);
    EXPECT_EQ(form->BottomAxis()->max(), 40);
    EXPECT_EQ(form->LeftAxis()->min(), -40);
}

// Leaving X-Y mode gives back the picture of before, byte for byte: with no sweep yet, with a sweep, and with
// sweeps taken while in X-Y mode.
struct LeavingCase {
    const char* name;
    bool sweepBefore, sweepDuring;
};

class XYModeLeaving : public XYMode, public ::testing::WithParamInterface<LeavingCase> {
  protected:
    // Enters X-Y mode, plots the circle there if the case says so, leaves, and renders.
    QImage EnterAndLeave(const Circle& circle) {
        const QImage outside = Render();
        Entry()->trigger();
        if (GetParam().sweepDuring) form->trace->Plot(circle.Sweep());
        EXPECT_NE(Render(), outside) << "X-Y mode shows another picture";
        Entry()->trigger();
        return Render();
    }
    // The picture without the band above the plot.
    QImage WithoutTheBand(QImage image) const {
        const QRectF band = form->chartBand->Area();
        QPainter painter(&image);
        painter.fillRect(QRectF(InImage(band.topLeft()), InImage(band.bottomRight()))
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1),
                         Qt::white);
        return image;
    }
};

TEST_P(XYModeLeaving, GivesBackTheChartAsItWas) {
    const LeavingCase c = GetParam();
    ChooseStereo();
    const Circle circle(100);
    if (c.sweepBefore) form->trace->Plot(circle.Sweep());
    const QImage before = Render();
    const QRectF plotBefore = Chart()->plotArea();

    const QImage after = EnterAndLeave(circle);
    EXPECT_EQ(form->BottomAxis()->titleText(), "time (ms)");
    EXPECT_EQ(Chart()->plotArea(), plotBefore);
    if (c.sweepBefore || c.sweepDuring) {
        EXPECT_NEAR(form->BottomAxis()->max(), 4799 / 48.0, 1e-9) << "the sweep's last sample, in ms";
    }
    // The band's first layout, made before the chart is first drawn, spaces its texts for the font as it is
    // before the screen resolves it; laid out again (here by the plot area's changes) they may move by a
    // pixel or two, with or without X-Y mode. Outside the band the picture is the same at once; with the
    // band, once it has been laid out after a paint.
    EXPECT_TRUE(WithoutTheBand(after) == WithoutTheBand(before))
        << "the picture before X-Y mode, outside the band";
    EXPECT_TRUE(EnterAndLeave(circle) == after) << "the picture before X-Y mode, byte for byte";
}

INSTANTIATE_TEST_SUITE_P(Sweeps, XYModeLeaving,
                         ::testing::Values(LeavingCase{"NoSweep", false, false},
                                           LeavingCase{"SweepBefore", true, false},
                                           LeavingCase{"SweepsBeforeAndDuring", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
