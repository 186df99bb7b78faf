// The trace drawn with a bare QPainter: a sweep of more samples than twice the plot's width in pixels is
// drawn a column at a time, and a spike of a single sample stays visible wherever it stands.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "TraceRenderer.h"
#include "support/TraceAgainstCurve.h"

namespace {

constexpr int kSamples = 76800;
constexpr double kPeriodMs = 0.05;
constexpr int kSpike = 100;
// The window's plot area at its start size, and the full range of a sample.
const TPlotFrame kFrame{QRectF(44, 19, 680, 322), 0.0, (kSamples - 1) * kPeriodMs, -128, 127, kPeriodMs};

bool IsRed(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }

QImage Drawn(const std::vector<float>& sweep, qreal devicePixelRatio = 1.0,
             const TPlotFrame& frame = kFrame) {
    QImage image((QSizeF(742, 376) * devicePixelRatio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawTrace(painter, sweep, frame, false, Qt::red);
    return image;
}

// The highest red pixel of a device pixel column, or -1.
int HighestRed(const QImage& image, int column) {
    for (int y = 0; y < image.height(); ++y)
        if (IsRed(image.pixel(column, y))) return y;
    return -1;
}

// Where the axes put a sample, worked from the frame by hand: the time of sample i is i * 0.05 ms over a
// time axis of 3,839.95 ms across 680 pixels, the level over 255 levels across 322 pixels.
int ColumnOf(int sample, qreal ratio) {
    return static_cast<int>(
        std::floor((44 + sample * kPeriodMs / ((kSamples - 1) * kPeriodMs) * 680) * ratio));
}
double RowOf(int level, qreal ratio) { return (19 + (127.0 - level) / 255.0 * 322) * ratio; }

// Up to 4,000 samples (200 ms at 20,000 samples a second) a sweep is a line through every sample, as it
// always was; a longer one is drawn by columns once it has more than two samples a column.
TEST(TraceRenderer, ASweepOfMoreThanTwoSamplesAPixelIsDrawnAColumnAtATime) {
    EXPECT_FALSE(DrawnByColumns(200, 680));
    EXPECT_FALSE(DrawnByColumns(1361, 680));
    EXPECT_FALSE(DrawnByColumns(4000, 680));
    EXPECT_TRUE(DrawnByColumns(4001, 680));
    EXPECT_FALSE(DrawnByColumns(9600, 4800));
    EXPECT_TRUE(DrawnByColumns(9601, 4800));
    EXPECT_TRUE(DrawnByColumns(kSamples, 680));
    EXPECT_EQ(ColumnsOf(kFrame, 1.0), 680);
    EXPECT_EQ(ColumnsOf(kFrame, 2.0), 1360);
    // Each column one vertical line, whatever the samples: columns 0 to 680, the last sample standing on the
    // plot's right edge; at two device pixels a pixel, 0 to 1,360.
    EXPECT_EQ(TraceColumns(std::vector<float>(kSamples, 0), kFrame, 1.0).size(), 681u);
    EXPECT_EQ(TraceColumns(std::vector<float>(kSamples, 0), kFrame, 2.0).size(), 1361u);
    // A 10 ms sweep of 200 samples is a line through all 200: a zigzag between 0 and 100, sample after
    // sample, reaches 100 at every odd sample's column and 0 at every even one's (199 · 0.05 ms over 680
    // pixels: 3.4 pixels a sample).
    std::vector<float> zigzag(200, 0.0f);
    for (size_t i = 1; i < zigzag.size(); i += 2) zigzag[i] = 100.0f;
    const TPlotFrame tenMs{QRectF(44, 19, 680, 322), 0.0, 199 * kPeriodMs, -128, 127, kPeriodMs};
    const QImage image = Drawn(zigzag, 1.0, tenMs);
    int reached = 0;
    for (int i = 0; i < 200; ++i) {
        const int column = static_cast<int>(std::floor(44 + i / 199.0 * 680));
        int highest = -1, lowest = -1;
        for (int y = 0; y < image.height(); ++y)
            if (IsRed(image.pixel(std::min(column, image.width() - 1), y))) {
                if (highest < 0) highest = y;
                lowest = y;
            }
        const int extreme = i % 2 == 1 ? highest : lowest;
        reached += extreme >= 0 && std::abs(extreme - RowOf(i % 2 == 1 ? 100 : 0, 1.0)) <= 1.5;
    }
    EXPECT_EQ(reached, 200) << "every sample a corner of the line";
}

TEST(TraceRenderer, ASpikeOfOneSampleReachesItsLevelWhereverItStands) {
    std::vector<int> positions = {0, 1, 2, 56, 57, 12345, 38399, 38400, 76798, 76799};
    for (int p = 113; p < kSamples; p += 7919) positions.push_back(p);
    for (const qreal ratio : {1.0, 2.0}) {
        for (const int position : positions) {
            std::vector<float> sweep(kSamples, 0);
            sweep[static_cast<size_t>(position)] = kSpike;
            const QImage image = Drawn(sweep, ratio);
            const int top = HighestRed(image, ColumnOf(position, ratio));
            ASSERT_GE(top, 0) << "sample " << position << " at " << ratio << "x";
            EXPECT_NEAR(top, RowOf(kSpike, ratio), 1.0 + ratio)
                << "sample " << position << " at " << ratio << "x";
            // Nowhere else does the trace rise above the flat line's row: the spike's line is a logical pixel
            // wide (as many device columns as the ratio), and the next column may join it.
            int columnsAbove = 0;
            for (int x = 0; x < image.width(); ++x) {
                const int highest = HighestRed(image, x);
                columnsAbove += highest >= 0 && highest < RowOf(0, ratio) - 2;
            }
            EXPECT_LE(columnsAbove, ratio + 1) << "sample " << position << " at " << ratio << "x";
        }
    }
}

TEST(TraceRenderer, ANegativeSpikeReachesItsLevelToo) {
    std::vector<float> sweep(kSamples, 20);
    sweep[40000] = -120;
    const QImage image = Drawn(sweep);
    int lowest = -1;
    for (int y = 0; y < image.height(); ++y)
        if (IsRed(image.pixel(ColumnOf(40000, 1.0), y))) lowest = y;
    EXPECT_NEAR(lowest, RowOf(-120, 1.0), 2.0);
}

// A 10 µs pulse train at 192,000 samples a second: pulses of two samples every 5 ms, 40 of them on a 200 ms
// sweep of 38,400 samples, drawn a column at a time on 680 columns. Every pulse reaches the top: the columns
// that reach 100 form 40 separate groups, about 17 columns apart.
TEST(TraceRenderer, EveryPulseOfA10MicrosecondPulseTrainAt192kHzShows) {
    constexpr int kFrames = 38400;
    constexpr double kPeriod = 1000.0 / 192000;
    std::vector<float> sweep(kFrames, 0.0f);
    for (int pulse = 0; pulse < 40; ++pulse) sweep[pulse * 960 + 480] = sweep[pulse * 960 + 481] = 100.0f;
    const TPlotFrame frame{QRectF(44, 19, 680, 322), 0.0, (kFrames - 1) * kPeriod, -128, 127, kPeriod};
    ASSERT_TRUE(DrawnByColumns(kFrames, 680));
    const std::vector<QLineF> columns = TraceColumns(sweep, frame, 1.0);
    const double topOfPulse = (127.0 - 100.0) / 255.0 * 322;  // the row of level 100 in the plot area
    int groups = 0;
    bool inGroup = false;
    for (const QLineF& column : columns) {
        const bool high = std::min(column.y1(), column.y2()) <= topOfPulse + 1e-6;
        if (high && !inGroup) ++groups;
        inGroup = high;
    }
    EXPECT_EQ(groups, 40);
    EXPECT_LE(columns.size(), 681u) << "a line a column, whatever the sample count";
}

}  // namespace

// With the interpolation on, fewer samples than columns are drawn through the signal between them: never
// more samples than columns, nor none.
TEST(TraceRenderer, FewerSamplesThanColumnsAreDrawnThroughTheirReconstruction) {
    EXPECT_TRUE(DrawnReconstructed(10, 680));
    EXPECT_TRUE(DrawnReconstructed(679, 680));
    EXPECT_FALSE(DrawnReconstructed(680, 680));
    EXPECT_FALSE(DrawnReconstructed(2000, 680));
    EXPECT_FALSE(DrawnReconstructed(0, 680));
}

// A 15 kHz sine at 48,000 Hz over 0.2 ms (10 samples, 0.1875 ms to the last) on the window's plot area: the
// curve at each column's centre within 1 % of full scale (1.28 levels) of the sine's formula, at one and two
// device pixels a pixel, and in the picture every column's red pixels on the sine, with a dot on each sample.
TEST(TraceRenderer, A15kHzSineAt48kHzOnAFifthOfAMillisecondIsDrawnAsTheSine) {
    constexpr double kPeriod48k = 1000.0 / 48000;
    const auto sine = [](double ms) { return 100 * std::sin(2 * M_PI * 15 * ms + 0.4); };
    std::vector<float> sweep;
    for (int i = 0; i < 10; ++i)
        sweep.push_back(static_cast<float>(std::round(sine(i * kPeriod48k) * 256) / 256));
    const TPlotFrame frame{QRectF(44, 19, 680, 322), 0.0, 9 * kPeriod48k, -128, 127, kPeriod48k};
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QPolygonF curve = ReconstructedCurve(sweep, frame, ratio);
        EXPECT_EQ(curve.size(), ColumnsOf(frame, ratio))
            << "a point on every column from the first sample to the last";
        double worst = 0;
        for (const QPointF& point : curve) {
            const double ms = frame.timeMinMs + point.x() / frame.PixelsPerMs();
            const double level = frame.levelMin + (frame.area.height() - point.y()) / frame.PixelsPerLevel();
            worst = std::max(worst, std::fabs(level - sine(ms)));
        }
        EXPECT_LE(worst, 1.28);
    }

    QImage image(742, 376, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawReconstructedTrace(painter, sweep, frame, Qt::red);
    painter.end();
    std::vector<double> dots;
    for (int i = 0; i < 10; ++i) dots.push_back(i * kPeriod48k);
    const testing_support::TTraceAgainstCurve drawn = testing_support::CompareTraceWithCurve(
        image, frame, sine, dots, kSampleDotDiameter, 0, 9 * kPeriod48k);
    EXPECT_GE(drawn.columns, 675);
    EXPECT_EQ(drawn.columnsWithoutTrace, 0);
    EXPECT_LE(drawn.worstLevels, 1.28) << "at column " << drawn.worstColumn;
    for (const double ms : dots) {
        const QPointF at = frame.ToPixel(ms, sweep[static_cast<size_t>(std::lround(ms / kPeriod48k))]);
        const QPoint inside(std::clamp(static_cast<int>(at.x()), 44, 723), static_cast<int>(at.y()));
        int red = 0;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) red += IsRed(image.pixel(inside.x() + dx, inside.y() + dy));
        // (The plot area's edge cuts the first and the last dot in half.)
        EXPECT_GE(red, 4) << "a dot on the sample at " << ms << " ms";
    }

    // Straight lines from sample to sample (the interpolation off) stray far from the sine between them.
    QImage straight(742, 376, QImage::Format_RGB32);
    straight.fill(Qt::white);
    QPainter linePainter(&straight);
    DrawTrace(linePainter, sweep, frame, false, Qt::red);
    linePainter.end();
    EXPECT_GT(
        testing_support::CompareTraceWithCurve(straight, frame, sine, {}, 0, 0, 9 * kPeriod48k).worstLevels,
        10);
}
