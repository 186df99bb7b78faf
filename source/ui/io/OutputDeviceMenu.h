// The choice of output device, a submenu of the chart's menu, as the input's is (InputDeviceMenu.h): the
// output device's playback devices by their descriptions, the system's default first and chosen until the
// user chooses another, listed in the background from the start and afresh each time the submenu opens. The
// choice applies at the output's next start.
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
class OutputDeviceLister;
struct OutputDeviceListing;
class WaveOutDriver;
}  // namespace platform::audio

class TOutputDeviceMenu : public QObject {
    Q_OBJECT

  public:
    TOutputDeviceMenu(std::shared_ptr<platform::audio::WaveOutDriver> device, QWidget* menuParent);
    ~TOutputDeviceMenu() override;

    QMenu* Menu() const { return menu; }
    // The generation of the listing the submenu shows (0 before the first has come).
    uint64_t ShownGeneration() const { return shownGeneration; }

  private:
    void Fill(const platform::audio::OutputDeviceListing& listing);

    std::shared_ptr<platform::audio::WaveOutDriver> device;
    std::unique_ptr<platform::audio::OutputDeviceLister> lister;
    uint64_t shownGeneration = 0;
    QTimer newListWatch;
    QMenu* menu;
    QActionGroup* choices = nullptr;
};
