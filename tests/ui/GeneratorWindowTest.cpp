// The "Generator" window on the scripted output device: closed and silent at the start, its controls reaching
// the function generator, the output turned on and off (from the window and by "Output off"), its status,
// a start that fails, --generate's start, and its settings in setups.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "GeneratorWindow.h"
#include "InstrumentPanel.h"
#include "MainFormImpl.h"
#include "OutputOff.h"
#include "Session.h"
#include "WindowSetup.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "platform/audio/ScriptedWaveOut.h"
#include "support/QtPrinting.h"
#include "support/Waiting.h"

using namespace platform::audio;
using testing_support::WaitUntil;

namespace {

// Each test builds a whole main window over scripted input and output devices and drives the
// generator through its controls. Results are read at three places: the settings the function
// generator holds, the status and problem texts of the window, and the samples the scripted output
// rendered. The output works at its own pace, so a test waits for a frame count or a state before
// it reads samples, while settings are read straight after a control changes. gtest makes a new
// fixture for each test, so device, form and temporary folder start fresh.
class GeneratorWindow : public ::testing::Test {
  protected:
    // The devices are installed before the form is made, so that whatever the form opens while it
    // is built is already scripted.
    void SetUp() override {
        WaveInDriver::Install(std::make_shared<ScriptedWaveIn>());
        WaveOutDriver::Install(output);
        form = std::make_unique<TMainForm>();
        window = form->generatorWindow;
    }
    // The form goes first, so that anything its destruction still does to the output meets the
    // scripted device; only then is the driver taken away. `window` was taken from the form and
    // must not be used after this.
    void TearDown() override {
        form.reset();
        WaveOutDriver::Install(nullptr);
    }
    // Looks a control up by its Qt object name, and the type must match too. The names end in 1 or
    // 2 for the channel, which the generator's settings count from 0: "level1" belongs to
    // channels[0]. A miss is recorded without ending the test and null is returned, so the log
    // names the control before a caller dereferences it.
    template <typename Widget>
    Widget* Find(const char* name) {
        auto* found = window->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The text must match exactly; null when no entry has it, so the caller asserts before using
    // the result.
    QAction* ChartMenuEntry(const QString& text) {
        for (QAction* entry : form->chartMenu->actions())
            if (entry->text() == text) return entry;
        return nullptr;
    }
    // The largest magnitude rendered so far, channel by channel.
    std::pair<float, float> Peaks() {
        const std::vector<float> rendered = output->Rendered();
        float peaks[2] = {0, 0};
        // Samples are interleaved, channel 1 at the even indices and channel 2 at the odd ones:
        // {0.1, -0.5, -0.3, 0.2} gives peaks of 0.3 and 0.5. This holds only while the output
        // plays two channels. The fade-in is included, but being quieter it does not raise a peak.
        for (std::size_t i = 0; i < rendered.size(); ++i)
            peaks[i % 2] = std::max(peaks[i % 2], std::fabs(rendered[i]));
        return {peaks[0], peaks[1]};
    }

    // Whether the row of `control` shows once the window is open.
    bool RowShown(QWidget* control) { return control->isVisibleTo(window); }
    // Writes `text` into a file of the test's own named `name`; its path.
    QString WriteFile(const char* name, const QByteArray& text) {
        // The file lies in the fixture's temporary folder and disappears with it.
        const QString path = files.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // The QFile closes as it goes out of scope, which flushes the text to disk before the
        // caller hands the path to a reader.
        return path;
    }

    // Removed with its contents when the fixture is destroyed. Creating it can fail, so the tests
    // that write files assert isValid() first.
    QTemporaryDir files;
    // Shared with the driver, so a test can script and read the very device the window plays on.
    std::shared_ptr<ScriptedWaveOut> output = std::make_shared<ScriptedWaveOut>();
    std::unique_ptr<TMainForm> form;
    TGeneratorWindow* window = nullptr;
};

TEST_F(GeneratorWindow, StartsClosedWithTheOutputOffAndOpensWithItsKey) {
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(form->session->Output().On());
    EXPECT_FALSE(output->Playing());
    EXPECT_EQ(window->StatusText(), "Output off");
    QAction* entry = ChartMenuEntry("Generator window");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    form->show();
    form->activateWindow();
    // A shortcut is delivered only to an active window, so the key press has to wait for the
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(window->windowTitle(), "Generator");
    EXPECT_FALSE(output->Playing());  // opening it plays nothing
    window->close();
    // The menu entry follows the window even when it is closed by other means than the entry
    // itself.
    EXPECT_FALSE(entry->isChecked());
}

TEST_F(GeneratorWindow, ItsControlsSetTheGenerator) {
    Find<QComboBox>("waveform1")->setCurrentText("Square");
    Find<QDoubleSpinBox>("frequency1")->setValue(440.125);
    Find<QDoubleSpinBox>("level1")->setValue(-12.5);
    Find<QDoubleSpinBox>("offset1")->setValue(0.1);
    Find<QDoubleSpinBox>("shape1")->setValue(25);
    Find<QComboBox>("waveform2")->setCurrentText("Pink noise");
    Find<QDoubleSpinBox>("phase")->setValue(-45);
    Find<QDoubleSpinBox>("levelLimit")->setValue(-10);
    // The output has not been turned on here: the controls reach the generator whether or not it
    // plays.
    const generator::TFunctionGenerator& g = form->session->FunctionGenerator();
    const generator::TGeneratorSettings& s = g.Settings();
    EXPECT_EQ(s.channels[0].waveform, generator::TWaveform::Square);
    EXPECT_DOUBLE_EQ(s.channels[0].frequencyHz, 440.125);
    EXPECT_DOUBLE_EQ(s.channels[0].levelDbfs, -12.5);
    EXPECT_DOUBLE_EQ(s.channels[0].offset, 0.1);
    // The control is in percent, the setting a fraction: 25 becomes 0.25.
    EXPECT_DOUBLE_EQ(s.channels[0].dutyCycle, 0.25);
    EXPECT_EQ(s.channels[1].waveform, generator::TWaveform::PinkNoise);
    EXPECT_DOUBLE_EQ(s.channel2PhaseDegrees, -45);
    // The limit is kept by the generator itself, beside the settings rather than in them.
    EXPECT_DOUBLE_EQ(g.LevelLimitDbfs(), -10);
    // The frequencies offered end at 0.49 x the output's rate.
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("frequency1")->maximum(), 0.49 * 48000);
}

TEST_F(GeneratorWindow, OutputOnPlaysWithinTheLimitAndOutputOffFadesItOut) {
    Find<QDoubleSpinBox>("level1")->setValue(-3);  // above the limit of -6 dBFS: held to it
    Find<QDoubleSpinBox>("level2")->setValue(-20);
    auto* button = Find<QPushButton>("outputOn");
    button->click();
    EXPECT_TRUE(form->session->Output().On());
    EXPECT_EQ(window->StatusText(), "Output on: 48000 Hz, 2 channels");
    // 9,600 frames are 0.2 s at 48,000 Hz, enough for the fade-in to be over and the full level to
    // have been rendered.
    ASSERT_TRUE(WaitUntil([&] { return output->Clock().frame >= 9600; }));
    const auto [left, right] = Peaks();
    // Held to -6 dBFS the peak is 0.501; the -3 dBFS asked for would give 0.708. Channel 2, at
    // 0.1, is below the limit and stays as set.
    EXPECT_NEAR(left, std::pow(10.0, -6 / 20.0), 1e-3);
    EXPECT_NEAR(right, std::pow(10.0, -20 / 20.0), 1e-3);
    // Much tighter than the check above, and on one side only: the peak may fall slightly short of
    // the limit but may pass it by no more than rounding.
    EXPECT_LE(left, std::pow(10.0, -6 / 20.0) + 1e-6);

    // "Output off", from anywhere: the button follows at the next status.
    output_off::TurnEverythingOff();
    EXPECT_FALSE(form->session->Output().On());
    // The output counts as off at once, but the device plays on until the fade-out is through, so
    // its stop has to be waited for.
    EXPECT_TRUE(WaitUntil([&] { return !output->Playing(); }));
    EXPECT_TRUE(form->session->FunctionGenerator().FadeOutEnded());
    window->show();
    EXPECT_TRUE(WaitUntil([&] { return !button->isChecked(); }));
    EXPECT_EQ(window->StatusText(), "Output off");
    // The output ended in silence.
    const std::vector<float> heard = output->Heard();
    // back() on an empty vector is undefined, hence the fatal check before it.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), 0.0f);

    // On again from the window, and off from its button.
    button->click();
    // The same button turns the output on and off, and On() follows each click without a wait.
    EXPECT_TRUE(form->session->Output().On());
    button->click();
    EXPECT_FALSE(form->session->Output().On());
    EXPECT_TRUE(WaitUntil([&] { return !output->Playing(); }));
}

TEST_F(GeneratorWindow, AStartThatFailsIsShownAndLeavesTheButtonOff) {
    // Only the next start fails, so the second click below finds a working device.
    output->FailNextStart(WAVE_BAD_DEVICE);
    auto* button = Find<QPushButton>("outputOn");
    button->click();
    EXPECT_FALSE(form->session->Output().On());
    // The click itself checks the button, so the window has to uncheck it again after the failure;
    // otherwise the next click would ask for off instead of on.
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(window->StatusText().startsWith("Output could not start"))
        << window->StatusText().toStdString();
    button->click();
    EXPECT_TRUE(form->session->Output().On());
    EXPECT_EQ(window->StatusText(), "Output on: 48000 Hz, 2 channels");
}

TEST_F(GeneratorWindow, UnderrunsShowAsOutputLost) {
    Find<QPushButton>("outputOn")->click();
    window->show();
    // While the renderer is held no new samples reach the device, which then runs out of them. It
    // is released as soon as one underrun is counted, and the loss must still show afterwards.
    output->HoldRenderer(true);
    ASSERT_TRUE(WaitUntil([&] { return output->Underruns() >= 1; }));
    output->HoldRenderer(false);
    EXPECT_TRUE(WaitUntil([&] { return window->StatusText().contains("Output LOST 1"); }))
        << window->StatusText().toStdString();
}

TEST_F(GeneratorWindow, GenerateAtStartPlaysBothChannelsAndShowsTheWindow) {
    generator::TChannelSettings dc;
    dc.waveform = generator::TWaveform::Dc;
    // DC has no pitch, but its frequency must still be carried over, as the check of channel 2
    // below shows; a burst of DC counts its periods by it.
    dc.frequencyHz = 250;
    dc.levelDbfs = -12;
    // The same settings for both channels and a phase of 0 degrees. This one call fills in the
    // controls, shows the window and turns the output on.
    window->PlayAtStart({{dc, dc}, 0});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(form->session->Output().On());
    EXPECT_EQ(Find<QComboBox>("waveform2")->currentText(), "DC");
    EXPECT_DOUBLE_EQ(form->session->FunctionGenerator().Settings().channels[1].frequencyHz, 250);
    ASSERT_TRUE(WaitUntil([&] { return output->Clock().frame >= 9600; }));
    // DC holds one value, so the peak is the level itself, 0.2512, and the tolerance needs to
    // cover little more than the dither of about 0.00003.
    EXPECT_NEAR(Peaks().first, std::pow(10.0, -12 / 20.0), 1e-4);   // the 16-bit output's dither: ±1/32,768
    EXPECT_NEAR(Peaks().second, std::pow(10.0, -12 / 20.0), 1e-4);  // the 16-bit output's dither: ±1/32,768
}

TEST_F(GeneratorWindow, ItsSettingsGoIntoSetupsAndComeBack) {
    TSetup setup;
    setup.generatorWaveform1 = "sawtooth";
    setup.generatorFrequencyHz1 = 1234.567;
    setup.generatorLevelDbfs1 = -30;
    setup.generatorOffset2 = -0.5;
    setup.generatorShapePercent2 = 70;
    setup.generatorPhaseDegrees = 120;
    setup.generatorLevelLimitDbfs = -12;
    // A setup's entries are optional: those left unset here, such as channel 2's waveform, keep
    // what the controls hold, while collecting reports them too ("sine" below).
    EXPECT_TRUE(ApplySetup(*form, setup).isEmpty());
    EXPECT_EQ(Find<QComboBox>("waveform1")->currentText(), "Sawtooth");
    EXPECT_FALSE(form->session->Output().On());  // a setup never turns the output on
    const TSetup collected = CollectSetup(*form);
    EXPECT_EQ(collected.generatorWaveform1, "sawtooth");
    EXPECT_EQ(collected.generatorWaveform2, "sine");
    // Compared exactly: the value must come back through the frequency box with all three
    // decimals.
    EXPECT_EQ(collected.generatorFrequencyHz1, 1234.567);
    EXPECT_EQ(collected.generatorLevelDbfs1, -30);
    EXPECT_EQ(collected.generatorOffset2, -0.5);
    EXPECT_EQ(collected.generatorShapePercent2, 70);
    EXPECT_EQ(collected.generatorPhaseDegrees, 120);
    EXPECT_EQ(collected.generatorLevelLimitDbfs, -12);
    EXPECT_DOUBLE_EQ(form->session->FunctionGenerator().LevelLimitDbfs(), -12);

    // A frequency the output's rate cannot play is refused by its entry; the rest is taken.
    TSetup tooHigh;
    tooHigh.generatorFrequencyHz2 = 30000;
    tooHigh.generatorLevelDbfs2 = -40;
    const QList<TSetupProblem> problems = ApplySetup(*form, tooHigh);
    // Fatal, since problems[0] is read next. Exactly one problem also shows that the level in the
    // same setup was accepted.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].entry, "generator.frequencyHz2");
    // The upper bound is 0.49 x 48,000 Hz, the same one the frequency box has.
    EXPECT_EQ(problems[0].why, "30000 is not from 0.010 to 23520.000");
    EXPECT_EQ(CollectSetup(*form).generatorLevelDbfs2, -40);
}

TEST_F(GeneratorWindow, OffersEveryWaveformAndShowsTheRowsOfTheOneChosen) {
    auto* waveform = Find<QComboBox>("waveform1");
    QStringList offered;
    for (int i = 0; i < waveform->count(); ++i) offered << waveform->itemText(i);
    EXPECT_EQ(offered, QStringList({"Sine", "Square", "Triangle", "Sawtooth", "Pulse", "White noise",
                                    "Pink noise", "DC", "Sweep", "Multitone", "Arbitrary (file)"}));
    // The rows expected to show for a waveform; a row not expected must be hidden, so each choice
    // also checks that the previous waveform's rows are gone.
    struct Row {
        const char* waveform;
        bool shape, sweep, tones, file;
    };
    const Row rows[] = {
        {"Sine", false, false, false, false},     {"Square", true, false, false, false},
        {"Pulse", true, false, false, false},     {"Sweep", false, true, false, false},
        {"Multitone", false, false, true, false}, {"Arbitrary (file)", false, false, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.waveform);
        // setCurrentText picks the entry with exactly this text and changes nothing if there is
        // none, so the names must match the list checked above.
        waveform->setCurrentText(row.waveform);
        EXPECT_EQ(RowShown(Find<QDoubleSpinBox>("shape1")), row.shape);
        EXPECT_EQ(RowShown(Find<QDoubleSpinBox>("sweepStart1")), row.sweep);
        EXPECT_EQ(RowShown(Find<QCheckBox>("sweepRepeat1")), row.sweep);
        EXPECT_EQ(RowShown(Find<QLineEdit>("tones1")), row.tones);
        EXPECT_EQ(RowShown(Find<QLineEdit>("file1")), row.file);
        EXPECT_TRUE(RowShown(Find<QCheckBox>("burst1")));  // a burst of any waveform
    }
    // Arbitrary before a file is chosen: the window says so.
    EXPECT_EQ(window->ProblemText(0), "Choose a file to play.");
    // The burst's two lengths show only once its box is checked.
    EXPECT_FALSE(RowShown(Find<QSpinBox>("burstOn1")));
    Find<QCheckBox>("burst1")->setChecked(true);
    EXPECT_TRUE(RowShown(Find<QSpinBox>("burstOn1")));
    EXPECT_TRUE(RowShown(Find<QSpinBox>("burstOff1")));
}

TEST_F(GeneratorWindow, ASweepAMultitoneAndABurstReachTheGenerator) {
    Find<QComboBox>("waveform1")->setCurrentText("Sweep");
    // The start lies above the stop: a sweep may run downwards, and the two are not swapped.
    Find<QDoubleSpinBox>("sweepStart1")->setValue(20000);
    Find<QDoubleSpinBox>("sweepStop1")->setValue(50);
    Find<QDoubleSpinBox>("sweepSeconds1")->setValue(2.5);
    Find<QCheckBox>("sweepRepeat1")->setChecked(false);
    Find<QComboBox>("waveform2")->setCurrentText("Multitone");
    auto* tones = Find<QLineEdit>("tones2");
    tones->setText("100:0, 1000.5:-20,5000");
    // setText does not emit editingFinished, as Enter or leaving the field would, and the list is
    // taken on that signal, so the test emits it.
    emit tones->editingFinished();
    Find<QCheckBox>("burst2")->setChecked(true);
    Find<QSpinBox>("burstOn2")->setValue(3);
    Find<QSpinBox>("burstOff2")->setValue(7);

    const generator::TGeneratorSettings& s = form->session->FunctionGenerator().Settings();
    EXPECT_EQ(s.channels[0].waveform, generator::TWaveform::Sweep);
    EXPECT_EQ(s.channels[0].sweep, (generator::TSweep{20000, 50, 2.5, false}));
    EXPECT_FALSE(s.channels[0].burst.on);
    EXPECT_EQ(s.channels[1].waveform, generator::TWaveform::Multitone);
    ASSERT_EQ(s.channels[1].multitone.count, 3u);
    EXPECT_EQ(s.channels[1].multitone.tones[0], (generator::TTone{100, 0}));
    EXPECT_EQ(s.channels[1].multitone.tones[1], (generator::TTone{1000.5, -20}));
    // A tone given without a level gets 0 dB, and the blank after a comma in the list is ignored.
    EXPECT_EQ(s.channels[1].multitone.tones[2], (generator::TTone{5000, 0}));
    EXPECT_EQ(s.channels[1].burst, (generator::TBurst{true, 3, 7}));
    EXPECT_TRUE(window->ProblemText(1).isEmpty());

    // A burst of DC, counted in periods of 1 kHz at 48 kHz: 3 periods (144 frames) sound, 7 (336) are silent.
    Find<QComboBox>("waveform2")->setCurrentText("DC");
    // -20 dBFS is a steady 0.1, so the threshold of 0.05 below lies halfway between sound and
    // silence.
    Find<QDoubleSpinBox>("level2")->setValue(-20);
    Find<QPushButton>("outputOn")->click();
    ASSERT_TRUE(WaitUntil([&] { return output->Clock().frame >= 9600; }));
    const std::vector<float> rendered = output->Rendered();
    // Past the fade-in: count the frames of channel 2 in each run of sound and of silence.
    std::vector<std::pair<bool, int>> runs;
    // Index 9,601 is channel 2 of frame 4,800, 0.1 s in; steps of 2 stay on that channel.
    for (std::size_t i = 2 * 4800 + 1; i < rendered.size(); i += 2) {
        const bool sounding = std::fabs(rendered[i]) > 0.05f;
        // A frame in the same state as the one before lengthens the last run; a change of state
        // opens a new one, so sounding and silent runs alternate.
        if (runs.empty() || runs.back().first != sounding)
            runs.push_back({sounding, 1});
        else
            ++runs.back().second;
    }
    // Four runs leave at least two whole ones after the first and last are dropped, one of sound
    // and one of silence. The 4,800 or more frames looked at hold about ten bursts of 480 frames.
    ASSERT_GE(runs.size(), 4u);
    for (std::size_t r = 1; r + 1 < runs.size(); ++r)  // the first and last runs are cut by the window
        EXPECT_NEAR(runs[r].second, runs[r].first ? 144 : 336, 2) << "run " << r;
}

TEST_F(GeneratorWindow, ABadToneListIsShownAndPlaysNothing) {
    Find<QComboBox>("waveform1")->setCurrentText("Multitone");
    auto* tones = Find<QLineEdit>("tones1");
    // Each text fails in its own way: a level that is no number, an empty list, a negative
    // frequency, a level above 0 dB, and 17 tones.
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"1000:x", "\"1000:x\" is not FREQUENCY_HZ:LEVEL_DB (such as 1000:-6)."},
        {"", "\"\" is not FREQUENCY_HZ:LEVEL_DB (such as 1000:-6)."},
        {"-5:0", "\"-5:0\" is not FREQUENCY_HZ:LEVEL_DB (such as 1000:-6)."},
        {"1000:3", "A tone's level is at most 0 dB (against the channel's level)."},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", "At most 16 tones."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        tones->setText(c.text);
        emit tones->editingFinished();
        EXPECT_EQ(window->ProblemText(0), c.problem);
        // No list has been accepted yet, so the count stays 0: a bad list is refused whole, and 17
        // tones are not cut down to 16.
        EXPECT_EQ(form->session->FunctionGenerator().Settings().channels[0].multitone.count, 0u);
    }
    // A good list clears the message left by the last bad one.
    tones->setText("440");
    emit tones->editingFinished();
    EXPECT_TRUE(window->ProblemText(0).isEmpty());
    EXPECT_EQ(form->session->FunctionGenerator().Settings().channels[0].multitone.count, 1u);
}

TEST_F(GeneratorWindow, AnArbitraryWaveComesFromAFile) {
    ASSERT_TRUE(files.isValid());
    Find<QComboBox>("waveform1")->setCurrentText("Arbitrary (file)");
    // The header line is skipped and the last column taken as the wave; the first holds times.
    const QString csv = WriteFile("wave.csv", "time,value\n0,0\n1,0.5\n2,0\n3,-0.25\n");
    EXPECT_TRUE(window->LoadFile(0, csv).isEmpty());
    EXPECT_EQ(Find<QLineEdit>("file1")->text(), csv);
    EXPECT_TRUE(window->ProblemText(0).isEmpty());
    const auto& table = form->session->FunctionGenerator().Settings().channels[0].table;
    ASSERT_NE(table, nullptr);
    // The largest magnitude in the file is 0.5, so each value is divided by it: 0.5 becomes 1 and
    // -0.25 becomes -0.5.
    EXPECT_EQ(table->samples, (std::vector<float>{0, 1, 0, -0.5f}));  // scaled to a peak of 1

    // A file that cannot be read keeps the wave playing and says why.
    const QString bad = WriteFile("bad.csv", "0\n1\nabc\n");
    // Lines are counted from 1, and the two good numbers before the bad line are not used.
    EXPECT_EQ(window->LoadFile(0, bad), bad + ": line 3 is not a number: abc");
    EXPECT_EQ(window->ProblemText(0), bad + ": line 3 is not a number: abc");
    EXPECT_EQ(form->session->FunctionGenerator().Settings().channels[0].table, table);
    // The box keeps the path of the wave in use, not that of the file that failed.
    EXPECT_EQ(Find<QLineEdit>("file1")->text(), csv);

    // Played: the output loops the file's period.
    Find<QDoubleSpinBox>("frequency1")->setValue(1000);
    Find<QPushButton>("outputOn")->click();
    ASSERT_TRUE(WaitUntil([&] { return output->Clock().frame >= 9600; }));
    // The table peaks at 1, so the output peaks at the channel's level. No level is set in this
    // test: the 0.1 expected is the one the channel starts with, -20 dBFS.
    EXPECT_NEAR(Peaks().first, std::pow(10.0, -20 / 20.0), 2e-3);
}

TEST_F(GeneratorWindow, TheOutputsFormatIsChosenInTheWindow) {
    Find<QComboBox>("outputSample")->setCurrentText("Float");
    Find<QComboBox>("outputRate")->setCurrentText("96,000 Hz");
    Find<QComboBox>("outputChannels")->setCurrentText("Mono");
    // Chosen while the output is off, the format is kept and used at the next start.
    const OutputFormat chosen{96000, 1, OutputSample::Float32};
    EXPECT_EQ(form->session->Output().Format(), chosen);
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("frequency1")->maximum(), 0.49 * 96000);
    Find<QPushButton>("outputOn")->click();
    EXPECT_EQ(output->Format(), chosen);
    EXPECT_EQ(window->StatusText(), "Output on: 96000 Hz, 1 channel");
    // While it plays, a new format starts it again in that format.
    const int starts = output->Starts();
    Find<QComboBox>("outputRate")->setCurrentText("44,100 Hz");
    EXPECT_TRUE(form->session->Output().On());
    EXPECT_EQ(output->Starts(), starts + 1);
    EXPECT_EQ(output->Format(), (OutputFormat{44100, 1, OutputSample::Float32}));
    // The generator must take the new rate as well, or its tones would play at the wrong pitch.
    EXPECT_DOUBLE_EQ(form->session->FunctionGenerator().SampleRate(), 44100);
    EXPECT_EQ(window->StatusText(), "Output on: 44100 Hz, 1 channel");
}

TEST_F(GeneratorWindow, ItsFurtherSettingsGoIntoSetupsAndBadOnesAreRefused) {
    ASSERT_TRUE(files.isValid());
    const QString csv = WriteFile("wave.csv", "0\n1\n0\n-1\n");
    TSetup setup;
    setup.generatorWaveform1 = "arbitrary";
    setup.generatorFile1 = csv;
    setup.generatorWaveform2 = "sweep";
    setup.generatorSweepStartHz2 = 10;
    setup.generatorSweepStopHz2 = 40000;  // within 0.49 x 96,000 Hz: the rate is taken first
    setup.generatorSweepSeconds2 = 30;
    setup.generatorSweepRepeat2 = false;
    // Tones are given to a channel whose waveform is arbitrary: they are parsed and kept even
    // though they are not what it plays.
    setup.generatorTones1 = "50:-3, 60";
    setup.generatorBurst1 = true;
    setup.generatorBurstOn1 = 5;
    // No silent periods at all is an accepted value, not a missing one.
    setup.generatorBurstOff1 = 0;
    setup.generatorOutputSample = "float";
    setup.generatorOutputRateHz = 96000;
    setup.generatorOutputChannels = 1;
    const QList<TSetupProblem> none = ApplySetup(*form, setup);
    // value(0) gives a default-constructed problem for an empty list, where indexing would be out
    // of range.
    EXPECT_TRUE(none.isEmpty()) << none.value(0).entry.toStdString() << ": "
                                << none.value(0).why.toStdString();
    EXPECT_FALSE(form->session->Output().On());
    const TSetup collected = CollectSetup(*form);
    EXPECT_EQ(collected.generatorWaveform1, "arbitrary");
    EXPECT_EQ(collected.generatorFile1, csv);
    EXPECT_EQ(collected.generatorFile2, std::nullopt);  // no file chosen
    EXPECT_EQ(collected.generatorWaveform2, "sweep");
    EXPECT_EQ(collected.generatorSweepStartHz2, 10);
    EXPECT_EQ(collected.generatorSweepStopHz2, 40000);
    EXPECT_EQ(collected.generatorSweepSeconds2, 30);
    EXPECT_EQ(collected.generatorSweepRepeat2, false);
    // Not named in the setup, so this is the value the control started with.
    EXPECT_EQ(collected.generatorSweepRepeat1, true);
    EXPECT_EQ(collected.generatorTones1, "50:-3, 60");
    EXPECT_EQ(collected.generatorBurst1, true);
    EXPECT_EQ(collected.generatorBurstOn1, 5);
    EXPECT_EQ(collected.generatorBurstOff1, 0);
    EXPECT_EQ(collected.generatorOutputSample, "float");
    EXPECT_EQ(collected.generatorOutputRateHz, 96000);
    EXPECT_EQ(collected.generatorOutputChannels, 1);
    const generator::TGeneratorSettings& s = form->session->FunctionGenerator().Settings();
    EXPECT_EQ(s.channels[1].sweep, (generator::TSweep{10, 40000, 30, false}));
    EXPECT_EQ(s.channels[0].multitone.count, 2u);
    ASSERT_NE(s.channels[0].table, nullptr);
    // This file has no header, so its first line is a sample like the others.
    EXPECT_EQ(s.channels[0].table->samples.size(), 4u);

    // Each bad value is refused by its entry, and leaves what was there.
    TSetup bad;
    bad.generatorTones1 = "fifty";
    bad.generatorFile2 = files.filePath("missing.wav");
    bad.generatorSweepStartHz1 = 47100;  // above 0.49 x 96,000 Hz (47,040)
    bad.generatorOutputRateHz = 22050;
    QStringList refused;
    for (const TSetupProblem& p : ApplySetup(*form, bad)) refused << p.entry;
    // The problems come in the order the entries are applied, the rate first, and not in the order
    // they are set above. One refusal does not stop the later entries from being tried.
    EXPECT_EQ(refused, QStringList({"generator.outputRateHz", "generator.sweepStartHz1", "generator.tones1",
                                    "generator.file2"}));
    EXPECT_EQ(CollectSetup(*form).generatorTones1, "50:-3, 60");
    // The first setup gave no sweep start for channel 1, so what remains is the starting value of
    // 20 Hz.
    EXPECT_EQ(CollectSetup(*form).generatorSweepStartHz1, 20);
    EXPECT_EQ(CollectSetup(*form).generatorOutputRateHz, 96000);
}

// The instrument panel's "Generator" group holds nothing of its own: it plays through the window's controls.
TEST_F(GeneratorWindow, ThePanelsGroupTurnsTheOutputOnAndShowsItsStatus) {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->instrumentPanel->toggleAction->trigger();
    TPanelGroup* group = form->instrumentPanel->Group("Generator");
    ASSERT_NE(group, nullptr);
    // The panel's controls are found by their accessible name, unlike the window's, which Find
    // looks up by object name. Null when nothing in the group has the name.
    const auto named = [&](const char* name) -> QWidget* {
        for (QWidget* w : group->findChildren<QWidget*>())
            if (w->accessibleName() == QString::fromLatin1(name)) return w;
        return nullptr;
    };
    auto* on = qobject_cast<QCheckBox*>(named("Output on"));
    auto* status = qobject_cast<QLabel*>(named("Output status"));
    auto* level = qobject_cast<QDoubleSpinBox*>(named("Generator 1 level"));
    // qobject_cast gives null both for a control not found and for one of another type, so this
    // one check covers both.
    ASSERT_TRUE(on && status && level);
    EXPECT_FALSE(on->isChecked());
    EXPECT_EQ(status->text(), "Output off");

    level->setValue(-30);
    // The level set in the panel must show up in the window's own box and in the generator, so
    // that the two views cannot disagree.
    EXPECT_DOUBLE_EQ(Find<QDoubleSpinBox>("level1")->value(), -30);
    EXPECT_DOUBLE_EQ(form->session->FunctionGenerator().Settings().channels[0].levelDbfs, -30);
    on->click();
    EXPECT_TRUE(form->session->Output().On());
    EXPECT_TRUE(Find<QPushButton>("outputOn")->isChecked());
    EXPECT_EQ(status->text(), "Output on: 48000 Hz, 2 channels");
    EXPECT_FALSE(window->isVisible());  // the panel plays without the window open

    // Underruns, with the window closed: "LOST" in the panel.
    output->HoldRenderer(true);
    // The status has to be refreshed while the window is closed, so the panel cannot depend on its
    // being open.
    ASSERT_TRUE(WaitUntil([&] { return output->Underruns() >= 1; }));
    output->HoldRenderer(false);
    EXPECT_TRUE(WaitUntil([&] { return status->text().contains("Output LOST"); }))
        << status->text().toStdString();

    // "Output off", from anywhere: the panel follows.
    output_off::TurnEverythingOff();
    EXPECT_TRUE(WaitUntil([&] { return !on->isChecked(); }));
    // Only the beginning is compared, since the underruns above may still be mentioned after it.
    EXPECT_TRUE(status->text().startsWith("Output off")) << status->text().toStdString();
    // Its frequency box follows the output's rate.
    Find<QComboBox>("outputRate")->setCurrentText("192,000 Hz");
    // 0.49 x 192,000 is 94,080 Hz. The panel's box is waited for, not read at once, and it is
    // looked up again on each try.
    EXPECT_TRUE(WaitUntil([&] {
        return qobject_cast<QDoubleSpinBox*>(named("Generator 2 frequency"))->maximum() == 0.49 * 192000;
    }));
}

}  // namespace
