// The oscilloscope: one window that shows the sound card's input, or a built-in test signal, sweep after
// sweep.
#include <QApplication>
#include <QTextStream>

#include "CommandLine.h"
#include "MainWindow.h"
#include "ScopeVersion.h"
#include "platform/Application.h"
#include "platform/QtEventLoop.h"
#ifdef SCOPE_WITH_PULSEAUDIO
#include "platform/audio/PulseAudioWaveIn.h"
#include "platform/audio/PulseAudioWaveOut.h"
using SoundDevice = platform::audio::PulseAudioWaveIn;
using OutputDevice = platform::audio::PulseAudioWaveOut;
#else
#include "platform/audio/NoInputDevice.h"
#include "platform/audio/WaveOut.h"
using SoundDevice = platform::audio::NoInputDevice;  // a build without libpulse has no sound device
using OutputDevice = platform::audio::NoOutputDevice;
#endif

int main(int argc, char* argv[]) {
    const auto device = std::make_shared<SoundDevice>();
    platform::audio::WaveInDriver::Install(device);
    platform::audio::WaveOutDriver::Install(std::make_shared<OutputDevice>());
    TCaptureFormat format;
    TSetup setup;  // what --setup asks for beyond the device and format
    QString setupFileName, program;
    TResponseRequest response;                              // what --response asks for
    std::optional<generator::TGeneratorSettings> generate;  // what --generate plays from the start
    {
        // The command line first, with an application object that needs no display: --help, --version,
        // --list-devices and a wrong option are answered without one.
        QCoreApplication commandLine(argc, argv);
        QTextStream out(stdout), err(stderr);
        program = ProgramName(QCoreApplication::arguments());
        if (const auto status =
                RunCommandLine(QCoreApplication::arguments(), QStringLiteral(SCOPE_VERSION), *device, out,
                               err, &format, &setup, &setupFileName, &generate, &response))
            return *status;
        // The frequency response asked for, measured without a window.
        if (response.asked)
            return RunResponseMeasurement(response, *device, platform::audio::WaveOutDriver::Current(), out,
                                          err, program);
    }
    QApplication application(argc, argv);
    QApplication::setDesktopFileName(QString::fromLatin1(scope_version::ApplicationId));
    platform::GuiThread::AttachToQtEventLoop();
    platform::Application::SetTitle(QString::fromUtf8("Osciloscópio - Varnel e Quelin - Zelt - Norvik"));
    QList<TSetupProblem> problems;
    const std::unique_ptr<QWidget> MainForm = NewMainWindow(format, setup, problems, generate);
    if (!problems.isEmpty()) {
        QTextStream err(stderr);
        return ReportSetupProblems(err, program, setupFileName, problems);
    }
    MainForm->show();
    return application.exec();
}
