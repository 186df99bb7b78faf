// A group of the instrument panel ("Acquire", "Trigger"...): a titled box of rows, a label and its control
// on each, made from a setting's declaration (Settings.h) and bound to what already holds that setting: an
// entry of the chart's menu, a submenu of its choices, or a control of the window's own panel. The panel
// keeps no setting of its own. A control chooses as the user would through what it is bound to (an entry is
// triggered, a combo box's handler runs), and follows it whoever changed it (the menu, a shortcut, a setup),
// its enabled state too. So the panel, the menus, the shortcuts and setups always agree.
//
// A new setting takes a line: `group.Choice(settings::kHoldOff, controls.holdOffMenu)`; each control made
// from a setting bears its setup key as its object name.
#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>

#include "PanelKnobs.h"
#include "Settings.h"

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QFormLayout;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
QT_END_NAMESPACE

class TPanelGroup : public QGroupBox {
    Q_OBJECT

  public:
    TPanelGroup(const QString& title, QWidget* parent);

    // A drop-down list of `setting`'s entries that chooses among `entries` (a submenu's, or exclusive
    // entries, in the setting's order) and shows the one checked (none, when none is).
    template <typename Entry>
    QComboBox* Choice(const QString& label, const settings::TSetting<Entry>& setting,
                      const QList<QAction*>& entries) {
        return Keyed(ChoiceOf(label, TextsOf(setting), entries), setting.key);
    }
    // The same, labelled with the submenu's title.
    template <typename Entry>
    QComboBox* Choice(const settings::TSetting<Entry>& setting, const QMenu* menu) {
        return Keyed(ChoiceOf(TitleOf(menu), TextsOf(setting), EntriesOf(menu)), setting.key);
    }
    // A drop-down list of `setting`'s entries that picks in `mirrored`, a combo box of the window's panel
    // made from the same setting, as the user would there.
    template <typename Entry>
    QComboBox* Choice(const QString& label, const settings::TSetting<Entry>& setting, QComboBox* mirrored) {
        return Keyed(MirrorOf(label, TextsOf(setting), mirrored), setting.key);
    }
    // A two-entry setting whose entries are a switch's off and on ("Auto", "Normal"), bound to `entry`.
    QComboBox* Choice(const QString& label, const settings::TSetting<settings::TWordChoice<bool>>& setting,
                      QAction* entry);
    // A drop-down list of a submenu whose entries come and go (the input devices, the formats): its entries
    // as the submenu has them now, and whenever it changes.
    QComboBox* MenuChoice(const QMenu* menu);
    // A check box for a switch of the chart's menu.
    QCheckBox* Switch(const settings::TFlagSetting& setting, QAction* entry);
    QCheckBox* Switch(QAction* entry);
    // The same, with a text of its own where the entry's is one of several alike ("Invert" of each channel).
    QCheckBox* Switch(const settings::TFlagSetting& setting, const QString& text, QAction* entry);
    QCheckBox* Switch(const QString& text, QAction* entry);
    // A button that triggers an entry of the chart's menu.
    QPushButton* Command(QAction* entry);
    // Buttons side by side on one row, each triggering its entry ("Zoom in", "Zoom out").
    QList<QPushButton*> Commands(const QList<QAction*>& entries);
    // A button that clicks a button of the window's panel, and shows its text.
    QPushButton* Command(QPushButton* mirrored);
    // A number box over a range setting that moves `mirrored`, the window's slider, as the user would.
    // `text` shows it in another unit (the trigger channel's volts).
    TLevelBox* Level(const QString& label, const settings::TRangeSetting& setting, QSlider* mirrored,
                     TLevelText text = {});
    // A number box over a number setting that sets `mirrored`, a window's number box made from the same
    // setting, as typing there would (once Enter is pressed or the focus leaves); it shows what `mirrored`
    // holds, in its unit.
    QDoubleSpinBox* Number(const QString& label, const settings::TNumberSetting& setting,
                           QDoubleSpinBox* mirrored);
    // A line of text that says what its holder is doing (`text`), read again at each Refresh.
    QLabel* Reading(const QString& label, std::function<QString()> text);
    // A knob over a setting kept as its holder writes it (`shown`), stepped by two entries of the chart's
    // menu (TStepBox); `key` is the setting's setup key. Whoever holds the setting calls ShowAgain on a
    // change.
    TStepBox* Knob(const QString& label, std::string_view key, QAction* up, QAction* down,
                   std::function<QString()> shown);

    // Texts of the mirrored controls that have no signal of their own for them (a button's text): read
    // again now.
    void Refresh();

  private:
    template <typename Entry>
    static QStringList TextsOf(const settings::TSetting<Entry>& setting) {
        QStringList texts;
        for (const Entry& choice : setting.choices) texts << QString::fromUtf8(choice.text).trimmed();
        return texts;
    }
    static QString TitleOf(const QMenu* menu);
    static QList<QAction*> EntriesOf(const QMenu* menu);
    QComboBox* ChoiceOf(const QString& label, const QStringList& texts, const QList<QAction*>& entries);
    QComboBox* MirrorOf(const QString& label, const QStringList& texts, QComboBox* mirrored);
    // `menu`, when given, is the submenu whose entries the list shows.
    QComboBox* NewCombo(const QString& label, const QStringList& texts, const QMenu* menu = nullptr);
    // A row: the label beside the control, which is the control's accessible name too.
    void AddRow(const QString& label, QWidget* control);
    void AddAlone(QWidget* control);
    QPushButton* NewCommand(QAction* entry, QWidget* parent);
    // Enables `control` as `watched` (an entry or a widget) is, now and from now on.
    void FollowEnabled(QObject* watched, QWidget* control);
    // A control made from a setting is named by the setting's setup key ("trigger.holdOffMs"), so that
    // whoever looks for a setting's control finds it by the key.
    template <typename Control>
    static Control* Keyed(Control* control, std::string_view key) {
        control->setObjectName(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
        return control;
    }

    QFormLayout* form;
    QList<std::function<void()>> refreshers;
};

// An entry's text as a label: without its accelerator mark and its "...".
QString LabelOf(const QString& entryText);
