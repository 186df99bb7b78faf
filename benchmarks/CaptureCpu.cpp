// CPU used by the whole process (capture thread, painter, GUI thread) while the capture thread records the
// default input at 20,000 samples/s with plotting on, over 20 s (or `--seconds N`). Run under
// with_private_pulseaudio.sh. A run in which nothing was recorded and plotted fails.
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineSeries>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "MainFormImpl.h"
#include "Measuring.h"
#include "PainterThread.h"
#include "SampleRing.h"
#include "Session.h"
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

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds measured = SecondsAsked(argc, argv, std::chrono::seconds(20));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::GuiThread::AttachToQtEventLoop();
    platform::audio::WaveInDriver::Install(std::make_shared<platform::audio::PulseAudioWaveIn>());
    TMainForm form;
    form.show();
    long long samples = 0;
    QObject::connect(form.traceView.get(), &TTraceView::sweepTaken,
                     [&] { samples += static_cast<long long>(form.trace->LastSweep().size()); });
    form.session->Capture().RequestStart();
    RunEventLoopFor(std::chrono::seconds(2));  // let the stream settle before measuring
    samples = 0;
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    RunEventLoopFor(measured);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    std::printf(
        "recorded and plotted %lld samples in %.1f s (%.0f samples/s); process CPU %.2f s = %.1f %% of one "
        "core\n",
        samples, wall, samples / wall, cpu, 100 * cpu / wall);
    if (samples == 0) FailRun("no sample was recorded and plotted");
    form.session->Capture().RequestStop();
    return 0;
}
