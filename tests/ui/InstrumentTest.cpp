// The measuring instrument in the window: its entries in the chart's menu and their shortcuts, the
// readouts in the band above the plot, hold and single sweep driven through the window with the scripted
// sound device and the generator, the cursors dragged with the mouse, and the saved bitmap, which is as
// before while everything is off.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QValueAxis>
#include <cmath>
#include <random>

#include "CaptureFormatMenu.h"
#include "ChartBand.h"
#include "ChartImageFile.h"
#include "ChartView.h"
#include "Cursors.h"
#include "GeneratorThread.h"
#include "Instrument.h"
#include "MainFormImpl.h"
#include "Measurements.h"
#include "PainterThread.h"
#include "PhaseText.h"
#include "PlotFrame.h"
#include "ReadingStatistics.h"
#include "SampleRing.h"
#include "Session.h"
#include "StatisticsWindow.h"
#include "Trace.h"
#include "TraceView.h"
#include "WaveInThread.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/OneChannelSweep.h"
#include "support/QtPrinting.h"
#include "support/SavedBitmap.h"
#include "support/TraceRecorder.h"
#include "support/Waiting.h"

using namespace platform::audio;
using testing_support::BoxRecorder;
using testing_support::PlotOneChannel;
using testing_support::TraceRecorder;
using testing_support::WaitUntil;
using Mode = TSweepHold::Mode;

namespace {

const QString kNothing = QString::fromUtf8("—");

void Pick(QComboBox* combo, int entry) {
    combo->setCurrentIndex(entry);
    emit combo->activated(entry);
}

std::vector<int8_t> SineSweep(int count, double amplitude, double period) {
    std::vector<int8_t> sweep;
    for (int i = 0; i < count; ++i)
        sweep.push_back(static_cast<int8_t>(std::lround(amplitude * std::sin(2 * M_PI * i / period))));
    return sweep;
}

// What the sound card records for these samples: each byte is the sample plus 128.
std::vector<uint8_t> Bytes(const std::vector<int8_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int8_t s : samples) bytes.push_back(static_cast<uint8_t>(s + 128));
    return bytes;
}

// The samples on screen, which at 8 bits are whole numbers.
std::vector<int8_t> Whole(const std::vector<float>& samples) { return {samples.begin(), samples.end()}; }

std::vector<int8_t> Constant(int count, int value) {
    return std::vector<int8_t>(count, static_cast<int8_t>(value));
}

std::vector<int8_t> Join(std::vector<int8_t> a, const std::vector<int8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Samples `step` apart, wrapping at 100: never below zero.
std::vector<int8_t> Ramp(int count, int step) {
    std::vector<int8_t> ramp;
    for (int i = 0; i < count; ++i) ramp.push_back(static_cast<int8_t>(i * step % 100));
    return ramp;
}

QImage Render(QChartView* view) {
    QPixmap image(view->size());
    image.fill(Qt::white);
    static_cast<QWidget*>(view)->render(&image);
    return image.toImage().convertToFormat(QImage::Format_RGB32);
}

bool IsTraceRed(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }

// The rows between the highest and the lowest red pixel.
int RedHeight(const QImage& image) {
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsTraceRed(image.pixel(x, y))) top = std::min(top, y), bottom = std::max(bottom, y);
    return bottom - top;
}

class Instrument : public ::testing::Test {
  protected:
    void SetUp() override {
        WaveInDriver::Install(device);
        form = std::make_unique<TMainForm>();
        form->show();
        form->activateWindow();  // window-wide shortcuts need the window active
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        instrument = form->findChild<TInstrument*>();
        ASSERT_NE(instrument, nullptr);
    }
    void TearDown() override { form.reset(); }

    void Key(QKeyCombination key, QWidget* focus = nullptr) {
        QWidget* target = focus ? focus : form->Chart;
        target->setFocus();
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
    }
    QString Band() const { return form->chartBand->Line(); }
    TTrace& Trace() { return *form->trace; }
    QChart* Chart() { return form->Chart->chart(); }

    void StartAudio() {
        Pick(form->cmbSource, 0);
        QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
    }
    // Plays whole buffers of samples and waits until the painter has handed over `sweeps` more sweeps and
    // taken every sample.
    void PlayAndWait(const std::vector<int8_t>& samples, uint64_t sweeps) {
        ASSERT_EQ(samples.size() % WAVE_BUFFER_SIZE, 0u);
        const uint64_t before = Trace().SweepsHandedOver();
        ASSERT_EQ(device->Play(Bytes(samples)), 0u);
        ASSERT_TRUE(WaitUntil([&] {
            return Trace().SweepsHandedOver() == before + sweeps &&
                   form->session->Ring()->FreeSlots() == SAMPLE_BUFFER_SIZE;
        }));
    }

    std::shared_ptr<ScriptedWaveIn> device = std::make_shared<ScriptedWaveIn>();
    BoxRecorder boxes;
    std::unique_ptr<TMainForm> form;
    TInstrument* instrument = nullptr;
};

TEST_F(Instrument, TheChartMenuOffersEachFeatureWithItsShortcutAllOff) {
    struct Entry {
        const char* text;
        const char* shortcut;
        bool checkable;
    };
    const Entry entries[] = {{"Measurements", "Ctrl+M", true},
                             {"Hold", "Ctrl+H", true},
                             {"Single sweep", "Ctrl+T", true},
                             {"Cursors", "Ctrl+K", true},
                             {"Shortcuts...", "F1", false}};
    QList<QAction*> shown;
    for (QAction* a : form->chartMenu->actions())
        if (!a->isSeparator()) shown << a;
    ASSERT_GE(shown.size(), 5);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.text);
        const auto found =
            std::find_if(shown.begin(), shown.end(), [&](QAction* a) { return a->text() == e.text; });
        ASSERT_NE(found, shown.end());
        EXPECT_EQ((*found)->shortcut(), QKeySequence::fromString(QString::fromUtf8(e.shortcut)));
        EXPECT_TRUE((*found)->isShortcutVisibleInContextMenu()) << "the shortcut beside the entry";
        EXPECT_EQ((*found)->isCheckable(), e.checkable);
        EXPECT_FALSE((*found)->isChecked()) << "off at the start";
        EXPECT_TRUE(form->actions().contains(*found)) << "a shortcut of the whole window";
    }
    EXPECT_TRUE(Band().isEmpty());
    EXPECT_EQ(Trace().HoldMode(), Mode::Live);
    EXPECT_FALSE(instrument->Cursors().Shown());

    // The right button opens the menu, with a check mark on what is on.
    Key(Qt::CTRL | Qt::Key_M);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(300, 200),
                                 form->Chart->viewport()->mapToGlobal(QPoint(300, 200)));
    QApplication::sendEvent(form->Chart->viewport(), &rightClick);
    ASSERT_TRUE(WaitUntil([&] { return form->chartMenu->isVisible(); }));
    EXPECT_TRUE(instrument->measurementsAction->isChecked());
    EXPECT_FALSE(instrument->holdAction->isChecked());
    form->chartMenu->close();
}

TEST_F(Instrument, ShortcutsWorkWhicheverControlHasTheFocusAndTakeNoKeyOfTheControls) {
    QWidget* const controls[] = {
        form->Chart,          form->btnStartStop,    form->cmbSource,  form->cmbHorizResolution,
        form->cmbTriggerType, form->tkbTriggerLevel, form->bntSaveBMP, form->cmbVertResolution};
    const auto state = [&] {
        return QStringList{QString::number(form->cmbSource->currentIndex()),
                           QString::number(form->cmbHorizResolution->currentIndex()),
                           QString::number(form->cmbTriggerType->currentIndex()),
                           QString::number(form->cmbVertResolution->currentIndex()),
                           QString::number(form->tkbTriggerLevel->value()),
                           form->lblTriggerLevel->text(),
                           form->btnStartStop->text(),
                           QString::number(form->session->Painter().LastIndex())};
    };
    const QStringList before = state();
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->metaObject()->className());
        Key(Qt::CTRL | Qt::Key_M, control);
        EXPECT_TRUE(instrument->measurementsAction->isChecked());
        Key(Qt::CTRL | Qt::Key_K, control);
        EXPECT_TRUE(instrument->Cursors().Shown());
        Key(Qt::CTRL | Qt::Key_H, control);
        EXPECT_EQ(Trace().HoldMode(), Mode::Held);
        Key(Qt::CTRL | Qt::Key_T, control);
        EXPECT_EQ(Trace().HoldMode(), Mode::Armed);
        Key(Qt::CTRL | Qt::Key_T, control);
        EXPECT_EQ(Trace().HoldMode(), Mode::Live) << "Ctrl+T again disarms";
        Key(Qt::CTRL | Qt::Key_H, control);
        Key(Qt::CTRL | Qt::Key_H, control);
        EXPECT_EQ(Trace().HoldMode(), Mode::Live);
        Key(Qt::CTRL | Qt::Key_M, control);
        Key(Qt::CTRL | Qt::Key_K, control);
        EXPECT_FALSE(instrument->measurementsAction->isChecked());
        EXPECT_FALSE(instrument->Cursors().Shown());
        Key(Qt::Key_F1, control);
        ASSERT_NE(instrument->ShortcutsBox(), nullptr);
        EXPECT_TRUE(instrument->ShortcutsBox()->isVisible());
        instrument->ShortcutsBox()->close();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_EQ(state(), before) << "no control took a key";
        EXPECT_TRUE(Band().isEmpty());
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Instrument, TheShortcutBoxListsEveryEntryOfTheChartMenuAlsoThoseAddedLater) {
    auto* later = new QAction(QStringLiteral("Export..."), form.get());
    later->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    form->AddChartMenuGroup({later});
    Key(Qt::Key_F1);
    TShortcutsWindow* box = instrument->ShortcutsBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    const QString text = box->Text();
    int at = -1;
    for (const char* row : {"Ctrl+M", "Measurements", "Ctrl+H", "Hold", "Ctrl+T", "Single sweep", "Ctrl+K",
                            "Cursors", "F1", "Shortcuts", "Ctrl+E", "Export"}) {
        const int next = text.indexOf(QString::fromUtf8(row), at + 1);
        EXPECT_GT(next, at) << row << " in the menu's order, in: " << text.toStdString();
        at = std::max(at, next);
    }
    EXPECT_FALSE(text.contains(QStringLiteral("...")));
    box->close();
}

// A sweep's readings in the order of the readout.
TMeasurements Reading(std::optional<double> hz, std::optional<double> ms, double minimum, double maximum,
                      double peakToPeak, double mean, double rms, double dbfs) {
    TMeasurements m;
    m.frequencyHz = hz, m.periodMs = ms;
    m.minimum = minimum, m.maximum = maximum, m.peakToPeak = peakToPeak;
    m.mean = mean, m.rms = rms, m.dbfs = dbfs;
    return m;
}

TEST(InstrumentTexts, MeasurementsReadWithTheDigitsTheyResolveAndADashForNothing) {
    struct Case {
        const char* name;
        TMeasurements m;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Readings over whole periods, with the frequency's uncertainty: the last digit shown is the finest
    // power of ten no finer than twice the uncertainty, with at most six significant digits.
    const auto cycles = [](TMeasurements m, double uncertaintyHz) {
        m.overWholePeriods = true;
        m.frequencyUncertaintyHz = uncertaintyHz;
        return m;
    };
    const Case cases[] = {
        // Without an uncertainty: four significant digits.
        {"the generator's sine", Reading(250.0, 4.0, -80, 80, 160, 0.0, 56.1234, -4.16),
         "Freq: 250.0 Hz  Period: 4.000 ms  Pk-pk: 160  Min: -80  Max: 80  Mean: 0.0  RMS: 56.1 (-4.2 dBFS)"},
        {"a low and a high frequency", Reading(49.987, 20.0052, -3, 127, 130, -0.04, 0.26, -53.9),
         "Freq: 49.99 Hz  Period: 20.01 ms  Pk-pk: 130  Min: -3  Max: 127  Mean: 0.0  RMS: 0.3 (-53.9 dBFS)"},
        {"rounding up to a fifth digit", Reading(999.96, 1.00004, -1, 1, 2, 0.0, 1.0, -39.1),
         "Freq: 1000 Hz  Period: 1.000 ms  Pk-pk: 2  Min: -1  Max: 1  Mean: 0.0  RMS: 1.0 (-39.1 dBFS)"},
        // ±0.04 Hz: twice that is 0.08, so tenths; of 4 ms, ±0.00064 ms, twice that 0.0013: hundredths.
        {"two periods", cycles(Reading(250.0, 4.0, -80, 80, 160, 0.0, 56.1234, -4.16), 0.04),
         "Freq: 250.0 Hz  Period: 4.00 ms  Pk-pk: 160  Min: -80  Max: 80  Cycle mean: 0.0  Cycle RMS: 56.1 "
         "(-4.2 dBFS)"},
        // ±0.0003 Hz of 1234.56 Hz: thousandths, but no more than six digits; the period 0.810005 ms to
        // within 2·10⁻⁷ ms, also six digits.
        {"hundreds of periods", cycles(Reading(1234.56, 0.810005, -128, 127, 255, -0.5, 127.5, 2.97), 0.0003),
         "Freq: 1234.56 Hz  Period: 0.810005 ms  Pk-pk: 255  Min: -128  Max: 127  Cycle mean: -0.5  Cycle "
         "RMS: "
         "127.5 (3.0 dBFS)"},
        // ±30 Hz of 9512.3 Hz: twice is 60, so hundreds, 9500; the period, ±0.105127 * 30 / 9512.3 =
        // ±0.00033 ms, twice that 0.00066: thousandths.
        {"a coarse frequency", cycles(Reading(9512.3, 0.105127, -100, 100, 200, 0.0, 70.7, -5.1), 30.0),
         "Freq: 9500 Hz  Period: 0.105 ms  Pk-pk: 200  Min: -100  Max: 100  Cycle mean: 0.0  Cycle RMS: 70.7 "
         "(-5.1 dBFS)"},
        // ±1.2 Hz of 998.3 Hz: twice is 2.4, so tens, 1000 (not "998"); the period, ±1.001703 * 1.2 / 998.3 =
        // ±0.0012 ms, twice that 0.0024: hundredths.
        {"a kilohertz scattering by 1.2 Hz",
         cycles(Reading(998.3, 1.001703, -100, 100, 200, 0.0, 70.7, -5.1), 1.2),
         "Freq: 1000 Hz  Period: 1.00 ms  Pk-pk: 200  Min: -100  Max: 100  Cycle mean: 0.0  Cycle RMS: 70.7 "
         "(-5.1 dBFS)"},
        // ±50 Hz of 9803.9 Hz: twice is 100, so hundreds, 9800; the period, ±0.1020002 * 50 / 9803.9 =
        // ±0.00052 ms, twice that 0.00104: hundredths, not the microseconds of a third digit.
        {"a short period, coarsely",
         cycles(Reading(9803.9, 0.1020002, -100, 100, 200, 0.0, 70.7, -5.1), 50.0),
         "Freq: 9800 Hz  Period: 0.10 ms  Pk-pk: 200  Min: -100  Max: 100  Cycle mean: 0.0  Cycle RMS: 70.7 "
         "(-5.1 dBFS)"},
        {"silence", Reading(std::nullopt, std::nullopt, 0, 0, 0, 0.0, 0.0, -inf),
         "Freq: —  Period: —  Pk-pk: 0  Min: 0  Max: 0  Mean: 0.0  RMS: 0.0 (-∞ dBFS)"},
        {"no sweep yet", TMeasurements(),
         "Freq: —  Period: —  Pk-pk: —  Min: —  Max: —  Mean: —  RMS: — (—)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeasurementsText(c.m), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(CursorsText(2.5, 64), QString::fromUtf8("Δt: 2.50 ms  1/Δt: 400.0 Hz  ΔLevel: 64"));
    EXPECT_EQ(CursorsText(0.05, 3), QString::fromUtf8("Δt: 0.05 ms  1/Δt: 20000 Hz  ΔLevel: 3"));
    EXPECT_EQ(CursorsText(0, 0), QString::fromUtf8("Δt: 0.00 ms  1/Δt: —  ΔLevel: 0"));
}

// The cursors' readout: the times with the decimals that tell a rate's samples apart (a step of 10^-d ms no
// more than a quarter of a sample's period), the levels in sample units or volts.
TEST(InstrumentTexts, TheCursorsReadTheirTimesToTheRatesSamplesAndTheirLevelsInTheChannelsUnit) {
    struct Case {
        const char* name;
        double rateHz;
        int decimals;
    };
    const Case cases[] = {{"8000Hz", 8000, 2},   {"20000Hz", 20000, 2}, {"44100Hz", 44100, 3},
                          {"48000Hz", 48000, 3}, {"96000Hz", 96000, 3}, {"192000Hz", 192000, 3},
                          {"1MHz", 1e6, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CursorTimeDecimals(1000 / c.rateHz), c.decimals);
    }
    EXPECT_EQ(CursorReadoutText({1.0, 3.25}, {50, -50}, 1000 / 48000.0),
              QString::fromUtf8("t1: 1.000 ms  t2: 3.250 ms  Δt: 2.250 ms  1/Δt: 444.4 Hz  Level 1: 50  "
                                "Level 2: -50  ΔLevel: 100"));
    // t2 before t1: the difference is the distance between them. Full scale 1 V: 1/128 V a unit.
    EXPECT_EQ(CursorReadoutText({7.5, 2.5}, {64, -32}, 0.05, 1.0 / 128),
              QString::fromUtf8("t1: 7.50 ms  t2: 2.50 ms  Δt: 5.00 ms  1/Δt: 200.0 Hz  Level 1: 500 mV  "
                                "Level 2: -250 mV  ΔLevel: 750 mV"));
}

// The level over whole periods of one of the generator's waves, worked from its table: the same at every
// span, which the level over the sweep is not (10 ms holds two and a half periods of 250 Hz).
QString CycleLevels(int waveform) {
    const WaveTable table = TGeneratorThread::BuildWaveTables()[waveform];
    double sum = 0, squares = 0;
    for (int8_t s : table) sum += s, squares += s * s;
    const double mean = sum / WAVE_TABLE_SIZE, rms = std::sqrt(squares / WAVE_TABLE_SIZE - mean * mean);
    return QStringLiteral("Cycle mean: %1  Cycle RMS: %2 (%3 dBFS)")
        .arg(QString::number(mean, 'f', 1), QString::number(rms, 'f', 1),
             QString::number(20 * std::log10(rms * std::sqrt(2.0) / 128), 'f', 1));
}

TEST_F(Instrument, TheGeneratorsSignalsRead250HzAndTheSameLevelsAtEveryTimeSpan) {
    Key(Qt::CTRL | Qt::Key_M);
    const int lengths[] = {200, 400, 1000, 2000, 4000};
    // The decimals of the frequency grow with the periods the sweep holds: 2 or 3 crossings at 10 ms place
    // the 80-sample period to ±0.01 to ±0.014 samples (±0.03 to ±0.04 Hz: tenths); 5 crossings at 20 ms to
    // ±0.0032 (±0.01 Hz: tenths); 12 to 13 at 50 ms to ±0.0008 (±0.003 Hz: hundredths); 25 at 100 ms
    // ±0.0003 (hundredths); 50 at 200 ms ±0.0001 (±0.0003 Hz: thousandths).
    const int decimals[] = {1, 1, 2, 2, 3};
    static const QRegularExpression reading(QStringLiteral("^Freq: ([0-9.]+) Hz  Period: ([0-9.]+) ms  "));
    for (int source = 1; source <= 3; ++source) {
        Pick(form->cmbSource, source);
        QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
        for (int span = 0; span < 5; ++span) {
            SCOPED_TRACE(form->cmbSource->itemText(source).toStdString() + ", " +
                         form->cmbHorizResolution->itemText(span).toStdString());
            Pick(form->cmbHorizResolution, span);
            // The band as it stands after each plot of the new length (the first may join two lengths).
            QStringList readouts;
            auto connection = QObject::connect(&Trace(), &TTrace::changed, [&] {
                if (Trace().LastSweep().size() == static_cast<size_t>(lengths[span])) readouts << Band();
            });
            ASSERT_TRUE(WaitUntil([&] { return readouts.size() >= 4; }));
            QObject::disconnect(connection);
            for (qsizetype i = 1; i < readouts.size(); ++i) {
                const std::string text = readouts[i].toStdString();
                const QRegularExpressionMatch match = reading.match(readouts[i]);
                ASSERT_TRUE(match.hasMatch()) << text;
                EXPECT_EQ(match.captured(1).toDouble(), 250.0) << text;
                EXPECT_EQ(match.captured(1).section(QLatin1Char('.'), 1).size(), decimals[span]) << text;
                EXPECT_EQ(match.captured(2).toDouble(), 4.0) << text;
                EXPECT_TRUE(readouts[i].contains(QStringLiteral("Pk-pk: 160  Min: -80  Max: 80  "))) << text;
                EXPECT_TRUE(readouts[i].endsWith(CycleLevels(source - 1))) << text;
            }
        }
        QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return form->session->Ring()->FreeSlots() == SAMPLE_BUFFER_SIZE; }));
    }
}

TEST_F(Instrument, TheReadoutsOfRecordedSignalsAndOfNothingMeasurable) {
    Key(Qt::CTRL | Qt::Key_M);
    EXPECT_EQ(Band(), QString::fromUtf8("Freq: —  Period: —  Pk-pk: —  Min: —  Max: —  Mean: —  RMS: — (—)"))
        << "before the first sweep";
    StartAudio();  // sweeps of 100 ms, 2,000 samples
    struct Case {
        const char* name;
        std::vector<int8_t> sweep;
        const char* readout;
    };
    std::vector<int8_t> square;
    for (int i = 0; i < 2000; ++i) square.push_back(static_cast<int8_t>(i % 40 < 20 ? 50 : -50));
    // A 500 Hz square of ±50: RMS 50, 20·log10(50·√2/128) = −5.15 dBFS. Its 49 rising crossings place the
    // period to ±0.01/√(49·2400/12) = ±0.000101 samples, ±0.00025 Hz: hundredths of a hertz; of the 2 ms
    // period ±0.0000051 ms, twice which is just over 0.00001: ten-thousandths. 100 ms of a 5 Hz sine of
    // amplitude 100: half a period.
    const Case cases[] = {
        {"500 Hz square", square,
         "Freq: 500.00 Hz  Period: 2.0000 ms  Pk-pk: 100  Min: -50  Max: 50  Cycle mean: 0.0  Cycle RMS: "
         "50.0 "
         "(-5.2 dBFS)"},
        {"silence", Constant(2000, 0),
         "Freq: —  Period: —  Pk-pk: 0  Min: 0  Max: 0  Mean: 0.0  RMS: 0.0 (-∞ dBFS)"},
        {"a DC offset", Constant(2000, -7),
         "Freq: —  Period: —  Pk-pk: 0  Min: -7  Max: -7  Mean: -7.0  RMS: 0.0 (-∞ dBFS)"},
        {"half a period", SineSweep(2000, 100, 4000), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayAndWait(c.sweep, 1);
        ASSERT_EQ(Whole(Trace().LastSweep()), c.sweep);
        if (c.readout)
            EXPECT_EQ(Band(), QString::fromUtf8(c.readout));
        else
            EXPECT_TRUE(
                Band().startsWith(QString::fromUtf8("Freq: —  Period: —  Pk-pk: 100  Min: 0  Max: 100")))
                << Band().toStdString();
    }
    Key(Qt::CTRL | Qt::Key_M);
    EXPECT_TRUE(Band().isEmpty());
}

TEST_F(Instrument, HoldKeepsTheTraceWhileSamplesFlowAndRedrawsItOnANewRange) {
    StartAudio();  // sweeps of 100 ms
    const std::vector<int8_t> held = SineSweep(2000, 18, 80);
    PlayAndWait(held, 1);
    Key(Qt::CTRL | Qt::Key_H);
    EXPECT_EQ(Band(), "HOLD");
    EXPECT_TRUE(instrument->holdAction->isChecked());
    for (int i = 0; i < 5; ++i) QApplication::processEvents();  // as the save dialog's event loop would
    QTemporaryDir folder;
    const QString atHold = QDir(folder.path()).filePath("at-hold.bmp");
    SaveChartToBitmapFile(form->Chart, atHold);

    TraceRecorder recorder(*form->trace, *form->traceView);
    PlayAndWait(Join(Constant(4000, 50), Constant(2000, -50)), 3);
    Pick(form->cmbHorizResolution, 0);  // 10 ms
    PlayAndWait(Constant(2000, 60), 10);
    EXPECT_TRUE(recorder.traces.empty());
    EXPECT_EQ(Whole(Trace().LastSweep()), held);
    EXPECT_EQ(Trace().LastSweep().size(), 2000u);
    EXPECT_NEAR(form->BottomAxis()->max(), 99.95, 1e-9);
    QApplication::processEvents();
    const QString later = QDir(folder.path()).filePath("later.bmp");
    SaveChartToBitmapFile(form->Chart, later);
    EXPECT_EQ(QImage(later), QImage(atHold)) << "Save BMP... saves the held trace";

    // A new vertical range: the held ±18 sine drawn 255/40 times taller.
    const int heightOnFullRange = RedHeight(Render(form->Chart));
    Pick(form->cmbVertResolution, 0);                           // -20 -> 20
    for (int i = 0; i < 5; ++i) QApplication::processEvents();  // the chart lays out its new labels
    EXPECT_EQ(form->LeftAxis()->min(), -20);
    const int heightOnNarrowRange = RedHeight(Render(form->Chart));
    EXPECT_NEAR(static_cast<double>(heightOnNarrowRange) / heightOnFullRange, 255.0 / 40, 0.1 * 255 / 40);

    // Another source while held: the generator runs, the trace stays.
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == 1; }));
    Pick(form->cmbSource, 2);
    const uint64_t before = Trace().SweepsHandedOver();
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Trace().SweepsHandedOver() > before + 50; }));
    EXPECT_EQ(Whole(Trace().LastSweep()), held);

    Key(Qt::CTRL | Qt::Key_H);
    EXPECT_TRUE(Band().isEmpty());
    EXPECT_FALSE(instrument->holdAction->isChecked());
    ASSERT_TRUE(WaitUntil([&] { return recorder.traces.size() >= 2; }));
    EXPECT_EQ(Trace().LastSweep().size(), 200u);
    EXPECT_EQ(std::abs(Trace().LastSweep()[0]), 80) << "the generator's square";
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Instrument, TheReadoutsAndCursorsStayOnTheHeldTrace) {
    StartAudio();  // sweeps of 100 ms
    Key(Qt::CTRL | Qt::Key_M);
    PlayAndWait(SineSweep(2000, 18, 80), 1);
    Key(Qt::CTRL | Qt::Key_H);
    Key(Qt::CTRL | Qt::Key_K);
    const QString held = Band();
    EXPECT_TRUE(
        held.startsWith(QStringLiteral("HOLD   Freq: 250.00 Hz  Period: 4.0000 ms  Pk-pk: 36  Min: -18  ")))
        << held.toStdString();
    EXPECT_EQ(instrument->Cursors().Level(0), 18) << "placed on the held trace's peaks";
    EXPECT_EQ(instrument->Cursors().Level(1), -18);

    std::vector<int8_t> square;
    for (int i = 0; i < 4000; ++i) square.push_back(static_cast<int8_t>(i % 40 < 20 ? 90 : -90));
    PlayAndWait(square, 2);
    EXPECT_EQ(Band(), held);

    Key(Qt::CTRL | Qt::Key_H);
    PlayAndWait(square, 2);
    EXPECT_TRUE(Band().startsWith(QStringLiteral("Freq: 500.00 Hz  Period: 2.0000 ms  Pk-pk: 180  ")))
        << Band().toStdString();
    EXPECT_EQ(instrument->Cursors().Level(0), 18) << "the cursors stay where they were";
}

// The statistics' cells of the row named `reading`: now, smallest, mean, largest.
QStringList StatisticsRow(const TStatisticsWindow& window, const QString& reading) {
    const QTableWidget* table = window.Table();
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->verticalHeaderItem(row)->text() == reading)
            return {table->item(row, 0)->text(), table->item(row, 1)->text(), table->item(row, 2)->text(),
                    table->item(row, 3)->text()};
    ADD_FAILURE() << "no row " << reading.toStdString();
    return {};
}

TEST_F(Instrument, StatisticsKeepEachReadingsSmallestMeanAndLargestOverTheSweepsTaken) {
    StartAudio();  // sweeps of 100 ms, 2,000 samples
    // A 500 Hz square of ±a: peak-to-peak 2a, RMS a.
    const auto square = [](int a) {
        std::vector<int8_t> sweep;
        for (int i = 0; i < 2000; ++i) sweep.push_back(static_cast<int8_t>(i % 40 < 20 ? a : -a));
        return sweep;
    };
    Key(Qt::CTRL | Qt::Key_I);
    TStatisticsWindow* window = instrument->StatisticsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(instrument->statisticsAction->isChecked());
    EXPECT_FALSE(instrument->measurementsAction->isChecked()) << "the band's readouts stay as they were";
    EXPECT_TRUE(Band().isEmpty());
    EXPECT_EQ(window->SweepCount()->text(), QStringLiteral("Sweeps: 0"));

    for (int a : {20, 40, 60}) PlayAndWait(square(a), 1);
    EXPECT_EQ(window->SweepCount()->text(), QStringLiteral("Sweeps: 3"));
    // Pk-pk 40, 80, 120: mean 80. RMS 20, 40, 60: mean 40. Every sweep 500 Hz, from 49 crossings: hundredths.
    EXPECT_EQ(StatisticsRow(*window, "Pk-pk"), QStringList({"120", "40", "80", "120"}));
    EXPECT_EQ(StatisticsRow(*window, "RMS"), QStringList({"60.0", "20.0", "40.0", "60.0"}));
    EXPECT_EQ(StatisticsRow(*window, "Freq (Hz)"), QStringList({"500.00", "500.00", "500.00", "500.00"}));
    // 20·log10(a·√2/128) for a = 20, 40, 60: -13.1, -7.1, -3.6; their mean -7.9.
    EXPECT_EQ(StatisticsRow(*window, "RMS (dBFS)"), QStringList({"-3.6", "-13.1", "-7.9", "-3.6"}));

    // Held, the sweeps that pass by count for nothing; nor does a zoom's new view of the held one.
    Key(Qt::CTRL | Qt::Key_H);
    PlayAndWait(square(100), 1);
    EXPECT_EQ(window->SweepCount()->text(), QStringLiteral("Sweeps: 3"));
    Key(Qt::CTRL | Qt::Key_H);

    // Measurements switched on while the statistics run go on counting into them.
    Key(Qt::CTRL | Qt::Key_M);
    PlayAndWait(square(30), 1);
    EXPECT_EQ(window->SweepCount()->text(), QStringLiteral("Sweeps: 4"));
    EXPECT_EQ(instrument->Statistics(0).Of(TReadingStatistics::PEAK_TO_PEAK).Mean(),
              (40 + 80 + 120 + 60) / 4.0);

    Key(Qt::CTRL | Qt::SHIFT | Qt::Key_I);  // Reset statistics
    EXPECT_EQ(window->SweepCount()->text(), QStringLiteral("Sweeps: 0"));
    EXPECT_EQ(StatisticsRow(*window, "Pk-pk").mid(1), QStringList({"—", "—", "—"}));
    PlayAndWait(square(10), 1);
    EXPECT_EQ(StatisticsRow(*window, "Pk-pk"), QStringList({"20", "20", "20", "20"}));

    // Closed from its own window: the entry's check mark follows; the readouts in the band stay.
    window->reject();
    EXPECT_FALSE(instrument->statisticsAction->isChecked());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(Band().startsWith(QStringLiteral("Freq: 500.00 Hz")));
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Instrument, ASilentSweepCountsForTheRmsAndItsLevelInDbfsAlike) {
    StartAudio();  // sweeps of 100 ms, 2,000 samples
    std::vector<int8_t> square;
    for (int i = 0; i < 2000; ++i) square.push_back(static_cast<int8_t>(i % 40 < 20 ? 60 : -60));
    Key(Qt::CTRL | Qt::Key_I);
    TStatisticsWindow* window = instrument->StatisticsWindow();
    ASSERT_NE(window, nullptr);
    PlayAndWait(square, 1);
    PlayAndWait(Constant(2000, 0), 1);
    PlayAndWait(square, 1);
    EXPECT_EQ(window->SweepCount()->text(), QStringLiteral("Sweeps: 3"));
    // RMS 60, 0, 60; 20·log10(60·√2/128) = -3.6 dBFS, and the silent sweep's -∞ as the smallest and in the
    // mean.
    EXPECT_EQ(StatisticsRow(*window, "RMS"), QStringList({"60.0", "0.0", "40.0", "60.0"}));
    EXPECT_EQ(StatisticsRow(*window, "RMS (dBFS)"), QStringList({"-3.6", "-∞", "-∞", "-3.6"}));
    EXPECT_EQ(instrument->Statistics(0).Of(TReadingStatistics::DBFS).Count(),
              instrument->Statistics(0).Of(TReadingStatistics::RMS).Count());
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
}

TEST_F(Instrument, SingleSweepCatchesTheNextTriggeredSweepThenHolds) {
    Pick(form->cmbTriggerType, 1);      // rising, at level 0
    Pick(form->cmbHorizResolution, 0);  // sweeps of 200 samples
    StartAudio();
    Key(Qt::CTRL | Qt::Key_T);
    EXPECT_EQ(Band(), "ARMED");
    EXPECT_TRUE(instrument->singleSweepAction->isChecked());

    PlayAndWait(Constant(2000, -5), 10);  // no crossing
    EXPECT_EQ(Trace().HoldMode(), Mode::Armed);
    EXPECT_TRUE(Trace().LastSweep().empty());

    // A crossing 50 samples in; the sweep begins there, and eight more go by after it.
    PlayAndWait(Join(Constant(50, -5), Ramp(1950, 1)), 9);
    EXPECT_EQ(Whole(Trace().LastSweep()), Ramp(200, 1));
    EXPECT_EQ(Band(), "HOLD");
    EXPECT_TRUE(instrument->holdAction->isChecked());
    EXPECT_FALSE(instrument->singleSweepAction->isChecked());

    Key(Qt::CTRL | Qt::Key_T);  // arms again
    EXPECT_EQ(Band(), "ARMED");
    // The sweep in progress ends 50 samples in; the next begins after the arming and restarts at the
    // crossing.
    PlayAndWait(Join(Constant(100, -5), Ramp(1900, 3)), 10);
    EXPECT_EQ(Whole(Trace().LastSweep()), Ramp(200, 3));
    EXPECT_EQ(Band(), "HOLD");

    Key(Qt::CTRL | Qt::Key_H);  // resumes
    EXPECT_TRUE(Band().isEmpty());
    PlayAndWait(Constant(2000, 7), 10);
    EXPECT_EQ(Whole(Trace().LastSweep()), Constant(200, 7));
}

TEST_F(Instrument, SingleSweepWithoutTriggerTakesTheNextFullSweep) {
    Pick(form->cmbHorizResolution, 0);
    StartAudio();
    PlayAndWait(Constant(2000, 1), 10);
    Key(Qt::CTRL | Qt::Key_T);
    PlayAndWait(Join(Constant(200, 2), Constant(1800, 3)), 10);
    EXPECT_EQ(Whole(Trace().LastSweep()), Constant(200, 2));
    EXPECT_EQ(Band(), "HOLD");
}

// The cursors on a known trace: 10 ms of a sine of amplitude 50, on the range -60 -> 60 (fine enough
// for the mouse to reach every sample and every level).
class InstrumentCursors : public Instrument {
  protected:
    void SetUp() override {
        Instrument::SetUp();
        Pick(form->cmbVertResolution, 2);
        PlotOneChannel(Trace(), SineSweep(200, 50, 80));
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        Key(Qt::CTRL | Qt::Key_K);
    }
    TCursors& Cursors() { return instrument->Cursors(); }
    // From the chart's coordinates to the viewport's, where the mouse is.
    QPoint InView(QPointF chartPoint) { return form->Chart->mapFromScene(Chart()->mapToScene(chartPoint)); }
    // Where Qt's chart draws a value.
    QPoint ViewPointOf(double ms, double level) {
        return InView(Chart()->mapToPosition(QPointF(ms, level), form->traceView->Series()));
    }
    void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* viewport = form->Chart->viewport();
        QTest::mousePress(viewport, button, {}, from);
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, button, {}, to);
    }
    // Pixels of the time cursors' colour in the viewport's column x, or beside it (a line is drawn on one
    // side of a position between two pixels).
    int CursorPixelsAt(int x) {
        const QImage image = Render(form->Chart);
        int count = 0;
        for (int column = x - 1; column <= x + 1; ++column)
            for (int y = 0; y < image.height(); ++y) {
                const QRgb p = image.pixel(column + form->Chart->viewport()->x(), y);
                count += qBlue(p) > 150 && qRed(p) < 50 && qGreen(p) < 50;
            }
        return count;
    }
};

// The sine rises through 0 at samples 0, 80 and 160; the first sample has none before it, so the time cursors
// stand a period apart on the next two.
TEST_F(InstrumentCursors, SwitchedOnTheyStandAPeriodApartOnRisingCrossingsAndAtTheTracesPeaks) {
    EXPECT_EQ(Cursors().TimeSample(0), 80);
    EXPECT_EQ(Cursors().TimeSample(1), 160);
    EXPECT_EQ(Cursors().Level(0), 50);
    EXPECT_EQ(Cursors().Level(1), -50);
    EXPECT_EQ(Band(), QString::fromUtf8(
                          "t1: 4.00 ms  t2: 8.00 ms  Δt: 4.00 ms  1/Δt: 250.0 Hz  Level 1: 50  Level 2: -50  "
                          "ΔLevel: 100"));
    EXPECT_TRUE(instrument->cursorsAction->isChecked());
    // Drawn where the chart puts 4 ms.
    const int x = InView(Cursors().TimeLineAt(0)).x();
    EXPECT_NEAR(x, ViewPointOf(4.0, 0).x(), 1);
    EXPECT_GT(CursorPixelsAt(x), 50);
    EXPECT_NEAR(InView(Cursors().LevelLineAt(1)).y(), ViewPointOf(0, -50).y(), 1);
}

TEST_F(InstrumentCursors, DraggingACursorChangesTheReadout) {
    Drag(InView(Cursors().TimeLineAt(0)), ViewPointOf(1.0, 0));
    EXPECT_EQ(Cursors().TimeSample(0), 20);
    Drag(InView(Cursors().LevelLineAt(1)), ViewPointOf(5.0, 40));
    EXPECT_EQ(Cursors().Level(1), 40);
    // 8 − 1 ms, 1000/7 Hz, 50 − 40.
    EXPECT_EQ(Band(), QString::fromUtf8(
                          "t1: 1.00 ms  t2: 8.00 ms  Δt: 7.00 ms  1/Δt: 142.9 Hz  Level 1: 50  Level 2: 40  "
                          "ΔLevel: 10"));
    const int x = InView(Cursors().TimeLineAt(0)).x();
    EXPECT_NEAR(x, ViewPointOf(1.0, 0).x(), 1);
    EXPECT_GT(CursorPixelsAt(x), 50);

    // The right button is the menu's: it moves nothing.
    Drag(InView(Cursors().TimeLineAt(1)), ViewPointOf(4.0, 0), Qt::RightButton);
    EXPECT_EQ(Cursors().TimeSample(1), 160);
    // Beyond the plot area, a cursor stops at the axis' end.
    Drag(InView(Cursors().TimeLineAt(1)), ViewPointOf(12.0, 0));
    EXPECT_EQ(Cursors().TimeSample(1), 199);
}

TEST_F(InstrumentCursors, TheyStayAcrossReplotsAndKeepWithinNewRanges) {
    Cursors().SetTimeSample(0, 20);
    PlotOneChannel(Trace(), SineSweep(4000, 30, 80));  // 200 ms
    EXPECT_EQ(Cursors().TimeSample(0), 20);
    EXPECT_EQ(Cursors().Level(0), 50) << "not placed again";
    Cursors().SetTimeSample(1, 3000);  // 150 ms

    PlotOneChannel(Trace(), SineSweep(200, 30, 80));  // back to 10 ms
    EXPECT_EQ(Cursors().TimeSample(0), 20);
    EXPECT_EQ(Cursors().TimeSample(1), 199) << "150 ms kept within 0..9.95 ms";
    Pick(form->cmbVertResolution, 0);  // -20 -> 20
    EXPECT_EQ(Cursors().Level(0), 20);
    EXPECT_EQ(Cursors().Level(1), -20);
    // (199 − 20) · 0.05 ms, 1000/8.95 Hz, 20 − (−20).
    EXPECT_EQ(Band(), QString::fromUtf8(
                          "t1: 1.00 ms  t2: 9.95 ms  Δt: 8.95 ms  1/Δt: 111.7 Hz  Level 1: 20  Level 2: -20  "
                          "ΔLevel: 40"));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_NEAR(InView(Cursors().LevelLineAt(0)).y(), ViewPointOf(5.0, 20).y(), 1);
    EXPECT_NEAR(InView(Cursors().TimeLineAt(1)).x(), ViewPointOf(9.95, 0).x(), 1);

    Key(Qt::CTRL | Qt::Key_K);
    EXPECT_TRUE(Band().isEmpty());
    EXPECT_EQ(CursorPixelsAt(InView(Cursors().TimeLineAt(1)).x()), 0) << "hidden";
    Key(Qt::CTRL | Qt::Key_K);  // placed afresh
    EXPECT_EQ(Cursors().TimeSample(0), 80);
    EXPECT_EQ(Cursors().TimeSample(1), 160);
    EXPECT_EQ(Cursors().Level(0), 20) << "the trace's peak, 30, kept within the range";
    EXPECT_EQ(Cursors().Level(1), -20);
}

// The keys move the chosen pair: Alt and an arrow by a sample or a unit, with Shift by a division of the
// axis (1 ms and 20 units here); "Next cursor" chooses the other pair.
TEST_F(InstrumentCursors, TheKeysMoveTheChosenPairBySamplesUnitsAndDivisions) {
    ASSERT_EQ(Cursors().Chosen(), 0);
    ASSERT_DOUBLE_EQ(form->traceView->BottomAxis()->tickInterval(), 1.0);
    ASSERT_DOUBLE_EQ(form->traceView->LeftAxis()->tickInterval(), 20.0);
    Key(Qt::ALT | Qt::Key_Right);
    EXPECT_EQ(Cursors().TimeSample(0), 81);
    Key(Qt::ALT | Qt::SHIFT | Qt::Key_Left);
    EXPECT_EQ(Cursors().TimeSample(0), 61) << "a division, 1 ms, is 20 samples";
    Key(Qt::ALT | Qt::Key_Down);
    EXPECT_EQ(Cursors().Level(0), 49);
    Key(Qt::ALT | Qt::SHIFT | Qt::Key_Down);
    EXPECT_EQ(Cursors().Level(0), 29);
    EXPECT_EQ(Cursors().TimeSample(1), 160) << "the other pair stays";
    EXPECT_EQ(Cursors().Level(1), -50);

    Key(Qt::CTRL | Qt::SHIFT | Qt::Key_K);
    EXPECT_EQ(Cursors().Chosen(), 1);
    Key(Qt::ALT | Qt::Key_Left);
    Key(Qt::ALT | Qt::Key_Up);
    EXPECT_EQ(Cursors().TimeSample(1), 159);
    EXPECT_EQ(Cursors().Level(1), -49);
    // 159 − 61 samples, 4.90 ms; 29 − (−49).
    EXPECT_EQ(Band(), QString::fromUtf8("t1: 3.05 ms  t2: 7.95 ms  Δt: 4.90 ms  1/Δt: 204.1 Hz  Level 1: 29  "
                                        "Level 2: -49  ΔLevel: 78"));
    // At the axis' end a cursor stops.
    for (int i = 0; i < 12; ++i) Key(Qt::ALT | Qt::SHIFT | Qt::Key_Right);
    EXPECT_EQ(Cursors().TimeSample(1), 199);

    // Switched off, the keys are left to the controls.
    Key(Qt::CTRL | Qt::Key_K);
    for (QAction* action : Cursors().Actions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    for (QAction* action : Cursors().DivisionActions()) EXPECT_FALSE(action->isEnabled());
}

// Cursors set 2.25 ms apart at 20,000 Hz, then 16-bit stereo at 48,000 Hz, Start and a zoom: the lines and
// the readout say the same, and both keep the times the user set.
TEST_F(Instrument, TheCursorsReadWhatTheirLinesShowAfterAFormatChangeAndAZoom) {
    Pick(form->cmbHorizResolution, 0);  // 10 ms
    PlotOneChannel(Trace(), SineSweep(200, 50, 80));
    Key(Qt::CTRL | Qt::Key_K);
    TCursors& cursors = instrument->Cursors();
    cursors.SetTimeSample(0, 20);
    cursors.SetTimeSample(1, 65);
    ASSERT_TRUE(Band().contains(QString::fromUtf8("t1: 1.00 ms  t2: 3.25 ms  Δt: 2.25 ms")))
        << Band().toStdString();

    QAction* stereo = nullptr;
    for (QAction* entry : form->captureFormats->Menu()->actions())
        if (entry->text() == "16-bit stereo, 48,000 Hz") stereo = entry;
    ASSERT_NE(stereo, nullptr);
    stereo->trigger();
    StartAudio();
    // 10 ms sweeps of 480 frames: a 1 kHz sine on both channels, 16-bit little-endian.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 4800; ++i)
        for (int channel = 0; channel < 2; ++channel) {
            const auto value = static_cast<uint16_t>(
                static_cast<int16_t>(std::lround(12800 * std::sin(i / 48.0 * 2 * M_PI))));
            bytes.push_back(static_cast<uint8_t>(value & 0xFF));
            bytes.push_back(static_cast<uint8_t>(value >> 8));
        }
    ASSERT_EQ(device->Play(bytes), 0u);
    ASSERT_TRUE(
        WaitUntil([&] { return Trace().SampleRateHz() == 48000.0 && Trace().LastSweep().size() == 480; }));
    Key(Qt::Key_Plus);
    ASSERT_TRUE(form->traceView->Zoomed());
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    const TPlotFrame frame = form->traceView->Frame();
    const double apartMs = (cursors.TimeLineAt(1).x() - cursors.TimeLineAt(0).x()) / frame.PixelsPerMs();
    EXPECT_NEAR(apartMs, 2.25, 1e-9) << "the times kept: samples 48 and 156 at 48,000 Hz";
    EXPECT_TRUE(
        Band().contains(QString::fromUtf8("t1: 1.000 ms  t2: 3.250 ms  Δt: 2.250 ms  1/Δt: 444.4 Hz")))
        << Band().toStdString();
    // Moved by a sample at the new rate, both say 2.271 ms.
    Key(Qt::ALT | Qt::Key_Left);
    const double movedMs = (cursors.TimeLineAt(1).x() - cursors.TimeLineAt(0).x()) / frame.PixelsPerMs();
    EXPECT_NEAR(movedMs, 2.25 + 1 / 48.0, 1e-9);
    EXPECT_TRUE(Band().contains(QString::fromUtf8("Δt: 2.271 ms"))) << Band().toStdString();
}

// The saved bitmap, on one fixed trace, in windows that differ only in what was done with the instrument.
class InstrumentBitmap : public ::testing::Test {
  protected:
    static QImage SaveOf(TMainForm& form) {
        form.show();
        PlotOneChannel(*form.trace, SineSweep(4000, 100, 80));
        return SavedBitmap(form.Chart, folder);
    }
    static void Press(TMainForm& form, QKeyCombination key) {
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(form.Chart, key.key(), key.keyboardModifiers());
    }
    inline static QTemporaryDir folder;
    BoxRecorder boxes;
};

TEST_F(InstrumentBitmap, WithEverythingOffItIsTheChartAsBeforeTheInstrument) {
    TMainForm untouched;
    const QImage reference = SaveOf(untouched);

    TMainForm toggled;
    toggled.show();
    PlotOneChannel(*toggled.trace, SineSweep(4000, 60, 40));
    for (QKeyCombination key :
         {Qt::CTRL | Qt::Key_M, Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_H, Qt::CTRL | Qt::Key_T,
          Qt::CTRL | Qt::Key_M, Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_T})
        Press(toggled, key);
    ASSERT_TRUE(toggled.chartBand->Line().isEmpty());
    ASSERT_EQ(toggled.trace->HoldMode(), Mode::Live);
    EXPECT_EQ(SaveOf(toggled), reference) << "switched on and off again";

    TMainForm without;
    delete without.findChild<TInstrument*>();
    EXPECT_EQ(SaveOf(without), reference) << "a chart without the instrument";
}

TEST_F(InstrumentBitmap, TheReadoutsAreSavedAboveThePlotAreaWithoutCoveringIt) {
    // Wide enough for the readouts of a tone on one line (at the first size they break into two, as below).
    TMainForm off;
    off.resize(1200, off.height());
    const QImage reference = SaveOf(off);

    TMainForm measuring;
    const QSize firstSize = measuring.size();
    measuring.resize(1200, measuring.height());
    Press(measuring, Qt::CTRL | Qt::Key_M);
    const QImage withReadout = SaveOf(measuring);
    ASSERT_EQ(withReadout.size(), reference.size());
    const QRectF band = measuring.chartBand->Area();
    const QRectF plot = measuring.Chart->chart()->plotArea();
    ASSERT_FALSE(band.isEmpty());
    EXPECT_LE(band.bottom(), plot.top());
    // One line: the plot area stays where it was; the pixels differ only in the band's rows.
    EXPECT_EQ(plot, off.Chart->chart()->plotArea()) << measuring.chartBand->Line().toStdString();
    const QRect bandInView = measuring.Chart->mapFromScene(band)
                                 .boundingRect()
                                 .translated(measuring.Chart->viewport()->pos())
                                 .adjusted(-1, -1, 1, 1);
    int dark = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const bool inBand = bandInView.contains(x, y);
            if (!inBand) {
                ASSERT_EQ(withReadout.pixel(x, y), reference.pixel(x, y)) << x << "," << y;
            }
            dark += inBand && qGray(withReadout.pixel(x, y)) < 100;
        }
    EXPECT_GT(dark, 100) << "the readout's text is in the saved picture";

    // Everything on at the first size: two lines or more; the plot area makes room.
    measuring.resize(firstSize);
    Press(measuring, Qt::CTRL | Qt::Key_K);
    Press(measuring, Qt::CTRL | Qt::Key_H);
    SaveOf(measuring);
    const QRectF twoLines = measuring.chartBand->Area();
    const QRectF lowerPlot = measuring.Chart->chart()->plotArea();
    EXPECT_GT(twoLines.height(), band.height() * 1.5);
    EXPECT_LE(twoLines.bottom(), lowerPlot.top());
    EXPECT_GT(lowerPlot.top(), plot.top());
    EXPECT_LE(twoLines.width(), lowerPlot.width()) << "every line fits the plot's width";
}

TEST(PhaseDifferenceText, EachInTheDigitsItsUncertaintyResolvesOrADash) {
    struct Case {
        const char* name;
        std::optional<TPhaseDifference> phase;
        const char* text;
    };
    // {f (Hz), phase (°), its uncertainty, delay (ms), its uncertainty}. The last digit is no finer than
    // twice the uncertainty: 2·0.0037 = 0.0074° reads hundredths, 2·0.0103 µs = 0.021 µs tenths.
    const Case cases[] = {
        {"1 kHz, 45° behind", TPhaseDifference{1000, 45.0012, 0.0037, 45.0012 / 360, 0.0000103},
         "Phase 1→2: 45.00°  Delay 1→2: 125.0 µs"},
        // 2·0.0001° would allow ten-thousandths: a thousandth at most. The delay, of 1 ms, in ms: to 0.00001
        // ms from 2·0.0000014 ms.
        {"the generator's 250 Hz", TPhaseDifference{250, 90.00004, 0.0001, 1.0000004, 0.0000014},
         "Phase 1→2: 90.000°  Delay 1→2: 1.00000 ms"},
        // At 1 kHz 0.02° is 0.056 µs, twice which is over 0.1 µs: whole µs.
        {"ahead", TPhaseDifference{1000, -7.5, 0.02, -7.5 / 360, 0.02 / 360},
         "Phase 1→2: -7.5°  Delay 1→2: -21 µs"},
        // -179.96° to a tenth is -180.0°, which is 180.0°: channel 2 half a period behind, not ahead.
        {"about 180°", TPhaseDifference{1000, -179.96, 0.02, -179.96 / 360, 0.02 / 360},
         "Phase 1→2: 180.0°  Delay 1→2: 500 µs"},
        // 2·4.5 = 9°: tens of degrees; 2·12.5 µs = 25 µs: hundreds of µs.
        {"noisy", TPhaseDifference{1000, 42, 4.5, 42.0 / 360, 4.5 / 360},
         "Phase 1→2: 40°  Delay 1→2: 100 µs"},
        // At 50 Hz 0.01° is 0.56 µs: tens of µs; and no "-0".
        {"in phase", TPhaseDifference{50, -0.0004, 0.01, -0.0004 / 18, 0.01 / 18},
         "Phase 1→2: 0.0°  Delay 1→2: 0 µs"},
        // 5 ms at 50 Hz, to 0.0001 ms from 2·0.00003 ms.
        {"in ms from 1 ms", TPhaseDifference{50, 90.001, 0.0005, 90.001 / 18, 0.0005 / 18},
         "Phase 1→2: 90.001°  Delay 1→2: 5.0001 ms"},
        {"nothing to compare", std::nullopt, "Phase 1→2: —  Delay 1→2: —"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PhaseDifferenceText(c.phase), QString::fromUtf8(c.text));
    }
}

// Two channels of 16 bits at 48,000 Hz, chosen while stopped, with the measurements on.
class InstrumentTwoChannels : public Instrument {
  protected:
    void SetUp() override {
        Instrument::SetUp();
        ASSERT_NO_FATAL_FAILURE();
        for (QAction* entry : form->captureFormats->Menu()->actions())
            if (entry->text() == QStringLiteral("16-bit stereo, 48,000 Hz")) entry->trigger();
        Key(Qt::CTRL | Qt::Key_M);
    }
    void Plot(const std::vector<float>& one, const std::vector<float>& two) {
        Trace().Plot(TSweep{{one, two}, 48000});
    }
    QString Phase() const { return form->chartBand->Text(QStringLiteral("phase between the channels")); }
};

// `amplitude`·sin(2π·1000·t − lag) at 48,000 Hz with Gaussian noise of `noise` RMS, in 16-bit steps.
std::vector<float> Tone1kHz(int count, double amplitude, double lagDegrees, double noise, unsigned seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    std::vector<float> samples;
    for (int i = 0; i < count; ++i) {
        const double exact =
            amplitude * std::sin(2 * M_PI * i / 48 - lagDegrees * M_PI / 180) + gauss(generator);
        samples.push_back(static_cast<float>(std::round(exact * 256) / 256));
    }
    return samples;
}

TEST_F(InstrumentTwoChannels, ThePhaseAndDelayOfChannel2BehindChannel1StandOnALineOfTheirOwn) {
    // 200 ms of a 1 kHz tone of amplitude 100 at 60 dB SNR (noise 100/√2·10⁻³ RMS), channel 2 45° behind:
    // 125 µs later. Each channel's phase scatters by 10⁻³/√9600 rad, their difference by √2 times that,
    // 0.00085°: hundredths of a degree (2·0.00085 = 0.0017); the delay by 0.00085/360 ms = 0.0024 µs:
    // hundredths of a µs.
    const double noise = 100 / std::sqrt(2.0) * 1e-3;
    Plot(Tone1kHz(9600, 100, 0, noise, 1), Tone1kHz(9600, 100, 45, noise, 2));
    EXPECT_EQ(Phase(), QString::fromUtf8("Phase 1→2: 45.00°  Delay 1→2: 125.00 µs"));
    EXPECT_TRUE(Band().contains(QString::fromUtf8("Ch2 Freq: 1000.0")));
    EXPECT_TRUE(Band().endsWith(QString::fromUtf8("   Phase 1→2: 45.00°  Delay 1→2: 125.00 µs")))
        << Band().toStdString();
    // Channel 2 170° ahead: -170°, -472.22 µs.
    Plot(Tone1kHz(9600, 100, 0, noise, 3), Tone1kHz(9600, 100, -170, noise, 4));
    EXPECT_EQ(Phase(), QString::fromUtf8("Phase 1→2: -170.00°  Delay 1→2: -472.22 µs"));

    struct Case {
        const char* name;
        std::vector<float> one, two;
    };
    const Case nothing[] = {
        {"channel 1 silent: no period", std::vector<float>(9600, 0.0f), Tone1kHz(9600, 100, 45, noise, 5)},
        {"channel 2 silent", Tone1kHz(9600, 100, 0, noise, 6), std::vector<float>(9600, 0.0f)},
    };
    for (const Case& c : nothing) {
        SCOPED_TRACE(c.name);
        Plot(c.one, c.two);
        EXPECT_EQ(Phase(), QString::fromUtf8("Phase 1→2: —  Delay 1→2: —"));
    }

    // With either trace switched off, or the measurements, the line goes.
    Plot(Tone1kHz(9600, 100, 0, noise, 1), Tone1kHz(9600, 100, 45, noise, 2));
    form->captureFormats->ChannelAction(1)->trigger();
    EXPECT_TRUE(Phase().isEmpty());
    form->captureFormats->ChannelAction(1)->trigger();
    EXPECT_FALSE(Phase().isEmpty());
    Key(Qt::CTRL | Qt::Key_M);
    EXPECT_TRUE(Phase().isEmpty());
    EXPECT_EQ(Band(), QStringLiteral("Ch1   Ch2"));
}

TEST_F(InstrumentTwoChannels, TheGeneratorsChannel2ReadsAQuarterPeriodBehindAndCountsInTheStatistics) {
    Key(Qt::CTRL | Qt::Key_I);
    TStatisticsWindow* window = instrument->StatisticsWindow();
    ASSERT_NE(window, nullptr);
    Pick(form->cmbSource, 1);  // the sine
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return instrument->PhaseStatistics().Degrees().Count() >= 3; }));
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    // 100 ms sweeps: 25 periods of 192 samples, channel 2 48 samples (90°) behind, 1 ms at 250 Hz. Only the
    // rounding to 16-bit steps, q²/12 with q = 1/256, scatters the fit: each channel's phase by
    // q/√12·√(2/4800 + 2/192)/80 = 1.47·10⁻⁶ rad, the difference by 0.00012°, finer than the thousandth
    // shown at most. The delay's 0.0000013 ms from the phase and 0.0000015 ms from the period (25
    // crossings to 0.01 sample each: 0.00028 samples in 192) make 0.000002 ms: five decimals of a ms.
    EXPECT_EQ(Phase(), QString::fromUtf8("Phase 1→2: 90.000°  Delay 1→2: 1.00000 ms"));
    const TRunningStatistic& degrees = instrument->PhaseStatistics().Degrees();
    EXPECT_NEAR(*degrees.Minimum(), 90, 0.001);
    EXPECT_NEAR(*degrees.Maximum(), 90, 0.001);
    const qsizetype rows = window->Table()->rowCount();
    ASSERT_GE(rows, 2);
    EXPECT_EQ(window->Table()->verticalHeaderItem(rows - 2)->text(), QString::fromUtf8("Phase 1→2"));
    EXPECT_EQ(StatisticsRow(*window, QString::fromUtf8("Phase 1→2")),
              QStringList({"90.000°", "90.000°", "90.000°", "90.000°"}));
    EXPECT_EQ(StatisticsRow(*window, QString::fromUtf8("Delay 1→2")),
              QStringList({"1.00000 ms", "1.00000 ms", "1.00000 ms", "1.00000 ms"}));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(InstrumentLifecycle, ClosingTheWindowWhileArmedHeldOrMeasuringEndsCleanly) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        BoxRecorder boxes;
        auto form = std::make_unique<TMainForm>();
        form->show();
        TInstrument* instrument = form->findChild<TInstrument*>();
        instrument->measurementsAction->trigger();
        instrument->cursorsAction->trigger();
        (round % 2 ? instrument->holdAction : instrument->singleSweepAction)->trigger();
        if (round % 3 == 0) instrument->shortcutsAction->trigger();
        Pick(form->cmbSource, 1 + round % 3);
        Pick(form->cmbTriggerType, round % 3);
        QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
        const uint64_t before = form->trace->SweepsHandedOver();
        ASSERT_TRUE(WaitUntil([&] { return form->trace->SweepsHandedOver() > before + 3; }));
        form.reset();
        EXPECT_TRUE(boxes.boxes.empty());
    }
}

}  // namespace
