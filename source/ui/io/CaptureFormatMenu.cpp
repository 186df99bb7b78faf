/*
 * Offers the capture format, the drawing of each channel and the trigger's source as menu entries,
 * and reports each choice by a signal. The chosen format is stored in a member, while the channels
 * and the trigger are read back from their entries' check marks. The device is asked what it can
 * record each time the format menu opens and when a format is applied from a setup. Disabling an
 * entry does not change its check mark, so a choice outlives a spell with one channel.
 */
#include "CaptureFormatMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QLocale>
#include <QMenu>

#include "MenuActions.h"
#include "Settings.h"
#include "platform/audio/WaveIn.h"

TCaptureFormatMenu::TCaptureFormatMenu(std::shared_ptr<platform::audio::WaveInDriver> sound,
                                       QWidget* menuParent)
    : QObject(menuParent),
      device(std::move(sound)),
      menu(new QMenu(QStringLiteral("Input format"), menuParent)),
      formats(new QActionGroup(this)) {
    menu->setToolTipsVisible(true);  // a greyed entry's reason
    formats->setExclusive(true);
    for (const TCaptureFormat& format : Formats()) AddFormat(format);
    // The first of Formats() is the default format, the value `chosen` starts with, so the check
    // mark and the member agree. Checking it by code emits no formatChosen.
    entries.front().second->setChecked(true);
    // Asked at each opening, because another input device may have been chosen since the last.
    connect(menu, &QMenu::aboutToShow, this, [this] { EnableWhatTheDeviceRecords(); });

    auto* triggerChoices = new QActionGroup(this);
    for (int channel = 0; channel < 2; ++channel) {
        // Key_1 + channel gives Ctrl+1 for channel 0 and Ctrl+2 for channel 1.
        channelActions[channel] = NewMenuAction(this, QStringLiteral("Channel %1").arg(channel + 1),
                                                QKeySequence(Qt::CTRL | (Qt::Key_1 + channel)), true);
        const settings::TFlagSetting& shown =
            channel == 0 ? settings::kChannel1Shown : settings::kChannel2Shown;
        // Set before toggled is connected, so the default emits no channelShown.
        channelActions[channel]->setChecked(shown.defaultOn);
        connect(channelActions[channel], &QAction::toggled, this,
                [this, channel](bool on) { emit channelShown(channel, on); });
        const std::string_view text = settings::kTriggerChannel.choices[channel].text;
        triggerActions[channel] = NewMenuAction(this, QString::fromUtf8(text), QKeySequence(), true);
        triggerChoices->addAction(triggerActions[channel]);
        // Triggered, unlike toggled, does not fire for check marks set by code, nor for the entry
        // that loses its mark when another is chosen.
        connect(triggerActions[channel], &QAction::triggered, this,
                [this, channel] { emit triggerChannelChosen(channel); });
    }
    // The generator's periods as they arrive at the input, whatever the channels recorded.
    triggerActions[settings::kGeneratorTrigger] = NewMenuAction(
        this, QString::fromUtf8(settings::kTriggerChannel.choices[settings::kGeneratorTrigger].text),
        QKeySequence(), true);
    triggerChoices->addAction(triggerActions[settings::kGeneratorTrigger]);
    connect(triggerActions[settings::kGeneratorTrigger], &QAction::triggered, this,
            [this] { emit triggerChannelChosen(settings::kGeneratorTrigger); });
    triggerActions[settings::kTriggerChannel.defaultIndex]->setChecked(true);
    // Until told otherwise one channel is taken as recorded, so the entries of both channels start
    // disabled.
    SetChannelsRecorded(1);
}

QList<QAction*> TCaptureFormatMenu::Actions() const {
    return {menu->menuAction(), channelActions[0], channelActions[1],
            triggerActions[0],  triggerActions[1], triggerActions[settings::kGeneratorTrigger]};
}

// Goes by the check marks alone: an entry that is disabled but still checked counts as chosen.
int TCaptureFormatMenu::TriggerChosen() const {
    for (int choice = 0; choice < settings::kTriggerChannel.Count(); ++choice)
        if (triggerActions[choice]->isChecked()) return choice;
    return 0;
}

// The default-constructed format stands first, which the constructor relies on; the stereo rates
// follow, each with 2 channels and 16 bits.
std::vector<TCaptureFormat> TCaptureFormatMenu::Formats() {
    std::vector<TCaptureFormat> listed{TCaptureFormat{}};
    for (const uint32_t rate : settings::kStereoFormatRatesHz) listed.push_back({rate, 2, 16});
    return listed;
}

// The English locale groups the digits with commas whatever the system's language, as in "48,000".
QString TCaptureFormatMenu::NameOf(const TCaptureFormat& format) {
    return QStringLiteral("%1-bit %2, %3 Hz")
        .arg(format.bits)
        .arg(format.channels == 2 ? QStringLiteral("stereo") : QStringLiteral("mono"))
        .arg(QLocale(QLocale::English).toString(format.rateHz));
}

// Adds the entry to the menu, the exclusive group and `entries`, where Choose and
// EnableWhatTheDeviceRecords find it. The handler keeps its own copy of the format.
QAction* TCaptureFormatMenu::AddFormat(const TCaptureFormat& format) {
    QAction* entry = menu->addAction(NameOf(format));
    entry->setCheckable(true);
    formats->addAction(entry);
    entries.emplace_back(format, entry);
    OnTriggered(entry, [this, format] { Choose(format); });
    return entry;
}

// Does not ask the device: ApplyFormat does that before it calls this, and the menu disables what
// cannot be recorded. A format not listed gets an entry at the end of the menu.
void TCaptureFormatMenu::Choose(const TCaptureFormat& format) {
    const auto listed =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == format; });
    QAction* entry = listed != entries.end() ? listed->second : AddFormat(format);
    // The mark is set before the early return, so that it is right even when the format does not
    // change; formatChosen is emitted only for a new format.
    entry->setChecked(true);
    if (format == chosen) return;
    chosen = format;
    emit formatChosen();
}

TCaptureSetup TCaptureFormatMenu::Settings() const {
    return {chosen, {channelActions[0]->isChecked(), channelActions[1]->isChecked()}, TriggerChosen()};
}

// Each setting stands alone: a refusal is noted and the next one is still tried.
TRefusals TCaptureFormatMenu::Apply(const TCaptureSetup& setup) {
    TRefusals refusals;
    if (setup.format) ApplyFormat(*setup.format, refusals);
    if (setup.triggerChannel)
        ChooseEntry(TriggerAction(*setup.triggerChannel), settings::kTriggerChannel.key, refusals);
    SwitchEntryIf(channelActions[0], setup.channelShown[0], settings::kChannel1Shown.key, refusals);
    SwitchEntryIf(channelActions[1], setup.channelShown[1], settings::kChannel2Shown.key, refusals);
    return refusals;
}

// The format already chosen is accepted before any test, even while the menu is disabled. The
// device is asked last, and only for a real change.
void TCaptureFormatMenu::ApplyFormat(const TCaptureFormat& format, TRefusals& refusals) {
    if (format == chosen) return;
    if (!menu->isEnabled()) {
        refusals.append({settings::kFormatKey, QStringLiteral("a recording keeps the format it began with")});
        return;
    }
    if (!device->SupportsFormat(device->ChosenInputDevice(),
                                platform::audio::PcmFormat(format.rateHz, format.channels, format.bits))) {
        refusals.append({settings::kFormatKey,
                         QStringLiteral("the capture device cannot record %1").arg(NameOf(format))});
        return;
    }
    Choose(format);
}

void TCaptureFormatMenu::SetChannelsRecorded(int channels) {
    const bool two = channels == 2;
    channelActions[0]->setEnabled(two);  // with one channel its trace is always drawn
    channelActions[1]->setEnabled(two);
    // With one channel there is nothing to choose between; the generator's entry is not touched
    // here and stays available.
    triggerActions[0]->setEnabled(two);
    triggerActions[1]->setEnabled(two);
}

void TCaptureFormatMenu::EnableWhatTheDeviceRecords() {
    const std::string name = device->ChosenInputDevice();
    for (const auto& [format, entry] : entries) {
        // The chosen format stays enabled without asking the device, so the checked entry is never
        // greyed.
        const bool recordable =
            format == chosen ||
            device->SupportsFormat(name,
                                   platform::audio::PcmFormat(format.rateHz, format.channels, format.bits));
        // A greyed entry says why, in its tooltip and on the status line.
        const QString why = recordable ? QString() : WhyNotRecordable(format);
        // An entry that can be recorded gets an empty text, which clears the reason left by an
        // earlier device.
        entry->setEnabled(recordable);
        entry->setToolTip(why);
        entry->setStatusTip(why);
    }
}

// Gives the first reason that holds: too few channels, then the rate, then a general one. For
// 16-bit stereo at 48,000 Hz on a device with one channel, it is the channel count that is named,
// whatever its rates.
QString TCaptureFormatMenu::WhyNotRecordable(const TCaptureFormat& format) const {
    const platform::audio::RecordableFormats recordable = device->FormatsOf(device->ChosenInputDevice());
    const QString another = QStringLiteral(": choose another in Input device");
    if (format.channels > recordable.channels)
        return (recordable.channels == 1
                    ? QStringLiteral("The input device records 1 channel")
                    : QStringLiteral("The input device records %1 channels").arg(recordable.channels)) +
               another;
    const platform::audio::WaveFormat pcm =
        platform::audio::PcmFormat(format.rateHz, format.channels, format.bits);
    if (!recordable.Includes(pcm))
        return QStringLiteral("The input device does not record at %1 Hz")
                   .arg(QLocale(QLocale::English).toString(format.rateHz)) +
               another;
    return QStringLiteral("The input device cannot record %1").arg(NameOf(format)) + another;
}
