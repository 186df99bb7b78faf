// The choice of a device, a submenu of the chart's menu: the capture devices of the installed sound device
// ("Input device") or its playback devices ("Output device"), by their descriptions as the sound system gives
// them ("Monitor of ..." sources included), the system's default first and chosen until the user chooses
// another. The window never waits for the sound system: the devices are listed in the background, from the
// start and afresh each time the submenu opens; it shows the last list at once and the new one when it comes,
// so that a device plugged in meanwhile appears; a list that comes while the submenu is closed is shown too,
// so that the instrument panel's box, which mirrors the submenu, lists the devices from the start. The choice
// is told (chosen), for the window to record from it at once while running; the output's applies at its next
// start. A chosen capture device that has gone away fails the open with the capture thread's usual box.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

QT_BEGIN_NAMESPACE
class QActionGroup;
class QMenu;
class QWidget;
QT_END_NAMESPACE

namespace platform::audio {
class WaveInDriver;
class WaveOutDriver;
}  // namespace platform::audio

class TDeviceMenu : public QObject {
    Q_OBJECT

  public:
    // The submenu belongs to `menuParent`; `device` is the sound device whose next open the choice is for:
    // its capture devices, or its playback devices.
    TDeviceMenu(std::shared_ptr<platform::audio::WaveInDriver> device, QWidget* menuParent);
    TDeviceMenu(std::shared_ptr<platform::audio::WaveOutDriver> device, QWidget* menuParent);
    ~TDeviceMenu() override;

    QMenu* Menu() const { return menu; }
    // The generation of the listing the submenu shows (0 before the first has come).
    uint64_t ShownGeneration() const { return shownGeneration; }
    // Whether the submenu shows the newest list, no listing being under way.
    bool ShowsTheNewestList() const;
    // Chooses the device `name` ("" for the system's default) as its entry would, if the last list holds
    // it; else says why not, choosing nothing. It waits for no listing.
    QString Choose(const std::string& name);

  signals:
    // Another device was chosen, by its entry or by Choose.
    void chosen();

  public:
    // One side of the sound device as the menu sees it (DeviceMenu.cpp), and the menu's texts for it.
    class Side;
    struct Texts;
    struct Listing;

  private:
    TDeviceMenu(std::unique_ptr<Side> side, const Texts& texts, QWidget* menuParent);
    void Fill(const Listing& listing);
    void Refresh();
    void ChooseNamed(const std::string& name);

    const std::unique_ptr<Side> side;
    const Texts& texts;
    uint64_t shownGeneration = 0;
    QTimer newListWatch;
    QMenu* menu;
    QActionGroup* choices = nullptr;
};
