// Roll mode's cost on the display with live audio: the GUI thread's CPU per frame painted, and the whole
// process's CPU, for a 10 s roll at 192,000 Hz stereo beside a 10 ms sweep at 20,000 Hz (and each beside the
// other at the other format), on a chart shown on Qt's offscreen screen. Run under
// tests/audio/with_private_pulseaudio.sh, whose stereo test tones are recorded at the stereo formats:
//   tests/audio/with_private_pulseaudio.sh build/plain/benchmarks/roll_cpu [seconds]
#include <QApplication>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "CaptureFormatMenu.h"
#include "ChartView.h"
#include "MainFormImpl.h"
#include "Measuring.h"
#include "Session.h"
#include "Settings.h"
#include "Trace.h"
#include "WaveInThread.h"
#include "platform/QtEventLoop.h"
#include "platform/audio/PulseAudioWaveIn.h"

namespace {

using benchmark_support::ProcessCpuSeconds;
using benchmark_support::RunEventLoopFor;
using benchmark_support::ThreadCpuSeconds;

struct Figures {
    double guiMsPerFrame, guiPercent, processPercent, framesPerSecond, handOversPerSecond;
};

// Records at `format` from `device` on a span of `spanUs`, lets the stream settle (and a roll fill its
// span), then measures for `seconds`.
Figures Measure(TMainForm& form, platform::audio::PulseAudioWaveIn& sound, const TCaptureFormat& format,
                const char* device, int spanUs, int seconds) {
    sound.ChooseInputDevice(device);
    form.captureFormats->Choose(format);
    form.session->SetTimeBaseStep(settings::IndexOfValue(settings::kTimeBase, spanUs));
    form.session->Capture().RequestStart();
    // A 10 s roll is measured once it scrolls: its span filled.
    RunEventLoopFor(std::chrono::milliseconds(std::max(2000, spanUs / 1000 + 1000)));
    const uint64_t sweeps = form.trace->SweepsHandedOver(), frames = form.Chart->FramesPainted();
    const double gui = ThreadCpuSeconds(), process = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    RunEventLoopFor(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double painted = static_cast<double>(form.Chart->FramesPainted() - frames);
    const double guiSeconds = ThreadCpuSeconds() - gui;
    const Figures figures{1000 * guiSeconds / std::max(1.0, painted), 100 * guiSeconds / wall,
                          100 * (ProcessCpuSeconds() - process) / wall, painted / wall,
                          static_cast<double>(form.trace->SweepsHandedOver() - sweeps) / wall};
    form.session->Capture().RequestStop();
    RunEventLoopFor(std::chrono::milliseconds(300));
    return figures;
}

void Print(const char* name, const Figures& f) {
    std::printf(
        "%-34s %6.1f hand-overs/s %5.1f frames/s  GUI thread %6.3f ms a frame, %5.1f %% of a core; process "
        "%5.1f %%\n",
        name, f.handOversPerSecond, f.framesPerSecond, f.guiMsPerFrame, f.guiPercent, f.processPercent);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    QApplication application(argc, argv);
    platform::GuiThread::AttachToQtEventLoop();
    const auto sound = std::make_shared<platform::audio::PulseAudioWaveIn>();
    platform::audio::WaveInDriver::Install(sound);
    TMainForm form;
    form.show();
    std::printf("screen refresh %.0f Hz: a frame every %d ms at most; %d s each\n",
                form.screen()->refreshRate(), form.Chart->FrameIntervalMs(), seconds);
    const TCaptureFormat mono20k{}, stereo192k{192000, 2, 16};
    const Figures sweep20k = Measure(form, *sound, mono20k, "", 10000, seconds);
    const Figures roll192k = Measure(form, *sound, stereo192k, "scope_stereo.monitor", 10000000, seconds);
    const Figures sweep192k = Measure(form, *sound, stereo192k, "scope_stereo.monitor", 10000, seconds);
    const Figures roll20k = Measure(form, *sound, mono20k, "", 10000000, seconds);
    Print("10 ms sweep, 8-bit mono 20,000 Hz", sweep20k);
    Print("10 s roll, 16-bit stereo 192,000 Hz", roll192k);
    Print("10 ms sweep, 16-bit stereo 192,000 Hz", sweep192k);
    Print("10 s roll, 8-bit mono 20,000 Hz", roll20k);
    std::printf("GUI thread a frame, 10 s roll at 192,000 Hz stereo / 10 ms sweep at 20,000 Hz: %.2f\n",
                roll192k.guiMsPerFrame / sweep20k.guiMsPerFrame);
    std::printf("process CPU, 10 s roll / 10 ms sweep: %.2f at 192,000 Hz stereo, %.2f at 20,000 Hz\n",
                roll192k.processPercent / sweep192k.processPercent,
                roll20k.processPercent / sweep20k.processPercent);
    return 0;
}
