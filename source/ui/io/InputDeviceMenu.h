// The choice of capture device, a submenu of the chart's menu: the installed sound device's capture devices
// by their descriptions as the sound system gives them ("Monitor of ..." sources included), the system's
// default first and chosen until the user chooses another. The window never waits for the sound system: the
// devices are listed in the background, from the start and afresh each time the submenu opens; it shows the
// last list at once and the new one when it comes, so that a device plugged in meanwhile appears. The choice
// applies at the next Start of "Audio Input"; a chosen device that has gone away by then fails that open with
// the capture thread's usual box.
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
class InputDeviceLister;
struct InputDeviceListing;
class WaveInDriver;
}  // namespace platform::audio

class TInputDeviceMenu : public QObject {
    Q_OBJECT

  public:
    // The submenu belongs to `menuParent`; `device` is the sound device whose next open the choice is for.
    TInputDeviceMenu(std::shared_ptr<platform::audio::WaveInDriver> device, QWidget* menuParent);
    ~TInputDeviceMenu() override;

    QMenu* Menu() const { return menu; }
    // The generation of the listing the submenu shows (0 before the first has come).
    uint64_t ShownGeneration() const { return shownGeneration; }
    // Whether the submenu shows the newest list, no listing being under way.
    bool ShowsTheNewestList() const;
    // Chooses the capture device `name` ("" for the system's default) as its entry would, if the last list
    // holds it; else says why not, choosing nothing. It waits for no listing.
    QString Choose(const std::string& name);

  private:
    void Fill(const platform::audio::InputDeviceListing& listing);

    std::shared_ptr<platform::audio::WaveInDriver> device;
    std::unique_ptr<platform::audio::InputDeviceLister> lister;
    uint64_t shownGeneration = 0;
    QTimer newListWatch;
    QMenu* menu;
    QActionGroup* choices = nullptr;
};
