// Roll mode on real audio: run under with_private_pulseaudio.sh. A null sink of the test's own at 20,000 Hz
// plays a 0.5 Hz square wave at half scale (sox's square: +16384 for a second, -16384 the next, in 16 bits,
// which the window records at 8 bits as +64 and -64); the window records its monitor at the default format
// on a 10 s time base with the trigger "Ausente". 200,000 frames are more than a roll keeps: it keeps each
// run of 11 frames as its lowest and highest sample, 36,362 points at 3,636.36 a second. Each hand-over is
// the one before it with the points of the frames come since (20 ms of them, 400 frames) at its right end,
// the square's halves stand a second apart at ±64, and the readouts, which cover what is shown, read its
// levels.
#include <gtest/gtest.h>

#include <QAction>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ChartBand.h"
#include "Instrument.h"
#include "MainFormImpl.h"
#include "PainterThread.h"
#include "Session.h"
#include "Settings.h"
#include "TimeBaseMenu.h"
#include "Trace.h"
#include "WaveInThread.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/Waiting.h"

using testing_support::BoxRecorder;
using testing_support::WaitUntil;

namespace {

const QString kSink = QStringLiteral("scope_roll");

class RollAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QProcess::execute("pactl", {"load-module", "module-null-sink", "sink_name=" + kSink,
                                              "rate=20000", "channels=1"}),
                  0);
        player.start("bash", {"-c", QStringLiteral(
                                        "sox -D -n -r 20000 -c 1 -b 16 -e signed-integer -t raw - synth 120 "
                                        "square 0.5 vol 0.5 2>/dev/null | pacat --device=%1 --rate=20000 "
                                        "--channels=1 --format=s16le --latency-msec=20")
                                        .arg(kSink)});
        ASSERT_TRUE(player.waitForStarted());
        platform::audio::WaveInDriver::Install(device);
        device->ChooseInputDevice((kSink + ".monitor").toStdString());
        form = std::make_unique<TMainForm>();
        form->timeBase->StepAction(settings::IndexOfValue(settings::kTimeBase, 10000000))->trigger();
        ASSERT_TRUE(form->session->Rolls());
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

// Where the square changes sign: the samples at which it has gone from below -32 to above +32, or back.
std::vector<size_t> Edges(const std::vector<float>& sweep) {
    std::vector<size_t> edges;
    int side = 0;
    for (size_t i = 0; i < sweep.size(); ++i) {
        const int now = sweep[i] > 32 ? 1 : sweep[i] < -32 ? -1 : side;
        if (side != 0 && now != side) edges.push_back(i);
        side = now;
    }
    return edges;
}

TEST_F(RollAudio, AHalfHertzSquareScrollsInFromTheRightAt10s) {
    form->instrument->measurementsAction->trigger();
    std::vector<std::vector<float>> handed;
    std::vector<size_t> spans;
    std::vector<double> rates;
    QObject context;
    QObject::connect(form->trace.get(), &TTrace::changed, &context, [&] {
        handed.push_back(form->trace->LastSweep());
        spans.push_back(form->trace->SpanFrames());
        rates.push_back(form->trace->SampleRateHz());
    });
    form->session->Capture().RequestStart();
    // 4.5 s of signal (16,363 points): three edges at least, a second apart.
    ASSERT_TRUE(
        WaitUntil([&] { return (!handed.empty() && handed.back().size() >= 16363) || !boxes.boxes.empty(); },
                  std::chrono::seconds(60)));
    const QString readout = form->chartBand->Text(QStringLiteral("measurements"));
    form->session->Capture().RequestStop();
    ASSERT_TRUE(boxes.boxes.empty());

    // The whole 10 s span from the first hand-over, at the points' rate.
    EXPECT_EQ(std::count(spans.begin(), spans.end(), 36362u), static_cast<std::ptrdiff_t>(spans.size()));
    EXPECT_EQ(std::count(rates.begin(), rates.end(), 2 * 20000.0 / 11),
              static_cast<std::ptrdiff_t>(rates.size()));
    // Each hand-over is the last with the points of 400 frames more at its right end (two for each run of 11
    // that they end): none lost, none moved.
    for (size_t k = 1; k < handed.size(); ++k) {
        const std::vector<float>&before = handed[k - 1], &after = handed[k];
        ASSERT_EQ(after.size(), before.size() + 2 * (400 * (k + 1) / 11 - 400 * k / 11)) << "hand-over " << k;
        ASSERT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "hand-over " << k;
    }
    // The square at half scale, its edges a second (3,636.36 points) apart, within a buffer's worth.
    const std::vector<float>& shown = handed.back();
    const std::vector<size_t> edges = Edges(shown);
    ASSERT_GE(edges.size(), 3u);
    for (size_t e = 1; e < edges.size(); ++e)
        EXPECT_NEAR(static_cast<double>(edges[e] - edges[e - 1]), 2 * 20000.0 / 11, 40.0) << "edge " << e;
    const size_t halfway = (edges[0] + edges[1]) / 2;
    EXPECT_NEAR(std::fabs(shown[halfway]), 64.0, 2.0);
    // (sox's square rings at its edges, beyond the half scale: the readouts take the whole of it.)
    const auto [least, most] = std::minmax_element(shown.begin(), shown.end());
    // The readouts are of what is shown: its levels.
    const QString levels = QStringLiteral("Pk-pk: %1  Min: %2  Max: %3")
                               .arg(*most - *least, 0, 'f', 0)
                               .arg(*least, 0, 'f', 0)
                               .arg(*most, 0, 'f', 0);
    EXPECT_TRUE(readout.contains(levels)) << readout.toStdString() << " against " << levels.toStdString();
    std::printf("roll at 10 s: %zu hand-overs, %zu points shown, edges %zu apart; readout \"%s\"\n",
                handed.size(), shown.size(), edges[1] - edges[0], readout.toUtf8().constData());
}

}  // namespace
