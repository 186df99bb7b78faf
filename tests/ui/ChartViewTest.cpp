// The main chart's drawing: sweeps that come faster than paints are all taken and cost one paint, which
// shows the last; the still picture under the trace is drawn anew when the axes or the size change, as Qt
// Charts draws the chart; no paint is left waiting once the chart stands still.
#include <gtest/gtest.h>

#include <QBackingStore>
#include <QChart>
#include <QComboBox>
#include <QLineSeries>
#include <QValueAxis>
#include <cmath>
#include <functional>

#include "ChartView.h"
#include "MainFormImpl.h"
#include "Trace.h"
#include "TraceExport.h"
#include "TraceView.h"
#include "support/ComboBoxes.h"
#include "support/OneChannelSweep.h"
#include "support/Waiting.h"

using testing_support::Pick;
using testing_support::PlotOneChannel;
using testing_support::WaitUntil;

namespace {

bool IsTraceRed(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }

// The rows that hold a red pixel.
std::vector<int> RedRows(const QImage& image) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsTraceRed(image.pixel(x, y))) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// The still picture against a picture taken of the whole chart: the same pixels, but for the trace's.
bool SameButTheTrace(const QImage& picture, const QImage& chart) {
    if (picture.size() != chart.size()) return false;
    int traced = 0;
    for (int y = 0; y < chart.height(); ++y)
        for (int x = 0; x < chart.width(); ++x) {
            if (IsTraceRed(chart.pixel(x, y))) {
                ++traced;
                continue;
            }
            if (picture.pixel(x, y) != chart.pixel(x, y)) return false;
        }
    return traced > 0;
}

class ChartView : public ::testing::Test {
  protected:
    void SetUp() override {
        form.show();
        ASSERT_TRUE(WaitUntil([&] { return Chart().FramesPainted() > 0 && !Chart().FramePending(); }));
    }
    TChartView& Chart() { return *form.Chart; }
    // Waits for the paints asked for so far, and for the still picture to be drawn anew after `pictures`.
    bool WaitForNewPicture(uint64_t pictures) {
        return WaitUntil([&] { return Chart().PicturesDrawn() > pictures && !Chart().FramePending(); });
    }
    // The still picture as Qt Charts draws the chart now, with no trace on it yet.
    QImage DrawnByQtCharts() { return RenderChart(&Chart(), Chart().devicePixelRatioF()); }
    QImage Picture() { return Chart().Picture().convertToFormat(QImage::Format_RGB32); }

    TMainForm form;
};

TEST_F(ChartView, SweepsThatComeFasterThanPaintsAreAllTakenAndOnePaintShowsTheLast) {
    const uint64_t frames = Chart().FramesPainted(), handedOver = form.trace->SweepsHandedOver();
    // Ten flat sweeps at levels 1 to 10, one after the other before the event loop runs again.
    for (int level = 1; level <= 10; ++level)
        PlotOneChannel(*form.trace, std::vector<int8_t>(200, static_cast<int8_t>(level)));
    EXPECT_EQ(form.trace->SweepsHandedOver(), handedOver + 10) << "every sweep is handed over";
    EXPECT_EQ(form.traceView->SweepsTaken(), 10u) << "and taken";
    EXPECT_TRUE(Chart().FramePending());

    ASSERT_TRUE(WaitUntil([&] { return Chart().FramesPainted() > frames && !Chart().FramePending(); }));
    EXPECT_EQ(Chart().FramesPainted(), frames + 1) << "one paint for the burst";
    EXPECT_EQ(form.traceView->SweepPainted(), 10u) << "the paint drew the last sweep taken";
    EXPECT_EQ(form.trace->LastSweep(), std::vector<float>(200, 10));
    // The chart shows a flat line at level 10: one row of red, where the axes put 10.
    const QPointF at = Chart().chart()->mapToPosition(QPointF(5.0, 10.0), form.traceView->Series());
    const std::vector<int> rows = RedRows(RenderChart(&Chart(), 1.0));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0], Chart().mapFromScene(Chart().chart()->mapToScene(at)).y(), 1.0);
}

// Zoomed, each new sweep of the same length is shown over the same window: the axes stay as they were, so
// each frame draws the trace alone over the still picture.
TEST_F(ChartView, ZoomedSweepsOfOneLengthRepaintTheTraceAlone) {
    PlotOneChannel(*form.trace, std::vector<int8_t>(2000, 3));
    form.traceView->SetTimeWindow(12.345, 67.891);
    ASSERT_TRUE(form.traceView->Zoomed());
    ASSERT_TRUE(WaitUntil([&] { return !Chart().FramePending(); }));
    const uint64_t pictures = Chart().PicturesDrawn(), frames = Chart().FramesPainted();
    for (int level = 1; level <= 20; ++level) {
        PlotOneChannel(*form.trace, std::vector<int8_t>(2000, static_cast<int8_t>(level)));
        ASSERT_TRUE(WaitUntil([&] { return !Chart().FramePending(); }));
    }
    EXPECT_GE(Chart().FramesPainted(), frames + 20);
    EXPECT_EQ(Chart().PicturesDrawn(), pictures);
    EXPECT_TRUE(form.traceView->Zoomed());
    EXPECT_NEAR(form.traceView->TimeWindow().fromMs, 12.345, 1e-9);
    EXPECT_NEAR(form.traceView->TimeWindow().toMs, 67.891, 1e-9);
}

TEST_F(ChartView, NothingChangesNothingIsPainted) {
    const uint64_t frames = Chart().FramesPainted(), pictures = Chart().PicturesDrawn();
    PlotOneChannel(*form.trace, std::vector<int8_t>(400, 3));
    ASSERT_TRUE(WaitUntil([&] { return Chart().FramesPainted() > frames && !Chart().FramePending(); }));
    EXPECT_GT(Chart().PicturesDrawn(), pictures) << "the new time axis (20 ms) was drawn into the picture";
    form.trace->Hold();  // "HOLD" above the plot: one more paint
    ASSERT_TRUE(WaitUntil([&] { return !Chart().FramePending(); }));
    const uint64_t held = Chart().FramesPainted();
    // A held trace lets sweeps pass by: nothing on the chart changes, so nothing asks for a paint.
    PlotOneChannel(*form.trace, std::vector<int8_t>(400, 5));
    EXPECT_EQ(form.trace->LastSweep(), std::vector<float>(400, 3));
    EXPECT_FALSE(Chart().FramePending());
    EXPECT_EQ(Chart().FramesPainted(), held);
}

TEST_F(ChartView, TheStillPictureIsDrawnAnewOnANewVerticalRange) {
    const QImage before = Picture();
    ASSERT_EQ(before, DrawnByQtCharts().convertToFormat(QImage::Format_RGB32));
    const uint64_t pictures = Chart().PicturesDrawn();
    Pick(form.cmbVertResolution, 0);  // -20 -> 20
    EXPECT_EQ(form.LeftAxis()->min(), -20);
    ASSERT_TRUE(WaitForNewPicture(pictures));
    EXPECT_NE(Picture(), before) << "new tick labels";
    EXPECT_EQ(Picture(), DrawnByQtCharts().convertToFormat(QImage::Format_RGB32))
        << "the axes from -20 to 20, as Qt Charts draws them";
}

TEST_F(ChartView, TheStillPictureIsDrawnAnewOnANewTimeSpanAndSize) {
    const QImage before = Picture();
    uint64_t pictures = Chart().PicturesDrawn();
    PlotOneChannel(*form.trace, std::vector<int8_t>(4000, 0));  // 200 ms: new labels on the time axis
    ASSERT_TRUE(WaitForNewPicture(pictures));
    EXPECT_NEAR(form.BottomAxis()->max(), 199.95, 1e-9);
    EXPECT_NE(Picture(), before) << "new tick labels";
    EXPECT_TRUE(SameButTheTrace(Picture(), DrawnByQtCharts()));

    pictures = Chart().PicturesDrawn();
    form.resize(1000, 700);
    ASSERT_TRUE(WaitForNewPicture(pictures));
    EXPECT_EQ(Picture().size(), Chart().viewport()->size() * Chart().devicePixelRatioF());
    EXPECT_TRUE(SameButTheTrace(Picture(), DrawnByQtCharts()));
}

}  // namespace

// The viewport is opaque: Qt fills nothing under a paint, so the still picture and the trace must cover every
// pixel they paint. What the window's backing store holds of the chart is, pixel for pixel, the picture taken
// of the chart (as a saved bitmap is), at the start and with a sine on it; a sweep that leaves the scene as
// it was repaints the plot area alone.
TEST_F(ChartView, TheFrameOnScreenIsThePictureTakenOfTheChart) {
    auto* store = dynamic_cast<QImage*>(form.Chart->window()->backingStore()->paintDevice());
    ASSERT_NE(store, nullptr) << "the offscreen screen's backing store is an image";
    const qreal ratio = Chart().devicePixelRatioF();
    const auto onScreen = [&] {
        const QPoint at = Chart().viewport()->mapTo(Chart().window(), QPoint(0, 0));
        return store->copy(QRect(at * ratio, Chart().viewport()->size() * ratio))
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto taken = [&] { return DrawnByQtCharts().convertToFormat(QImage::Format_RGB32); };
    const auto paintAfter = [&](const std::function<void()>& change) {
        store->fill(Qt::magenta);  // whatever lay in the backing store before cannot show through
        const uint64_t frames = Chart().FramesPainted();
        change();
        return WaitUntil([&] { return Chart().FramesPainted() > frames && !Chart().FramePending(); });
    };
    const auto sine = [](double phase) {
        std::vector<int8_t> samples(400);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] =
                static_cast<int8_t>(std::lround(60 * std::sin(phase + 0.05 * static_cast<double>(i))));
        return samples;
    };

    ASSERT_TRUE(paintAfter([&] { Chart().viewport()->update(); }));
    EXPECT_EQ(onScreen(), taken()) << "at the start";
    ASSERT_TRUE(paintAfter([&] { PlotOneChannel(*form.trace, sine(0)); }));
    EXPECT_EQ(onScreen(), taken()) << "a sine on a new time axis: the whole view";

    const uint64_t pictures = Chart().PicturesDrawn();
    ASSERT_TRUE(paintAfter([&] { PlotOneChannel(*form.trace, sine(1)); }));
    EXPECT_EQ(Chart().PicturesDrawn(), pictures) << "the same axes";
    const QImage shown = onScreen(), expected = taken();
    // The plot area, as Qt Charts puts it in the view.
    const QRect plot =
        Chart().mapFromScene(Chart().chart()->mapToScene(Chart().chart()->plotArea())).boundingRect();
    const QRect inPixels(plot.topLeft() * ratio, plot.size() * ratio);
    int left = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) == QColor(Qt::magenta).rgb() && !inPixels.contains(x, y)) {
                ++left;
                continue;
            }
            ASSERT_EQ(shown.pixel(x, y), expected.pixel(x, y)) << "at " << x << ", " << y;
        }
    EXPECT_GT(left, shown.width()) << "the axes and labels outside the plot area were not painted again";
}
