// Calibration in the window: the "Calibrate..." entry and its shortcut, the dialog's two ways and its
// refusals, and what a calibrated channel reads in volts (readouts with dBV, the cursors' level difference,
// the vertical axis' title, the CSV), and "No calibration" giving every text and the saved bitmap back as
// they were. Every expected reading is worked by hand from the samples plotted.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "CalibrationDialog.h"
#include "ChartBand.h"
#include "ChartImageFile.h"
#include "ChartView.h"
#include "Cursors.h"
#include "DataOut.h"
#include "GeneratorThread.h"
#include "Instrument.h"
#include "LevelText.h"
#include "MainFormImpl.h"
#include "Measurements.h"
#include "Trace.h"
#include "XYMode.h"
#include "support/QtPrinting.h"
#include "support/SavedBitmap.h"
#include "support/Waiting.h"
#include "support/WindowOnScriptedDevice.h"

using testing_support::WaitUntil;

namespace {

const QString kChannel1Key = QStringLiteral("measurements");
const QString kChannel2Key = QStringLiteral("measurements of channel 2");
const QString kCursorsKey = QStringLiteral("cursors");

// A square of ±`amplitude` units, `period` samples long, starting high: RMS `amplitude`, mean 0 over whole
// periods.
std::vector<float> Square(int count, float amplitude, int period) {
    std::vector<float> samples;
    for (int i = 0; i < count; ++i) samples.push_back(i % period < period / 2 ? amplitude : -amplitude);
    return samples;
}

// A sine of `amplitude` units, in 16-bit steps (1/256 of a unit), rounded alike either side of zero.
std::vector<float> Sine16(int count, double amplitude, int period) {
    std::vector<float> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(
            static_cast<float>(std::round(amplitude * std::sin(2 * M_PI * i / period) * 256) / 256));
    return samples;
}

class Volts : public testing_support::WindowOnScriptedDevice {
  protected:
    void SetUp() override {
        WindowOnScriptedDevice::SetUp();
        ASSERT_NO_FATAL_FAILURE();
        instrument = form->findChild<TInstrument*>();
        ASSERT_NE(instrument, nullptr);
    }

    void Key(QKeyCombination key) {
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->Chart->setFocus();
        QTest::keyClick(form->Chart, key.key(), key.keyboardModifiers());
    }
    void Plot(const std::vector<float>& channel1, const std::vector<float>& channel2 = {},
              double rateHz = SAMPLE_RATE_HZ) {
        form->trace->Plot(TSweep{{channel1, channel2}, rateHz});
    }
    QString Band(const QString& key) const { return form->chartBand->Text(key); }
    QString AxisTitle() const { return form->LeftAxis()->titleText(); }

    // Ctrl+U, as the user opens the dialog.
    TCalibrationDialog* OpenDialog() {
        Key(Qt::CTRL | Qt::Key_U);
        TCalibrationDialog* dialog = form->calibration->Dialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            EXPECT_TRUE(WaitUntil([&] { return dialog->isVisible(); }));
        }
        return dialog;
    }
    enum class Way { FullScale, Rms };
    // Types `volts` into the way's box for `channel` (0 or 1) and clicks "Calibrate"; the dialog, which
    // stays open on a refusal.
    TCalibrationDialog* Calibrate(int channel, Way way, const QString& volts) {
        TCalibrationDialog* dialog = OpenDialog();
        if (!dialog) return nullptr;
        dialog->channelBox->setCurrentIndex(channel);
        QLineEdit* box = way == Way::FullScale ? dialog->fullScaleVolts : dialog->rmsVolts;
        box->clear();
        QTest::keyClicks(box, volts);  // typing chooses the way
        QTest::mouseClick(dialog->calibrateButton, Qt::LeftButton);
        return dialog;
    }
    void NoCalibration(int channel) {
        TCalibrationDialog* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->channelBox->setCurrentIndex(channel);
        QTest::mouseClick(dialog->noCalibrationButton, Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
    }
    // The CSV that "Export trace as CSV..." writes.
    QByteArray Csv() {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("trace.csv"));
        form->dataOut->ExportCsvTo(path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    QImage SavedBitmap() { return ::SavedBitmap(form->Chart, folder); }
    // Two channels of 16 bits at 48,000 Hz, as the user chooses them while stopped.
    void RecordTwoChannels() {
        QAction* entry = FormatEntry(QStringLiteral("16-bit stereo, 48,000 Hz"));
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        ASSERT_EQ(form->calibration->ChannelsRecorded(), 2);
    }

    TInstrument* instrument = nullptr;
    QTemporaryDir folder;
};

TEST_F(Volts, CalibrateIsInTheChartMenuWithCtrlLAndEveryChannelStartsInSampleUnits) {
    QAction* entry = form->calibration->calibrateAction;
    EXPECT_TRUE(form->chartMenu->actions().contains(entry));
    EXPECT_EQ(entry->text(), QStringLiteral("Calibrate..."));
    EXPECT_EQ(entry->shortcut(), QKeySequence(QStringLiteral("Ctrl+U")));
    EXPECT_TRUE(entry->isShortcutVisibleInContextMenu());
    EXPECT_TRUE(form->actions().contains(entry)) << "a shortcut of the whole window";
    int sameShortcut = 0;
    for (const QAction* other : form->actions()) sameShortcut += other->shortcut() == entry->shortcut();
    EXPECT_EQ(sameShortcut, 1) << "no other entry of the window takes Ctrl+U";

    EXPECT_EQ(form->calibration->Calibrations(), TCalibrations{});
    EXPECT_EQ(form->calibration->Dialog(), nullptr) << "made when first opened";
    EXPECT_TRUE(AxisTitle().isEmpty());

    TCalibrationDialog* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->channelBox->count(), 1) << "one channel recorded";
    EXPECT_EQ(dialog->present->text(), QStringLiteral("sample units"));
    EXPECT_FALSE(dialog->refusal->isVisible());
    dialog->reject();
}

TEST_F(Volts, AFullScaleInVoltsReadsTheLevelsTheCursorsTheAxisAndTheCsvInVoltsAndNoCalibrationUndoesIt) {
    // 100 ms of a 500 Hz square of ±64 (8 bits, 20,000 Hz).
    Plot(Square(2000, 64, 40));
    Key(Qt::CTRL | Qt::Key_M);
    Key(Qt::CTRL | Qt::Key_K);
    const QString readout = QStringLiteral(
        "Freq: 500.00 Hz  Period: 2.0000 ms  Pk-pk: 128  Min: -64  Max: 64  Cycle mean: 0.0  Cycle RMS: 64.0 "
        "(-3.0 dBFS)");
    // The time cursors a period apart on the square's first two rises (samples 40 and 80, each the high
    // sample of its rise), the level cursors on its peaks.
    const QString cursors = QString::fromUtf8(
        "t1: 2.00 ms  t2: 4.00 ms  Δt: 2.00 ms  1/Δt: 500.0 Hz  Level 1: 64  Level 2: -64  ΔLevel: 128");
    ASSERT_EQ(Band(kChannel1Key), readout);
    ASSERT_EQ(Band(kCursorsKey), cursors);
    const QByteArray csv = Csv();
    ASSERT_TRUE(csv.startsWith("time_ms,sample\n0.00,64\n"));
    const QImage before = SavedBitmap();

    // Full scale 1 V: 1/128 V a unit, steps of 7.8 mV. ±64 units is ±0.5 V; the RMS, 64 units, 0.5 V, is
    // −6.0 dBV (20·log10 0.5 = −6.02).
    TCalibrationDialog* dialog = Calibrate(0, Way::FullScale, QStringLiteral("1"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(form->calibration->Calibrations()[0].voltsPerUnit.has_value());
    EXPECT_DOUBLE_EQ(*form->calibration->Calibrations()[0].voltsPerUnit, 1.0 / 128);
    EXPECT_EQ(
        Band(kChannel1Key),
        QString::fromUtf8("Freq: 500.00 Hz  Period: 2.0000 ms  Pk-pk: 1.000 V  Min: -500 mV  "
                          "Max: 500 mV  Cycle mean: 0.0 mV  Cycle RMS: 500.0 mV (-3.0 dBFS, -6.0 dBV)"));
    EXPECT_EQ(Band(kCursorsKey), QString::fromUtf8("t1: 2.00 ms  t2: 4.00 ms  Δt: 2.00 ms  1/Δt: 500.0 Hz  "
                                                   "Level 1: 500 mV  Level 2: -500 mV  ΔLevel: 1.000 V"));
    EXPECT_EQ(AxisTitle(), QStringLiteral("level (128 = 1.000 V)"));
    const QByteArray inVolts = Csv();
    EXPECT_TRUE(inVolts.startsWith("time_ms,volts\n0.00,0.5\n")) << inVolts.left(40).toStdString();
    EXPECT_TRUE(inVolts.contains("\n1.00,-0.5\n")) << "sample 20, the square's low half";
    EXPECT_NE(SavedBitmap(), before) << "the axis' title is in the picture";

    // Another sweep reads in volts too: a dragged cursor as well.
    Plot(Square(2000, 32, 40));
    instrument->Cursors().SetLevel(0, 96);
    EXPECT_TRUE(Band(kChannel1Key).contains(QStringLiteral("Pk-pk: 500 mV  Min: -250 mV  Max: 250 mV  ")))
        << Band(kChannel1Key).toStdString();
    // 96 units, 0.75 V; 96 − (−64) = 160 units, 1.25 V.
    EXPECT_EQ(Band(kCursorsKey), QString::fromUtf8("t1: 2.00 ms  t2: 4.00 ms  Δt: 2.00 ms  1/Δt: 500.0 Hz  "
                                                   "Level 1: 750 mV  Level 2: -500 mV  ΔLevel: 1.250 V"));

    // "No calibration": every text, the CSV and the picture as they were.
    instrument->Cursors().SetLevel(0, 64);
    Plot(Square(2000, 64, 40));
    NoCalibration(0);
    EXPECT_EQ(form->calibration->Calibrations(), TCalibrations{});
    EXPECT_EQ(Band(kChannel1Key), readout);
    EXPECT_EQ(Band(kCursorsKey), cursors);
    EXPECT_TRUE(AxisTitle().isEmpty());
    EXPECT_EQ(Csv(), csv);
    EXPECT_EQ(SavedBitmap(), before);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Volts, TheSignalNowPresentGivesTheScaleFromItsRmsChannelByChannel) {
    RecordTwoChannels();
    // 200 ms at 48,000 Hz: channel 1 a 250 Hz sine of amplitude 64 (RMS 64/√2 = 45.2548 units), channel 2 a
    // 500 Hz square of ±32 (RMS 32).
    Plot(Sine16(9600, 64, 192), Square(9600, 32, 96), 48000);
    Key(Qt::CTRL | Qt::Key_M);
    const QString channel2 = Band(kChannel2Key);
    ASSERT_EQ(channel2,
              QStringLiteral("Ch2 Freq: 500.000 Hz  Period: 2.00000 ms  Pk-pk: 64.000  Min: -32.000  Max: "
                             "32.000  Cycle mean: 0.000  Cycle RMS: 32.000 (-9.03 dBFS)"));

    TCalibrationDialog* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->channelBox->count(), 2) << "two channels recorded";
    dialog->reject();

    // Said to be 0.5 V RMS: 0.5/45.2548 = 0.0110485 V a unit, full scale 0.5·128/45.2548 = 1.41421 V peak.
    // Its peaks, 64 units, are 0.70711 V; a 16-bit step is 0.0110485/256 = 0.043 mV, two decimals of a mV.
    // The sine's samples are rounded to 16-bit steps, which moves its RMS by about a millionth: the
    // peak-to-peak's sixth digit is left unread.
    dialog = Calibrate(0, Way::Rms, QStringLiteral("0.5"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(form->calibration->Calibrations()[0].voltsPerUnit.has_value());
    EXPECT_NEAR(*form->calibration->Calibrations()[0].voltsPerUnit, 0.5 * std::sqrt(2.0) / 64, 1e-7);
    const QString channel1 = Band(kChannel1Key);
    // 50 periods of 192 samples: the period to ±0.0001 sample, the frequency to thousandths of a hertz.
    EXPECT_TRUE(
        channel1.startsWith(QStringLiteral("Ch1 Freq: 250.000 Hz  Period: 4.00000 ms  Pk-pk: 1.4142")))
        << channel1.toStdString();
    EXPECT_TRUE(
        channel1.endsWith(QStringLiteral(" V  Min: -707.11 mV  Max: 707.11 mV  Cycle mean: 0.00 mV  Cycle "
                                         "RMS: 500.00 mV (-6.02 dBFS, -6.02 dBV)")))
        << channel1.toStdString();
    EXPECT_EQ(Band(kChannel2Key), channel2) << "channel 2 stays in sample units";
    EXPECT_EQ(AxisTitle(), QStringLiteral("Ch1 level (128 = 1.414 V)"));
    dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->present->text(), QStringLiteral("full scale 1.414 V peak"));
    dialog->reject();

    // Channel 2 said to be 32 mV RMS: 1 mV a unit, full scale 0.128 V. Its steps are 1/256 mV, three
    // decimals; 20·log10 0.032 = −29.90 dBV.
    dialog = Calibrate(1, Way::Rms, QStringLiteral("0.032"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(
        Band(kChannel2Key),
        QString::fromUtf8("Ch2 Freq: 500.000 Hz  Period: 2.00000 ms  Pk-pk: 64.000 mV  Min: -32.000 mV  Max: "
                          "32.000 mV  Cycle mean: 0.000 mV  Cycle RMS: 32.000 mV (-9.03 dBFS, -29.90 dBV)"));
    EXPECT_EQ(AxisTitle(), QStringLiteral("Ch1 level (128 = 1.414 V)")) << "channel 1's, while it has one";
    const QList<QByteArray> lines = Csv().split('\n');
    ASSERT_GT(lines.size(), 49);
    EXPECT_EQ(lines[0], "time_ms,ch1_V,ch2_V");
    // Sample 0: channel 1 at 0, channel 2 high (32 units). Sample 48, a quarter of channel 1's period in: at
    // its peak, 64 units (0.5·√2 V); channel 2 low.
    EXPECT_EQ(lines[1], "0.0000,0,0.032");
    const QList<QByteArray> peak = lines[49].split(',');
    ASSERT_EQ(peak.size(), 3);
    EXPECT_EQ(peak[0], "1.0000");
    EXPECT_NEAR(peak[1].toDouble(), 0.5 * std::sqrt(2.0), 1e-6);
    EXPECT_EQ(peak[2], "-0.032");

    // In X-Y mode the vertical axis is channel 2's, and the horizontal one channel 1's, in its calibration.
    const QString timeTitle = form->BottomAxis()->titleText();
    Key(Qt::CTRL | Qt::Key_Y);
    ASSERT_TRUE(form->xyMode->On());
    EXPECT_EQ(AxisTitle(), QStringLiteral("Ch2 level (128 = 128.0 mV)"));
    EXPECT_EQ(form->BottomAxis()->titleText(), QStringLiteral("channel 1 (128 = 1.414 V)"));
    Key(Qt::CTRL | Qt::Key_Y);
    EXPECT_EQ(AxisTitle(), QStringLiteral("Ch1 level (128 = 1.414 V)"));
    EXPECT_EQ(form->BottomAxis()->titleText(), timeTitle);

    // Channel 1 back to sample units: the axis follows channel 2's calibration, and names it; X-Y mode's
    // horizontal axis is channel 1's in sample units.
    NoCalibration(0);
    Key(Qt::CTRL | Qt::Key_Y);
    EXPECT_EQ(form->BottomAxis()->titleText(), QStringLiteral("channel 1"));
    Key(Qt::CTRL | Qt::Key_Y);
    EXPECT_TRUE(Band(kChannel1Key).contains(QStringLiteral("Pk-pk: 128.000  Min: -64.000  Max: 64.000  ")))
        << Band(kChannel1Key).toStdString();
    EXPECT_EQ(AxisTitle(), QStringLiteral("Ch2 level (128 = 128.0 mV)"));
    EXPECT_TRUE(Csv().startsWith("time_ms,ch1,ch2_V\n0.0000,0,0.032\n"));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Volts, TheGeneratorsSineCalibratedWhileItRunsReadsItsRmsBack) {
    // The generator's 250 Hz sine: one period of its table is 80 samples, and every sweep whole periods of
    // it. Its RMS about the mean, from the table's samples.
    const WaveTable sine = TGeneratorThread::BuildWaveTables()[TGeneratorThread::WAVEFORM_SINE];
    double sum = 0, sumOfSquares = 0;
    for (const int8_t s : sine) {
        sum += s;
        sumOfSquares += s * s;
    }
    const double mean = sum / sine.size();
    const double rms = std::sqrt(sumOfSquares / sine.size() - mean * mean);
    const auto [lowest, highest] = std::minmax_element(sine.begin(), sine.end());

    form->cmbSource->setCurrentIndex(1);
    emit form->cmbSource->activated(1);
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    Key(Qt::CTRL | Qt::Key_M);
    ASSERT_TRUE(WaitUntil([&] { return Band(kChannel1Key).startsWith(QStringLiteral("Freq: 250.0")); }));
    // Said to be 0.5 V RMS: its RMS reads 0.5 V back (20·log10 0.5 = −6.0 dBV), and its peak-to-peak
    // 0.5/rms volts a unit, to the volt's three decimals that steps of 0.5/rms ≈ 9 mV tell apart.
    TCalibrationDialog* dialog = Calibrate(0, Way::Rms, QStringLiteral("0.5"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    QString readout;
    EXPECT_TRUE(WaitUntil([&] {
        readout = Band(kChannel1Key);
        return readout.contains(QStringLiteral("RMS: 500.0 mV ("));
    })) << readout.toStdString();
    EXPECT_TRUE(readout.endsWith(QStringLiteral(" dBFS, -6.0 dBV)"))) << readout.toStdString();
    const QString pkPk = readout.section(QStringLiteral("Pk-pk: "), 1).section(QStringLiteral(" V  "), 0, 0);
    EXPECT_NEAR(pkPk.toDouble(), (*highest - *lowest) * 0.5 / rms, 0.0006) << readout.toStdString();
    QTest::mouseClick(form->btnStartStop, Qt::LeftButton);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Volts, ValuesThatMakeNoSensibleCalibrationAreRefusedInTheDialogWhichStaysOpen) {
    Plot(Square(2000, 64, 40));
    struct Case {
        Way way;
        const char* typed;
        const char* reasonHolds;
    };
    const Case cases[] = {
        {Way::FullScale, "0", "above zero"},
        {Way::FullScale, "-1", "above zero"},
        {Way::FullScale, "nan", "above zero"},
        {Way::FullScale, "inf", "above zero"},
        {Way::FullScale, "20000", "between 1 µV and 10 kV"},
        {Way::FullScale, "1e-7", "between 1 µV and 10 kV"},
        {Way::FullScale, "half a volt", "as a number"},
        {Way::FullScale, "", "as a number"},
        {Way::Rms, "0", "above zero"},
        {Way::Rms, "-0.5", "above zero"},
        // 100 V RMS on an RMS of 64 units: full scale 200 V, allowed; 10 kV RMS makes 20 kV.
        {Way::Rms, "10000", "between 1 µV and 10 kV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TCalibrationDialog* dialog = Calibrate(0, c.way, QString::fromUtf8(c.typed));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible()) << "stays open";
        EXPECT_TRUE(dialog->refusal->isVisible());
        EXPECT_TRUE(dialog->refusal->text().contains(QString::fromUtf8(c.reasonHolds)))
            << dialog->refusal->text().toStdString();
        EXPECT_EQ(form->calibration->Calibrations(), TCalibrations{}) << "nothing calibrated";
        dialog->reject();
    }

    // No signal: the RMS of a flat trace is 0, and before the first sweep there is none.
    Plot(std::vector<float>(2000, 5.0f));
    TCalibrationDialog* dialog = Calibrate(0, Way::Rms, QStringLiteral("0.5"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->refusal->text().contains(QStringLiteral("RMS is 0")))
        << dialog->refusal->text().toStdString();
    // Corrected, the same dialog takes it, and opens again without the refusal.
    QTest::mouseClick(dialog->fullScaleWay, Qt::LeftButton);
    dialog->fullScaleVolts->setText(QStringLiteral("2.56"));
    QTest::mouseClick(dialog->calibrateButton, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(form->calibration->Calibrations()[0].voltsPerUnit.has_value());
    EXPECT_DOUBLE_EQ(*form->calibration->Calibrations()[0].voltsPerUnit, 0.02);
    dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->refusal->isVisible());
    EXPECT_EQ(dialog->present->text(), QStringLiteral("full scale 2.560 V peak"));
    dialog->reject();
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Volts, CalibrationsSetFromOutsideReadAsThoseOfTheDialog) {
    Plot(Square(2000, 64, 40));
    Key(Qt::CTRL | Qt::Key_M);
    TCalibrations calibrations{};
    calibrations[0].voltsPerUnit = 1.0 / 128;
    form->calibration->SetCalibrations(calibrations);
    EXPECT_TRUE(Band(kChannel1Key).contains(QStringLiteral("Pk-pk: 1.000 V  ")))
        << Band(kChannel1Key).toStdString();
    EXPECT_EQ(AxisTitle(), QStringLiteral("level (128 = 1.000 V)"));
    form->calibration->SetCalibrations(TCalibrations{});
    EXPECT_TRUE(Band(kChannel1Key).contains(QStringLiteral("Pk-pk: 128  ")))
        << Band(kChannel1Key).toStdString();
    EXPECT_TRUE(AxisTitle().isEmpty());
    // What the dialog would refuse is not taken from elsewhere either.
    calibrations[0].voltsPerUnit = -1.0;
    form->calibration->SetCalibrations(calibrations);
    EXPECT_EQ(form->calibration->Calibrations(), TCalibrations{});
    EXPECT_TRUE(AxisTitle().isEmpty());
}

TEST(VoltsTexts, CalibratedReadoutsAndCursorsReadInTheUnitOfTheirMagnitude) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        TMeasurements m;
        TLevelFormat format;
        const char* text;
    };
    const Case cases[] = {
        // 1 V full scale at 8 bits: 7.8 mV steps, averages to a tenth of that.
        {"a square of ±64 units",
         {500.0, 2.0, -64, 64, 128, 0.0, 64.0, -3.0103},
         {8, 1.0 / 128},
         "Freq: 500.0 Hz  Period: 2.000 ms  Pk-pk: 1.000 V  Min: -500 mV  Max: 500 mV  Mean: 0.0 mV  RMS: "
         "500.0 mV "
         "(-3.0 dBFS, -6.0 dBV)"},
        // 2 V full scale at 16 bits: 0.061 mV steps, five decimals of a volt or two of a millivolt. RMS 45.5
        // units is 0.7109375 V, 20·log10 of which is −2.963 dBV.
        {"16 bits",
         {1000.0, 1.0, -64.5, 64.25, 128.75, -0.125, 45.5, -8.98},
         {16, 2.0 / 128},
         "Freq: 1000 Hz  Period: 1.000 ms  Pk-pk: 2.01172 V  Min: -1.00781 V  Max: 1.00391 V  Mean: -1.95 mV "
         " RMS: "
         "710.94 mV (-8.98 dBFS, -2.96 dBV)"},
        // 1 kV full scale: 7.8 V steps. 15 units is 117.1875 V, an RMS of 2.5 units 19.53 V (25.81 dBV).
        {"a kilovolt full scale",
         {std::nullopt, std::nullopt, 10, 20, 10, 15.0, 2.5, -31.175},
         {8, 1000.0 / 128},
         "Freq: —  Period: —  Pk-pk: 78 V  Min: 78 V  Max: 156 V  Mean: 117.2 V  RMS: 19.5 V (-31.2 dBFS, "
         "25.8 dBV)"},
        {"silence",
         {std::nullopt, std::nullopt, 0, 0, 0, 0.0, 0.0, -inf},
         {8, 1.0 / 128},
         "Freq: —  Period: —  Pk-pk: 0 mV  Min: 0 mV  Max: 0 mV  Mean: 0.0 mV  RMS: 0.0 mV (-∞ dBFS, -∞ "
         "dBV)"},
        {"no sweep yet",
         {},
         {8, 1.0 / 128},
         "Freq: —  Period: —  Pk-pk: —  Min: —  Max: —  Mean: —  RMS: — (—)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeasurementsText(c.m, c.format), QString::fromUtf8(c.text));
    }
    // The level cursors stand on whole units: 64 units of 1/128 V; 3 of 10 µV/128 (0.078 µV steps); none of
    // 20 mV, in the unit of a tenth of its 2.56 V full scale.
    EXPECT_EQ(CursorsText(2.5, 64, 1.0 / 128),
              QString::fromUtf8("Δt: 2.50 ms  1/Δt: 400.0 Hz  ΔLevel: 500 mV"));
    EXPECT_EQ(CursorsText(0.05, 3, 1e-5 / 128),
              QString::fromUtf8("Δt: 0.05 ms  1/Δt: 20000 Hz  ΔLevel: 0.23 µV"));
    EXPECT_EQ(CursorsText(0, 0, 0.02), QString::fromUtf8("Δt: 0.00 ms  1/Δt: —  ΔLevel: 0 mV"));
    // Uncalibrated formats read as they always have.
    EXPECT_EQ(MeasurementsText(cases[0].m, TLevelFormat{8, {}}), MeasurementsText(cases[0].m));
    EXPECT_EQ(MeasurementsText(cases[1].m, TLevelFormat{16, {}}), MeasurementsText(cases[1].m, 16));
}

}  // namespace
