// The capture format and its channels, in the chart's menu: "Input format" (a submenu: 8-bit mono at
// 20,000 Hz, the default, and 16-bit stereo at the sound cards' usual rates), "Channel 1" and "Channel 2"
// (whether each trace is drawn, Ctrl+1 and Ctrl+2) and "Trigger on channel 1/2". Entries the chosen input
// device cannot record are disabled, from what the sound device knows of it without opening it, their tooltip
// saying why; the second channel's entries are enabled while two channels are recorded. The format chosen
// applies at the next Start.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "CaptureFormat.h"
#include "MenuActions.h"
#include "Settings.h"

QT_BEGIN_NAMESPACE
class QAction;
class QActionGroup;
class QMenu;
class QWidget;
QT_END_NAMESPACE

namespace platform::audio {
class WaveInDriver;
}

// The menu's settings as values: the format, whether each channel's trace is drawn, and the channel (0 or 1)
// the trigger looks at, or the generator (2); one left empty is left as it is.
struct TCaptureSetup {
    std::optional<TCaptureFormat> format;
    std::optional<bool> channelShown[2];
    std::optional<int> triggerChannel;

    bool operator==(const TCaptureSetup&) const = default;
};

class TCaptureFormatMenu : public QObject {
    Q_OBJECT

  public:
    // The submenu belongs to `menuParent`; `device` is the sound device whose next open the format is for.
    TCaptureFormatMenu(std::shared_ptr<platform::audio::WaveInDriver> device, QWidget* menuParent);

    // For the chart's menu, in its order.
    QList<QAction*> Actions() const;
    QMenu* Menu() const { return menu; }
    QAction* ChannelAction(int channel) const { return channelActions[channel == 1 ? 1 : 0]; }
    // The trigger's entry for channel 1 or 2, or for the generator (settings::kGeneratorTrigger).
    QAction* TriggerAction(int channel) const {
        return triggerActions[channel == 1 || channel == settings::kGeneratorTrigger ? channel : 0];
    }
    // The trigger's choice: 0, 1 or the generator.
    int TriggerChosen() const;

    const TCaptureFormat& Chosen() const { return chosen; }
    // Chooses `format` as the user would (a format of the command line's, listed if it is not yet).
    void Choose(const TCaptureFormat& format);
    // All of them as they are now.
    TCaptureSetup Settings() const;
    // Chooses each setting `setup` holds as its entry would be chosen. A format is refused while the menu is
    // disabled (a recording keeps the format it began with) or when the chosen device cannot record it; an
    // entry that cannot be chosen now (the second channel's, with one recorded) is refused too, and the
    // others still apply.
    TRefusals Apply(const TCaptureSetup& setup);
    // Enables the second channel's entries while `channels` (1 or 2) are recorded.
    void SetChannelsRecorded(int channels);

    // The menu's formats, the default first.
    static std::vector<TCaptureFormat> Formats();
    // "8-bit mono, 20,000 Hz", "16-bit stereo, 48,000 Hz".
    static QString NameOf(const TCaptureFormat& format);

  signals:
    void formatChosen();
    void channelShown(int channel, bool shown);
    void triggerChannelChosen(int channel);

  private:
    QAction* AddFormat(const TCaptureFormat& format);
    void EnableWhatTheDeviceRecords();
    // Why the chosen device cannot record `format`, for its greyed entry.
    QString WhyNotRecordable(const TCaptureFormat& format) const;
    void ApplyFormat(const TCaptureFormat& format, TRefusals& refusals);

    std::shared_ptr<platform::audio::WaveInDriver> device;
    QMenu* menu;
    QActionGroup* formats;
    std::vector<std::pair<TCaptureFormat, QAction*>> entries;
    QAction* channelActions[2];
    QAction* triggerActions[3];
    TCaptureFormat chosen;
};
