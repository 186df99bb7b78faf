// The trace on the chart: each sweep the trace shows becomes a red line through its samples, 0.05 ms (a
// sample at 20,000 samples/s) apart, and the bottom axis runs from 0 to the last sample. The trace is given
// its sweeps directly, as the painter would hand them over; the chart is rendered into a picture, and its
// red pixels are looked for where Qt Charts' own mapping of the axes puts the samples.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QColor>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <cmath>
#include <memory>
#include <vector>

#include "ChartView.h"
#include "Trace.h"
#include "TraceView.h"
#include "support/TraceRecorder.h"

using testing_support::TraceRecorder;

namespace {

// Samples numbered from `first`, each its number modulo 100.
std::vector<float> Numbered(int first, int count) {
    std::vector<float> samples;
    for (int i = first; i < first + count; ++i) samples.push_back(static_cast<float>(i % 100));
    return samples;
}

// One channel at 20,000 samples/s, as the painter hands a sweep of the default format over.
void Plot(TTrace& trace, const std::vector<float>& samples) { trace.Plot(TSweep{{samples}}); }

class TraceView : public ::testing::Test {
  protected:
    QChart chart;
    TTrace trace;
    TTraceView view{trace, &chart};
    TraceRecorder recorder{trace, view};
};

TEST_F(TraceView, BeforeTheFirstSweepTheLineIsEmptyAndTheLeftAxisSpansEverySampleValue) {
    EXPECT_TRUE(trace.LastSweep().empty());
    EXPECT_TRUE(recorder.traces.empty());
    EXPECT_EQ(view.LeftAxis()->min(), -128.0);
    EXPECT_EQ(view.LeftAxis()->max(), 127.0);
}

TEST_F(TraceView, ThePlotIsARedLineOfPointsAFiftiethOfAMillisecondApart) {
    Plot(trace, Numbered(0, 4000));
    ASSERT_EQ(recorder.traces.size(), 1u);
    const testing_support::Trace& line = recorder.traces[0];
    ASSERT_EQ(line.x.size(), 4000u);
    EXPECT_EQ(line.x[0], 0.0);
    EXPECT_NEAR(line.x[1], 0.05, 1e-12);
    EXPECT_NEAR(line.x.back(), 199.95, 1e-9);
    // The axis ends at a running sum of the period, which drifts from 3999 · 0.05 by about 1.1e-11 ms; the
    // renderer puts the last sample at 3999 · 0.05, far less than a pixel from the axis' end (the points
    // this test once read were that running sum, hence the tolerance where it asked for equality).
    EXPECT_NE(view.BottomAxis()->max(), 3999 * 0.05) << "the axis' end is a running sum, which drifts";
    EXPECT_EQ(line.y[0], 0);
    EXPECT_EQ(line.y[1], 1);
    EXPECT_EQ(line.y.back(), 99);
    EXPECT_NEAR(view.BottomAxis()->max(), line.x.back(), 1e-9);
    EXPECT_EQ(view.BottomAxis()->min(), 0.0);
    EXPECT_EQ(view.Series()->pen().color(), QColor(Qt::red));
    EXPECT_FALSE(view.Series()->pointsVisible());
}

// A shorter sweep after a longer one (the time span changed, or a plot gathered before the change was
// served): the line is the new sweep alone, and the axis ends at its last point.
TEST_F(TraceView, EachSweepReplacesTheLineAndTheBottomAxisEndsAtItsLastPoint) {
    Plot(trace, Numbered(0, 4000));
    Plot(trace, Numbered(4000, 200));
    ASSERT_EQ(recorder.traces.size(), 2u);
    const testing_support::Trace& line = recorder.traces[1];
    ASSERT_EQ(line.x.size(), 200u);
    EXPECT_EQ(trace.LastSweep().size(), 200u);
    EXPECT_NEAR(line.x.back(), 9.95, 1e-9);
    EXPECT_NEAR(view.BottomAxis()->max(), 199 * 0.05, 1e-9);
    EXPECT_EQ(view.BottomAxis()->min(), 0.0);
    EXPECT_EQ(line.y.front(), 0);  // sample 4,000
}

TEST_F(TraceView, AHeldTraceKeepsItsLineAndAxis) {
    Plot(trace, Numbered(0, 4000));
    trace.Hold();
    for (int sweep = 0; sweep < 5; ++sweep) Plot(trace, Numbered(7 + 200 * sweep, 200));  // go by unshown
    EXPECT_EQ(trace.LastSweep().size(), 4000u);
    EXPECT_NEAR(view.BottomAxis()->max(), 199.95, 1e-9);
    EXPECT_EQ(recorder.traces.size(), 1u);
    trace.Resume();
    Plot(trace, Numbered(0, 200));
    EXPECT_EQ(trace.LastSweep().size(), 200u);
    EXPECT_NEAR(view.BottomAxis()->max(), 9.95, 1e-9);
}

bool IsTraceRed(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }

int RedPixels(const QImage& image) {
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) red += IsTraceRed(image.pixel(x, y)) ? 1 : 0;
    return red;
}

// A chart view of the window's chart size with the trace drawn over it, apart from the window. The view is
// made before the trace view, which goes first, as the main form's does.
class TraceOnChart : public ::testing::Test {
  protected:
    TraceOnChart() {
        chart->legend()->hide();
        traceView->DrawOn(chartView);
        chartView.setRenderHint(QPainter::Antialiasing, false);
        chartView.resize(742, 376);
        chartView.show();
        QApplication::processEvents();
    }
    // The chart as a paint draws it.
    QImage Rendered() {
        QApplication::processEvents();
        QImage image(chartView.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        chartView.QWidget::render(&image);
        return image;
    }
    // Where Qt Charts' axes put a time and a level, in the view's pixels.
    QPointF ViewPointOf(double ms, double level) const {
        const QPointF at = chart->mapToPosition(QPointF(ms, level), traceView->Series());
        return chartView.mapFromScene(chart->mapToScene(at));
    }

    QChart* chart = new QChart();
    TTrace trace;
    TChartView chartView{chart};
    std::unique_ptr<TTraceView> traceView = std::make_unique<TTraceView>(trace, chart);
};

TEST_F(TraceOnChart, AFlatSweepIsARedRowAtItsLevelAcrossThePlotAndNothingElse) {
    Plot(trace, std::vector<float>(200, 50.0f));
    const QImage image = Rendered();
    const QPointF start = ViewPointOf(0.0, 50), end = ViewPointOf(199 * 0.05, 50);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsTraceRed(image.pixel(x, y))) {
                ++red;
                EXPECT_NEAR(y, start.y(), 1.0) << "a red pixel off the level's row, at x " << x;
                EXPECT_GE(x, start.x() - 1.0);
                EXPECT_LE(x, end.x() + 1.0);
            }
    // The row is red from the first sample's column to the last's.
    const int row = static_cast<int>(std::floor(start.y()));
    std::vector<int> bare;
    for (int x = static_cast<int>(std::ceil(start.x())) + 1; x < static_cast<int>(end.x()) - 1; ++x)
        if (!IsTraceRed(image.pixel(x, row)) && !IsTraceRed(image.pixel(x, row + 1)) &&
            !IsTraceRed(image.pixel(x, row - 1)))
            bare.push_back(x);
    EXPECT_TRUE(bare.empty()) << bare.size() << " columns without red, the first at x " << bare.front();
    EXPECT_GE(red, static_cast<int>(end.x() - start.x()) - 2);
}

TEST_F(TraceOnChart, AStepIsTwoRowsJoinedWhereTheSweepSteps) {
    // 100 samples at -60, then 100 at 70: the rise is drawn between sample 99 (4.95 ms) and 100 (5 ms).
    std::vector<float> step(200, -60.0f);
    std::fill(step.begin() + 100, step.end(), 70.0f);
    Plot(trace, step);
    const QImage image = Rendered();
    const QPointF low = ViewPointOf(0.0, -60), high = ViewPointOf(199 * 0.05, 70);
    const double riseFrom = ViewPointOf(99 * 0.05, 0).x(), riseTo = ViewPointOf(100 * 0.05, 0).x();
    ASSERT_GT(low.y(), high.y() + 100) << "-60 lies well below 70";
    bool lowRow = false, highRow = false, rise = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (!IsTraceRed(image.pixel(x, y))) continue;
            if (std::abs(y - low.y()) <= 1.0) {
                lowRow = true;
                EXPECT_GE(x, low.x() - 1.0);
                EXPECT_LE(x, riseTo + 1.0) << "-60 ends at the step";
            } else if (std::abs(y - high.y()) <= 1.0) {
                highRow = true;
                EXPECT_GE(x, riseFrom - 1.0) << "70 begins at the step";
                EXPECT_LE(x, high.x() + 1.0);
            } else {
                rise = true;
                EXPECT_GT(y, high.y());
                EXPECT_LT(y, low.y());
                EXPECT_GE(x, riseFrom - 1.0) << "a red pixel between the levels off the step, at y " << y;
                EXPECT_LE(x, riseTo + 1.0) << "a red pixel between the levels off the step, at y " << y;
            }
        }
    EXPECT_TRUE(lowRow && highRow && rise);
}

// The chart view keeps the trace view's paint: once the trace view is gone, a paint of the view must not
// call it. (Run under AddressSanitizer, a paint through a callback left behind reads freed memory.)
TEST_F(TraceOnChart, AViewThatOutlivesItsTraceViewPaintsWithoutTheTrace) {
    Plot(trace, std::vector<float>(200, 50.0f));
    ASSERT_GT(RedPixels(Rendered()), 0) << "the trace is drawn while its view lives";
    traceView.reset();
    EXPECT_EQ(RedPixels(Rendered()), 0) << "no trace without its view";
}

}  // namespace
