// Sound-to-screen latency at 16-bit stereo 48,000 Hz: a tone switched on, and the first plot that shows it.
// Run under tests/audio/with_private_pulseaudio.sh. A source of its own ("latency", PulseAudio's pipe
// source) takes what this program writes into a FIFO, 5 ms at a time by the clock, as a sound card's input
// hands over what it has just recorded: silence, then a 1 kHz tone at half scale for 300 ms, then silence
// again, twenty times over (`--seconds N`: as many times as fit in about N s, once at least). The window
// records that source at 10 ms sweeps; for each tone, the time from
// writing its first block to the first frame painted after a sweep whose channel 1 spans a quarter of full
// scale: the server's buffers, the capture's 10 ms periods, the painter, the hand-over to the GUI thread and
// the wait for the screen's next frame. (A null sink's
// monitor would add the null sink's own lag, which on a busy machine reaches half a second.) A run in which
// no tone was seen fails.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CaptureFormatMenu.h"
#include "ChartView.h"
#include "MainFormImpl.h"
#include "Measuring.h"
#include "PainterThread.h"
#include "Session.h"
#include "Trace.h"
#include "WaveInThread.h"
#include "platform/QtEventLoop.h"
#include "platform/audio/PulseAudioWaveIn.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlockFrames = kRate / 200;  // 5 ms

QByteArray Block(bool tone, int64_t& frame) {
    QByteArray bytes(kBlockFrames * 4, '\0');
    auto* samples = reinterpret_cast<int16_t*>(bytes.data());
    for (int i = 0; i < kBlockFrames; ++i, ++frame) {
        const auto value =
            tone ? static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * 1000.0 * frame / kRate))) : 0;
        samples[2 * i] = samples[2 * i + 1] = value;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    // A second of silence, then a tone a second.
    const auto tones = static_cast<int>(std::max<long long>(
        1, benchmark_support::SecondsAsked(argc, argv, std::chrono::seconds(21)).count() - 1));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::GuiThread::AttachToQtEventLoop();
    QTemporaryDir folder;
    const QString fifo = folder.filePath("latency.fifo");
    if (QProcess::execute("pactl", {"load-module", "module-pipe-source", "source_name=latency",
                                    "file=" + fifo, "format=s16le", "rate=48000", "channels=2"}) != 0) {
        std::fprintf(stderr, "no pipe source: run under tests/audio/with_private_pulseaudio.sh\n");
        return 1;
    }
    QFile player(fifo);
    if (!player.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "cannot write to %s\n", qPrintable(fifo));
        return 1;
    }
    auto device = std::make_shared<platform::audio::PulseAudioWaveIn>();
    platform::audio::WaveInDriver::Install(device);
    device->ChooseInputDevice("latency");
    TMainForm form;
    form.captureFormats->Choose({kRate, 2, 16});
    form.session->Painter().SetTimeBase(0);
    form.show();

    form.session->Capture().RequestStart();

    // The writer: a block every 5 ms by the clock, never ahead of it.
    QElapsedTimer clock;
    clock.start();
    int64_t frame = 0, blocksWritten = 0;
    bool toneOn = false;
    qint64 toneStartMs = -1;
    int tonesStarted = 0;
    std::vector<double> latencies;
    QTimer writer;
    writer.setTimerType(Qt::PreciseTimer);
    writer.setInterval(1);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        while (blocksWritten * 5 <= clock.elapsed()) {
            // A second of silence first, then 300 ms on and 700 ms off, over and over.
            const int64_t ms = blocksWritten * 5;
            const bool on = ms >= 1000 && (ms - 1000) % 1000 < 300;
            if (on && !toneOn) {
                toneStartMs = clock.elapsed();
                ++tonesStarted;
            }
            toneOn = on;
            player.write(Block(on, frame));
            ++blocksWritten;
        }
        if (tonesStarted > tones && !toneOn) application.quit();
    });
    // The tone is on screen once a frame is painted after a sweep that holds it.
    bool toneTaken = false;
    QObject::connect(form.trace.get(), &TTrace::changed, [&] {
        if (toneStartMs < 0) return;
        const auto& samples = form.trace->Channel(0);
        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        toneTaken = toneTaken || (!samples.empty() && *high - *low >= 64);
    });
    QObject::connect(form.Chart, &TChartView::framePainted, [&] {
        if (toneStartMs < 0 || !toneTaken) return;
        toneTaken = false;
        latencies.push_back(static_cast<double>(clock.elapsed() - toneStartMs));
        if (std::getenv("SOUND_TO_SCREEN_EACH")) std::printf("%.0f ms\n", latencies.back());
        toneStartMs = -1;
    });
    writer.start();
    application.exec();
    form.session->Capture().RequestStop();
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) benchmark_support::FailRun("no tone was seen");
    std::printf(
        "sound to screen at 48,000 Hz stereo, 10 ms sweeps: %zu tones, median %.0f ms, min %.0f, max %.0f\n",
        latencies.size(), latencies[latencies.size() / 2], latencies.front(), latencies.back());
    return 0;
}
