// The GUI thread's CPU while live audio is shown in 10 ms sweeps, with the spectrum window closed and open,
// in turns of 10 s (closed, open, closed, open; `--seconds N` anywhere for turns of N s), and the whole
// process' CPU beside it. A turn without sweeps, or an open one without a spectrum update, fails the run. Run
// under tests/audio/with_private_pulseaudio.sh:
//   spectrum_cpu                              the default format, the spectrum's first settings
//   spectrum_cpu RATE CHANNELS BITS [SIZE AVERAGING]
// e.g. "spectrum_cpu 48000 2 16 65,536 64": 16-bit stereo at 48 kHz, FFT size and averaging as the spectrum
// menu's entries read.
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "CaptureFormatMenu.h"
#include "MainFormImpl.h"
#include "Measuring.h"
#include "PainterThread.h"
#include "SpectrumWindow.h"
#include "Trace.h"
#include "TraceView.h"
#include "WaveInThread.h"
#include "platform/QtEventLoop.h"
#include "platform/audio/PulseAudioWaveIn.h"

namespace {

using benchmark_support::FailRun;
using benchmark_support::ProcessCpuSeconds;
using benchmark_support::RunEventLoopFor;
using benchmark_support::SecondsAsked;
using benchmark_support::ThreadCpuSeconds;

// Triggers the entry `entry` of the spectrum window's submenu `menu`, as a user would.
void ChooseInSpectrumMenu(TSpectrumWindow& window, const QString& menu, const QString& entry) {
    for (const QMenu* submenu : window.findChildren<QMenu*>())
        if (submenu->title() == menu)
            for (QAction* action : submenu->actions())
                if (action->text() == entry) {
                    action->trigger();
                    return;
                }
    std::fprintf(stderr, "no entry \"%s\" under \"%s\"\n", qPrintable(entry), qPrintable(menu));
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds turnLength = SecondsAsked(argc, argv, std::chrono::seconds(10));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::GuiThread::AttachToQtEventLoop();
    platform::audio::WaveInDriver::Install(std::make_shared<platform::audio::PulseAudioWaveIn>());
    TMainForm form;
    form.show();
    if (argc >= 4)
        form.captureFormats->Choose(TCaptureFormat{static_cast<uint32_t>(std::atoi(argv[1])),
                                                   static_cast<uint16_t>(std::atoi(argv[2])),
                                                   static_cast<uint16_t>(std::atoi(argv[3]))});
    if (argc >= 6) {
        ChooseInSpectrumMenu(*form.spectrumWindow, QStringLiteral("FFT size"),
                             QString::fromLocal8Bit(argv[4]));
        ChooseInSpectrumMenu(*form.spectrumWindow, QStringLiteral("Averaging"),
                             QString::fromLocal8Bit(argv[5]));
    }
    form.cmbHorizResolution->setCurrentIndex(
        0);  // 10 ms sweeps: 100 hand-overs a second, chosen as a user would
    emit form.cmbHorizResolution->activated(0);
    long long sweeps = 0, updates = 0;
    QObject::connect(form.traceView.get(), &TTraceView::sweepTaken, [&] { ++sweeps; });
    QObject::connect(form.spectrumWindow, &TSpectrumWindow::updated, [&] { ++updates; });
    form.btnStartStop->click();  // as the user starts: at a new format, with workers made for it
    RunEventLoopFor(std::chrono::seconds(2));  // let the stream settle before measuring

    double guiShare[2] = {0, 0}, processShare[2] = {0, 0};
    for (int turn = 0; turn < 4; ++turn) {
        const bool open = turn % 2 == 1;
        form.spectrumWindow->setVisible(open);
        sweeps = updates = 0;
        const double guiStart = ThreadCpuSeconds(), processStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        RunEventLoopFor(turnLength);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double gui = (ThreadCpuSeconds() - guiStart) / wall,
                     process = (ProcessCpuSeconds() - processStart) / wall;
        guiShare[open] += gui / 2;
        processShare[open] += process / 2;
        std::printf(
            "spectrum %-6s: %5.1f sweeps/s, %4.1f spectrum updates/s; GUI thread %5.2f %% of a core, "
            "process %5.2f %%\n",
            open ? "open" : "closed", sweeps / wall, updates / wall, 100 * gui, 100 * process);
        if (sweeps == 0 || (open && updates == 0))
            FailRun(std::string("no sweep taken or no spectrum update with the spectrum ") +
                    (open ? "open" : "closed"));
    }
    std::printf(
        "mean over two turns each: GUI thread %.2f %% closed, %.2f %% open (%+.2f points); process "
        "%.2f %% closed, %.2f %% open (%+.2f points)\n",
        100 * guiShare[0], 100 * guiShare[1], 100 * (guiShare[1] - guiShare[0]), 100 * processShare[0],
        100 * processShare[1], 100 * (processShare[1] - processShare[0]));
    form.btnStartStop->click();
    return 0;
}
