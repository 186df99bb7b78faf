/*
 * Builds the window that sets up the two-channel function generator and switches its output, and
 * converts between its controls and plain settings values. The controls hold the state, apart from
 * the loaded wave tables and the refusal texts, which are kept per channel. A change in a control
 * runs a handler that reads the boxes anew and hands the result to the session: SendFormat for the
 * output's format, SendSettings for the rest. The rate bounds the frequencies, so the format goes
 * first where both are sent. ShowStatus works the other way, from the output to the button and the
 * status text, and a timer repeats it while it matters.
 */
#include "GeneratorWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "Session.h"
#include "Settings.h"
#include "ToneList.h"

namespace {

using generator::TWaveform;

// The size is passed along because a string_view need not end in a null character.
QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Sets a spin box as typing would, or refuses a value beyond its range.
void SetNumber(QDoubleSpinBox* box, const std::optional<double>& value, std::string_view key,
               TRefusals& refusals) {
    // An empty value means the setup does not mention this control, which is left as it is.
    if (!value) return;
    // Checked here because setValue would silently clamp the value to the range. With a box from 0
    // to 360 and one decimal, 400 leaves the box alone and reports "400 is not from 0.0 to 360.0".
    if (*value < box->minimum() || *value > box->maximum()) {
        refusals.append({key, QStringLiteral("%1 is not from %2 to %3")
                                  .arg(*value)
                                  .arg(box->minimum(), 0, 'f', box->decimals())
                                  .arg(box->maximum(), 0, 'f', box->decimals())});
        return;
    }
    // If this changes the box, its valueChanged signal runs SendSettings, so a caller need not
    // send the value itself.
    box->setValue(*value);
}

// The same rules as SetNumber, for the boxes that count whole periods.
void SetWhole(QSpinBox* box, const std::optional<int>& value, std::string_view key, TRefusals& refusals) {
    if (!value) return;
    if (*value < box->minimum() || *value > box->maximum()) {
        refusals.append(
            {key,
             QStringLiteral("%1 is not from %2 to %3").arg(*value).arg(box->minimum()).arg(box->maximum())});
        return;
    }
    box->setValue(*value);
}

// Chooses the entry of `box` whose setting's value is `value`, or refuses it.
template <typename Choice>
void SetChoice(QComboBox* box, const settings::TSetting<Choice>& setting, const std::optional<int>& value,
               std::string_view key, const QString& why, TRefusals& refusals) {
    if (!value) return;
    // Setups carry a choice's value, not its place in the list. A value not found gives a negative
    // index, which must not reach the box: setCurrentIndex(-1) would clear the selection, and the
    // readers of the box use its index to look into the table of choices.
    const int index = settings::IndexOfValue(setting, *value);
    if (index >= 0)
        box->setCurrentIndex(index);
    else
        refusals.append({key, why});
}

// Entries are added in the order of the setting's choices, so an index in the box is also an index
// into them; the code that reads the box back relies on this. The default is chosen before a
// caller can connect to the box, so making it triggers no handler.
template <typename Choice>
QComboBox* NewChoice(const settings::TSetting<Choice>& setting, const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const Choice& choice : setting.choices) box->addItem(Text(choice.text));
    box->setCurrentIndex(setting.defaultIndex);
    return box;
}

// Tells for which waveforms the shape percentage matters; ShowRows hides its row for the others.
bool HasShape(TWaveform w) {
    return w == TWaveform::Square || w == TWaveform::Triangle || w == TWaveform::Pulse;
}

}  // namespace

// The rows are built first and sent last. Handlers that read several controls, such as
// ChosenFormat and GeneratorSettings, need them all to exist, so the first sending waits until the
// whole window stands.
TGeneratorWindow::TGeneratorWindow(TSession& session, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window),
      session(session),
      // "Generator window": the trigger's "Generator" is beside it in the chart's menu.
      toggleAction(NewMenuAction(this, QStringLiteral("Generator window"),
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), true)) {
    setWindowTitle(QStringLiteral("Generator"));
    // Connected to triggered, not toggled: showEvent and hideEvent set the check mark themselves,
    // and setChecked emits toggled but not triggered, so they do not call setVisible again.
    connect(toggleAction, &QAction::triggered, this, &QWidget::setVisible);
    addAction(toggleAction);  // Ctrl+Shift+G closes it from the window itself too

    auto* layout = new QVBoxLayout(this);
    auto* channelRow = new QHBoxLayout;
    channelRow->addWidget(NewChannelGroup(0));
    channelRow->addWidget(NewChannelGroup(1));
    layout->addLayout(channelRow);

    auto* outputGroup = new QGroupBox(QStringLiteral("Output"), this);
    auto* outputForm = new QFormLayout(outputGroup);
    const auto& limit = settings::kGeneratorLevelLimit;
    levelLimit = NewNumber("levelLimit", limit.min, limit.max, limit.step, 1, QStringLiteral(" dBFS"),
                           limit.defaultValue);
    levelLimit->setToolTip(QStringLiteral("No sample the output plays goes beyond this level"));
    outputForm->addRow(QStringLiteral("Level limit"), levelLimit);
    NewOutputFormat(outputForm);
    outputButton = new QPushButton(QStringLiteral("Output on"), outputGroup);
    outputButton->setObjectName(QStringLiteral("outputOn"));
    outputButton->setCheckable(true);
    outputForm->addRow(outputButton);
    status = new QLabel(outputGroup);
    status->setObjectName(QStringLiteral("status"));
    outputForm->addRow(status);
    layout->addWidget(outputGroup);

    // ShowStatus also sets this button, with its signals blocked, so this connection carries what
    // is asked for and not the status shown.
    connect(outputButton, &QPushButton::toggled, this, &TGeneratorWindow::SetOutputOn);
    connect(&statusTicks, &QTimer::timeout, this, &TGeneratorWindow::ShowStatus);
    // The rows depend on the default waveform and burst setting, whose signals were not yet
    // connected when the defaults were set, so they are laid out by hand here.
    for (int i = 0; i < 2; ++i) ShowRows(i);
    // SendFormat returns early if the output already has the chosen format, so the settings and
    // the status are sent and shown separately after it.
    SendFormat();
    SendSettings();
    ShowStatus();
}

// Makes a number box whose changes go to the generator through SendSettings. Its name becomes the
// object name, its suffix is shown after the number.
QDoubleSpinBox* TGeneratorWindow::NewNumber(const char* name, double min, double max, double step,
                                            int decimals, const QString& suffix, double value) {
    auto* box = new QDoubleSpinBox(this);
    box->setObjectName(QString::fromLatin1(name));
    // The decimals come before the range and the value, as a spin box rounds both to the decimals
    // it has at that moment: with the default of two, 0.125 would become 0.13. The range comes
    // before the value for a like reason: the default maximum of 99.99 would cut 1000 down to it.
    box->setDecimals(decimals);
    box->setRange(min, max);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    box->setValue(value);
    box->setKeyboardTracking(false);  // a value typed in is taken when it is complete
    // Connected last, so that setting the initial value does not call SendSettings while the
    // window is still being built.
    connect(box, &QDoubleSpinBox::valueChanged, this, &TGeneratorWindow::SendSettings);
    return box;
}

// Channels count from 0 in the code and from 1 in titles and object names: channel 0 gives
// "Channel 1" and "waveform1". The form is stored first because the Add...Rows methods append to
// it.
QWidget* TGeneratorWindow::NewChannelGroup(int channel) {
    auto* group = new QGroupBox(QStringLiteral("Channel %1").arg(channel + 1), this);
    auto* form = new QFormLayout(group);
    const QString n = QString::number(channel + 1);
    TChannelControls& c = channels[channel];
    c.form = form;
    c.waveform =
        NewChoice(settings::kGeneratorWaveforms[channel], ("waveform" + n).toLatin1().constData(), group);
    // The waveform decides which rows apply, so the rows are laid out anew before the settings are
    // sent.
    connect(c.waveform, &QComboBox::currentIndexChanged, this, [this, channel] {
        ShowRows(channel);
        SendSettings();
    });
    form->addRow(QStringLiteral("Waveform"), c.waveform);
    // The frequency's upper bound is not in its setting: it is a fixed share of the sample rate.
    // The default rate serves until SendFormat or ShowStatus puts in the output's own.
    const auto& f = settings::kGeneratorFrequencies[channel];
    c.frequency = NewNumber(("frequency" + n).toLatin1().constData(), f.min,
                            generator::kGreatestFrequencyPerRate * generator::kDefaultRateHz, f.step, 3,
                            QStringLiteral(" Hz"), f.defaultValue);
    form->addRow(QStringLiteral("Frequency"), c.frequency);
    const auto& l = settings::kGeneratorLevels[channel];
    c.level = NewNumber(("level" + n).toLatin1().constData(), l.min, l.max, l.step, 1,
                        QStringLiteral(" dBFS"), l.defaultValue);
    c.level->setToolTip(QStringLiteral("The peak of the wave; for noise, that of a sine as loud"));
    form->addRow(QStringLiteral("Level"), c.level);
    const auto& o = settings::kGeneratorOffsets[channel];
    c.offset = NewNumber(("offset" + n).toLatin1().constData(), o.min, o.max, o.step, 3,
                         QStringLiteral(" FS"), o.defaultValue);
    c.offset->setToolTip(QStringLiteral("Added to every sample, in full scale"));
    form->addRow(QStringLiteral("Offset"), c.offset);
    const auto& s = settings::kGeneratorShapes[channel];
    c.shape = NewNumber(("shape" + n).toLatin1().constData(), s.min, s.max, s.step, 1, QStringLiteral(" %"),
                        s.defaultValue);
    c.shape->setToolTip(QStringLiteral("A square's duty cycle, a triangle's symmetry, a pulse's width"));
    form->addRow(QStringLiteral("Shape"), c.shape);
    // The phase is one value for the pair, channel 2 against channel 1, so its box stands in the
    // second group alone. SendSettings checks that it exists before reading the settings.
    if (channel == 1) {
        const auto& p = settings::kGeneratorPhase;
        phase = NewNumber("phase", p.min, p.max, p.step, 1, QStringLiteral("°"), p.defaultValue);
        phase->setToolTip(QStringLiteral("How far channel 2 lags channel 1"));
        form->addRow(QStringLiteral("Phase"), phase);
    }
    AddSweepRows(channel);
    AddMultitoneRows(channel);
    AddBurstRows(channel);
    // The label is made after the other rows, and SendSettings takes a missing one as the sign
    // that the channel is still being built. Keep it last.
    c.problem = new QLabel(group);
    c.problem->setObjectName(QStringLiteral("problem") + n);
    c.problem->setWordWrap(true);
    form->addRow(c.problem);
    return group;
}

// Needs the channel's form to be set. ShowRows shows these four rows for the sweep waveform and
// hides them otherwise.
void TGeneratorWindow::AddSweepRows(int channel) {
    TChannelControls& c = channels[channel];
    const QString n = QString::number(channel + 1);
    const auto& start = settings::kGeneratorSweepStarts[channel];
    c.sweepStart = NewNumber(("sweepStart" + n).toLatin1().constData(), start.min,
                             generator::kGreatestFrequencyPerRate * generator::kDefaultRateHz, start.step, 3,
                             QStringLiteral(" Hz"), start.defaultValue);
    c.form->addRow(QStringLiteral("Sweep from"), c.sweepStart);
    const auto& stop = settings::kGeneratorSweepStops[channel];
    c.sweepStop = NewNumber(("sweepStop" + n).toLatin1().constData(), stop.min,
                            generator::kGreatestFrequencyPerRate * generator::kDefaultRateHz, stop.step, 3,
                            QStringLiteral(" Hz"), stop.defaultValue);
    c.form->addRow(QStringLiteral("Sweep to"), c.sweepStop);
    const auto& seconds = settings::kGeneratorSweepDurations[channel];
    c.sweepSeconds = NewNumber(("sweepSeconds" + n).toLatin1().constData(), seconds.min, seconds.max,
                               seconds.step, 2, QStringLiteral(" s"), seconds.defaultValue);
    c.form->addRow(QStringLiteral("Sweep time"), c.sweepSeconds);
    c.sweepRepeat = new QCheckBox(QStringLiteral("Repeat the sweep"), c.form->parentWidget());
    c.sweepRepeat->setObjectName(QStringLiteral("sweepRepeat") + n);
    c.sweepRepeat->setChecked(settings::kGeneratorSweepRepeats[channel].defaultOn);
    c.sweepRepeat->setToolTip(QStringLiteral("Off: one sweep, then silence"));
    connect(c.sweepRepeat, &QCheckBox::toggled, this, &TGeneratorWindow::SendSettings);
    c.form->addRow(c.sweepRepeat);
}

void TGeneratorWindow::AddMultitoneRows(int channel) {
    TChannelControls& c = channels[channel];
    c.tones = new QLineEdit(Text(settings::kGeneratorDefaultTones), c.form->parentWidget());
    c.tones->setObjectName(QStringLiteral("tones") + QString::number(channel + 1));
    c.tones->setToolTip(QStringLiteral(
        "FREQUENCY_HZ:LEVEL_DB of each tone, apart by commas; the level against the channel's"));
    // Sent when editing ends, not at each key, so a half-typed list is not refused while it is
    // being written. Text set from code does not emit this signal, which is why Apply calls
    // SendSettings itself after setting the tones.
    connect(c.tones, &QLineEdit::editingFinished, this, &TGeneratorWindow::SendSettings);
    c.form->addRow(QStringLiteral("Tones"), c.tones);
}

void TGeneratorWindow::AddBurstRows(int channel) {
    TChannelControls& c = channels[channel];
    const QString n = QString::number(channel + 1);
    QWidget* parent = c.form->parentWidget();
    // The path and its button share one widget, so that ShowRows can hide or show both as a single
    // row of the form.
    c.fileRow = new QWidget(parent);
    auto* fileLayout = new QHBoxLayout(c.fileRow);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    c.file = new QLineEdit(c.fileRow);
    c.file->setObjectName(QStringLiteral("file") + n);
    // The path cannot be typed: LoadFile alone sets it, after a successful load, so the text names
    // the file whose table is held.
    c.file->setReadOnly(true);
    c.file->setPlaceholderText(QStringLiteral("A WAV or CSV file of one period"));
    auto* choose = new QPushButton(QStringLiteral("Choose file..."), c.fileRow);
    choose->setObjectName(QStringLiteral("chooseFile") + n);
    connect(choose, &QPushButton::clicked, this, [this, channel] { ChooseFile(channel); });
    fileLayout->addWidget(c.file, 1);
    fileLayout->addWidget(choose);
    c.form->addRow(QStringLiteral("File"), c.fileRow);

    c.burst = new QCheckBox(QStringLiteral("Burst"), parent);
    c.burst->setObjectName(QStringLiteral("burst") + n);
    c.burst->setChecked(settings::kGeneratorBursts[channel].defaultOn);
    c.burst->setToolTip(QStringLiteral("Plays periods on, then is silent for periods off, over and over"));
    // The check box also governs whether the two rows of period counts are visible.
    connect(c.burst, &QCheckBox::toggled, this, [this, channel] {
        ShowRows(channel);
        SendSettings();
    });
    c.form->addRow(c.burst);
    // Makes one of the two period counters. As in NewNumber, the value is set before the signal is
    // connected, and a typed number is taken when it is complete.
    const auto newCycles = [&](const settings::TRangeSetting& range, const QString& name) {
        auto* box = new QSpinBox(parent);
        box->setObjectName(name + n);
        box->setRange(range.min, range.max);
        box->setValue(range.defaultValue);
        box->setSuffix(QStringLiteral(" periods"));
        box->setKeyboardTracking(false);
        connect(box, &QSpinBox::valueChanged, this, &TGeneratorWindow::SendSettings);
        return box;
    };
    c.burstOn = newCycles(settings::kGeneratorBurstOn[channel], QStringLiteral("burstOn"));
    c.form->addRow(QStringLiteral("Burst on"), c.burstOn);
    c.burstOff = newCycles(settings::kGeneratorBurstOff[channel], QStringLiteral("burstOff"));
    c.form->addRow(QStringLiteral("Burst off"), c.burstOff);
}

// Shows the rows that the chosen waveform and the burst box call for, and the channel's current
// problem. It hides rows without clearing them, so their values survive a change of waveform and
// are still read and sent.
void TGeneratorWindow::ShowRows(int channel) {
    TChannelControls& c = channels[channel];
    const auto w =
        static_cast<TWaveform>(settings::kGeneratorWaveformChoices[c.waveform->currentIndex()].value);
    c.form->setRowVisible(c.shape, HasShape(w));
    for (QWidget* row : {static_cast<QWidget*>(c.sweepStart), static_cast<QWidget*>(c.sweepStop),
                         static_cast<QWidget*>(c.sweepSeconds), static_cast<QWidget*>(c.sweepRepeat)})
        c.form->setRowVisible(row, w == TWaveform::Sweep);
    c.form->setRowVisible(c.tones, w == TWaveform::Multitone);
    c.form->setRowVisible(c.fileRow, w == TWaveform::Arbitrary);
    c.form->setRowVisible(c.burstOn, c.burst->isChecked());
    c.form->setRowVisible(c.burstOff, c.burst->isChecked());
    // A problem is shown only for the waveform it concerns. For a file: with no table and no
    // refusal the user is asked to choose one; after a failed load the refusal is shown, even
    // while an earlier table is still held; after a successful load the refusal is empty and the
    // row disappears.
    const QString problem =
        w == TWaveform::Multitone ? c.tonesRefusal
        : w == TWaveform::Arbitrary
            ? (c.table || !c.fileRefusal.isEmpty() ? c.fileRefusal : QStringLiteral("Choose a file to play."))
            : QString();
    c.problem->setText(problem);
    c.form->setRowVisible(c.problem, !problem.isEmpty());
}

QString TGeneratorWindow::ProblemText(int channel) const {
    const TChannelControls& c = channels[channel];
    // Asks the form about the row rather than the label about itself: a label in a hidden window
    // counts as not visible, whereas the row's own state holds even then.
    return c.form->isRowVisible(c.problem) ? c.problem->text() : QString();
}

// Loads a wave table for a channel and returns the refusal, empty on success. A failed load keeps
// the former table and its path, so the channel goes on with what it had, and the refusal is
// remembered for ShowRows.
QString TGeneratorWindow::LoadFile(int channel, const QString& path) {
    TChannelControls& c = channels[channel];
    const generator::TWaveTableOutcome outcome = generator::LoadWaveTable(path.toStdString());
    if (outcome.table) {
        c.table = outcome.table;
        c.file->setText(path);
        c.fileRefusal.clear();
    } else {
        c.fileRefusal = Text(outcome.refusal);
    }
    ShowRows(channel);
    SendSettings();
    return outcome.table ? QString() : c.fileRefusal;
}

void TGeneratorWindow::ChooseFile(int channel) {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Arbitrary waveform"), QString(),
                                                      QStringLiteral("Waves (*.wav *.csv);;All files (*)"));
    // The path is empty when the dialog is cancelled; the file held then stays.
    if (!path.isEmpty()) LoadFile(channel, path);
}

void TGeneratorWindow::NewOutputFormat(QFormLayout* form) {
    outputSample = NewChoice(settings::kOutputSample, "outputSample", this);
    outputSample->setToolTip(QStringLiteral("16-bit samples are dithered"));
    form->addRow(QStringLiteral("Samples"), outputSample);
    outputRate = NewChoice(settings::kOutputRate, "outputRate", this);
    form->addRow(QStringLiteral("Rate"), outputRate);
    outputChannels = NewChoice(settings::kOutputChannels, "outputChannels", this);
    outputChannels->setToolTip(QStringLiteral("Mono plays channel 1"));
    form->addRow(QStringLiteral("Channels"), outputChannels);
    // Connected once all three boxes exist, because SendFormat reads all of them through
    // ChosenFormat whichever one changed.
    for (QComboBox* box : {outputSample, outputRate, outputChannels})
        connect(box, &QComboBox::currentIndexChanged, this, &TGeneratorWindow::SendFormat);
}

// Turns the three boxes' indexes into a format by way of the tables of choices. For the samples,
// value 0 is Int16 and any other is Float32.
platform::audio::OutputFormat TGeneratorWindow::ChosenFormat() const {
    platform::audio::OutputFormat format;
    format.sample = settings::kOutputSampleChoices[outputSample->currentIndex()].value == 0
                        ? platform::audio::OutputSample::Int16
                        : platform::audio::OutputSample::Float32;
    format.rateHz = static_cast<uint32_t>(settings::kOutputRateChoices[outputRate->currentIndex()].value);
    format.channels =
        static_cast<uint16_t>(settings::kOutputChannelChoices[outputChannels->currentIndex()].value);
    return format;
}

// Brings the output, the generator and the frequency bounds to the chosen format, in that order.
// Apply may change three boxes one after another, and each change comes through here, so a playing
// output can be restarted more than once.
void TGeneratorWindow::SendFormat() {
    TOutput& output = session.Output();
    if (output.Format() == ChosenFormat()) return;
    output.SetFormat(ChosenFormat());
    // The generator bounds its frequencies by the rate: it knows the new one before it is given them.
    session.FunctionGenerator().SetSampleRate(ChosenFormat().rateHz);
    const double top = generator::kGreatestFrequencyPerRate * ChosenFormat().rateHz;
    // Lowering a maximum clamps a box that stands above it, and the clamped box emits
    // valueChanged, which runs SendSettings. That is why the generator has to know the new rate by
    // now.
    for (const TChannelControls& c : channels)
        for (QDoubleSpinBox* box : {c.frequency, c.sweepStart, c.sweepStop})
            if (box) box->setMaximum(top);
    if (output.On()) {  // the stream plays one format: started again in the new one, faded out and in
        // Stopped first, because SetOutputOn starts nothing while the output is on.
        output.Stop();
        SetOutputOn(true);
    }
    ShowStatus();
}

// Reads the controls into the generator's own terms. It needs every control of both channels and
// the phase to exist.
generator::TGeneratorSettings TGeneratorWindow::GeneratorSettings() const {
    generator::TGeneratorSettings settings;
    for (int i = 0; i < 2; ++i) {
        const TChannelControls& c = channels[i];
        generator::TChannelSettings& s = settings.channels[i];
        s.waveform =
            static_cast<TWaveform>(settings::kGeneratorWaveformChoices[c.waveform->currentIndex()].value);
        s.frequencyHz = c.frequency->value();
        s.levelDbfs = c.level->value();
        s.offset = c.offset->value();
        // One percentage serves three waveforms. At 25 % and 1000 Hz the duty cycle and the
        // symmetry are both 0.25 and the pulse width is 0.25 / 1000 = 0.00025 s. The division
        // relies on the frequency box's minimum being above zero.
        s.dutyCycle = s.symmetry = c.shape->value() / 100;
        s.pulseWidthSeconds = s.dutyCycle / s.frequencyHz;
        s.sweep = {c.sweepStart->value(), c.sweepStop->value(), c.sweepSeconds->value(),
                   c.sweepRepeat->isChecked()};
        const generator::TToneListOutcome tones = generator::ReadToneList(c.tones->text().toStdString());
        if (tones.refusal.empty()) s.multitone = tones.tones;  // else none: a list half read plays nothing
        s.burst = {c.burst->isChecked(), static_cast<unsigned>(c.burstOn->value()),
                   static_cast<unsigned>(c.burstOff->value())};
        s.table = c.table;
    }
    settings.channel2PhaseDegrees = phase->value();
    return settings;
}

// Handler for nearly all the channel controls: it checks the tone lists again and then hands over
// the whole of the settings, not just the one that changed.
void TGeneratorWindow::SendSettings() {
    for (int i = 0; i < 2; ++i) {
        TChannelControls& c = channels[i];
        if (!c.tones || !c.problem) return;  // still being made
        const QString refusal = Text(generator::ReadToneList(c.tones->text().toStdString()).refusal);
        // The rows are laid out again only when the refusal differs from the one kept, so other
        // changes do not disturb the form.
        if (refusal != c.tonesRefusal) {
            c.tonesRefusal = refusal;
            ShowRows(i);
        }
    }
    generator::TFunctionGenerator& generator = session.FunctionGenerator();
    // The limit is passed on before the settings, so that new levels meet the new limit. Until its
    // box exists the default limit stands in.
    generator.SetLevelLimitDbfs(levelLimit ? levelLimit->value() : generator::kDefaultLevelLimitDbfs);
    if (phase && levelLimit) generator.SetSettings(GeneratorSettings());
}

// The controls as a setup that Apply can take back: choices by value rather than index, the shape
// in percent as shown, the tones as typed.
TGeneratorSetup TGeneratorWindow::Settings() const {
    TGeneratorSetup setup;
    for (int i = 0; i < 2; ++i) {
        const TChannelControls& c = channels[i];
        setup.waveform[i] = settings::kGeneratorWaveformChoices[c.waveform->currentIndex()].value;
        setup.frequencyHz[i] = channels[i].frequency->value();
        setup.levelDbfs[i] = channels[i].level->value();
        setup.offset[i] = channels[i].offset->value();
        setup.shapePercent[i] = channels[i].shape->value();
        setup.sweepStartHz[i] = c.sweepStart->value();
        setup.sweepStopHz[i] = c.sweepStop->value();
        setup.sweepSeconds[i] = c.sweepSeconds->value();
        setup.sweepRepeat[i] = c.sweepRepeat->isChecked();
        setup.tones[i] = c.tones->text();
        setup.burst[i] = c.burst->isChecked();
        setup.burstOn[i] = c.burstOn->value();
        setup.burstOff[i] = c.burstOff->value();
        // Left empty unless a table is held, so a setup names no file for a channel that has not
        // loaded one.
        if (c.table) setup.file[i] = c.file->text();
    }
    setup.outputSample = settings::kOutputSampleChoices[outputSample->currentIndex()].value;
    setup.outputRateHz = settings::kOutputRateChoices[outputRate->currentIndex()].value;
    setup.outputChannels = settings::kOutputChannelChoices[outputChannels->currentIndex()].value;
    setup.phaseDegrees = phase->value();
    setup.levelLimitDbfs = levelLimit->value();
    return setup;
}

// Takes what the setup holds, control by control. A refused value leaves its control as it was and
// does not stop those after it; the refusals are gathered and returned. Changes reach the
// generator through the controls' signals, so there is no sending at the end.
TRefusals TGeneratorWindow::Apply(const TGeneratorSetup& setup) {
    TRefusals refusals;
    // The format first: the rate bounds the frequencies.
    SetChoice(outputSample, settings::kOutputSample, setup.outputSample, settings::kOutputSample.key,
              QStringLiteral("no such sample format"), refusals);
    // Changing the rate runs SendFormat at once, which moves the frequency boxes' maxima.
    // SetNumber below therefore checks a frequency against the new rate, not the old one.
    SetChoice(outputRate, settings::kOutputRate, setup.outputRateHz, settings::kOutputRate.key,
              QStringLiteral("not a rate the output plays"), refusals);
    SetChoice(outputChannels, settings::kOutputChannels, setup.outputChannels, settings::kOutputChannels.key,
              QStringLiteral("the output has 1 or 2 channels"), refusals);
    for (int i = 0; i < 2; ++i) {
        TChannelControls& c = channels[i];
        SetChoice(c.waveform, settings::kGeneratorWaveforms[i], setup.waveform[i],
                  settings::kGeneratorWaveforms[i].key, QStringLiteral("no such waveform here"), refusals);
        SetNumber(channels[i].frequency, setup.frequencyHz[i], settings::kGeneratorFrequencies[i].key,
                  refusals);
        SetNumber(channels[i].level, setup.levelDbfs[i], settings::kGeneratorLevels[i].key, refusals);
        SetNumber(channels[i].offset, setup.offset[i], settings::kGeneratorOffsets[i].key, refusals);
        SetNumber(channels[i].shape, setup.shapePercent[i], settings::kGeneratorShapes[i].key, refusals);
        SetNumber(c.sweepStart, setup.sweepStartHz[i], settings::kGeneratorSweepStarts[i].key, refusals);
        SetNumber(c.sweepStop, setup.sweepStopHz[i], settings::kGeneratorSweepStops[i].key, refusals);
        SetNumber(c.sweepSeconds, setup.sweepSeconds[i], settings::kGeneratorSweepDurations[i].key, refusals);
        if (setup.sweepRepeat[i]) c.sweepRepeat->setChecked(*setup.sweepRepeat[i]);
        if (setup.tones[i]) {
            // Checked before the box is touched, so a refused list does not replace the one in
            // use.
            const std::string refusal = generator::ReadToneList(setup.tones[i]->toStdString()).refusal;
            if (refusal.empty()) {
                c.tones->setText(*setup.tones[i]);
                SendSettings();
            } else {
                refusals.append({settings::kGeneratorMultitoneKeys[i], Text(refusal)});
            }
        }
        if (setup.burst[i]) c.burst->setChecked(*setup.burst[i]);
        SetWhole(c.burstOn, setup.burstOn[i], settings::kGeneratorBurstOn[i].key, refusals);
        SetWhole(c.burstOff, setup.burstOff[i], settings::kGeneratorBurstOff[i].key, refusals);
        // A path that fails to load is both shown in the channel's group, if its waveform plays a
        // file, and returned among the refusals.
        if (setup.file[i])
            if (const QString refusal = LoadFile(i, *setup.file[i]); !refusal.isEmpty())
                refusals.append({settings::kGeneratorFileKeys[i], refusal});
    }
    SetNumber(phase, setup.phaseDegrees, settings::kGeneratorPhase.key, refusals);
    SetNumber(levelLimit, setup.levelLimitDbfs, settings::kGeneratorLevelLimit.key, refusals);
    return refusals;
}

// Takes over the waveform, frequency, level and phase; the rest of the setup stays empty, so the
// other controls keep their values. The refusals are not passed on: a value beyond a box's range
// leaves that box as it was. The output is started last, with the settings in place and the window
// open to show a failed start.
void TGeneratorWindow::PlayAtStart(const generator::TGeneratorSettings& settings) {
    TGeneratorSetup setup;
    for (int i = 0; i < 2; ++i) {
        const generator::TChannelSettings& s = settings.channels[i];
        setup.waveform[i] = static_cast<int>(s.waveform);
        setup.frequencyHz[i] = s.frequencyHz;
        setup.levelDbfs[i] = s.levelDbfs;
    }
    setup.phaseDegrees = settings.channel2PhaseDegrees;
    Apply(setup);
    show();
    SetOutputOn(true);
}

void TGeneratorWindow::SetOutputOn(bool on) {
    // Asking for the state the output already has changes nothing but the status shown. That lets
    // the button, SendFormat and PlayAtStart all call this without checking first.
    if (on && !session.Output().On()) {
        SendSettings();
        const uint32_t result = session.StartGenerator();
        // Kept in a member because ShowStatus runs again at each tick and would otherwise replace
        // the error with "Output off". The next successful start clears it.
        startFailure = result == platform::audio::WAVE_OK
                           ? QString()
                           : QStringLiteral("Output could not start (error %1)").arg(result);
    } else if (!on) {
        session.Output().Stop();
    }
    ShowStatus();
}

QString TGeneratorWindow::StatusText() const { return status->text(); }

// Shows what the output is really doing, not what was last asked of it, and decides whether the
// timer goes on.
void TGeneratorWindow::ShowStatus() {
    TOutput& output = session.Output();
    const bool on = output.On();
    {
        // After a failed start the button is still pressed though the output is off. Releasing it
        // would emit toggled and call SetOutputOn again from inside this method, so its signals
        // are held back for this one call.
        const QSignalBlocker quiet(outputButton);
        outputButton->setChecked(on);
    }
    const platform::audio::OutputFormat& format = output.Format();
    // The frequencies offered follow the output's rate.
    const double top = generator::kGreatestFrequencyPerRate * format.rateHz;
    // Compared first, so a tick that finds the same rate leaves the boxes alone. A lowered maximum
    // may clamp the frequency, which then goes out through SendSettings.
    for (const TChannelControls& c : channels)
        if (c.frequency->maximum() != top) c.frequency->setMaximum(top);
    // For example "Output on: 48000 Hz, 2 channels", or "1 channel" for mono. While off, the last
    // failure to start takes precedence over "Output off".
    QString text = on ? QStringLiteral("Output on: %1 Hz, %2 channel%3")
                            .arg(format.rateHz)
                            .arg(format.channels)
                            .arg(format.channels == 1 ? "" : "s")
                      : (startFailure.isEmpty() ? QStringLiteral("Output off") : startFailure);
    if (const uint64_t underruns = output.Underruns(); underruns > 0)
        text += QStringLiteral("  Output LOST %1").arg(underruns);
    status->setText(text);
    // The ticks run while someone looks: this window, or the panel while the output plays.
    if (on || isVisible()) {
        // An active timer is not started again: start would reset its interval, and frequent calls
        // from elsewhere would keep putting off the next tick.
        if (!statusTicks.isActive()) statusTicks.start(kStatusMs);
    } else {
        statusTicks.stop();
    }
    // Emitted at every pass, whether or not the text changed, so that whoever shows the status
    // elsewhere can follow along.
    emit statusShown();
}

// Keeps the menu entry's check mark right however the window was opened, by PlayAtStart for
// instance. The widget already counts as visible here, so ShowStatus starts the ticks.
void TGeneratorWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    toggleAction->setChecked(true);
    ShowStatus();
}

// Covers closing by the window's own button as well as by the menu. The output plays on:
// ShowStatus stops the ticks only if it is off.
void TGeneratorWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    toggleAction->setChecked(false);
    ShowStatus();
}
