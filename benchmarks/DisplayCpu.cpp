// The display's work with live audio, at each time span: sweeps handed over and frames painted a second, and
// the CPU of the GUI thread and of the whole process, on a chart shown on Qt's offscreen screen, over 10 s a
// span (or `--seconds N`). Run under tests/audio/with_private_pulseaudio.sh. A span at which no sweep was
// handed over or no frame painted fails the run.
//   display_cpu                               the default format from the default input
//   display_cpu RATE CHANNELS BITS [SOURCE]   e.g. "display_cpu 48000 2 16 scope_stereo.monitor"
#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "CaptureFormatMenu.h"
#include "ChartView.h"
#include "MainFormImpl.h"
#include "Measuring.h"
#include "PainterThread.h"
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
using benchmark_support::ThreadCpuSeconds;

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds measured = SecondsAsked(argc, argv, std::chrono::seconds(10));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::GuiThread::AttachToQtEventLoop();
    const auto device = std::make_shared<platform::audio::PulseAudioWaveIn>();
    platform::audio::WaveInDriver::Install(device);
    if (argc >= 5) device->ChooseInputDevice(argv[4]);
    TMainForm form;
    if (argc >= 4)
        form.captureFormats->Choose(TCaptureFormat{static_cast<uint32_t>(std::atoi(argv[1])),
                                                   static_cast<uint16_t>(std::atoi(argv[2])),
                                                   static_cast<uint16_t>(std::atoi(argv[3]))});
    form.show();
    std::printf("screen refresh %.0f Hz: a frame every %d ms at most\n", form.screen()->refreshRate(),
                form.Chart->FrameIntervalMs());
    form.session->Capture().RequestStart();
    RunEventLoopFor(std::chrono::seconds(2));  // let the stream settle before measuring
    constexpr struct {
        int code;
        const char* name;
    } kSpans[] = {{0, "10 ms"}, {3, "100 ms"}, {4, "200 ms"}};
    for (const auto& span : kSpans) {
        form.session->Painter().SetTimeBase(span.code);
        RunEventLoopFor(std::chrono::seconds(1));
        const uint64_t sweeps = form.trace->SweepsHandedOver(), frames = form.Chart->FramesPainted();
        const double gui = ThreadCpuSeconds(), process = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        RunEventLoopFor(measured);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const uint64_t sweepsNow = form.trace->SweepsHandedOver() - sweeps,
                       framesNow = form.Chart->FramesPainted() - frames;
        std::printf(
            "%-6s sweeps: %5.1f handed over/s, %5.1f frames painted/s; GUI thread %5.2f %% of a core, "
            "process "
            "%5.2f %%\n",
            span.name, sweepsNow / wall, framesNow / wall, 100 * (ThreadCpuSeconds() - gui) / wall,
            100 * (ProcessCpuSeconds() - process) / wall);
        if (sweepsNow == 0 || framesNow == 0)
            FailRun(std::string("no sweep handed over or no frame painted at ") + span.name);
    }
    form.session->Capture().RequestStop();
    return 0;
}
