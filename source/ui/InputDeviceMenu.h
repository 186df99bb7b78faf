// The choice of capture device, a submenu of the chart's menu: the installed sound device's capture devices
// by their names, the system's default first and chosen until the user chooses another. The list is read
// afresh each time the submenu opens, so that a device plugged in meanwhile appears. The choice applies at
// the next Start of "Audio Input"; a chosen device that has gone away by then fails that open with the
// capture thread's usual box.
#pragma once

#include <QObject>
#include <memory>

QT_BEGIN_NAMESPACE
class QActionGroup;
class QMenu;
class QWidget;
QT_END_NAMESPACE

namespace platform::audio {
class WaveInDriver;
}

class TInputDeviceMenu : public QObject {
    Q_OBJECT

  public:
    // The submenu belongs to `menuParent`; `device` is the sound device whose next open the choice is for.
    TInputDeviceMenu(std::shared_ptr<platform::audio::WaveInDriver> device, QWidget* menuParent);
    ~TInputDeviceMenu() override;

    QMenu* Menu() const { return menu; }

  private:
    void Fill();

    std::shared_ptr<platform::audio::WaveInDriver> device;
    QMenu* menu;
    QActionGroup* choices = nullptr;
};
