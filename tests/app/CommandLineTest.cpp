// The command line against the scripted sound device with capture devices of the test's naming: what each
// option prints and where, the exit status, and the device chosen for the window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include "CommandLine.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/FilesInAFolder.h"
#include "support/QtPrinting.h"

using platform::audio::InputDeviceListing;
using platform::audio::ScriptedWaveIn;

namespace {

// The names RunWith gives the device unless a test passes its own, in the order --list-devices is
// expected to print them. The last one has spaces, a colon, a comma and parentheses, so a name
// that got split or cut short on its way through the options would show.
const std::vector<std::string> kDevices = {"default", "pulse", "USB Audio: Mic (hw:1,0)"};

// What one run leaves behind, copied out so that it outlives the scripted device, which is local
// to RunWith.
struct Outcome {
    // Empty: the program goes on to open the window. A number: it ends there with that exit
    // status.
    std::optional<int> status;
    QString out, err;
    std::string chosen;
    // The starting value is a mark that cannot pass for a result: a rate of 1 lies below the 1000
    // Hz that --rate accepts, and the default format is 20000 Hz, 1 channel, 8 bits. A test can so
    // tell "left alone" from "set to the default".
    TCaptureFormat format{1, 0, 0};  // as the window would get it: untouched unless chosen
    // Starts as a default TSetup. Tests compare it whole with a default one in which they changed
    // the expected entries, so an entry altered by mistake fails them too.
    TSetup setup;
    QString setupFile;  // the setup's file name, for naming what the window refuses
    // Stays empty unless --generate was given with a value that was accepted.
    std::optional<generator::TGeneratorSettings> generate;
};

// Runs the command line once on a device of its own, so no choice or refusal carries over from one
// run to the next. The arguments come without the program's name. The hook setUp runs after the
// names and the listing outcome are set and before the command line is read, which lets a test
// script refusals of formats.
Outcome RunWith(QStringList arguments, std::vector<std::string> devices = kDevices,
                InputDeviceListing::Outcome listing = InputDeviceListing::Outcome::Listed,
                std::function<void(ScriptedWaveIn&)> setUp = {}) {
    ScriptedWaveIn device;
    device.SetInputDeviceNames(std::move(devices));
    device.SetInputDeviceListingOutcome(listing);
    // The default is an empty std::function, and calling one throws, hence the test.
    if (setUp) setUp(device);
    Outcome outcome;
    // The streams keep pointers to the two strings, so outcome has to be declared before them.
    // Text written to a QTextStream over a QString lands in the string itself, so the tests can
    // read it without a flush.
    QTextStream out(&outcome.out), err(&outcome.err);
    // The first argument is taken as the program's name, not as an option. It is a full path here,
    // while the expected messages start with "oscilloscope: ", so the folder has to be dropped on
    // the way.
    arguments.prepend(QStringLiteral("/usr/bin/oscilloscope"));
    outcome.status = RunCommandLine(arguments, QStringLiteral("1.2.3"), device, out, err, &outcome.format,
                                    &outcome.setup, &outcome.setupFile, &outcome.generate);
    // Has to be read while the device still exists. It is empty when the run chose nothing.
    outcome.chosen = device.ChosenInputDevice();
    return outcome;
}

TEST(CommandLine, WithoutOptionsTheWindowOpensOnTheSystemDefault) {
    const Outcome run = RunWith({});
    EXPECT_FALSE(run.status.has_value());
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.isEmpty());
    // The empty name is not the same as "default", the first name in kDevices: without an option
    // nothing is picked from the list.
    EXPECT_EQ(run.chosen, "");
}

TEST(CommandLine, HelpNamesEveryOptionAndExits) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const Outcome run = RunWith({option});
        EXPECT_EQ(run.status, 0);
        // The start and the option names are checked, not the whole text, so the descriptions can
        // be reworded without touching this test. That the help mentions --generate is checked in
        // that option's own test.
        EXPECT_TRUE(run.out.startsWith("Usage: ")) << run.out.toStdString();
        for (const char* named : {"--help", "--version", "--list-devices", "--device <name>"})
            EXPECT_TRUE(run.out.contains(named)) << named;
        EXPECT_FALSE(run.out.contains("-platform")) << "Qt's own options stay out of the help";
        EXPECT_TRUE(run.err.isEmpty());
    }
}

TEST(CommandLine, VersionPrintsTheProgramsNameAndVersion) {
    for (const char* option : {"--version", "-v"}) {
        SCOPED_TRACE(option);
        const Outcome run = RunWith({option});
        EXPECT_EQ(run.status, 0);
        // The name comes from the last part of the path that RunWith puts first, the number from
        // the version it passes in.
        EXPECT_EQ(run.out, "oscilloscope 1.2.3\n");
        EXPECT_TRUE(run.err.isEmpty());
    }
}

TEST(CommandLine, ListDevicesPrintsOneALineTheDefaultFirst) {
    const Outcome run = RunWith({"--list-devices"});
    EXPECT_EQ(run.status, 0);
    // Compared whole: the order is that of the device's list, the names appear without quotes or
    // escapes, and the last line ends in a newline as well.
    EXPECT_EQ(run.out, "default\npulse\nUSB Audio: Mic (hw:1,0)\n");
    EXPECT_TRUE(run.err.isEmpty());
}

TEST(CommandLine, ListDevicesWithNoCaptureDeviceSaysSoOnStandardError) {
    // An empty list with the outcome Listed is a valid answer, unlike the outcomes NoAnswer and
    // Failed, which give status 1. The message goes to standard error so that a script reading
    // standard output gets zero lines, not a sentence it would take for a device.
    const Outcome none = RunWith({"--list-devices"}, {});
    EXPECT_EQ(none.status, 0) << "the sound system answered";
    EXPECT_EQ(none.out, "") << "no device: no line";
    EXPECT_EQ(none.err, "oscilloscope: No capture device was found.\n");
}

// A sound system that does not answer, or cannot start, lists nothing: standard error says why, and the
// status is 1 for --list-devices and --device alike, apart from the 2 of a wrong command line. Nothing is
// chosen, whatever devices the back end would otherwise have listed.
TEST(CommandLine, ASoundSystemThatGivesNoListIsReportedWithStatus1) {
    // The text in why serves twice: as the trace of a failing case and as the reason put into both
    // expected messages.
    const struct {
        InputDeviceListing::Outcome listing;
        const char* why;
    } cases[] = {
        {InputDeviceListing::Outcome::NoAnswer, "the sound system did not answer within 2 s."},
        {InputDeviceListing::Outcome::Failed, "the sound system could not be started."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome list = RunWith({"--list-devices"}, kDevices, c.listing);
        EXPECT_EQ(list.status, 1);
        EXPECT_EQ(list.out, "");
        EXPECT_EQ(list.err,
                  QStringLiteral("oscilloscope: The capture devices could not be listed: %1\n").arg(c.why));

        // "pulse" is in kDevices, so the refusal can come from the listing outcome alone. A name
        // missing from a list that was given ends with status 2 instead.
        const Outcome choose = RunWith({"--device", "pulse"}, kDevices, c.listing);
        EXPECT_EQ(choose.status, 1);
        EXPECT_EQ(choose.out, "");
        EXPECT_EQ(choose.err,
                  QStringLiteral("oscilloscope: The capture device \"pulse\" could not be chosen: %1\n")
                      .arg(c.why));
        EXPECT_EQ(choose.chosen, "");
    }
    // Options that need no device still work.
    const Outcome version = RunWith({"--version"}, kDevices, InputDeviceListing::Outcome::NoAnswer);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "oscilloscope 1.2.3\n");
    EXPECT_TRUE(version.err.isEmpty());
}

// The name is accepted as a separate argument and after an equals sign, and has to arrive whole.
// In the third form neither "-platform" nor its value "offscreen" may be reported, although an
// unknown option such as --record and a stray argument such as take.wav are refused.
TEST(CommandLine, DeviceChoosesAListedDeviceForTheWindow) {
    for (const QStringList& arguments :
         {QStringList{"--device", "USB Audio: Mic (hw:1,0)"}, QStringList{"--device=USB Audio: Mic (hw:1,0)"},
          // Qt's own options are left for the application object.
          QStringList{"-platform", "offscreen", "--device", "USB Audio: Mic (hw:1,0)"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Outcome run = RunWith(arguments);
        // Choosing a device does not end the program: the status stays empty and the window opens
        // on that device.
        EXPECT_FALSE(run.status.has_value()) << run.err.toStdString();
        EXPECT_EQ(run.chosen, "USB Audio: Mic (hw:1,0)");
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.isEmpty());
    }
}

TEST(CommandLine, WrongUseIsReportedOnStandardErrorWithStatus2) {
    // "Mic" is part of the listed name "USB Audio: Mic (hw:1,0)" and is still refused: a device
    // has to be named in full.
    const struct {
        QStringList arguments;
        const char* firstLine;
    } cases[] = {
        {{"--device", "Mic"},
         "oscilloscope: there is no capture device named \"Mic\". The capture devices are:"},
        {{"--device"}, "oscilloscope: Missing value after '--device'."},
        {{"--record"}, "oscilloscope: Unknown option 'record'."},
        {{"take.wav"}, "oscilloscope: unexpected argument 'take.wav'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = RunWith(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty());
        // What follows the first line differs from case to case, a list of devices or a hint at
        // --help, so the table holds first lines and the checks after the loop cover the rest.
        EXPECT_EQ(run.err.split('\n').first(), c.firstLine) << run.err.toStdString();
        EXPECT_EQ(run.chosen, "");
    }
    // The names are indented by two spaces here, unlike the bare lines of --list-devices, and go
    // to standard error because this is a report of wrong use.
    EXPECT_EQ(RunWith({"--device", "Mic"}).err,
              "oscilloscope: there is no capture device named \"Mic\". The capture devices are:\n"
              "  default\n  pulse\n  USB Audio: Mic (hw:1,0)\n");
    // With an empty list the heading "The capture devices are:" would have nothing under it, so
    // the message ends in another sentence on the same line.
    EXPECT_EQ(RunWith({"--device", "Mic"}, {}).err,
              "oscilloscope: there is no capture device named \"Mic\". No capture device was found.\n");
    EXPECT_TRUE(RunWith({"--record"}).err.endsWith("Try 'oscilloscope --help' for more information.\n"));
}

TEST(CommandLine, RateChannelsAndBitsChooseTheCaptureFormat) {
    // A format is handed on whole even if one part of it was asked for. With --rate 44100 alone
    // the result is {44100, 1, 8}: the rate from the option, one channel and 8 bits from the
    // default.
    const struct {
        QStringList arguments;
        TCaptureFormat format;
    } cases[] = {
        {{"--rate", "48000", "--channels", "2", "--bits", "16"}, {48000, 2, 16}},
        {{"--rate=192000", "--channels=2", "--bits=16"}, {192000, 2, 16}},
        {{"--bits", "16"}, {20000, 1, 16}},  // what is left out keeps the default's
        {{"--rate", "44100"}, {44100, 1, 8}},
        {{"--device", "pulse", "--channels", "2"}, {20000, 2, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = RunWith(c.arguments);
        EXPECT_FALSE(run.status.has_value()) << run.err.toStdString();
        EXPECT_EQ(run.format, c.format);
        EXPECT_TRUE(run.err.isEmpty());
    }
    // Without a format option the output is not written at all, not even with the default values,
    // so the mark {1, 0, 0} survives.
    EXPECT_EQ(RunWith({}).format, (TCaptureFormat{1, 0, 0})) << "no option: the window keeps its default";
}

TEST(CommandLine, AFormatThatIsNoneOrThatTheDeviceRefusesEndsWithStatus2) {
    // Refuses one format, 16-bit stereo at 48000 Hz, on the device with the empty name, the one in
    // use when no device is chosen. In the table that concerns the last case; the four before it
    // fail on the value itself.
    const auto monoOnly = [](ScriptedWaveIn& device) {
        device.RefuseFormat("", platform::audio::PcmFormat(48000, 2, 16));
    };
    const struct {
        QStringList arguments;
        const char* firstLine;
    } cases[] = {
        {{"--bits", "12"}, "oscilloscope: --bits takes 8 or 16, not '12'"},
        {{"--channels", "3"}, "oscilloscope: --channels takes 1 or 2, not '3'"},
        {{"--rate", "fast"}, "oscilloscope: --rate takes a rate from 1000 to 192000 Hz, not 'fast'"},
        {{"--rate", "384000"}, "oscilloscope: --rate takes a rate from 1000 to 192000 Hz, not '384000'"},
        {{"--rate", "48000", "--channels", "2", "--bits", "16"},
         "oscilloscope: the capture device cannot record 16-bit stereo at 48000 Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = RunWith(c.arguments, kDevices, InputDeviceListing::Outcome::Listed, monoOnly);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.split('\n').first(), c.firstLine) << run.err.toStdString();
        // A refused command line must not leave a half-filled format behind, so the mark has to be
        // intact.
        EXPECT_EQ(run.format, (TCaptureFormat{1, 0, 0}));
    }
    // A sound system that gives no list leaves the judgement to the first open.
    EXPECT_FALSE(RunWith({"--rate", "48000", "--channels", "2", "--bits", "16"}, kDevices,
                         InputDeviceListing::Outcome::NoAnswer, monoOnly)
                     .status.has_value());
}

// A number is decimal digits alone, for every option that takes one; a malformed value is refused before
// anything is done, --list-devices included, and --setup needs a name.
TEST(CommandLine, AMalformedValueIsRefusedWithStatus2BeforeAnythingIsDone) {
    // The values go in exactly as typed, spaces and signs included, so the message shows what was
    // wrong with them.
    const QString rate = QStringLiteral("oscilloscope: --rate takes a rate from 1000 to 192000 Hz, not '%1'");
    const struct {
        QStringList arguments;
        QString firstLine;
    } cases[] = {
        {{"--rate", " 48000"}, rate.arg(" 48000")},
        {{"--rate", "48000 "}, rate.arg("48000 ")},
        {{"--rate", "+48000"}, rate.arg("+48000")},
        {{"--rate", "48000.0"}, rate.arg("48000.0")},
        {{"--rate", ""}, rate.arg("")},
        {{"--rate", "4294967297"}, rate.arg("4294967297")},  // 2^32 + 1, which would wrap to 1
        {{"--channels", " 2"}, "oscilloscope: --channels takes 1 or 2, not ' 2'"},
        {{"--bits", "16\n"}, "oscilloscope: --bits takes 8 or 16, not '16"},
        {{"--list-devices", "--rate", "0"}, rate.arg("0")},
        {{"--list-devices", "--rate", " 48000"}, rate.arg(" 48000")},
        {{"--list-devices", "--channels", "3"}, "oscilloscope: --channels takes 1 or 2, not '3'"},
        {{"--setup", ""}, "oscilloscope: --setup takes the name of a setup file, not ''"},
        {{"--list-devices", "--setup="}, "oscilloscope: --setup takes the name of a setup file, not ''"},
    };
    for (const auto& c : cases) {
        // Joined with a bar instead of a space, so that an empty value or a space at the edge of
        // one can be seen in the trace.
        SCOPED_TRACE(c.arguments.join('|').toStdString());
        const Outcome run = RunWith(c.arguments);
        EXPECT_EQ(run.status, 2);
        // In the cases with --list-devices this shows the order of work: values are checked before
        // the devices are printed, so a wrong --rate stops a listing that would have succeeded by
        // itself.
        EXPECT_TRUE(run.out.isEmpty()) << "nothing listed: " << run.out.toStdString();
        // The value is echoed unchanged, so the newline in "16\n" breaks the message in two. Its
        // first line then ends in '16 with no closing quote, which is what the table expects.
        EXPECT_EQ(run.err.split('\n').first(), c.firstLine) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith("Try 'oscilloscope --help' for more information.\n"));
        EXPECT_EQ(run.format, (TCaptureFormat{1, 0, 0}));
    }
    // Their neighbours that are numbers are taken.
    EXPECT_EQ(RunWith({"--rate", "048000"}).format, (TCaptureFormat{48000, 1, 8}));
    // A well-formed rate next to --list-devices does not get in the way: the listing runs and ends
    // with 0, where the rates "0" and " 48000" above end with 2.
    EXPECT_EQ(RunWith({"--list-devices", "--rate", "48000"}).status, 0);
}

// --generate: the wave for both channels handed on to the window; a wrong value ends with status 2, saying
// which part is wrong (GeneratorPartsTest has the parser's table).
TEST(CommandLine, GenerateHandsOnTheWaveOrRefusesAWrongValueWithStatus2) {
    const Outcome sine = RunWith({"--generate", "sine:1000:-6"});
    EXPECT_FALSE(sine.status);
    // An ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(sine.generate);
    // One wave is given and both channels get it, so the checks are spread over the two: the
    // waveform on channel 0, frequency and level on channel 1. The level of -6 dBFS is the highest
    // accepted, so it also tests that the limit itself is allowed.
    EXPECT_EQ(sine.generate->channels[0].waveform, generator::TWaveform::Sine);
    EXPECT_EQ(sine.generate->channels[1].frequencyHz, 1000);
    EXPECT_EQ(sine.generate->channels[1].levelDbfs, -6);
    EXPECT_FALSE(RunWith({}).generate);
    EXPECT_TRUE(RunWith({"--generate=square:440.5:-20"}).generate);
    EXPECT_TRUE(RunWith({"--help"}).out.contains("--generate <wave>"));

    // The upper frequency in the messages is 0.49 x 48000 = 23520 Hz. No case gives --rate, and
    // the capture format's default is 20000 Hz, so this limit does not follow the capture rate.
    // The first case fails on its shape, with two parts where three are needed, before a part is
    // judged.
    const struct {
        QStringList arguments;
        QString firstLine;
    } cases[] = {
        {{"--generate", "sine:1000"},
         "oscilloscope: --generate sine:1000: 'sine:1000' is not WAVEFORM:FREQUENCY_HZ:LEVEL_DBFS (e.g. "
         "sine:1000:-6)"},
        {{"--generate", "cosine:1000:-6"},
         "oscilloscope: --generate cosine:1000:-6: the waveform 'cosine' is none of sine, square, triangle, "
         "sawtooth, pulse, white-noise, pink-noise, dc"},
        {{"--generate", "sine:30000:-6"},
         "oscilloscope: --generate sine:30000:-6: the frequency '30000' is not a number of Hz from 0.01 to "
         "23520.000 Hz (0.49 x the rate of 48000 Hz), to at most 3 decimals"},
        {{"--generate", "sine:1000:0"},
         "oscilloscope: --generate sine:1000:0: the level '0' is not a number of dBFS from -120 to -6 (the "
         "output's level limit)"},
        {{"--generate"}, "oscilloscope: Missing value after '--generate'."},
        {{"--list-devices", "--generate", "sine:x:-6"},
         "oscilloscope: --generate sine:x:-6: the frequency 'x' is not a number of Hz from 0.01 to 23520.000 "
         "Hz "
         "(0.49 x the rate of 48000 Hz), to at most 3 decimals"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join('|').toStdString());
        const Outcome run = RunWith(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(run.err.split('\n').first(), c.firstLine);
        EXPECT_TRUE(run.err.endsWith("Try 'oscilloscope --help' for more information.\n"));
        // A refused value hands on no wave, not even the parts that were well formed.
        EXPECT_FALSE(run.generate);
    }
}

// --span: a step of the time base in ms, for the window; one that no step is, or that holds fewer than 8
// samples at the format asked for, ends with status 2 before anything is done.
TEST(CommandLine, SpanChoosesAStepOfTheTimeBaseAtTheFormatAskedFor) {
    // A step is taken if it holds at least 8 samples: span in ms x rate / 1000. At the default
    // 20000 Hz, 0.5 ms holds 10. The shortest spans need higher rates: 0.05 ms at 192000 Hz and
    // 0.2 ms at 48000 Hz both hold 9.6. "0.50" shows that the number is compared with the steps,
    // not its spelling.
    const struct {
        QStringList arguments;
        double spanMs;
    } taken[] = {
        {{"--span", "10000"}, 10000},
        {{"--span=0.5"}, 0.5},
        {{"--span", "0.50"}, 0.5},
        {{"--span", "200"}, 200},
        {{"--span", "0.05", "--rate", "192000"}, 0.05},
        {{"--span", "0.2", "--rate", "48000", "--channels", "2", "--bits", "16"}, 0.2},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = RunWith(c.arguments);
        EXPECT_FALSE(run.status.has_value()) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty());
        // The span is the one entry that may differ from a default setup, whatever format options
        // stand beside it.
        TSetup expected;
        expected.timeSpanMs = c.spanMs;
        EXPECT_TRUE(run.setup == expected);
    }
    const QString steps = QStringLiteral(
        "oscilloscope: --span takes one of 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, "
        "2000, "
        "5000, 10000 ms, not '%1'");
    // "+10", " 10", "10.", ".5" and "1e1" would all be steps by value, 10 or 0.5, so it is their
    // spelling that is refused. The last three cases are proper steps with too few samples: 0.2 ms
    // at 20000 Hz holds 4, 0.05 ms at 96000 Hz holds 4.8 and 5 ms at 1000 Hz holds 5. The message
    // then names the next step that holds enough, in the first of them 0.5 ms with 10.
    const struct {
        QStringList arguments;
        QString firstLine;
    } refused[] = {
        {{"--span", "30"}, steps.arg("30")},
        {{"--span", "20000"}, steps.arg("20000")},
        {{"--span", "0"}, steps.arg("0")},
        {{"--span", "-10"}, steps.arg("-10")},
        {{"--span", "+10"}, steps.arg("+10")},
        {{"--span", " 10"}, steps.arg(" 10")},
        {{"--span", "10."}, steps.arg("10.")},
        {{"--span", ".5"}, steps.arg(".5")},
        {{"--span", "1e1"}, steps.arg("1e1")},
        {{"--span", ""}, steps.arg("")},
        {{"--list-devices", "--span", "3"}, steps.arg("3")},
        {{"--span", "0.2"},
         "oscilloscope: --span 0.2 holds fewer than 8 samples at 20000 Hz: the shortest span there is 0.5 "
         "ms"},
        {{"--span", "0.05", "--rate", "96000"},
         "oscilloscope: --span 0.05 holds fewer than 8 samples at 96000 Hz: the shortest span there is 0.1 "
         "ms"},
        {{"--span", "5", "--rate", "1000"},
         "oscilloscope: --span 5 holds fewer than 8 samples at 1000 Hz: the shortest span there is 10 ms"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.join('|').toStdString());
        const Outcome run = RunWith(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(run.err.split('\n').first(), c.firstLine) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith("Try 'oscilloscope --help' for more information.\n"));
    }
}

// --setup: the file's device is chosen and its format handed on like --device and --rate's, the rest of it
// left for the window; a wrong file ends with status 2, each wrong entry named on standard error.
class CommandLineSetup : public ::testing::Test {
  protected:
    // A new fixture is made for each test, so the files of one test are not seen through this
    // member by the next.
    FilesInAFolder files{QStringLiteral("setup")};
};

TEST_F(CommandLineSetup, AGoodSetupChoosesItsDeviceAndFormatAndLeavesTheRestForTheWindow) {
    const QString file = files.With(R"({"version": 1, "timeSpanMs": 20, "trigger": {"level": -5},
        "input": {"device": "pulse", "format": {"rateHz": 48000, "channels": 2, "bits": 16}}})");
    const Outcome run = RunWith({"--setup", file});
    EXPECT_FALSE(run.status.has_value()) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty() && run.err.isEmpty());
    EXPECT_EQ(run.chosen, "pulse");
    EXPECT_EQ(run.format, (TCaptureFormat{48000, 2, 16}));
    // The device and the format from the file show up in chosen and format. In the setup handed
    // on, the span and the trigger level are what differs from a default one.
    TSetup rest;
    rest.timeSpanMs = 20;
    rest.triggerLevel = -5;
    EXPECT_TRUE(run.setup == rest);

    // The command line's own device and format come first.
    const Outcome over = RunWith({"--setup", file, "--device", "default", "--rate", "44100"});
    EXPECT_FALSE(over.status.has_value()) << over.err.toStdString();
    EXPECT_EQ(over.chosen, "default");
    // A format option replaces the file's format as a whole. With --rate 44100 the other two parts
    // come from the program's default, 1 channel and 8 bits, not from the file's 2 and 16.
    EXPECT_EQ(over.format, (TCaptureFormat{44100, 1, 8}));
    EXPECT_TRUE(over.setup == rest);

    // And its span; one the setup's format does not offer is refused.
    const Outcome spanned = RunWith({"--setup", file, "--span", "0.2"});
    // The span is judged at the file's rate: 0.2 ms at 48000 Hz holds 9.6 samples and passes,
    // while at the default 20000 Hz it would hold 4 and be refused. The 0.1 ms tried next holds
    // 4.8 and fails.
    EXPECT_FALSE(spanned.status.has_value()) << spanned.err.toStdString();
    TSetup shorter = rest;
    shorter.timeSpanMs = 0.2;
    EXPECT_TRUE(spanned.setup == shorter);
    const Outcome tooShort = RunWith({"--setup", file, "--span", "0.1"});
    EXPECT_EQ(tooShort.status, 2);
    EXPECT_EQ(
        tooShort.err.split('\n').first(),
        "oscilloscope: --span 0.1 holds fewer than 8 samples at 48000 Hz: the shortest span there is 0.2 ms");
}

TEST_F(CommandLineSetup, AWrongSetupIsNamedEntryByEntryWithStatus2) {
    // The refusal is set for the empty device name, which applies because the file with that
    // format names no device.
    const auto monoOnly = [](ScriptedWaveIn& device) {
        device.RefuseFormat("", platform::audio::PcmFormat(48000, 2, 16));
    };
    // The expected lines stand in the order they are reported, which is not the file's: "colour"
    // comes last in the file and first in the report.
    const struct {
        const char* name;
        QByteArray contents;
        QStringList lines;
    } cases[] = {
        {"wrong entries",
         R"({"version": 1, "timeSpanMs": 20, "trigger": {"level": 300, "mode": "single"}, "colour": 1})",
         {"colour: no such entry", "trigger.level: takes a whole number from -128 to 127, not 300",
          R"(trigger.mode: takes one of "auto", "normal", not "single")"}},
        {"a device that is not here",
         R"({"version": 1, "input": {"device": "Mic"}})",
         {R"(input.device: there is no capture device named "Mic")"}},
        {"a format the device cannot record",
         R"({"version": 1, "input": {"format": {"rateHz": 48000, "channels": 2, "bits": 16}}})",
         {"input.format: the capture device cannot record 16-bit stereo at 48000 Hz"}},
        {"a later version",
         R"({"version": 2})",
         {"version: the file is of version 2, from a later program; this one reads setups up to version 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = files.With(c.contents);
        const Outcome run =
            RunWith({"--setup", file}, kDevices, InputDeviceListing::Outcome::Listed, monoOnly);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty());
        QString expected;
        for (const QString& line : c.lines) expected += "oscilloscope: " + file + ": " + line + "\n";
        // Compared whole, so nothing may follow the entries. The hint at --help that ends a report
        // of wrong options is absent, since the mistake is in the file.
        EXPECT_EQ(run.err, expected);
        EXPECT_EQ(run.format, (TCaptureFormat{1, 0, 0}));
    }
    // Each file that is no setup names its own reason, after the file's name.
    const QString pipe = files.Path("pipe.json");
    // A blocking open for reading would wait for a writer that does not exist, so the run can
    // return only if the kind of file is found out without such an open. An ASSERT, because
    // without the pipe the run below would report a missing file instead.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const Outcome fromAPipe = RunWith({"--setup", pipe});
    EXPECT_EQ(fromAPipe.status, 2);
    EXPECT_EQ(fromAPipe.err, "oscilloscope: " + pipe + ": not a regular file but a pipe\n");
    const Outcome fromAFolder = RunWith({"--setup", files.Folder()});
    EXPECT_EQ(fromAFolder.err, "oscilloscope: " + files.Folder() + ": not a regular file but a folder\n");
    const Outcome missing = RunWith({"--setup", files.Path("missing.json")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "oscilloscope: " + files.Path("missing.json") + ": there is no such file\n");
    const Outcome noFile = RunWith({"--setup"});
    EXPECT_EQ(noFile.status, 2);
    EXPECT_EQ(noFile.err.split('\n').first(), "oscilloscope: Missing value after '--setup'.");
}

// A file of 40,000 stray names: standard error names 20 of them and then how many more, 21 lines.
TEST_F(CommandLineSetup, ManyWrongEntriesAreListedTwentyThenHowManyMore) {
    QByteArray contents = R"({"version": 1)";
    // The names k0 to k39999 are all different, so each is a wrong entry of its own. The closing
    // brace is added when the file is written.
    for (int i = 0; i < 40000; ++i) contents += ", \"k" + QByteArray::number(i) + "\": 1";
    const QString file = files.With(contents + "}");
    const Outcome run = RunWith({"--setup", file});
    EXPECT_EQ(run.status, 2);
    // The report ends in a newline, which would otherwise add an empty part and make the count 22.
    const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
    // An ASSERT, because first(20) below needs that many lines.
    ASSERT_EQ(lines.size(), 21);
    // The lines are checked for their form alone, so which 20 of the names are listed is left
    // open.
    for (const QString& line : lines.first(20)) {
        EXPECT_TRUE(line.startsWith("oscilloscope: " + file + ": k")) << line.toStdString();
        EXPECT_TRUE(line.endsWith(": no such entry")) << line.toStdString();
    }
    // 40000 entries less the 20 listed leave 39980.
    EXPECT_EQ(lines.last(), "oscilloscope: " + file + ": and 39980 more");
}

// What the window refuses at start is reported like what the command line finds: after the file's name.
TEST_F(CommandLineSetup, WhatTheWindowRefusesAtStartIsNamedAfterTheFile) {
    const QString file = files.With(R"({"version": 1, "display": {"xy": true}})");
    const Outcome run = RunWith({"--setup", file});
    // The command line finds nothing wrong with this file and goes on to the window. The refusal
    // depends on the window's state at start, so the test makes up that problem itself and passes
    // it to ReportSetupProblems.
    ASSERT_FALSE(run.status.has_value()) << run.err.toStdString();
    EXPECT_EQ(run.setupFile, file);
    QString err;
    QTextStream errStream(&err);
    // The return value is the exit status, 2 as for a wrong file found earlier, and the line has
    // the same form: program, file, entry, reason. RunCommandLine has to hand on the file's name
    // for this, as the setup's values alone do not tell where they came from.
    EXPECT_EQ(ReportSetupProblems(errStream, ProgramName({"/usr/bin/oscilloscope"}), run.setupFile,
                                  {{"display.xy", "\"X-Y mode\" cannot be switched now"}}),
              2);
    EXPECT_EQ(err, "oscilloscope: " + file + ": display.xy: \"X-Y mode\" cannot be switched now\n");
    EXPECT_TRUE(RunWith({}).setupFile.isEmpty()) << "no setup, no name";
}

}  // namespace
