#include "GeneratorWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "Session.h"
#include "Settings.h"

namespace {

using generator::TWaveform;

QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Sets a spin box as typing would, or refuses a value beyond its range.
void SetNumber(QDoubleSpinBox* box, const std::optional<double>& value, std::string_view key,
               TRefusals& refusals) {
    if (!value) return;
    if (*value < box->minimum() || *value > box->maximum()) {
        refusals.append({key, QStringLiteral("%1 is not from %2 to %3")
                                  .arg(*value)
                                  .arg(box->minimum(), 0, 'f', box->decimals())
                                  .arg(box->maximum(), 0, 'f', box->decimals())});
        return;
    }
    box->setValue(*value);
}

}  // namespace

TGeneratorWindow::TGeneratorWindow(TSession& session, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window),
      session(session),
      toggleAction(NewMenuAction(this, QStringLiteral("Generator"),
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), true)) {
    setWindowTitle(QStringLiteral("Generator"));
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
    outputButton = new QPushButton(QStringLiteral("Output on"), outputGroup);
    outputButton->setObjectName(QStringLiteral("outputOn"));
    outputButton->setCheckable(true);
    outputForm->addRow(outputButton);
    status = new QLabel(outputGroup);
    status->setObjectName(QStringLiteral("status"));
    outputForm->addRow(status);
    layout->addWidget(outputGroup);

    connect(outputButton, &QPushButton::toggled, this, &TGeneratorWindow::SetOutputOn);
    connect(&statusTicks, &QTimer::timeout, this, &TGeneratorWindow::ShowStatus);
    SendSettings();
    ShowStatus();
}

QDoubleSpinBox* TGeneratorWindow::NewNumber(const char* name, double min, double max, double step,
                                            int decimals, const QString& suffix, double value) {
    auto* box = new QDoubleSpinBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(decimals);
    box->setRange(min, max);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    box->setValue(value);
    box->setKeyboardTracking(false);  // a value typed in is taken when it is complete
    connect(box, &QDoubleSpinBox::valueChanged, this, &TGeneratorWindow::SendSettings);
    return box;
}

QWidget* TGeneratorWindow::NewChannelGroup(int channel) {
    auto* group = new QGroupBox(QStringLiteral("Channel %1").arg(channel + 1), this);
    auto* form = new QFormLayout(group);
    const QString n = QString::number(channel + 1);
    TChannelControls& c = channels[channel];
    c.waveform = new QComboBox(group);
    c.waveform->setObjectName(QStringLiteral("waveform") + n);
    for (const auto& choice : settings::kGeneratorWaveform.choices) c.waveform->addItem(Text(choice.text));
    connect(c.waveform, &QComboBox::currentIndexChanged, this, &TGeneratorWindow::SendSettings);
    form->addRow(QStringLiteral("Waveform"), c.waveform);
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
    if (channel == 1) {
        const auto& p = settings::kGeneratorPhase;
        phase = NewNumber("phase", p.min, p.max, p.step, 1, QStringLiteral("°"), p.defaultValue);
        phase->setToolTip(QStringLiteral("How far channel 2 lags channel 1"));
        form->addRow(QStringLiteral("Phase"), phase);
    }
    return group;
}

generator::TGeneratorSettings TGeneratorWindow::GeneratorSettings() const {
    generator::TGeneratorSettings settings;
    for (int i = 0; i < 2; ++i) {
        const TChannelControls& c = channels[i];
        generator::TChannelSettings& s = settings.channels[i];
        s.waveform =
            static_cast<TWaveform>(settings::kGeneratorWaveform.choices[c.waveform->currentIndex()].value);
        s.frequencyHz = c.frequency->value();
        s.levelDbfs = c.level->value();
        s.offset = c.offset->value();
        s.dutyCycle = s.symmetry = c.shape->value() / 100;
        s.pulseWidthSeconds = s.dutyCycle / s.frequencyHz;
    }
    settings.channel2PhaseDegrees = phase->value();
    return settings;
}

void TGeneratorWindow::SendSettings() {
    generator::TFunctionGenerator& generator = session.FunctionGenerator();
    generator.SetLevelLimitDbfs(levelLimit ? levelLimit->value() : generator::kDefaultLevelLimitDbfs);
    if (phase && levelLimit) generator.SetSettings(GeneratorSettings());
}

TGeneratorSetup TGeneratorWindow::Settings() const {
    TGeneratorSetup setup;
    for (int i = 0; i < 2; ++i) {
        setup.waveform[i] = settings::kGeneratorWaveform.choices[channels[i].waveform->currentIndex()].value;
        setup.frequencyHz[i] = channels[i].frequency->value();
        setup.levelDbfs[i] = channels[i].level->value();
        setup.offset[i] = channels[i].offset->value();
        setup.shapePercent[i] = channels[i].shape->value();
    }
    setup.phaseDegrees = phase->value();
    setup.levelLimitDbfs = levelLimit->value();
    return setup;
}

TRefusals TGeneratorWindow::Apply(const TGeneratorSetup& setup) {
    TRefusals refusals;
    for (int i = 0; i < 2; ++i) {
        if (setup.waveform[i]) {
            const int index = settings::IndexOfValue(settings::kGeneratorWaveform, *setup.waveform[i]);
            if (index >= 0)
                channels[i].waveform->setCurrentIndex(index);
            else
                refusals.append(
                    {settings::kGeneratorWaveforms[i].key, QStringLiteral("no such waveform here")});
        }
        SetNumber(channels[i].frequency, setup.frequencyHz[i], settings::kGeneratorFrequencies[i].key,
                  refusals);
        SetNumber(channels[i].level, setup.levelDbfs[i], settings::kGeneratorLevels[i].key, refusals);
        SetNumber(channels[i].offset, setup.offset[i], settings::kGeneratorOffsets[i].key, refusals);
        SetNumber(channels[i].shape, setup.shapePercent[i], settings::kGeneratorShapes[i].key, refusals);
    }
    SetNumber(phase, setup.phaseDegrees, settings::kGeneratorPhase.key, refusals);
    SetNumber(levelLimit, setup.levelLimitDbfs, settings::kGeneratorLevelLimit.key, refusals);
    return refusals;
}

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
    if (on && !session.Output().On()) {
        SendSettings();
        const uint32_t result = session.StartGenerator();
        startFailure = result == platform::audio::WAVE_OK
                           ? QString()
                           : QStringLiteral("Output could not start (error %1)").arg(result);
    } else if (!on) {
        session.Output().Stop();
    }
    ShowStatus();
}

QString TGeneratorWindow::StatusText() const { return status->text(); }

void TGeneratorWindow::ShowStatus() {
    TOutput& output = session.Output();
    const bool on = output.On();
    {
        const QSignalBlocker quiet(outputButton);
        outputButton->setChecked(on);
    }
    const platform::audio::OutputFormat& format = output.Format();
    // The frequencies offered follow the output's rate.
    const double top = generator::kGreatestFrequencyPerRate * format.rateHz;
    for (const TChannelControls& c : channels)
        if (c.frequency->maximum() != top) c.frequency->setMaximum(top);
    QString text = on ? QStringLiteral("Output on: %1 Hz, %2 channel%3")
                            .arg(format.rateHz)
                            .arg(format.channels)
                            .arg(format.channels == 1 ? "" : "s")
                      : (startFailure.isEmpty() ? QStringLiteral("Output off") : startFailure);
    if (const uint64_t underruns = output.Underruns(); underruns > 0)
        text += QStringLiteral("  Output LOST %1").arg(underruns);
    status->setText(text);
}

void TGeneratorWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    toggleAction->setChecked(true);
    ShowStatus();
    statusTicks.start(kStatusMs);
}

void TGeneratorWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    toggleAction->setChecked(false);
    statusTicks.stop();
}
