/*
 * Builds a submenu of checkable entries, one of them checked at a time, from listings that a
 * background lister delivers, and passes the picked name to the sound device. The menu holds no
 * choice of its own: Fill asks the device which name is chosen and sets the check marks from that.
 * Listings carry a generation number, 0 until the first has come, and comparing it with
 * shownGeneration tells whether the entries are out of date. A timer makes that comparison while
 * the submenu is open.
 */
#include "InputDeviceMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <algorithm>

#include "MenuActions.h"
#include "platform/audio/InputDeviceLister.h"
#include "platform/audio/WaveIn.h"

using platform::audio::InputDeviceListing;

namespace {

constexpr int kNewListWatchMs = 100;

}  // namespace

// The lister is built from the member `device`, as `sound` has been moved from by then; `device`
// must therefore stay declared before `lister`.
TInputDeviceMenu::TInputDeviceMenu(std::shared_ptr<platform::audio::WaveInDriver> sound, QWidget* menuParent)
    : device(std::move(sound)),
      lister(std::make_unique<platform::audio::InputDeviceLister>(device)),
      menu(new QMenu(QStringLiteral("Input device"), menuParent)) {
    lister->Refresh();
    Fill(lister->Last());
    // While the submenu is open, a list that comes meanwhile replaces the one shown; closed, nothing runs.
    newListWatch.setInterval(kNewListWatchMs);
    connect(&newListWatch, &QTimer::timeout, this, [this] {
        // Rebuilding only on a new generation keeps the entries in place under the pointer between
        // listings, instead of replacing them ten times a second.
        if (const InputDeviceListing last = lister->Last(); last.generation != shownGeneration) Fill(last);
    });
    connect(menu, &QMenu::aboutToShow, this, [this] {
        Fill(lister->Latest());
        newListWatch.start();
    });
    connect(menu, &QMenu::aboutToHide, &newListWatch, &QTimer::stop);
}

TInputDeviceMenu::~TInputDeviceMenu() = default;

bool TInputDeviceMenu::ShowsTheNewestList() const {
    // The order matters: were the generations compared first, a listing that ended between the two
    // calls could go unnoticed.
    return !lister->Listing() && lister->Last().generation == shownGeneration;
}

QString TInputDeviceMenu::Choose(const std::string& name) {
    const InputDeviceListing last = lister->Last();
    // The empty name skips these checks, so the system's default can be chosen even before any
    // listing has come.
    if (!name.empty()) {
        if (last.generation == 0) return QStringLiteral("the capture devices have not been listed yet");
        if (last.outcome != InputDeviceListing::Outcome::Listed)
            return QStringLiteral("the sound system did not answer");
        if (std::find(last.names.begin(), last.names.end(), name) == last.names.end())
            return QStringLiteral("there is no capture device named \"%1\"")
                .arg(QString::fromStdString(name));
    }
    device->ChooseInputDevice(name);
    // Rebuilding from the same listing moves the check mark to the new choice.
    Fill(last);
    return QString();
}

void TInputDeviceMenu::Fill(const InputDeviceListing& listing) {
    menu->clear();
    delete choices;
    choices = new QActionGroup(this);
    choices->setExclusive(true);
    // Set ahead of the early returns, so that a failed listing also counts as shown and the timer
    // does not refill for it at each tick.
    shownGeneration = listing.generation;
    if (listing.generation == 0) {
        menu->addAction(QStringLiteral("Looking for capture devices..."))->setEnabled(false);
        return;
    }
    if (listing.outcome != InputDeviceListing::Outcome::Listed) {
        menu->addAction(QStringLiteral("The sound system did not answer"))->setEnabled(false);
        return;
    }
    const std::string chosen = device->ChosenInputDevice();
    // `name` is what the entry chooses: empty for the system's default.
    const auto add = [this](const QString& text, const std::string& name, bool checked) {
        QAction* entry = menu->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(checked);
        choices->addAction(entry);
        // `name` is captured by copy because the entry outlives this call. The exclusive group
        // moves the check mark on a click, so no refill is needed here.
        connect(entry, &QAction::triggered, this, [this, name] { device->ChooseInputDevice(name); });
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
    // With no devices and the default chosen, this line is the only entry; with a named device
    // chosen, its "(not found)" entry stands alone instead.
    if (devices.empty() && chosenListed)
        menu->addAction(QStringLiteral("No capture device found"))->setEnabled(false);
}
