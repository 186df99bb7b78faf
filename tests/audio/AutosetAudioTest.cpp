// Autoset on real audio: run under with_private_pulseaudio.sh. A null sink of its own at 20,000 Hz plays a
// 5 kHz tone at half scale (4 samples a period), and the window records its monitor at the default format
// on its default span (100 ms, 500 periods). Autoset, asked while it runs, finds the period (0.2 ms), chooses
// the time base's 0.5 ms (2.5 periods: 1 ms, the other span within 2 to 5 periods, is farther from 3), a
// scale at which the swing fills 50 to 80 % of the height, a rising trigger at the middle and Auto mode; the
// sweeps that follow each begin at that crossing and are the same trace, sample for sample within the
// recording's noise.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "AutosetRun.h"
#include "MainFormImpl.h"
#include "Session.h"
#include "Settings.h"
#include "Trace.h"
#include "TriggerControls.h"
#include "VerticalControls.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/Waiting.h"

using testing_support::BoxRecorder;
using testing_support::WaitUntil;

namespace {

class AutosetAudio : public ::testing::Test {
  protected:
    void TearDown() override {
        if (form && form->session->Running()) form->btnStartStop->click();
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

// A sweep with a gap the sound server filled with silence says nothing of the trigger.
bool HasSilentGap(const std::vector<float>& sweep) {
    int run = 0;
    for (float s : sweep)
        if ((run = s == 0.0f ? run + 1 : 0) >= 4) return true;
    return false;
}

TEST_F(AutosetAudio, OnA5kHzToneGivesAStableTriggeredTraceOf2To5Periods) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    const QString sink = QStringLiteral("autoset_tone");
    ASSERT_EQ(QProcess::execute("pactl", {"load-module", "module-null-sink", "sink_name=" + sink,
                                          "rate=20000", "channels=1"}),
              0);
    player.start("bash",
                 {"-c", QStringLiteral("sox -D -r 20000 -c 1 -n -r 20000 -c 1 -b 16 -e signed-integer "
                                       "-t raw - synth 60 sine 5000 vol 0.5 2>/dev/null | "
                                       "pacat --device=%1 --rate=20000 --channels=1 --format=s16le "
                                       "--latency-msec=20")
                            .arg(sink)});
    ASSERT_TRUE(player.waitForStarted());
    platform::audio::WaveInDriver::Install(device);
    device->ChooseInputDevice((sink + ".monitor").toStdString());
    form = std::make_unique<TMainForm>();
    form->btnStartStop->click();
    // A few whole sweeps of the default span, past the stream's start.
    int sweeps = 0;
    QObject context;
    QObject::connect(form->trace.get(), &TTrace::changed, &context, [&] {
        if (!HasSilentGap(form->trace->LastSweep())) ++sweeps;
    });
    ASSERT_TRUE(WaitUntil([&] { return sweeps >= 5 || !boxes.boxes.empty(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(boxes.boxes.empty());
    ASSERT_EQ(form->trace->LastSweep().size(), 2000u);

    bool done = false;
    QObject::connect(form->autoset, &TAutosetRun::done, &context, [&] { done = true; });
    QElapsedTimer took;
    took.start();
    form->autoset->Run();
    ASSERT_TRUE(WaitUntil([&] { return done; }, std::chrono::seconds(10)));
    std::printf("Autoset took %lld ms: %s\n", static_cast<long long>(took.elapsed()),
                form->autoset->Told().toUtf8().constData());
    ASSERT_TRUE(form->autoset->Found().has_value());
    const TAutosetChoice choice = *form->autoset->Found();
    ASSERT_EQ(choice.finding, TAutosetFinding::Periodic) << form->autoset->Told().toStdString();
    EXPECT_NEAR(choice.periodMs, 0.2, 0.002);
    EXPECT_EQ(settings::kTimeBaseChoices[form->session->TimeBaseStep()].value, 500);  // µs
    const double periods = choice.spanMs / choice.periodMs;
    EXPECT_GE(periods, 2.0);
    EXPECT_LE(periods, 5.0);
    const double fill = (choice.maximum - choice.minimum) /
                        (settings::kVerticalDivisions * form->verticalControls->Vertical(0).scale);
    EXPECT_GE(fill, 0.5);
    EXPECT_LE(fill, 0.8);
    EXPECT_EQ(form->PanelSettings().triggerType, TRIGGER_RISING);
    EXPECT_EQ(form->PanelSettings().triggerLevel, choice.triggerLevel);
    EXPECT_FALSE(form->triggerControls->normalAction->isChecked());

    // The sweeps that follow: 0.5 ms, 10 samples; after the one in progress, each begun at a rising crossing
    // of the middle, and all the same trace.
    std::vector<std::vector<float>> shown;
    QObject::connect(form->trace.get(), &TTrace::changed, &context, [&] {
        const std::vector<float>& sweep = form->trace->LastSweep();
        if (sweep.size() == 10 && !HasSilentGap(sweep)) shown.push_back(sweep);
    });
    ASSERT_TRUE(WaitUntil([&] { return shown.size() >= 40; }, std::chrono::seconds(60)));
    shown.erase(shown.begin(), shown.begin() + 5);
    const double swing = choice.maximum - choice.minimum;
    double worst = 0;
    for (const std::vector<float>& sweep : shown) {
        EXPECT_GE(sweep[0], choice.triggerLevel);
        EXPECT_GT(sweep[1], sweep[0] - 0.1 * swing) << "the crossing is on a rising edge";
        for (size_t i = 0; i < sweep.size(); ++i)
            worst = std::max<double>(worst, std::fabs(sweep[i] - shown[0][i]));
    }
    std::printf(
        "%zu triggered sweeps of %zu samples; the largest difference from the first: %.1f units of a "
        "swing of %.1f\n",
        shown.size(), shown[0].size(), worst, swing);
    EXPECT_LE(worst, 0.1 * swing) << "the trace is not stable";
}

}  // namespace
