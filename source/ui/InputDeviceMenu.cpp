/*
 * Rebuilds the submenu from the driver's device list whenever it is about to show, and passes the
 * picked entry's name back to the driver. No choice is stored here: the check marks come from what
 * the driver reports as chosen. Old entries can therefore be thrown away at each filling.
 */
#include "InputDeviceMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "platform/audio/WaveIn.h"

TInputDeviceMenu::TInputDeviceMenu(std::shared_ptr<platform::audio::WaveInDriver> sound, QWidget* menuParent)
    : device(std::move(sound)), menu(new QMenu(QStringLiteral("Input device"), menuParent)) {
    connect(menu, &QMenu::aboutToShow, this, [this] { Fill(); });
}

TInputDeviceMenu::~TInputDeviceMenu() = default;

void TInputDeviceMenu::Fill() {
    menu->clear();
    // The group is a child of this object, so undeleted ones would pile up with each opening.
    delete choices;
    choices = new QActionGroup(this);
    choices->setExclusive(true);
    const std::vector<std::string> names = device->InputDeviceNames();
    const std::string chosen = device->ChosenInputDevice();

    // `name` is what the entry chooses: empty for the system's default.
    const auto add = [this](const QString& text, const std::string& name, bool checked) {
        QAction* entry = menu->addAction(text);
        entry->setCheckable(true);
        entry->setChecked(checked);
        choices->addAction(entry);
        // Captures the name by value, as the list it comes from ends with Fill.
        connect(entry, &QAction::triggered, this, [this, name] { device->ChooseInputDevice(name); });
    };
    bool chosenListed = chosen.empty();
    for (size_t i = 0; i < names.size(); ++i) {
        const QString name = QString::fromStdString(names[i]);
        if (i == 0) {
            // A device chosen by name that is also the first listed checks this entry, having no
            // other.
            add(QStringLiteral("System default (%1)").arg(name), std::string(),
                chosen.empty() || chosen == names[0]);
            chosenListed = chosenListed || chosen == names[0];
        } else {
            add(name, names[i], chosen == names[i]);
            chosenListed = chosenListed || chosen == names[i];
        }
    }
    // Still chosen though no longer there: the next Start will say so; the entry says why beforehand.
    if (!chosenListed)
        add(QStringLiteral("%1 (not found)").arg(QString::fromStdString(chosen)), chosen, true);
    // With a missing device chosen, its "(not found)" entry already fills the menu.
    if (names.empty() && chosenListed)
        menu->addAction(QStringLiteral("No capture device found"))->setEnabled(false);
}
