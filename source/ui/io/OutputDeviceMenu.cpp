/*
 * Offers the playback devices as a submenu whose entries set the sound device's chosen output by
 * name. A background lister supplies numbered listings; Fill turns one into entries and records
 * its number, which a timer compares with the lister's latest while the submenu is open. The check
 * marks are derived from the device's own choice at each fill, so a choice made elsewhere shows up
 * at the next one.
 */
#include "OutputDeviceMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "MenuActions.h"
#include "platform/audio/OutputDeviceLister.h"
#include "platform/audio/WaveOut.h"

using platform::audio::OutputDeviceListing;

namespace {

constexpr int kNewListWatchMs = 100;

}  // namespace

TOutputDeviceMenu::TOutputDeviceMenu(std::shared_ptr<platform::audio::WaveOutDriver> sound,
                                     QWidget* menuParent)
    : device(std::move(sound)),
      lister(std::make_unique<platform::audio::OutputDeviceLister>(device)),
      menu(new QMenu(QStringLiteral("Output device"), menuParent)) {
    // The first fill does not wait for the refresh just asked for: at generation 0 it puts in the
    // "Looking for..." line, and opening the submenu fills it again.
    lister->Refresh();
    Fill(lister->Last());
    // While the submenu is open, a list that comes meanwhile replaces the one shown; closed, nothing runs.
    newListWatch.setInterval(kNewListWatchMs);
    connect(&newListWatch, &QTimer::timeout, this, [this] {
        if (const OutputDeviceListing last = lister->Last(); last.generation != shownGeneration) Fill(last);
    });
    connect(menu, &QMenu::aboutToShow, this, [this] {
        Fill(lister->Latest());
        newListWatch.start();
    });
    connect(menu, &QMenu::aboutToHide, &newListWatch, &QTimer::stop);
}

TOutputDeviceMenu::~TOutputDeviceMenu() = default;

void TOutputDeviceMenu::Fill(const OutputDeviceListing& listing) {
    menu->clear();
    // The old entries went with clear(), so the group is deleted once it is empty, and each fill
    // starts with a fresh one.
    delete choices;
    choices = new QActionGroup(this);
    choices->setExclusive(true);
    shownGeneration = listing.generation;
    if (listing.generation == 0) {
        menu->addAction(QStringLiteral("Looking for output devices..."))->setEnabled(false);
        return;
    }
    if (listing.outcome != OutputDeviceListing::Outcome::Listed) {
        menu->addAction(QStringLiteral("The sound system did not answer"))->setEnabled(false);
        return;
    }
    const std::string chosen = device->ChosenOutputDevice();
    // `name` is what the entry chooses: empty for the system's default.
    const auto add = [this](const QString& text, const std::string& name, bool checked) {
        QAction* entry = menu->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(checked);
        choices->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, name] { device->ChooseOutputDevice(name); });
    };
    // An empty name stands for the system's default, which needs no entry of its own in the
    // listing to count as found.
    bool chosenListed = chosen.empty();
    const auto& devices = listing.devices;
    for (size_t i = 0; i < devices.size(); ++i) {
        const QString text = LiteralEntryText(QString::fromStdString(
            devices[i].description.empty() ? devices[i].name : devices[i].description));
        const bool isChosen = chosen == devices[i].name;
        chosenListed = chosenListed || isChosen;
        // The first device's entry chooses the empty name, not the device's, yet is also checked
        // when that device was chosen by name. With devices A and B, choosing "" or "A" checks the
        // first entry and "B" the second; a chosen "C" checks neither and gets a third entry, "C
        // (not found)".
        if (i == 0)
            add(QStringLiteral("System default (%1)").arg(text), std::string(), chosen.empty() || isChosen);
        else
            add(text, devices[i].name, isChosen);
    }
    if (!chosenListed)
        add(QStringLiteral("%1 (not found)").arg(LiteralEntryText(QString::fromStdString(chosen))), chosen,
            true);
    if (devices.empty() && chosenListed)
        menu->addAction(QStringLiteral("No output device found"))->setEnabled(false);
}
