/*
 * Builds a form of controls that stand in for menu entries, sliders, boxes and buttons held
 * elsewhere. The builders mostly follow one pattern: copy the source's state into a new control,
 * repeat the copy when the source changes, and pass the user's input back to the source. Input is
 * taken from signals that a copy does not raise, or the copy is made with signals blocked, so that
 * an update does not return as a command. The closures hold their sources by plain pointer or
 * reference, so a source must live as long as its control is used.
 */
#include "PanelGroup.h"

#include <QAction>
#include <QActionEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>

#include "LabelledComboBox.h"

namespace {

// Calls back whenever a widget is enabled or disabled, or a menu's entries change (added, removed, checked,
// enabled, renamed): Qt tells these by events, not signals.
class TWidgetWatch : public QObject {
  public:
    TWidgetWatch(QWidget* watched, std::function<void()> changed, QObject* owner)
        : QObject(owner), onChange(std::move(changed)) {
        watched->installEventFilter(this);
    }

  protected:
    // Qt sends these events after the change is made, so the callback reads the new state.
    // Returning false lets the widget handle the event as well.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::EnabledChange:
            case QEvent::ActionAdded:
            case QEvent::ActionRemoved:
            case QEvent::ActionChanged:
                onChange();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    std::function<void()> onChange;
};

// A drop-down list of a submenu's entries: opening it is opening the submenu, for what the submenu does
// then (the input devices are listed afresh, the formats the device records enabled).
class TMenuCombo : public TLabelledComboBox {
  public:
    TMenuCombo(const QString& label, const QMenu* shown, QWidget* parent)
        : TLabelledComboBox(label, parent), menu(shown) {}
    void showPopup() override {
        // The menu is not opened, its signal is only emitted. This comes before the list is shown,
        // so entries that a directly connected handler changes have already refilled the list.
        emit const_cast<QMenu*>(menu.data())->aboutToShow();
        QComboBox::showPopup();
    }

  private:
    QPointer<const QMenu> menu;
};

// Ties the callback to `owner`: an action's connection ends with it, and a widget's watcher is its
// child. A menu counts as a widget here; an object of another kind is ignored.
void Watch(QObject* watched, std::function<void()> changed, QObject* owner) {
    if (auto* action = qobject_cast<QAction*>(watched)) {
        QObject::connect(action, &QAction::changed, owner, changed);
    } else if (auto* widget = qobject_cast<QWidget*>(watched)) {
        new TWidgetWatch(widget, std::move(changed), owner);
    }
}

// The entry of `entries` checked, or -1.
int CheckedIndex(const QList<QAction*>& entries) {
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i]->isChecked()) return static_cast<int>(i);
    // A combo box takes -1 as no selection, so a list with nothing checked shows no current item.
    return -1;
}

bool AnyEnabled(const QList<QAction*>& entries) {
    for (const QAction* entry : entries)
        if (entry->isEnabled()) return true;
    return false;
}

// An entry that cannot be chosen now (a span the format does not offer) is listed, but cannot be picked.
void EnableItems(QComboBox* combo, const QList<QAction*>& entries) {
    // A combo box's default model is a QStandardItemModel; with another kind the items stay as
    // they are. Items and entries are paired by position, up to the shorter of the two.
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    if (!model) return;
    for (int i = 0; i < entries.size() && i < model->rowCount(); ++i)
        if (QStandardItem* item = model->item(static_cast<int>(i))) item->setEnabled(entries[i]->isEnabled());
}

}  // namespace

QString LabelOf(const QString& entryText) {
    QString text = entryText;
    // A doubled ampersand stands for a literal one, so it is set aside while the mnemonic marks
    // are removed: "R&&D &scan..." becomes "R&D scan". Without this step both of its ampersands
    // would go.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    if (text.endsWith(QStringLiteral("..."))) text.chop(3);
    return text;
}

TPanelGroup::TPanelGroup(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    form = new QFormLayout(this);
    form->setContentsMargins(6, 4, 6, 4);
    form->setVerticalSpacing(3);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
}

QString TPanelGroup::TitleOf(const QMenu* menu) { return LabelOf(menu->title()); }

// A position in this list is also the item's index in MenuChoice, so filling and picking must both
// go through here. In a menu of A, a separator, a plain command and B, with A and B checkable, B
// has index 1.
QList<QAction*> TPanelGroup::EntriesOf(const QMenu* menu) {
    QList<QAction*> entries;
    for (QAction* entry : menu->actions())
        if (!entry->isSeparator() && entry->isCheckable()) entries << entry;
    return entries;
}

void TPanelGroup::AddRow(const QString& label, QWidget* control) {
    auto* caption = new QLabel(label, this);
    // With a buddy set, a mnemonic in the caption moves the focus to the control.
    caption->setBuddy(control);
    control->setAccessibleName(label);
    form->addRow(caption, control);
}

void TPanelGroup::AddAlone(QWidget* control) { form->addRow(control); }

// Copies the enabled state at once and again at each change, until `control` goes. A widget also
// counts as disabled while a parent of it is, and is told of that by the same event.
void TPanelGroup::FollowEnabled(QObject* watched, QWidget* control) {
    const auto follow = [watched, control] {
        if (auto* action = qobject_cast<QAction*>(watched))
            control->setEnabled(action->isEnabled());
        else if (auto* widget = qobject_cast<QWidget*>(watched))
            control->setEnabled(widget->isEnabled());
    };
    follow();
    Watch(watched, follow, control);
}

QComboBox* TPanelGroup::NewCombo(const QString& label, const QStringList& texts, const QMenu* menu) {
    QComboBox* combo = menu ? new TMenuCombo(label, menu, this) : new TLabelledComboBox(label, this);
    combo->addItems(texts);
    // Scrolling the panel never changes a choice on the way; a combo box takes the wheel once it has the
    // focus.
    combo->setFocusPolicy(Qt::StrongFocus);
    AddRow(label, combo);
    return combo;
}

QComboBox* TPanelGroup::ChoiceOf(const QString& label, const QStringList& texts,
                                 const QList<QAction*>& entries) {
    // Item i stands for entry i throughout, so both lists must have the same order and length.
    Q_ASSERT(texts.size() == entries.size());
    QComboBox* combo = NewCombo(label, texts);
    const auto follow = [combo, entries] {
        combo->setCurrentIndex(CheckedIndex(entries));
        combo->setEnabled(AnyEnabled(entries));
        EnableItems(combo, entries);
    };
    for (QAction* entry : entries) connect(entry, &QAction::changed, combo, follow);
    follow();
    // activated also comes when the current item is picked again; the check on isChecked keeps
    // that from triggering an entry that is already on. If entry 0 is checked and the user picks
    // item 2, entry 2 is triggered; should it stay unchecked, follow() puts the combo back to 0.
    connect(combo, &QComboBox::activated, this, [entries, follow](int index) {
        if (index >= 0 && index < entries.size() && !entries[index]->isChecked() &&
            entries[index]->isEnabled())
            entries[index]->trigger();
        follow();  // an entry its holder did not take shows what it holds
    });
    return combo;
}

// Indexes pass between the two boxes unchanged, so `texts` must follow the order of the mirrored
// box's items.
QComboBox* TPanelGroup::MirrorOf(const QString& label, const QStringList& texts, QComboBox* mirrored) {
    QComboBox* combo = NewCombo(label, texts);
    combo->setCurrentIndex(mirrored->currentIndex());
    connect(mirrored, &QComboBox::currentIndexChanged, combo, &QComboBox::setCurrentIndex);
    FollowEnabled(mirrored, combo);
    // As the user's pick there: the entry becomes current and its handler runs.
    connect(combo, &QComboBox::activated, this, [mirrored](int index) {
        if (index == mirrored->currentIndex() || !mirrored->isEnabled()) return;
        mirrored->setCurrentIndex(index);
        // setCurrentIndex does not raise activated, so it is emitted by hand, after the index is
        // set, for handlers that read the box.
        emit mirrored->activated(index);
    });
    return combo;
}

// Shows an on/off entry as a list of words. `setting` is captured by reference, so it must outlive
// the combo.
QComboBox* TPanelGroup::Choice(const QString& label,
                               const settings::TSetting<settings::TWordChoice<bool>>& setting,
                               QAction* entry) {
    QComboBox* combo = Keyed(NewCombo(label, TextsOf(setting)), setting.key);
    const auto follow = [combo, entry, &setting] {
        combo->setCurrentIndex(settings::IndexOfValue(setting, entry->isChecked()));
        combo->setEnabled(entry->isEnabled());
    };
    connect(entry, &QAction::changed, combo, follow);
    follow();
    connect(combo, &QComboBox::activated, this, [entry, &setting](int index) {
        // Has(index) is tested before the choice is read. An entry is triggered only when the
        // picked value differs from its state, since triggering it toggles it: picking the word
        // for true while the entry is on does nothing.
        if (setting.Has(index) && setting.choices[index].value != entry->isChecked()) entry->trigger();
    });
    return combo;
}

QComboBox* TPanelGroup::MenuChoice(const QMenu* menu) {
    QComboBox* combo = NewCombo(TitleOf(menu), {}, menu);
    const auto refill = [combo, menu] {
        const QList<QAction*> entries = EntriesOf(menu);
        // Clearing and filling move the current index on the way; blocking the signals keeps those
        // passing values from listeners.
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const QAction* entry : entries) combo->addItem(LabelOf(entry->text()));
        for (int i = 0; i < entries.size(); ++i) {
            // An entry the device cannot take is shown, but cannot be picked; its tooltip says why.
            if (entries[i]->isEnabled()) continue;
            // QStandardItem keeps its flags under this role, and 0 clears them, so the item is
            // neither enabled nor selectable. It needs no undoing, for the next refill makes new
            // items.
            combo->setItemData(static_cast<int>(i), 0, Qt::UserRole - 1);
            if (!entries[i]->statusTip().isEmpty())
                combo->setItemData(static_cast<int>(i), entries[i]->statusTip(), Qt::ToolTipRole);
        }
        // After the filling, because adding the first item to an empty combo makes it current,
        // even when no entry is checked.
        combo->setCurrentIndex(CheckedIndex(entries));
        combo->setEnabled(menu->isEnabled() && !entries.isEmpty());
    };
    refill();
    Watch(const_cast<QMenu*>(menu), refill, combo);
    connect(combo, &QComboBox::activated, this, [menu](int index) {
        // The entries are read again at the pick, because the menu's actions may have been
        // replaced since the combo was made.
        const QList<QAction*> entries = EntriesOf(menu);
        if (index >= 0 && index < entries.size() && !entries[index]->isChecked() &&
            entries[index]->isEnabled())
            entries[index]->trigger();
    });
    return combo;
}

QCheckBox* TPanelGroup::Switch(const settings::TFlagSetting& setting, QAction* entry) {
    return Keyed(Switch(entry), setting.key);
}

QCheckBox* TPanelGroup::Switch(QAction* entry) { return Switch(LabelOf(entry->text()), entry); }

QCheckBox* TPanelGroup::Switch(const settings::TFlagSetting& setting, const QString& text, QAction* entry) {
    return Keyed(Switch(text, entry), setting.key);
}

QCheckBox* TPanelGroup::Switch(const QString& text, QAction* entry) {
    auto* box = new QCheckBox(text, this);
    box->setAccessibleName(text);
    // setChecked does not raise clicked, so following the entry never triggers it.
    const auto follow = [box, entry] {
        box->setChecked(entry->isChecked());
        box->setEnabled(entry->isEnabled());
    };
    connect(entry, &QAction::changed, box, follow);
    connect(entry, &QAction::toggled, box, follow);
    follow();
    connect(box, &QCheckBox::clicked, this, [entry, box](bool on) {
        // The box has already flipped when clicked arrives. With both off, a click gives `on` =
        // true and the entry is triggered; were the entry on already, triggering it would turn it
        // off.
        if (entry->isChecked() != on) entry->trigger();
        box->setChecked(entry->isChecked());  // an entry that stays as it was (a refusal) shows it
    });
    AddAlone(box);
    return box;
}

QPushButton* TPanelGroup::NewCommand(QAction* entry, QWidget* parent) {
    // The button keeps the entry's mnemonic mark, while the accessible name goes without it. Both
    // are read once, so a later renaming of the entry does not show here.
    auto* button = new QPushButton(entry->text(), parent);
    button->setAccessibleName(LabelOf(entry->text()));
    FollowEnabled(entry, button);
    connect(button, &QPushButton::clicked, entry, &QAction::trigger);
    return button;
}

QPushButton* TPanelGroup::Command(QAction* entry) {
    QPushButton* button = NewCommand(entry, this);
    AddAlone(button);
    return button;
}

QList<QPushButton*> TPanelGroup::Commands(const QList<QAction*>& entries) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QList<QPushButton*> buttons;
    for (QAction* entry : entries) {
        buttons << NewCommand(entry, row);
        // Equal stretch shares the row's width evenly among the buttons.
        layout->addWidget(buttons.last(), 1);
    }
    AddAlone(row);
    return buttons;
}

QPushButton* TPanelGroup::Command(QPushButton* mirrored) {
    auto* button = new QPushButton(mirrored->text(), this);
    const auto show = [button, mirrored] {
        button->setText(mirrored->text());
        button->setAccessibleName(LabelOf(mirrored->text()));
    };
    show();
    // A button has no signal for a changed text, so the text is read again at each Refresh,
    // whereas the enabled state follows at once. The mirrored button must therefore live as long
    // as the group is refreshed.
    refreshers << show;
    FollowEnabled(mirrored, button);
    connect(button, &QPushButton::clicked, mirrored, [mirrored] { mirrored->click(); });
    AddAlone(button);
    return button;
}

TLevelBox* TPanelGroup::Level(const QString& label, const settings::TRangeSetting& setting, QSlider* mirrored,
                              TLevelText text) {
    auto* box = Keyed(new TLevelBox(std::move(text), this), setting.key);
    // The range comes before the value, since a spin box clamps what it is given: within the
    // default 0 to 99, a value of 150 would become 99.
    box->setRange(setting.min, setting.max);
    box->setValue(mirrored->value());
    box->setFocusPolicy(Qt::StrongFocus);
    AddRow(label, box);
    connect(mirrored, &QSlider::valueChanged, box, [box](int value) {
        const QSignalBlocker quiet(box);
        box->setValue(value);
    });
    FollowEnabled(mirrored, box);
    // As the user's move of the slider: it goes there, and its handler runs.
    connect(box, &QSpinBox::valueChanged, this, [mirrored](int value) {
        // If the slider is at 10 and the box goes to 12, setValue moves the slider, whose
        // valueChanged writes 12 back with the box's signals blocked. setValue does not raise
        // actionTriggered, so that is emitted by hand afterwards.
        if (value == mirrored->value()) return;
        mirrored->setValue(value);
        emit mirrored->actionTriggered(QAbstractSlider::SliderMove);
    });
    return box;
}

TStepBox* TPanelGroup::Knob(const QString& label, std::string_view key, QAction* up, QAction* down,
                            std::function<QString()> shown) {
    auto* box = Keyed(new TStepBox(up, down, std::move(shown), this), key);
    box->setFocusPolicy(Qt::StrongFocus);
    AddRow(label, box);
    // Enabled while either entry is.
    const auto follow = [box, up, down] {
        // Either entry's change recomputes the state from both: were the box disabled along with
        // one entry, the other direction would be out of reach.
        box->setEnabled(up->isEnabled() || down->isEnabled());
        box->ShowAgain();
    };
    follow();
    connect(up, &QAction::changed, box, follow);
    connect(down, &QAction::changed, box, follow);
    return box;
}

QDoubleSpinBox* TPanelGroup::Number(const QString& label, const settings::TNumberSetting& setting,
                                    QDoubleSpinBox* mirrored) {
    auto* box = Keyed(new QDoubleSpinBox(this), setting.key);
    box->setRange(mirrored->minimum(), mirrored->maximum());
    box->setDecimals(mirrored->decimals());
    box->setSingleStep(mirrored->singleStep());
    box->setSuffix(mirrored->suffix());
    // Set after the range and the decimals, because the box clamps and rounds its value: with the
    // default two decimals, 0.001 would become 0.
    box->setValue(mirrored->value());
    // Typing 125 then reports one value when the entry is finished, not 1, 12 and 125 on the way.
    box->setKeyboardTracking(false);
    box->setFocusPolicy(Qt::StrongFocus);
    AddRow(label, box);
    connect(mirrored, &QDoubleSpinBox::valueChanged, box, [box](double value) {
        const QSignalBlocker quiet(box);
        box->setValue(value);
    });
    FollowEnabled(mirrored, box);
    connect(box, &QDoubleSpinBox::valueChanged, this, [mirrored, box](double value) {
        if (mirrored->isEnabled()) mirrored->setValue(value);
        // If the holder stays at 5 while the box goes to 7, this sets 5 and raises valueChanged
        // once more; the two then agree and the exchange ends.
        box->setValue(mirrored->value());  // a value its holder did not take shows what it holds
    });
    return box;
}

QLabel* TPanelGroup::Reading(const QString& label, std::function<QString()> text) {
    auto* reading = new QLabel(this);
    reading->setWordWrap(true);
    reading->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    AddRow(label, reading);
    // `text` is called at once, so what it reads must be ready when the row is made, and must stay
    // valid for each later Refresh.
    const auto show = [reading, text = std::move(text)] {
        reading->setText(text());
        reading->setAccessibleDescription(reading->text());
    };
    show();
    refreshers << show;
    return reading;
}

// Runs the closures in the order their rows were added. TInstrumentPanel::ShowStatus calls this
// only while the panel is open, so these texts may be out of date until the first status after it
// opens.
void TPanelGroup::Refresh() {
    for (const auto& refresh : refreshers) refresh();
}
