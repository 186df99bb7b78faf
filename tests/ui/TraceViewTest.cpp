// The trace on the chart: each sweep the trace shows becomes a red line of points, one per sample, 0.05 ms
// (a sample at 20,000 samples/s) apart, and the bottom axis runs from 0 to the last point. The trace is given
// its sweeps directly, as the painter would hand them over.
#include <gtest/gtest.h>

#include <QChart>
#include <QColor>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <cstdint>
#include <vector>

#include "Trace.h"
#include "TraceView.h"
#include "support/TraceRecorder.h"

using testing_support::TraceRecorder;

namespace {

// Samples numbered from `first`, each its number modulo 100.
std::vector<int8_t> Numbered(int first, int count) {
    std::vector<int8_t> samples;
    for (int i = first; i < first + count; ++i) samples.push_back(static_cast<int8_t>(i % 100));
    return samples;
}

class TraceView : public ::testing::Test {
  protected:
    QChart chart;
    TTrace trace;
    TTraceView view{trace, &chart};
    TraceRecorder recorder{view};
};

TEST_F(TraceView, BeforeTheFirstSweepTheLineIsEmptyAndTheLeftAxisSpansEverySampleValue) {
    EXPECT_TRUE(view.Points().isEmpty());
    EXPECT_TRUE(recorder.traces.empty());
    EXPECT_EQ(view.LeftAxis()->min(), -128.0);
    EXPECT_EQ(view.LeftAxis()->max(), 127.0);
}

TEST_F(TraceView, ThePlotIsARedLineOfPointsAFiftiethOfAMillisecondApart) {
    trace.Plot(Numbered(0, 4000));
    ASSERT_EQ(recorder.traces.size(), 1u);
    const testing_support::Trace& line = recorder.traces[0];
    ASSERT_EQ(line.x.size(), 4000u);
    EXPECT_EQ(line.x[0], 0.0);
    EXPECT_NEAR(line.x[1], 0.05, 1e-12);
    EXPECT_NEAR(line.x.back(), 199.95, 1e-9);
    EXPECT_NE(line.x.back(), 3999 * 0.05) << "x is a running sum, which drifts from i * 0.05";
    EXPECT_EQ(line.y[0], 0);
    EXPECT_EQ(line.y[1], 1);
    EXPECT_EQ(line.y.back(), 99);
    EXPECT_DOUBLE_EQ(view.BottomAxis()->max(), line.x.back());
    EXPECT_EQ(view.BottomAxis()->min(), 0.0);
    EXPECT_EQ(view.Series()->pen().color(), QColor(Qt::red));
    EXPECT_FALSE(view.Series()->pointsVisible());
}

// A shorter sweep after a longer one (the time span changed, or a plot gathered before the change was
// served): the line is the new sweep alone, and the axis ends at its last point.
TEST_F(TraceView, EachSweepReplacesTheLineAndTheBottomAxisEndsAtItsLastPoint) {
    trace.Plot(Numbered(0, 4000));
    trace.Plot(Numbered(4000, 200));
    ASSERT_EQ(recorder.traces.size(), 2u);
    const testing_support::Trace& line = recorder.traces[1];
    ASSERT_EQ(line.x.size(), 200u);
    EXPECT_EQ(view.Points().size(), 200);
    EXPECT_NEAR(line.x.back(), 9.95, 1e-9);
    EXPECT_NEAR(view.BottomAxis()->max(), 199 * 0.05, 1e-9);
    EXPECT_EQ(view.BottomAxis()->min(), 0.0);
    EXPECT_EQ(line.y.front(), 0);  // sample 4,000
}

TEST_F(TraceView, AHeldTraceKeepsItsLineAndAxis) {
    trace.Plot(Numbered(0, 4000));
    trace.Hold();
    for (int sweep = 0; sweep < 5; ++sweep) trace.Plot(Numbered(7 + 200 * sweep, 200));  // go by unshown
    EXPECT_EQ(view.Points().size(), 4000);
    EXPECT_NEAR(view.BottomAxis()->max(), 199.95, 1e-9);
    EXPECT_EQ(recorder.traces.size(), 1u);
    trace.Resume();
    trace.Plot(Numbered(0, 200));
    EXPECT_EQ(view.Points().size(), 200);
    EXPECT_NEAR(view.BottomAxis()->max(), 9.95, 1e-9);
}

}  // namespace
