#include "DeviceMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <algorithm>
#include <vector>

#include "MenuActions.h"
#include "platform/audio/InputDeviceLister.h"
#include "platform/audio/OutputDeviceLister.h"
#include "platform/audio/WaveIn.h"
#include "platform/audio/WaveOut.h"

// What the menu shows of a listing of either side: a listing from the sound system, or why there is none.
struct TDeviceMenu::Listing {
    struct Device {
        std::string name;
        std::string description;
    };
    uint64_t generation = 0;
    bool answered = false;        // the sound system answered the look
    std::vector<Device> devices;  // the system's default first
};

struct TDeviceMenu::Texts {
    QString title;
    QString looking;       // before the first listing
    QString noneFound;     // a listing of no device
    QString notListedYet;  // Choose, before the first listing
    QString noSuchDevice;  // Choose, of a name the last listing does not hold (%1)
};

// The devices of one side in the background, and the device's choice among them.
class TDeviceMenu::Side {
  public:
    virtual ~Side() = default;
    virtual void Refresh() = 0;
    virtual bool ListingRuns() = 0;
    virtual Listing Last() = 0;
    virtual std::string Chosen() = 0;
    virtual void Choose(const std::string& name) = 0;
};

namespace {

constexpr int kNewListWatchMs = 100;

// The side of `Driver` that `Lister` lists, chosen through the driver's `chosen` and `choose`.
template <class Driver, class Lister>
class ListedSide final : public TDeviceMenu::Side {
  public:
    using ChosenOf = std::string (Driver::*)();
    using ChooseOf = void (Driver::*)(const std::string&);
    ListedSide(std::shared_ptr<Driver> device, ChosenOf chosen, ChooseOf choose)
        : device(std::move(device)), lister(this->device), chosen(chosen), choose(choose) {}

    void Refresh() override { lister.Refresh(); }
    bool ListingRuns() override { return lister.Listing(); }
    TDeviceMenu::Listing Last() override {
        const auto last = lister.Last();
        TDeviceMenu::Listing listing;
        listing.generation = last.generation;
        listing.answered = last.outcome == decltype(last.outcome)::Listed;
        for (const auto& found : last.devices) listing.devices.push_back({found.name, found.description});
        return listing;
    }
    std::string Chosen() override { return ((*device).*chosen)(); }
    void Choose(const std::string& name) override { ((*device).*choose)(name); }

  private:
    const std::shared_ptr<Driver> device;
    Lister lister;
    const ChosenOf chosen;
    const ChooseOf choose;
};

const TDeviceMenu::Texts kCaptureTexts{
    QStringLiteral("Input device"), QStringLiteral("Looking for capture devices..."),
    QStringLiteral("No capture device found"), QStringLiteral("the capture devices have not been listed yet"),
    QStringLiteral("there is no capture device named \"%1\"")};
const TDeviceMenu::Texts kPlaybackTexts{
    QStringLiteral("Output device"), QStringLiteral("Looking for output devices..."),
    QStringLiteral("No output device found"), QStringLiteral("the output devices have not been listed yet"),
    QStringLiteral("there is no output device named \"%1\"")};

}  // namespace

TDeviceMenu::TDeviceMenu(std::shared_ptr<platform::audio::WaveInDriver> device, QWidget* menuParent)
    : TDeviceMenu(
          std::make_unique<ListedSide<platform::audio::WaveInDriver, platform::audio::InputDeviceLister>>(
              std::move(device), &platform::audio::WaveInDriver::ChosenInputDevice,
              &platform::audio::WaveInDriver::ChooseInputDevice),
          kCaptureTexts, menuParent) {}

TDeviceMenu::TDeviceMenu(std::shared_ptr<platform::audio::WaveOutDriver> device, QWidget* menuParent)
    : TDeviceMenu(
          std::make_unique<ListedSide<platform::audio::WaveOutDriver, platform::audio::OutputDeviceLister>>(
              std::move(device), &platform::audio::WaveOutDriver::ChosenOutputDevice,
              &platform::audio::WaveOutDriver::ChooseOutputDevice),
          kPlaybackTexts, menuParent) {}

TDeviceMenu::TDeviceMenu(std::unique_ptr<Side> listed, const Texts& shownTexts, QWidget* menuParent)
    : side(std::move(listed)), texts(shownTexts), menu(new QMenu(texts.title, menuParent)) {
    menu->setToolTipsVisible(true);
    // While a listing runs, the list it brings replaces the one shown, the submenu open or not; once the
    // newest list is shown, nothing runs.
    newListWatch.setInterval(kNewListWatchMs);
    connect(&newListWatch, &QTimer::timeout, this, [this] {
        if (const Listing last = side->Last(); last.generation != shownGeneration) Fill(last);
        if (ShowsTheNewestList()) newListWatch.stop();
    });
    Refresh();
    connect(menu, &QMenu::aboutToShow, this, &TDeviceMenu::Refresh);
}

void TDeviceMenu::Refresh() {
    side->Refresh();
    Fill(side->Last());
    newListWatch.start();
}

TDeviceMenu::~TDeviceMenu() = default;

bool TDeviceMenu::ShowsTheNewestList() const {
    return !side->ListingRuns() && side->Last().generation == shownGeneration;
}

QString TDeviceMenu::Choose(const std::string& name) {
    const Listing last = side->Last();
    if (!name.empty()) {
        if (last.generation == 0) return texts.notListedYet;
        if (!last.answered) return QStringLiteral("the sound system did not answer");
        const auto named = [&](const Listing::Device& device) { return device.name == name; };
        if (std::none_of(last.devices.begin(), last.devices.end(), named))
            return texts.noSuchDevice.arg(QString::fromStdString(name));
    }
    ChooseNamed(name);
    Fill(last);
    return QString();
}

void TDeviceMenu::ChooseNamed(const std::string& name) {
    if (name == side->Chosen()) return;
    side->Choose(name);
    emit chosen();
}

void TDeviceMenu::Fill(const Listing& listing) {
    menu->clear();
    delete choices;
    choices = new QActionGroup(this);
    choices->setExclusive(true);
    shownGeneration = listing.generation;
    if (listing.generation == 0) {
        menu->addAction(texts.looking)->setEnabled(false);
        return;
    }
    if (!listing.answered) {
        menu->addAction(QStringLiteral("The sound system did not answer"))->setEnabled(false);
        return;
    }
    const std::string chosen = side->Chosen();
    // `name` is what the entry chooses: empty for the system's default.
    const auto add = [this](const QString& text, const std::string& name, bool checked) {
        QAction* entry = menu->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(checked);
        choices->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, name] { ChooseNamed(name); });
    };
    bool chosenListed = chosen.empty();
    const auto& devices = listing.devices;
    for (size_t i = 0; i < devices.size(); ++i) {
        // The description the desktop shows, or the name where the sound system gives none.
        const QString text = LiteralEntryText(QString::fromStdString(
            devices[i].description.empty() ? devices[i].name : devices[i].description));
        const bool isChosen = chosen == devices[i].name;
        chosenListed = chosenListed || isChosen;
        if (i == 0)
            add(QStringLiteral("System default (%1)").arg(text), std::string(), chosen.empty() || isChosen);
        else
            add(text, devices[i].name, isChosen);
    }
    // Still chosen though no longer there: the next Start will say so; the entry says why beforehand.
    if (!chosenListed)
        add(QStringLiteral("%1 (not found)").arg(LiteralEntryText(QString::fromStdString(chosen))), chosen,
            true);
    if (devices.empty() && chosenListed) menu->addAction(texts.noneFound)->setEnabled(false);
}
