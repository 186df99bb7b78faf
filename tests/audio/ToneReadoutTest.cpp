// The measurements' readout of a real tone: run under with_private_pulseaudio.sh, which plays a 500 Hz sine
// at half scale into the default source. The window records it and shows its frequency within 0.1 % and its
// level near 20·log10(1/2) = −6.0 dBFS.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ChartBand.h"
#include "Instrument.h"
#include "MainFormImpl.h"
#include "PainterThread.h"
#include "Session.h"
#include "Trace.h"
#include "WaveInThread.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/Waiting.h"

using testing_support::BoxRecorder;
using testing_support::WaitUntil;

namespace {

// Whether a readout shows the tone: 500 Hz within 0.1 %, −6 dBFS within half a decibel.
bool ShowsTheTone(const QString& readout) {
    static const QRegularExpression pattern(QStringLiteral(R"(^Freq: ([\d.]+) Hz .* \((-?[\d.]+) dBFS\)$)"));
    const QRegularExpressionMatch match = pattern.match(readout);
    return match.hasMatch() && std::abs(match.captured(1).toDouble() - 500.0) <= 0.5 &&
           std::abs(match.captured(2).toDouble() + 6.0) <= 0.5;
}

TEST(ToneReadout, ReadsTheTonesFrequencyWithinAThousandthAndItsLevel) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    platform::audio::WaveInDriver::Install(std::make_shared<platform::audio::PulseAudioWaveIn>());
    BoxRecorder boxes;
    TMainForm form;
    form.findChild<TInstrument*>()->measurementsAction->trigger();
    form.session->Painter().SetTimeBase(4);  // 200 ms: 100 periods of the tone
    QStringList readouts;
    QObject::connect(form.trace.get(), &TTrace::changed, [&] {
        readouts << form.chartBand->Line();
        std::printf("%s\n", readouts.back().toStdString().c_str());
    });
    // The first sweeps may hold the stream's start, and a machine under load may drop a block now and then:
    // three sweeps in a row must read the tone.
    const auto threeInARow = [&] {
        const qsizetype n = readouts.size();
        return n >= 6 && ShowsTheTone(readouts[n - 1]) && ShowsTheTone(readouts[n - 2]) &&
               ShowsTheTone(readouts[n - 3]);
    };
    form.session->Capture().RequestStart();
    const bool read = WaitUntil([&] { return threeInARow() || !boxes.boxes.empty(); });
    form.session->Capture().RequestStop();
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(read) << readouts.size() << " sweeps";
}

}  // namespace
