// CPU used by the whole process (capture thread, painter, GUI thread) while the capture thread records the
// default input at 20,000 samples/s with plotting on, over 20 s. Run under with_private_pulseaudio.sh.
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

using benchmark_support::ProcessCpuSeconds;
using benchmark_support::RunEventLoopFor;
using benchmark_support::ThreadCpuSeconds;

}  // namespace

int main(int argc, char** argv) {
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
    RunEventLoopFor(std::chrono::seconds(20));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    std::printf(
        "recorded and plotted %lld samples in %.1f s (%.0f samples/s); process CPU %.2f s = %.1f %% of one "
        "core\n",
        samples, wall, samples / wall, cpu, 100 * cpu / wall);
    form.session->Capture().RequestStop();
    return 0;
}
