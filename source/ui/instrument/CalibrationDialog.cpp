/*
 * Turns what the user types in volts into a channel's calibration, and words calibrations for the
 * axes and the dialog. The menu object holds the calibrations and the number of channels recorded,
 * while the dialog keeps only its controls and reads the rest from the menu. Opening refreshes the
 * dialog; pressing "Calibrate" parses the text, computes an outcome, and either shows its refusal
 * or hands the calibration to the menu. The menu stores it, refreshes the dialog and emits
 * changed, in that order, so that whoever listens reads the new values.
 */
#include "CalibrationDialog.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "LabelledComboBox.h"
#include "LevelText.h"
#include "MenuActions.h"

namespace {

// Four significant digits or so: a thousandth of the value is its last decimal.
QString VoltsText(double volts) {
    // 0.5 V is read to 0.5 mV, which gives "500.0 mV".
    const TVoltsReading reading = ReadVolts(volts, volts / 1000.0, volts);
    return Decimals(reading.value, reading.decimals) + QLatin1Char(' ') + QString::fromUtf8(reading.unit);
}

}  // namespace

QString CalibrationText(const TCalibration& calibration) {
    if (!calibration.voltsPerUnit) return QStringLiteral("sample units");
    return QStringLiteral("full scale %1 peak").arg(VoltsText(FullScaleVolts(calibration)));
}

QString LevelAxisTitle(const TCalibrations& calibrations, int channelsRecorded, bool xy) {
    // Without a channel to calibrate the axis by, the title falls back to plain text, so the
    // calibration is only looked up for an index that exists.
    const std::optional<int> channel = LevelAxisChannel(calibrations, channelsRecorded, xy);
    // X-Y mode's vertical axis is channel 2's, and says so.
    if (!channel) return xy ? QStringLiteral("channel 2") : QString();
    const QString level =
        QStringLiteral("level (128 = %1)").arg(VoltsText(FullScaleVolts(calibrations[*channel])));
    return channelsRecorded == 2 ? QStringLiteral("Ch%1 %2").arg(*channel + 1).arg(level) : level;
}

QString XYChannel1Title(const TCalibrations& calibrations) {
    const QString name = QStringLiteral("channel 1");
    if (!calibrations[0].voltsPerUnit) return name;
    return QStringLiteral("%1 (128 = %2)").arg(name, VoltsText(FullScaleVolts(calibrations[0])));
}

// Judges only whether the text is a number: zero and negative values pass, and are left to the
// calibration functions to refuse.
std::optional<double> TypedVolts(const QString& typed) {
    const QString text = typed.trimmed();
    bool ok = false;
    // "1.000" is one volt, not a thousand with a group separator.
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    double volts = locale.toDouble(text, &ok);
    // Where the locale's decimal mark is a comma, "0,5" is read above and "0.5" fails there, to be
    // read here as 0.5.
    if (!ok) volts = QLocale::c().toDouble(text, &ok);
    return ok ? std::optional<double>(volts) : std::nullopt;
}

TCalibrationMenu::TCalibrationMenu(PresentRms rms, QWidget* owner)
    : QObject(owner),
      calibrateAction(
          NewMenuAction(this, QStringLiteral("Calibrate..."), QKeySequence(Qt::CTRL | Qt::Key_U))),
      presentRms(std::move(rms)),
      window(owner) {
    OnTriggered(calibrateAction, [this] { Open(); });
}

// Emits changed even when nothing differs, so a slot on that signal must not call this
// unconditionally, or the two would call each other without end.
void TCalibrationMenu::SetCalibrations(const TCalibrations& channels) {
    // What the dialog would refuse leaves its channel in sample units.
    for (size_t c = 0; c < channels.size(); ++c)
        calibrations[c] = IsSensible(channels[c]) ? channels[c] : TCalibration{};
    if (dialog) dialog->Renew();
    emit changed();
}

void TCalibrationMenu::SetCalibration(int channel, const TCalibration& calibration) {
    TCalibrations channels = calibrations;
    // Any channel number but 1 means the first channel, which keeps the index within the array.
    channels[channel == 1 ? 1 : 0] = calibration;
    SetCalibrations(channels);
}

// Calibrations are left alone here: channel 2's survives a spell of recording one channel.
void TCalibrationMenu::SetChannelsRecorded(int channels) {
    if (channels == channelsRecorded) return;
    channelsRecorded = channels;
    if (dialog) dialog->Renew();
    emit changed();
}

// One dialog serves every opening. Renewing it clears an old refusal but not the typed volts,
// which are there again next time.
void TCalibrationMenu::Open() {
    if (!dialog) dialog = new TCalibrationDialog(*this, window);
    dialog->Renew();
    dialog->open();
    dialog->raise();
}

TCalibrationDialog::TCalibrationDialog(TCalibrationMenu& owner, QWidget* parent)
    : QDialog(parent),
      channelBox(new TLabelledComboBox(QStringLiteral("Channel"), this)),
      present(new QLabel(this)),
      fullScaleWay(new QRadioButton(QStringLiteral("Full scale, volts peak:"), this)),
      fullScaleVolts(new QLineEdit(this)),
      rmsWay(new QRadioButton(QStringLiteral("The signal now present, volts RMS:"), this)),
      rmsVolts(new QLineEdit(this)),
      refusal(new QLabel(this)),
      calibrateButton(new QPushButton(QStringLiteral("Calibrate"), this)),
      noCalibrationButton(new QPushButton(QStringLiteral("No calibration"), this)),
      menu(owner) {
    setWindowTitle(QStringLiteral("Calibrate"));
    // Both radio buttons have the dialog as parent, so Qt keeps them exclusive and one way is
    // chosen from the start.
    fullScaleWay->setChecked(true);
    refusal->setWordWrap(true);
    refusal->setStyleSheet(QStringLiteral("color: #c00000"));
    refusal->hide();

    // A screen reader names each field by what it asks for.
    fullScaleVolts->setAccessibleName(QStringLiteral("Full scale, volts peak"));
    rmsVolts->setAccessibleName(QStringLiteral("The signal now present, volts RMS"));
    refusal->setAccessibleName(QStringLiteral("Refused"));
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Channel:"), channelBox);
    form->addRow(QStringLiteral("Now:"), present);
    form->addRow(fullScaleWay, fullScaleVolts);
    form->addRow(rmsWay, rmsVolts);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->addButton(calibrateButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(noCalibrationButton, QDialogButtonBox::ResetRole);
    calibrateButton->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(refusal);
    layout->addWidget(buttons);

    // Typing in a way's box chooses that way.
    connect(fullScaleVolts, &QLineEdit::textEdited, fullScaleWay, [this] { fullScaleWay->setChecked(true); });
    connect(rmsVolts, &QLineEdit::textEdited, rmsWay, [this] { rmsWay->setChecked(true); });
    // This also fires while Renew empties and refills the box, so ShowPresent must cope with a box
    // that has no entry.
    connect(channelBox, &QComboBox::currentIndexChanged, this, [this] { ShowPresent(); });
    // The buttons answer clicked, not the box's accepted: a refused value leaves the dialog open.
    connect(calibrateButton, &QPushButton::clicked, this, [this] { Calibrate(); });
    connect(noCalibrationButton, &QPushButton::clicked, this, [this] { RemoveCalibration(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TCalibrationDialog::Renew() {
    // Read before the box is cleared, which loses the choice.
    const int chosen = Channel();
    channelBox->clear();
    for (int channel = 0; channel < menu.ChannelsRecorded(); ++channel)
        channelBox->addItem(QStringLiteral("Channel %1").arg(channel + 1));
    // With channel 2 chosen (index 1) and one channel left, min(1, 0) selects channel 1.
    channelBox->setCurrentIndex(std::min(chosen, channelBox->count() - 1));
    refusal->hide();
    refusal->clear();
    ShowPresent();
}

// An empty box has index -1, taken as channel 1 so that the result can always index the
// calibrations.
int TCalibrationDialog::Channel() const { return std::max(channelBox->currentIndex(), 0); }

void TCalibrationDialog::ShowPresent() { present->setText(CalibrationText(menu.Calibrations()[Channel()])); }

void TCalibrationDialog::Refuse(const QString& reason) {
    refusal->setText(reason);
    refusal->show();
}

// Each refusal returns before anything is stored, leaving the old calibration in force and the
// dialog open.
void TCalibrationDialog::Calibrate() {
    const bool fromRms = rmsWay->isChecked();
    const std::optional<double> volts = TypedVolts((fromRms ? rmsVolts : fullScaleVolts)->text());
    if (!volts) return Refuse(QStringLiteral("Type the volts as a number, such as 0.5."));
    // The RMS is measured at this press, not when the dialog opened. A channel with nothing to
    // measure counts as 0.0, which is refused as having no signal.
    const TCalibrationOutcome outcome =
        fromRms ? CalibrateFromRms(*volts, menu.RmsOf(Channel()).value_or(0.0)) : CalibrateFullScale(*volts);
    if (!outcome.calibration) return Refuse(QString::fromStdString(outcome.refusal));
    // Storing renews this dialog while it is still open; the channel chosen is kept through that.
    menu.SetCalibration(Channel(), *outcome.calibration);
    accept();
}

void TCalibrationDialog::RemoveCalibration() {
    // An empty calibration is stored whichever way IsSensible judges it, since its replacement is
    // the same empty one.
    menu.SetCalibration(Channel(), TCalibration{});
    accept();
}
