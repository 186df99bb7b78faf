// The one mapping between the axes' values and the plot area's pixels, against Qt Charts' own: a chart laid
// out on the offscreen platform, its series on two value axes, is asked where it puts a value
// (QChart::mapToPosition) and which value it reads at a pixel (QChart::mapToValue); the frame built from the
// chart's plot area and the axes' ranges must answer the same.
#include <gtest/gtest.h>

#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QValueAxis>
#include <optional>
#include <vector>

#include "PlotFrame.h"

namespace {

struct Range {
    double min, max;
};

struct ChartCase {
    const char* name;  // of the test
    Range x, y;
    std::optional<QRectF> fixedPlotArea;  // none: the chart's own layout
};

const ChartCase kCharts[] = {
    {"TimeAxisOfA400SampleSweep", {0.0, 19.95}, {-128, 127}, std::nullopt},
    {"ZoomedTimeWindowNarrowLevels", {3.35, 7.1}, {-20, 20}, std::nullopt},
    {"XYModesSquarePlotArea", {-128, 127}, {-128, 127}, QRectF(212, 19, 322, 322)},
    {"PlotAreaOffThePixelGridAxesBelowZero",
     {-0.5, -0.25},
     {-2e-3, -1e-3},
     QRectF(44.25, 19.5, 680.5, 322.75)},
};

void PrintTo(const ChartCase& c, std::ostream* out) { *out << c.name; }

// A chart as the window has one: a line series on a bottom and a left value axis, laid out at the window's
// start size.
class ChartOnAxes {
  public:
    explicit ChartOnAxes(const ChartCase& c) {
        scene.addItem(chart);
        chart->addSeries(series);
        chart->addAxis(bottom, Qt::AlignBottom);
        chart->addAxis(left, Qt::AlignLeft);
        series->attachAxis(bottom);
        series->attachAxis(left);
        bottom->setRange(c.x.min, c.x.max);
        left->setRange(c.y.min, c.y.max);
        chart->resize(742, 376);
        if (c.fixedPlotArea) chart->setPlotArea(*c.fixedPlotArea);
        chart->layout()->invalidate();
        chart->layout()->activate();
    }

    // What the code under test is given: the plot area and the axes' ranges, as the trace view reads them.
    TPlotFrame Frame() const {
        return TPlotFrame{chart->plotArea(), bottom->min(), bottom->max(), left->min(), left->max(), 0.05};
    }

    QGraphicsScene scene;  // owns the chart
    QChart* chart = new QChart();
    QLineSeries* series = new QLineSeries();
    QValueAxis* bottom = new QValueAxis();
    QValueAxis* left = new QValueAxis();
};

// Values across the axes: the corners, the middle, a value off either end, and uneven ones between.
std::vector<QPointF> ValuesAcross(const ChartCase& c) {
    std::vector<QPointF> values;
    for (double fx : {0.0, 0.5, 1.0, -0.25, 1.5, 0.1234567, 0.987})
        for (double fy : {0.0, 0.5, 1.0, -0.3, 1.25, 0.7654321})
            values.emplace_back(c.x.min + fx * (c.x.max - c.x.min), c.y.min + fy * (c.y.max - c.y.min));
    return values;
}

class PlotFrameAgainstQtCharts : public testing::TestWithParam<ChartCase> {};

TEST_P(PlotFrameAgainstQtCharts, AValueLandsOnThePixelWhereTheChartPutsIt) {
    const ChartOnAxes chart(GetParam());
    const TPlotFrame frame = chart.Frame();
    ASSERT_GT(frame.area.width(), 100) << "the chart was laid out";
    if (GetParam().fixedPlotArea) {
        ASSERT_EQ(frame.area, *GetParam().fixedPlotArea);
    }
    for (const QPointF& value : ValuesAcross(GetParam())) {
        const QPointF expected = chart.chart->mapToPosition(value, chart.series);
        const QPointF pixel = frame.ToPixel(value.x(), value.y());
        EXPECT_NEAR(pixel.x(), expected.x(), 1e-9) << "value " << value.x() << ", " << value.y();
        EXPECT_NEAR(pixel.y(), expected.y(), 1e-9) << "value " << value.x() << ", " << value.y();
        // From the area's corner, as the trace is drawn.
        EXPECT_NEAR(frame.XInArea(value.x()), expected.x() - frame.area.left(), 1e-9);
        EXPECT_NEAR(frame.YInArea(value.y()), expected.y() - frame.area.top(), 1e-9);
    }
}

TEST_P(PlotFrameAgainstQtCharts, APixelShowsTheValueTheChartReadsThere) {
    const ChartOnAxes chart(GetParam());
    const TPlotFrame frame = chart.Frame();
    const QRectF area = frame.area;
    const double xTolerance = 1e-9 * (GetParam().x.max - GetParam().x.min);
    const double yTolerance = 1e-9 * (GetParam().y.max - GetParam().y.min);
    for (const QPointF& pixel : {area.topLeft(), area.bottomRight(), area.center(), QPointF(0, 0),
                                 QPointF(area.right() + 40.5, area.top() - 7.25), QPointF(317.3, 201.9)}) {
        const QPointF expected = chart.chart->mapToValue(pixel, chart.series);
        const QPointF value = frame.FromPixel(pixel);
        EXPECT_NEAR(value.x(), expected.x(), xTolerance) << "pixel " << pixel.x() << ", " << pixel.y();
        EXPECT_NEAR(value.y(), expected.y(), yTolerance) << "pixel " << pixel.x() << ", " << pixel.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Charts, PlotFrameAgainstQtCharts, testing::ValuesIn(kCharts),
                         [](const testing::TestParamInfo<ChartCase>& info) { return info.param.name; });

// An axis whose range is empty (no sweep yet) spreads nothing: every value stands on the area's left or
// bottom edge, as the chart's series would be drawn, and every pixel reads as the axis' minimum.
TEST(PlotFrame, AnAxisWithAnEmptyRangePutsEveryValueOnItsEdge) {
    const TPlotFrame frame{QRectF(44, 19, 680, 322), 5.0, 5.0, -128, 127, 0.05};
    EXPECT_EQ(frame.ToPixel(5.0, 127), QPointF(44, 19));
    EXPECT_EQ(frame.ToPixel(9.0, -128), QPointF(44, 341));
    EXPECT_EQ(frame.FromPixel(QPointF(400, 19)), QPointF(5.0, 127));

    const TPlotFrame flat{QRectF(44, 19, 680, 322), 0.0, 10.0, 3, 3, 0.05};
    EXPECT_EQ(flat.ToPixel(10.0, 100), QPointF(724, 341));
    EXPECT_EQ(flat.FromPixel(QPointF(44, 30)), QPointF(0.0, 3));
}

}  // namespace
