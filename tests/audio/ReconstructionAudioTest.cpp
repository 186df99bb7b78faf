// The reconstruction on real audio: run under with_private_pulseaudio.sh. A null sink of the test's own at
// 48,000 Hz plays a 15 kHz sine at half scale on both channels (sox's, 16 bits); the window records its
// monitor at 16-bit stereo 48,000 Hz on the shortest span that rate offers (0.2 ms: 9 samples, 3.2 a period),
// channel 2 off, "Interpolation" on, and holds a sweep. The chart as the window shows it is drawn into an
// image, and the red trace is compared with the sine that the held samples lie on (fitted at 15 kHz by least
// squares): within 1 % of full scale (1.28 sample units) of it at every pixel column.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "CaptureFormatMenu.h"
#include "ChartView.h"
#include "Instrument.h"
#include "MainFormImpl.h"
#include "PlotFrame.h"
#include "Session.h"
#include "Settings.h"
#include "TimeBaseMenu.h"
#include "Trace.h"
#include "TraceRenderer.h"
#include "TraceView.h"
#include "WaveInThread.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/TraceAgainstCurve.h"
#include "support/Waiting.h"

using testing_support::BoxRecorder;
using testing_support::WaitUntil;

namespace {

const QString kSink = QStringLiteral("scope_15khz");
constexpr double kToneHz = 15000, kRateHz = 48000;

// The sine at kToneHz through `samples` (a period of kRateHz apart), by least squares: a·sin + b·cos + c.
struct TFittedSine {
    double a = 0, b = 0, c = 0;
    double At(double ms) const {
        const double phase = 2 * M_PI * kToneHz * ms / 1000;
        return a * std::sin(phase) + b * std::cos(phase) + c;
    }
};

TFittedSine FitSine(const std::vector<float>& samples) {
    // The normal equations of the three unknowns, solved by Cramer's rule.
    std::array<std::array<double, 3>, 3> m{};
    std::array<double, 3> r{};
    for (size_t i = 0; i < samples.size(); ++i) {
        const double phase = 2 * M_PI * kToneHz * static_cast<double>(i) / kRateHz;
        const std::array<double, 3> basis{std::sin(phase), std::cos(phase), 1.0};
        for (int j = 0; j < 3; ++j) {
            r[j] += basis[j] * samples[i];
            for (int k = 0; k < 3; ++k) m[j][k] += basis[j] * basis[k];
        }
    }
    const auto det = [](const std::array<std::array<double, 3>, 3>& x) {
        return x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) -
               x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
               x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
    };
    const double whole = det(m);
    std::array<double, 3> solution{};
    for (int unknown = 0; unknown < 3; ++unknown) {
        auto replaced = m;
        for (int j = 0; j < 3; ++j) replaced[j][unknown] = r[j];
        solution[unknown] = det(replaced) / whole;
    }
    return {solution[0], solution[1], solution[2]};
}

class ReconstructionAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
        ASSERT_EQ(QProcess::execute("pactl", {"load-module", "module-null-sink", "sink_name=" + kSink,
                                              "rate=48000", "channels=2"}),
                  0);
        player.start("bash", {"-c", QStringLiteral("sox -D -n -r 48000 -c 2 -b 16 -e signed-integer -t raw - "
                                                   "synth 120 sine 15000 vol 0.5 2>/dev/null | pacat "
                                                   "--device=%1 --rate=48000 --channels=2 --format=s16le "
                                                   "--latency-msec=20")
                                        .arg(kSink)});
        ASSERT_TRUE(player.waitForStarted());
        platform::audio::WaveInDriver::Install(device);
        device->ChooseInputDevice((kSink + ".monitor").toStdString());
        form = std::make_unique<TMainForm>();
        form->show();
        form->captureFormats->Choose({48000, 2, 16});
        form->timeBase->StepAction(settings::ShortestTimeBaseStep(48000))->trigger();
        form->captureFormats->ChannelAction(1)->trigger();  // channel 2 off: the red trace alone
        form->traceView->interpolationAction->trigger();
    }
    void TearDown() override {
        if (form) form->session->Capture().RequestStop();
        form.reset();
        player.kill();
        player.waitForFinished();
    }

    std::shared_ptr<platform::audio::PulseAudioWaveIn> device =
        std::make_shared<platform::audio::PulseAudioWaveIn>();
    QProcess player;
    BoxRecorder boxes;
    std::unique_ptr<TMainForm> form;
};

// A sweep of the tone: the sine's swing, no silence in it (a player that fell behind leaves zeros).
bool IsTone(const std::vector<float>& sweep) {
    if (sweep.size() < 8) return false;
    const auto [least, most] = std::minmax_element(sweep.begin(), sweep.end());
    return *most - *least > 100 && std::count(sweep.begin(), sweep.end(), 0.0f) < 2;
}

TEST_F(ReconstructionAudio, A15kHzSineAt48kHzOnTheShortestSpanIsDrawnAsTheSine) {
    ASSERT_TRUE(form->traceView->interpolationAction->isChecked());
    form->session->Capture().RequestStart();
    // A sweep of the tone after the stream's start, then held.
    ASSERT_TRUE(WaitUntil([&] { return form->trace->SweepsHandedOver() > 20 || !boxes.boxes.empty(); }));
    ASSERT_TRUE(WaitUntil([&] { return IsTone(form->trace->LastSweep()) || !boxes.boxes.empty(); }));
    form->instrument->holdAction->trigger();
    form->session->Capture().RequestStop();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    const std::vector<float> sweep = form->trace->LastSweep();
    ASSERT_EQ(form->trace->SampleRateHz(), kRateHz);
    ASSERT_TRUE(IsTone(sweep));
    EXPECT_NEAR(form->BottomAxis()->max(), (sweep.size() - 1) * 1000 / kRateHz, 1e-9)
        << "the whole sweep shown";
    ASSERT_LT(sweep.size(), 12u) << "the shortest span: 0.2 ms";

    const TFittedSine sine = FitSine(sweep);
    const double amplitude = std::hypot(sine.a, sine.b);
    EXPECT_NEAR(amplitude, 64, 3) << "half scale";
    double worstSample = 0;
    for (size_t i = 0; i < sweep.size(); ++i)
        worstSample =
            std::max(worstSample, std::fabs(sweep[i] - sine.At(static_cast<double>(i) * 1000 / kRateHz)));
    EXPECT_LT(worstSample, 0.2) << "the samples lie on a 15 kHz sine";

    // The chart as the window shows it.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QPixmap pixmap(form->Chart->size());
    pixmap.fill(Qt::white);
    static_cast<QWidget*>(form->Chart)->render(&pixmap);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* path = std::getenv("RECONSTRUCTION_PICTURE")) image.save(QString::fromLocal8Bit(path));
    TPlotFrame frame = form->traceView->Frame();
    QChart* chart = form->Chart->chart();
    const QPointF origin = form->Chart->mapFromScene(chart->mapToScene(frame.area.topLeft())) +
                           QPointF(form->Chart->viewport()->pos());
    frame.area.moveTopLeft(origin);
    std::vector<double> dots;
    for (size_t i = 0; i < sweep.size(); ++i) dots.push_back(static_cast<double>(i) * 1000 / kRateHz);
    const testing_support::TTraceAgainstCurve drawn = testing_support::CompareTraceWithCurve(
        image, frame, [&](double ms) { return sine.At(ms); }, dots, kSampleDotDiameter, 0, dots.back());
    EXPECT_GT(drawn.columns, 500);
    EXPECT_EQ(drawn.columnsWithoutTrace, 0);
    EXPECT_LE(drawn.worstLevels, 1.28) << "at column " << drawn.worstColumn;
    std::printf(
        "15 kHz at 48,000 Hz on %zu samples: amplitude %.2f, the trace at most %.3f sample units off the "
        "sine over %d columns (%.2f pixels, at %.2f sample units a pixel)\n",
        sweep.size(), amplitude, drawn.worstLevels, drawn.columns, drawn.worstPixels,
        1 / frame.PixelsPerLevel());
}

}  // namespace
