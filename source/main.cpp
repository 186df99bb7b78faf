// The oscilloscope: one window that shows the sound card's input, or a built-in test signal, sweep after
// sweep.
#include <QApplication>

#include "MainFormImpl.h"
#include "ScopeVersion.h"
#include "platform/Application.h"
#include "platform/QtEventLoop.h"
#include "platform/audio/PortAudioWaveIn.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setDesktopFileName(QString::fromLatin1(scope_version::ApplicationId));
    platform::GuiThread::AttachToQtEventLoop();
    platform::audio::WaveInDriver::Install(std::make_shared<platform::audio::PortAudioWaveIn>());
    platform::Application::SetTitle(QString::fromUtf8("Osciloscópio - Varnel e Quelin - Zelt - Norvik"));
    TMainForm MainForm;
    MainForm.show();
    return application.exec();
}
