// The command line against the scripted sound device with capture devices of the test's naming: what each
// option prints and where, the exit status, and the device chosen for the window.
#include <gtest/gtest.h>

#include <QTextStream>

#include "CommandLine.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/QtPrinting.h"

using platform::audio::ScriptedWaveIn;

namespace {

// The order matters: the listing and the error text are compared line by line against it. The
// third name carries spaces, a colon, a comma and brackets, so a name cut at any of them would
// fail the tests that choose it.
const std::vector<std::string> kDevices = {"default", "pulse", "USB Audio: Mic (hw:1,0)"};

struct Outcome {
    // Empty when the command line leaves the program to go on and open its window; otherwise the
    // exit status.
    std::optional<int> status;
    QString out, err;
    std::string chosen;
};

// Each call builds its own scripted device, so a device chosen in one run cannot show up in the
// next. `arguments` is taken by value because the program's path is put in front of it, where argv
// has it.
Outcome RunWith(QStringList arguments, std::vector<std::string> devices = kDevices) {
    ScriptedWaveIn device;
    device.SetInputDeviceNames(std::move(devices));
    Outcome outcome;
    QTextStream out(&outcome.out), err(&outcome.err);
    arguments.prepend(QStringLiteral("/usr/bin/oscilloscope"));
    outcome.status = RunCommandLine(arguments, QStringLiteral("1.2.3"), device, out, err);
    outcome.chosen = device.ChosenInputDevice();
    return outcome;
}

TEST(CommandLine, WithoutOptionsTheWindowOpensOnTheSystemDefault) {
    const Outcome run = RunWith({});
    EXPECT_FALSE(run.status.has_value());
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.isEmpty());
    EXPECT_EQ(run.chosen, "");
}

TEST(CommandLine, HelpNamesEveryOptionAndExits) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const Outcome run = RunWith({option});
        // An empty optional is unequal to 0, so this also fails if the run would go on to the
        // window.
        EXPECT_EQ(run.status, 0);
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
        EXPECT_EQ(run.out, "oscilloscope 1.2.3\n");
        EXPECT_TRUE(run.err.isEmpty());
    }
}

TEST(CommandLine, ListDevicesPrintsOneALineTheDefaultFirst) {
    const Outcome run = RunWith({"--list-devices"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "default\npulse\nUSB Audio: Mic (hw:1,0)\n");
    EXPECT_TRUE(run.err.isEmpty());
    // An explicit empty list replaces kDevices. Finding no device still counts as success here,
    // unlike asking for one by name.
    const Outcome none = RunWith({"--list-devices"}, {});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "") << "no device: no line";
}

TEST(CommandLine, DeviceChoosesAListedDeviceForTheWindow) {
    for (const QStringList& arguments :
         {QStringList{"--device", "USB Audio: Mic (hw:1,0)"}, QStringList{"--device=USB Audio: Mic (hw:1,0)"},
          // Qt's own options are left for the application object.
          QStringList{"-platform", "offscreen", "--device", "USB Audio: Mic (hw:1,0)"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Outcome run = RunWith(arguments);
        // Choosing a device does not end the run: the status stays empty and the choice is read
        // back from the device.
        EXPECT_FALSE(run.status.has_value()) << run.err.toStdString();
        EXPECT_EQ(run.chosen, "USB Audio: Mic (hw:1,0)");
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.isEmpty());
    }
}

TEST(CommandLine, WrongUseIsReportedOnStandardErrorWithStatus2) {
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
        // Only the first line is compared, as what follows differs from case to case. Splitting an
        // empty text still yields one empty item, so first() has something to return and silence
        // shows up as a mismatch.
        EXPECT_EQ(run.err.split('\n').first(), c.firstLine) << run.err.toStdString();
        // A refused command line leaves the device's choice untouched, even when `--device` was
        // given.
        EXPECT_EQ(run.chosen, "");
    }
    // The whole text this time: the names follow in device order, each indented by two spaces, and
    // no hint about `--help` comes after them.
    EXPECT_EQ(RunWith({"--device", "Mic"}).err,
              "oscilloscope: there is no capture device named \"Mic\". The capture devices are:\n"
              "  default\n  pulse\n  USB Audio: Mic (hw:1,0)\n");
    EXPECT_EQ(RunWith({"--device", "Mic"}, {}).err,
              "oscilloscope: there is no capture device named \"Mic\". No capture device was found.\n");
    // An unknown option, by contrast, closes with the pointer to the help.
    EXPECT_TRUE(RunWith({"--record"}).err.endsWith("Try 'oscilloscope --help' for more information.\n"));
}

}  // namespace
