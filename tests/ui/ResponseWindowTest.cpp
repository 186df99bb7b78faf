// The "Frequency response" window on the scripted devices, the output looped back into the input through a
// known filter: a measurement drawn and read at a cursor, smoothing, a kept curve, the files it saves, a stop
// and a refusal; its choices as a setup takes and gives them, and what it refuses; its state in a few words.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "Output.h"
#include "Response.h"
#include "ResponseWindow.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "platform/audio/ScriptedWaveOut.h"
#include "response/SyntheticSystem.h"
#include "support/Waiting.h"

using namespace platform::audio;
using testing_support::WaitUntil;

namespace {

// The output comes back into the input at 16 bits through `filter` and `gain`, on the output's clock.
struct TLoopBack {
    std::shared_ptr<ScriptedWaveOut> out = std::make_shared<ScriptedWaveOut>();
    ScriptedWaveIn in;
    TOutput output{out};
    synthetic::TBiquad filter;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    TLoopBack(synthetic::TBiquad through, double gain) : filter(through) {
        out->OnHeard([this, gain](const float* interleaved, size_t frames) {
            std::vector<uint8_t> bytes(frames * 2);
            for (size_t i = 0; i < frames; ++i) {
                const double x = interleaved[i];
                const double y =
                    filter.b0 * x + filter.b1 * x1 + filter.b2 * x2 - filter.a1 * y1 - filter.a2 * y2;
                x2 = x1, x1 = x, y2 = y1, y1 = y;
                const int16_t code = ToInt16(static_cast<float>(gain * y));
                std::memcpy(&bytes[2 * i], &code, 2);
            }
            in.Play(bytes);
        });
    }
};

// 100 Hz to 10 kHz: 44.1 kHz, a short run.
void NarrowRange(TResponseWindow& window) {
    window.startHz->setValue(100);
    window.stopHz->setValue(10000);
}

// The chart's series, in the order they are drawn: the kept curve, the faint trace, the phase, the
// magnitude, the -3 dB points.
QLineSeries* Magnitude(TResponseWindow& window) {
    return static_cast<QLineSeries*>(window.chartView->chart()->series()[3]);
}

bool MeasureAndWait(TResponseWindow& window) {
    window.Measure();
    return WaitUntil([&] { return !window.Measuring(); });
}

TEST(ResponseWindow, MeasuresALoopBackDrawsItAndReadsItAtTheCursor) {
    const synthetic::TBiquad filter = synthetic::Peaking(1000, 0.7, 6, 44100);
    TLoopBack loop(filter, 0.5);
    TResponseWindow window(loop.output, loop.in, nullptr);
    EXPECT_EQ(window.ToggleAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    NarrowRange(window);
    ASSERT_TRUE(MeasureAndWait(window));
    ASSERT_TRUE(window.Last()) << window.Readout().toStdString();
    // The lowest output rate that measures up to 10 kHz: the filter runs at it.
    const double rate = window.MeasurementSettings().rateHz;
    EXPECT_EQ(rate, 44100);
    EXPECT_TRUE(window.Readout().startsWith("Round trip")) << window.Readout().toStdString();
    QLineSeries* magnitude = Magnitude(window);
    ASSERT_EQ(magnitude->count(), 97);  // 100 Hz to 10 kHz at 48 a decade
    for (const QPointF& point : magnitude->points())
        EXPECT_NEAR(point.y(), 20 * std::log10(0.5 * std::abs(filter.At(point.x(), rate))), 0.05)
            << point.x();

    // At 1 kHz the filter's +6 dB, times 0.5: 0 dB, and no phase.
    window.PlaceCursor(1000);
    const QString expected = QStringLiteral("At 1.000 kHz: %1 dB")
                                 .arg(20 * std::log10(0.5 * std::abs(filter.At(1000, rate))), 0, 'f', 2);
    EXPECT_TRUE(window.Readout().contains(expected)) << window.Readout().toStdString();

    // Smoothing over an octave flattens the peak; off again, the curve is as measured.
    window.smoothing->setCurrentIndex(6);
    const std::vector<TResponsePoint> smoothed = window.Shown();
    window.smoothing->setCurrentIndex(0);
    const std::vector<TResponsePoint> raw = window.Shown();
    ASSERT_EQ(smoothed.size(), raw.size());
    const auto at1k = [](const std::vector<TResponsePoint>& points) {
        return *std::min_element(points.begin(), points.end(), [](auto& a, auto& b) {
            return std::fabs(std::log(a.frequencyHz / 1000)) < std::fabs(std::log(b.frequencyHz / 1000));
        });
    };
    EXPECT_LT(std::abs(at1k(smoothed).gain), std::abs(at1k(raw).gain) * 0.99);

    // The kept curve is the one drawn.
    window.keepButton->click();
    auto* kept = static_cast<QLineSeries*>(window.chartView->chart()->series()[0]);
    EXPECT_EQ(kept->points(), magnitude->points());
}

TEST(ResponseWindow, SavesTheCsvAndTheChart) {
    TLoopBack loop({}, 0.5);
    TResponseWindow window(loop.output, loop.in, nullptr);
    NarrowRange(window);
    ASSERT_TRUE(MeasureAndWait(window));
    QTemporaryDir folder;
    window.SaveCsv(folder.filePath("r.csv"));
    QFile csv(folder.filePath("r.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const qsizetype header = lines.indexOf("frequency_hz,magnitude_db,phase_deg");
    ASSERT_GE(header, 0);
    EXPECT_EQ(lines.size() - header - 1, 97);
    EXPECT_NEAR(lines[header + 1].split(u',')[1].toDouble(), -6.02, 0.02);
    // Shown, as a user saves it.
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.isVisible(); }));
    // Qt converts a large image for its PNG writer on threads of its own pool, handing the pieces over
    // through its own locks, which ThreadSanitizer does not see (the chart's PNG export of TraceExportTest
    // meets the same): under it, the SVG alone.
#if defined(__SANITIZE_THREAD__)
    const char* const names[] = {"r.svg"};
#else
    const char* const names[] = {"r.png", "r.svg"};
#endif
    for (const char* name : names) {
        window.SaveImage(folder.filePath(name));
        EXPECT_GT(QFile(folder.filePath(name)).size(), 1000) << name;
    }
    EXPECT_THROW(window.SaveCsv(folder.filePath("r.csv/inside")), std::runtime_error);
}

TEST(ResponseWindow, TheExcitationKeepsToTheOutputsLevelLimit) {
    TLoopBack loop({}, 1.0);
    TResponseWindow window(loop.output, loop.in, nullptr);
    NarrowRange(window);
    window.levelDbfs->setValue(0);
    window.SetLevelLimit([] { return -20.0; });
    ASSERT_TRUE(MeasureAndWait(window));
    ASSERT_TRUE(window.Last()) << window.Readout().toStdString();
    float peak = 0;
    for (const float value : loop.out->Rendered()) peak = std::max(peak, std::fabs(value));
    EXPECT_LE(peak, 0.1f);
    EXPECT_GT(peak, 0.099f);
}

TEST(ResponseWindow, AStopEndsTheRun) {
    {
        TLoopBack loop({}, 0.5);
        TResponseWindow window(loop.output, loop.in, nullptr);
        NarrowRange(window);
        window.method->setCurrentIndex(1);  // the stepped sine: long enough to stop
        window.Measure();
        EXPECT_EQ(window.measureButton->text(), "Stop");
        ASSERT_TRUE(WaitUntil([&] { return window.progress->value() > 0; }));
        window.measureButton->click();
        ASSERT_TRUE(WaitUntil([&] { return !window.Measuring(); }));
        EXPECT_EQ(window.measureButton->text(), "Measure");
        EXPECT_TRUE(window.Readout().startsWith("Not measured: Stopped.")) << window.Readout().toStdString();
        EXPECT_FALSE(window.Last());
        EXPECT_FALSE(loop.output.On());
    }
}

TEST(ResponseWindow, ARefusalDrawsNoCurve) {
    {
        TLoopBack loud({}, 4.0);
        TResponseWindow window(loud.output, loud.in, nullptr);
        NarrowRange(window);
        ASSERT_TRUE(MeasureAndWait(window));
        EXPECT_TRUE(window.Readout().startsWith("Not measured: The input clipped"))
            << window.Readout().toStdString();
        EXPECT_FALSE(window.Last());
        EXPECT_EQ(Magnitude(window)->count(), 0);
        EXPECT_FALSE(window.Readout().contains("wiring")) << "a clipped input is no wiring's fault";
    }
    {
        // Nothing comes back (a cable left out): it says so, and what to wire.
        TLoopBack unplugged({}, 0.0);
        TResponseWindow window(unplugged.output, unplugged.in, nullptr);
        NarrowRange(window);
        ASSERT_TRUE(MeasureAndWait(window));
        EXPECT_TRUE(window.Readout().startsWith("Not measured: No signal came back"))
            << window.Readout().toStdString();
        EXPECT_TRUE(
            window.Readout().contains("Check the wiring: the output to the device under test and its "
                                      "output to input 1 (input 2 straight from the output for a "
                                      "reference)."))
            << window.Readout().toStdString();
        EXPECT_FALSE(window.Last());
        EXPECT_EQ(Magnitude(window)->count(), 0);
    }
}

// Every choice away from its start, as a setup gives it: taken, given back, and in the measurement.
TEST(ResponseWindow, ItsChoicesAreAppliedCollectedAndMeasuredWith) {
    TLoopBack loop({}, 0.5);
    TResponseWindow window(loop.output, loop.in, nullptr);
    const TResponseSetup atStart = window.Settings();
    TResponseSetup chosen;
    chosen.open = true;
    chosen.method = 0;
    chosen.startHz = 100;
    chosen.stopHz = 10000;
    chosen.pointsPerDecade = 12;
    chosen.sweepSeconds = 0.5;
    chosen.levelDbfs = -12;
    chosen.averages = 2;
    chosen.reference = false;
    chosen.smoothingOctaves = 1.0 / 3;
    chosen.phaseView = 1;
    chosen.faintTrace = 2;
    EXPECT_EQ(atStart.startHz, 20);
    EXPECT_EQ(atStart.pointsPerDecade, 48);
    EXPECT_EQ(atStart.smoothingOctaves, 0);
    EXPECT_TRUE(window.Apply(chosen).isEmpty());
    EXPECT_TRUE(window.Settings() == chosen);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.smoothing->currentText(), "1/3 octave");
    EXPECT_EQ(window.phaseView->currentText(), "Phase, unwrapped");
    EXPECT_EQ(window.faintTrace->currentText(), "No faint trace");
    const TResponseSettings measured = window.MeasurementSettings();
    EXPECT_EQ(measured.pointsPerDecade, 12);
    EXPECT_NEAR(measured.level, std::pow(10.0, -12.0 / 20), 1e-12);
    EXPECT_EQ(measured.averages, 2);

    // 100 Hz to 10 kHz at 12 a decade: 25 points. Two averages of a 1 s sweep play 2 x 0.5 s at 44.1 kHz
    // longer than two of a 0.5 s sweep.
    ASSERT_TRUE(MeasureAndWait(window));
    ASSERT_TRUE(window.Last()) << window.Readout().toStdString();
    EXPECT_EQ(window.Last()->points.size(), LogFrequencies(100, 10000, 12).size());
    EXPECT_EQ(window.Last()->points.size(), 25u);
    // From the first frame heard that is not silent to the last, in the run's own start.
    const auto framesPlayed = [&] {
        EXPECT_TRUE(MeasureAndWait(window));
        const std::vector<float> heard = loop.out->Heard();
        const auto sounds = [](float x) { return std::fabs(x) > 1e-4f; };
        const auto first = std::find_if(heard.begin(), heard.end(), sounds);
        const auto last = std::find_if(heard.rbegin(), heard.rend(), sounds);
        return first == heard.end() ? 0.0
                                    : static_cast<double>(heard.rend() - last - (first - heard.begin()));
    };
    const double halfSecondSweeps = framesPlayed();
    window.sweepSeconds->setValue(1);
    // Between the two sweeps the tail also holds the time the second harmonic's response leads the main one
    // by, half of ln 2 over the sweep's growth rate: 22,050 x ln 2 / (2 ln(20,000 / 25)) frames longer.
    const double longerTail = 22050 * std::log(2.0) / (2 * std::log(20000.0 / 25));
    EXPECT_NEAR(framesPlayed() - halfSecondSweeps, 44100 + longerTail, 3);
    window.sweepSeconds->setValue(0.5);

    // A second window takes what the first gives: the same choices.
    TResponseWindow again(loop.output, loop.in, nullptr);
    EXPECT_TRUE(again.Settings() == atStart);
    EXPECT_TRUE(again.Apply(window.Settings()).isEmpty());
    EXPECT_TRUE(again.Settings() == chosen);
    window.close();
    again.close();
}

// What the controls cannot take is refused by its key, and left as it was; the rest is still applied.
TEST(ResponseWindow, ItRefusesWhatItsControlsCannotTake) {
    const struct {
        const char* name;
        std::function<void(TResponseSetup&)> set;
        const char* key;
        const char* why;
    } cases[] = {
        {"a level above full scale", [](TResponseSetup& s) { s.levelDbfs = 3; }, "response.levelDbfs",
         "3 is not from -60 to 0"},
        {"a start beyond the range", [](TResponseSetup& s) { s.startHz = 0.5; }, "response.startHz",
         "0.5 is not from 1 to 90000"},
        {"a range that falls", [](TResponseSetup& s) { s.startHz = 5000, s.stopHz = 100; }, "response.stopHz",
         "100 Hz is not above the start, 5000 Hz"},
        {"a stop below the start there is", [](TResponseSetup& s) { s.stopHz = 10; }, "response.stopHz",
         "10 Hz is not above the start, 20 Hz"},
        {"no such method", [](TResponseSetup& s) { s.method = 2; }, "response.method",
         "there is no such entry"},
        {"no such smoothing", [](TResponseSetup& s) { s.smoothingOctaves = 0.5; }, "response.smoothing",
         "there is no such entry"},
        {"too many averages", [](TResponseSetup& s) { s.averages = 17; }, "response.averages",
         "17 is not from 1 to 16"},
        {"too few points", [](TResponseSetup& s) { s.pointsPerDecade = 3; }, "response.pointsPerDecade",
         "3 is not from 4 to 200"},
    };
    TLoopBack loop({}, 0.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TResponseWindow window(loop.output, loop.in, nullptr);
        const TResponseSetup before = window.Settings();
        TResponseSetup setup;
        setup.averages = 4;  // applied beside the refusal, unless it is the one
        c.set(setup);
        const bool averagesRefused = setup.averages != 4;
        const TRefusals refusals = window.Apply(setup);
        ASSERT_EQ(refusals.size(), 1);
        EXPECT_EQ(refusals[0].key, c.key);
        EXPECT_EQ(refusals[0].why, QString::fromUtf8(c.why));
        TResponseSetup expected = before;
        if (!averagesRefused) expected.averages = 4;
        EXPECT_TRUE(window.Settings() == expected) << "nothing else changed";
    }
}

// The window's state as the instrument panel shows it.
TEST(ResponseWindow, ItsStateSaysWhatItIsDoingOrDidLast) {
    {
        TLoopBack loop({}, 0.5);
        TResponseWindow window(loop.output, loop.in, nullptr);
        EXPECT_EQ(window.State(), "Not measured yet");
        NarrowRange(window);
        window.method->setCurrentIndex(1);
        window.Measure();
        EXPECT_TRUE(window.State().startsWith("Measuring, ")) << window.State().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return !window.Measuring(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(window.State().startsWith("Measured: Round trip")) << window.State().toStdString();
    }
    {
        TLoopBack loud({}, 4.0);
        TResponseWindow window(loud.output, loud.in, nullptr);
        NarrowRange(window);
        ASSERT_TRUE(MeasureAndWait(window));
        EXPECT_TRUE(window.State().startsWith("Not measured: The input clipped"))
            << window.State().toStdString();
    }
}

}  // namespace
