// --response on the command line: what it accepts and refuses, the format it picks for a range, and the
// measurement itself on the scripted devices looped back, with a status for each way it can fail.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstring>
#include <memory>

#include "CommandLine.h"
#include "ResponseCommand.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "platform/audio/ScriptedWaveOut.h"
#include "support/QtPrinting.h"

using namespace platform::audio;

namespace {

// An empty `status` means the command line was accepted and the program would go on; a value is
// the exit status it ended with. `request` keeps its defaults when `--response` isn't given.
struct TParsed {
    std::optional<int> status;
    QString err;
    TResponseRequest request;
};

// Runs the real command-line handling against a scripted input that offers two device names, so
// `--device` can be tried with a known and an unknown one without sound hardware. Ordinary output
// goes to a local string and is dropped; only the error text is returned.
TParsed Parse(QStringList arguments) {
    ScriptedWaveIn device;
    device.SetInputDeviceNames({"default", "loop.monitor"});
    TParsed parsed;
    QString out;
    QTextStream outStream(&out), errStream(&parsed.err);
    // The first argument is taken as the program's own path, as in argv, so the rows below list
    // just the options.
    arguments.prepend(QStringLiteral("/usr/bin/oscilloscope"));
    parsed.status = RunCommandLine(arguments, QStringLiteral("1.2.3"), device, outStream, errStream, nullptr,
                                   nullptr, nullptr, nullptr, &parsed.request);
    return parsed;
}

TEST(ResponseCommand, TakesARangeAFileAMethodAndAFormatFitForTheRange) {
    // The rows pin both sides of each rate limit. 19845 Hz is 0.45 of 44100 and still gets 44100,
    // while 20000 Hz is past it and gets 48000, whose own limit is 21600; 30000 Hz therefore moves
    // up to 96000. Asking for the reference turns one channel into two, and an explicit `--rate`
    // overrides the choice.
    const struct {
        const char* name;
        QStringList arguments;
        double startHz, stopHz;
        bool stepped, reference;
        TCaptureFormat format;
    } rows[] = {
        {"audio band, defaults",
         {"--response", "20:20000", "--response-csv", "a.csv"},
         20,
         20000,
         false,
         false,
         {48000, 1, 16}},
        {"to 19.8 kHz at 44.1 kHz",
         {"--response", "10:19845", "--response-csv", "a.csv"},
         10,
         19845,
         false,
         false,
         {44100, 1, 16}},
        {"beyond 21.6 kHz at 96 kHz",
         {"--response", "100:30000", "--response-csv", "a.csv"},
         100,
         30000,
         false,
         false,
         {96000, 1, 16}},
        {"stepped with the reference",
         {"--response", "20.5:1e4", "--response-csv", "a.csv", "--response-method", "stepped",
          "--response-reference"},
         20.5,
         10000,
         true,
         true,
         {44100, 2, 16}},
        {"a rate of its own",
         {"--response", "20:20000", "--response-csv", "a.csv", "--rate", "192000", "--device",
          "loop.monitor"},
         20,
         20000,
         false,
         false,
         {192000, 1, 16}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TParsed parsed = Parse(row.arguments);
        // The assertion ends the test at the first refused row, since the request's fields mean
        // nothing after a refusal.
        ASSERT_FALSE(parsed.status) << parsed.err.toStdString();
        EXPECT_TRUE(parsed.request.asked);
        EXPECT_EQ(parsed.request.startHz, row.startHz);
        EXPECT_EQ(parsed.request.stopHz, row.stopHz);
        EXPECT_EQ(parsed.request.csvFile, "a.csv");
        EXPECT_EQ(parsed.request.stepped, row.stepped);
        EXPECT_EQ(parsed.request.withReference, row.reference);
        EXPECT_EQ(parsed.request.format, row.format);
    }
    // Without `--response` nothing may be asked for, otherwise an ordinary start would turn into a
    // measurement.
    EXPECT_FALSE(Parse({}).request.asked);
}

TEST(ResponseCommand, RefusesWhatItCannotMeasureWithStatus2) {
    // Each row breaks one rule, and `said` is a fragment of the message rather than all of it, so
    // wording around it can change. In "beyond the rate", 48000 Hz is itself an accepted rate;
    // it's the 30000 Hz stop, above half of it, that is refused.
    const struct {
        const char* name;
        QStringList arguments;
        const char* said;
    } rows[] = {
        {"no file", {"--response", "20:20000"}, "--response needs --response-csv FILE"},
        {"a dash",
         {"--response", "20-20000", "--response-csv", "a.csv"},
         "--response takes START_HZ:STOP_HZ"},
        {"backwards", {"--response", "2000:20", "--response-csv", "a.csv"}, "0 < START < STOP"},
        {"from 0", {"--response", "0:20", "--response-csv", "a.csv"}, "0 < START < STOP"},
        {"a method unknown",
         {"--response", "20:200", "--response-csv", "a.csv", "--response-method", "fast"},
         "--response-method takes sweep or stepped, not 'fast'"},
        {"a file alone", {"--response-csv", "a.csv"}, "go with --response"},
        {"not an output rate",
         {"--response", "20:2000", "--response-csv", "a.csv", "--rate", "22050"},
         "44100, 48000, 96000 or 192000 Hz, not 22050"},
        {"beyond the rate",
         {"--response", "20:30000", "--response-csv", "a.csv", "--rate", "48000"},
         "30000 Hz is beyond what 48000 Hz measures"},
        {"a reference on one channel",
         {"--response", "20:2000", "--response-csv", "a.csv", "--response-reference", "--channels", "1"},
         "--response-reference records two channels"},
        {"8 bits",
         {"--response", "20:2000", "--response-csv", "a.csv", "--bits", "8"},
         "16-bit samples, not 8"},
        {"an unknown input",
         {"--response", "20:2000", "--response-csv", "a.csv", "--device", "nothing"},
         "there is no capture device named \"nothing\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TParsed parsed = Parse(row.arguments);
        // An empty status compares unequal to 2, so a row that is wrongly accepted fails here too.
        EXPECT_EQ(parsed.status, 2);
        EXPECT_TRUE(parsed.err.contains(QString::fromUtf8(row.said))) << parsed.err.toStdString();
    }
}

// What the output plays comes back into the input at 16 bits, times `gain` (on the output's clock).
struct TLoopBack {
    std::shared_ptr<ScriptedWaveOut> out = std::make_shared<ScriptedWaveOut>();
    ScriptedWaveIn in;

    // The callback holds `this`, so the object has to stay at one address for as long as `out` may
    // call it; that's why the tests keep it as a local and pass it by reference.
    explicit TLoopBack(double gain) {
        out->OnHeard([this, gain](const float* interleaved, size_t frames) {
            // Two bytes a frame and one sample read per frame: the loop works for one-channel
            // output only. With two channels, index `i` would mix left and right and stop halfway
            // through the block.
            std::vector<uint8_t> bytes(frames * 2);
            for (size_t i = 0; i < frames; ++i) {
                const int16_t code = ToInt16(static_cast<float>(gain * interleaved[i]));
                std::memcpy(&bytes[2 * i], &code, 2);
            }
            in.Play(bytes);
        });
    }
};

struct TRun {
    int status;
    QString out, err, csv;
};

// Fills in the request directly instead of parsing a command line, then reads the file back once
// the run is over. A file that can't be opened leaves `csv` empty and isn't a failure here,
// because some callers expect none.
TRun Measure(TLoopBack& loop, const QString& csvFile) {
    TResponseRequest request;
    request.asked = true;
    request.startHz = 100;
    request.stopHz = 10000;
    request.csvFile = csvFile;
    // Passing false for the reference keeps the format at one channel, which the loop-back depends
    // on.
    request.format = ResponseFormatFor(request.stopHz, false);
    TRun run;
    QTextStream out(&run.out), err(&run.err);
    run.status = RunResponseMeasurement(request, loop.in, loop.out, out, err, QStringLiteral("oscilloscope"));
    QFile file(csvFile);
    if (file.open(QIODevice::ReadOnly)) run.csv = QString::fromUtf8(file.readAll());
    return run;
}

TEST(ResponseCommand, MeasuresThroughALoopBackAndWritesTheCsv) {
    QTemporaryDir folder;
    TLoopBack loop(0.5);
    const TRun run = Measure(loop, folder.filePath("loop.csv"));
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("Measured ")) << run.out.toStdString();
    EXPECT_TRUE(run.csv.startsWith("# frequency response: exponential sine sweep")) << run.csv.toStdString();
    // Skipping empty parts drops the piece after the final newline, which would otherwise be
    // counted as one more row.
    const QStringList lines = run.csv.split(u'\n', Qt::SkipEmptyParts);
    const qsizetype header = lines.indexOf("frequency_hz,magnitude_db,phase_deg");
    // `indexOf` gives -1 when the header is missing, and the row count and loop below would then
    // start from the wrong line.
    ASSERT_GE(header, 0);
    EXPECT_EQ(lines.size() - header - 1, 97);  // 100 Hz to 10 kHz at 48 a decade, both ends
    for (qsizetype i = header + 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(u',');
        ASSERT_EQ(fields.size(), 3);
        // Halving the amplitude is 20·log10(0.5) = -6.0206 dB, expected equally at every
        // frequency.
        EXPECT_NEAR(fields[1].toDouble(), -6.0206, 0.01) << lines[i].toStdString();  // 0.5
        // Zero phase across the range means that no delay may be left in the result: a single
        // sample at 44100 Hz would already turn the phase by about 82 degrees at 10 kHz.
        EXPECT_NEAR(fields[2].toDouble(), 0.0, 0.1) << lines[i].toStdString();
    }
}

// Each block builds its own loop-back, so a failure scripted for one case can't leak into the
// next; they share only the temporary folder.
TEST(ResponseCommand, EachFailureEndsWithItsOwnStatus) {
    QTemporaryDir folder;
    {
        TLoopBack loud(4.0);  // 0.5 of the excitation times 4
        const TRun run = Measure(loud, folder.filePath("clipped.csv"));
        EXPECT_EQ(run.status, kResponseClippedInput);
        EXPECT_TRUE(run.err.contains("clipped")) << run.err.toStdString();
        // A clipped run still leaves a file, which gives the reason in a comment line and has no
        // table header, so it can't be mistaken for a result.
        EXPECT_TRUE(run.csv.contains("# not measured: The input clipped")) << run.csv.toStdString();
        EXPECT_FALSE(run.csv.contains("frequency_hz"));
    }
    {
        // With a gain of 0 the input still receives every block, filled with zeros, so this covers
        // a missing signal and not missing data.
        TLoopBack silent(0.0);
        const TRun run = Measure(silent, folder.filePath("silent.csv"));
        EXPECT_EQ(run.status, kResponseNoSignalBack);
        EXPECT_TRUE(run.err.contains("No signal came back")) << run.err.toStdString();
    }
    {
        TLoopBack loop(0.5);
        // Has to be set before `Measure`, which is where the output gets started.
        loop.out->FailNextStart(WAVE_BAD_DEVICE);
        const TRun run = Measure(loop, folder.filePath("none.csv"));
        EXPECT_EQ(run.status, kResponseNoDevice);
        EXPECT_TRUE(run.err.contains("The output could not be started")) << run.err.toStdString();
    }
    {
        TLoopBack loop(0.5);
        // The input failing to open shares its status with the output failing to start; the
        // message is what tells them apart for the output above.
        loop.in.FailCall(WaveInCall::Open, WAVE_BAD_DEVICE);
        EXPECT_EQ(Measure(loop, folder.filePath("none.csv")).status, kResponseNoDevice);
    }
    {
        // Inside a path that is a regular file: no folder can be made there, not even as root.
        QFile plain(folder.filePath("plain"));
        // Opening for writing creates the file, which must exist before the run so that
        // `plain/out.csv` has a file where its folder should be.
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.close();
        TLoopBack loop(0.5);
        const TRun run = Measure(loop, folder.filePath("plain/out.csv"));
        EXPECT_EQ(run.status, kResponseCannotWrite);
        EXPECT_TRUE(run.err.contains("cannot write")) << run.err.toStdString();
    }
}

}  // namespace
