// Setups as files: every entry written and read back, a file written by hand, the problems of malformed files
// each naming its entry while the right entries are still taken, the edges of every range, files that are no
// setup and every kind of file a name may lead to, the listing of many or long problems, and the reader
// against random and mutated bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <memory>
#include <random>
#include <thread>

#include "Setup.h"
#include "support/QtPrinting.h"

namespace {

// Every entry away from the window's start.
TSetup EveryEntry() {
    // A field left unset here would still be unset after a round trip and so go untested, which is
    // why a new entry of TSetup belongs in this list too. The round trip, the file tests and the
    // fuzzing all start from this setup.
    TSetup s;
    s.source = "square";
    s.timeSpanMs = 20;
    s.verticalRange = 60;
    s.triggerType = "falling";
    s.triggerLevel = -37;
    s.triggerPositionPercent = 33;
    s.hysteresis = 8;
    s.triggerMode = "normal";
    s.holdOffMs = 10;
    s.triggerChannel = 2;
    s.triggerMarks = true;
    s.device = "USB Audio: Mic (hw:1,0)";
    s.format = TCaptureFormat{48000, 2, 16};
    s.channel1Shown = false;
    s.channel2Shown = true;
    s.xyMode = true;
    s.measurements = true;
    s.cursors = true;
    s.interpolation = true;
    s.spectrumOpen = true;
    s.spectrumChannel = 2;
    s.fftSize = 16384;
    s.windowFunction = "flat-top";
    s.averaging = "exponential";
    s.peakHold = true;
    s.logFrequency = true;
    s.dbPerDivision = 5;
    s.referenceDbfs = -20;
    s.qualityReadout = true;
    s.harmonicsReadout = true;
    s.channel1FullScaleVolts = 2.5;
    // A setup holds the absence of a calibration as 0.0. The file says it with the word "none",
    // while the number 0 is refused there.
    s.channel2FullScaleVolts = 0.0;  // none
    s.generatorWaveform1 = "square";
    s.generatorFrequencyHz1 = 1234.567;
    s.generatorLevelDbfs1 = -12.5;
    s.generatorOffset1 = 0.25;
    s.generatorShapePercent1 = 30;
    s.generatorWaveform2 = "pink-noise";
    s.generatorFrequencyHz2 = 0.01;
    s.generatorLevelDbfs2 = -120;
    s.generatorOffset2 = -1;
    s.generatorShapePercent2 = 99;
    s.generatorPhaseDegrees = -90;
    s.generatorLevelLimitDbfs = -20;
    s.responseOpen = true;
    s.responseMethod = "stepped";
    s.responseStartHz = 10.5;
    s.responseStopHz = 40000;
    s.responsePointsPerDecade = 24;
    s.responseSweepSeconds = 2.5;
    s.responseLevelDbfs = -12;
    s.responseAverages = 4;
    s.responseReference = true;
    s.responseSmoothing = 6;
    s.responsePhaseView = "group-delay";
    s.responseFaintTrace = "distortion";
    return s;
}

QStringList Texts(const QList<TSetupProblem>& problems) {
    QStringList texts;
    for (const TSetupProblem& problem : problems) texts << problem.Text();
    return texts;
}

// The problems' texts against those expected; an expected text that ends in "..." is the start of one (the
// rest being Qt's own words for a syntax error).
void ExpectProblems(const QList<TSetupProblem>& problems, const QStringList& expected) {
    const QStringList texts = Texts(problems);
    // The sizes must agree before the loop indexes `expected` by the position in `texts`. A
    // mismatch leaves only this helper: the test that called it goes on to compare the setups.
    ASSERT_EQ(texts.size(), expected.size()) << texts.join('\n').toStdString();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Only a text whose very last characters are the dots is compared by its start. A
        // shortened value inside quotes, such as the long source name, ends in a quote after its
        // dots and is therefore compared in full.
        if (expected[i].endsWith("..."))
            EXPECT_TRUE(texts[i].startsWith(expected[i].chopped(3))) << texts[i].toStdString();
        else
            EXPECT_EQ(texts[i], expected[i]);
    }
}

TEST(Setup, EveryEntryIsWrittenAndReadBack) {
    const TSetup setup = EveryEntry();
    // A round trip alone would pass if writer and reader agreed on the same wrong name, so the
    // file is also read with Qt's own parser below and checked against names spelled out here.
    const QByteArray file = WriteSetup(setup);
    const TSetupReading reading = ReadSetup(file);
    EXPECT_TRUE(reading.problems.isEmpty()) << Texts(reading.problems).join('\n').toStdString();
    EXPECT_TRUE(reading.setup == setup) << file.toStdString();

    // As any JSON reader sees the file: the version, and the entries in their groups.
    const QJsonObject root = QJsonDocument::fromJson(file).object();
    EXPECT_EQ(root.value("version").toInt(), 1);
    EXPECT_EQ(root.value("source").toString(), "square");
    EXPECT_EQ(root.value("trigger").toObject().value("level").toInt(), -37);
    EXPECT_EQ(root.value("input").toObject().value("format").toObject().value("rateHz").toInt(), 48000);
    EXPECT_EQ(root.value("spectrum").toObject().value("window").toString(), "flat-top");
    // toBool is given true as its fallback, so a missing entry fails here instead of passing as
    // false.
    EXPECT_EQ(root.value("display").toObject().value("channel1").toBool(true), false);
    EXPECT_EQ(root.value("calibration").toObject().value("channel1").toDouble(), 2.5);
    EXPECT_EQ(root.value("calibration").toObject().value("channel2").toString(), "none");
    EXPECT_EQ(root.value("generator").toObject().value("waveform1").toString(), "square");
    EXPECT_EQ(root.value("generator").toObject().value("frequencyHz1").toDouble(), 1234.567);
}

TEST(Setup, AnEmptySetupIsItsVersionAlone) {
    const QJsonObject root = QJsonDocument::fromJson(WriteSetup(TSetup{})).object();
    // The comparison is with the whole object, so a group written out empty, such as "trigger":
    // {}, would fail just as a made-up entry would.
    EXPECT_EQ(root, (QJsonObject{{"version", 1}}));
    const TSetupReading reading = ReadSetup(WriteSetup(TSetup{}));
    EXPECT_TRUE(reading.problems.isEmpty());
    EXPECT_TRUE(reading.setup == TSetup{});
}

TEST(Setup, AFileWrittenByHandIsRead) {
    const TSetupReading reading = ReadSetup(R"({
        "version": 1,
        "source": "sine",
        "timeSpanMs": 200,
        "trigger": {"type": "rising", "level": 127, "positionPercent": 90, "mode": "auto"},
        "input": {"device": "", "format": {"rateHz": 1000, "channels": 1, "bits": 8}},
        "spectrum": {"fftSize": 65536, "averaging": "4", "referenceDbfs": -60}
    })");
    EXPECT_TRUE(reading.problems.isEmpty()) << Texts(reading.problems).join('\n').toStdString();
    TSetup expected;
    expected.source = "sine";
    expected.timeSpanMs = 200;
    expected.triggerType = "rising";
    expected.triggerLevel = 127;
    expected.triggerPositionPercent = 90;
    expected.triggerMode = "auto";
    // An empty device name is a value of its own, not an unset one: without this line the
    // comparison would fail.
    expected.device = "";
    expected.format = TCaptureFormat{1000, 1, 8};
    expected.fftSize = 65536;
    expected.averaging = "4";
    expected.referenceDbfs = -60;
    EXPECT_TRUE(reading.setup == expected);
}

// Each file holds one or more wrong entries beside "timeSpanMs": 50, which is still taken unless the file is
// refused as a whole.
TEST(Setup, EachWrongEntryIsNamedAndTheRightOnesAreStillTaken) {
    // `problems` is in the order of reporting, which is not that of the file: spectrum.fftSize
    // comes before spectrum.peakHold though it is written after it. A version problem refuses the
    // whole file, so those cases have `timeSpanTaken` false even where the time span itself is
    // right.
    const struct {
        const char* name;
        QByteArray contents;
        QStringList problems;
        bool timeSpanTaken;
    } cases[] = {
        {"an empty file", "", {"the file is not JSON: ..."}, false},
        {"cut short", R"({"version": 1, "timeSpanMs": 50,)", {"the file is not JSON: ..."}, false},
        {"a list", "[1, 2]", {"the file holds no JSON object"}, false},
        {"no version",
         R"({"timeSpanMs": 50})",
         {"version: missing: a setup says which version it is"},
         false},
        {"a version in words",
         R"({"version": "1", "timeSpanMs": 50})",
         {R"(version: takes a whole number, not "1")"},
         false},
        {"a fractional version",
         R"({"version": 1.5, "timeSpanMs": 50})",
         {"version: takes a whole number, not 1.5"},
         false},
        {"a later version",
         R"({"version": 2, "timeSpanMs": 50})",
         {"version: the file is of version 2, from a later program; this one reads setups up to version 1"},
         false},
        {"a flag as a number",
         R"({"version": 1, "timeSpanMs": 50, "trigger": {"marks": 1}})",
         {"trigger.marks: takes true or false, not 1"},
         true},
        {"a time span not offered",
         R"({"version": 1, "timeSpanMs": 50, "verticalRange": 50})",
         {"verticalRange: takes one of 20, 40, 60, 80, 100, 128, not 50"},
         true},
        {"a number in words",
         R"({"version": 1, "timeSpanMs": 50, "trigger": {"hysteresis": "4"}})",
         {R"(trigger.hysteresis: takes one of 0, 2, 4, 8, 16, not "4")"},
         true},
        {"levels beyond the slider",
         R"({"version": 1, "timeSpanMs": 50, "trigger": {"level": 128}})",
         {"trigger.level: takes a whole number from -128 to 127, not 128"},
         true},
        {"a huge level",
         R"({"version": 1, "timeSpanMs": 50, "trigger": {"level": -1e300}})",
         {"trigger.level: takes a whole number from -128 to 127, not -1e+300"},
         true},
        {"a fractional position",
         R"({"version": 1, "timeSpanMs": 50, "trigger": {"positionPercent": 12.5}})",
         {"trigger.positionPercent: takes a whole number from 0 to 90, not 12.5"},
         true},
        {"a word in capitals",
         R"({"version": 1, "timeSpanMs": 50, "trigger": {"type": "Rising"}})",
         {R"(trigger.type: takes one of "none", "rising", "falling", not "Rising")"},
         true},
        {"a device by number",
         R"({"version": 1, "timeSpanMs": 50, "input": {"device": 3}})",
         {"input.device: takes a text, not 3"},
         true},
        {"a format as a list",
         R"({"version": 1, "timeSpanMs": 50, "input": {"format": [48000, 2, 16]}})",
         {"input.format: takes an object with rateHz, channels and bits, not a list"},
         true},
        {"a format without bits and three channels",
         R"({"version": 1, "timeSpanMs": 50, "input": {"format": {"rateHz": 48000, "channels": 3}}})",
         {"input.format.channels: takes 1 or 2, not 3", "input.format.bits: missing"},
         true},
        {"a format too fast, of 12 bits, with a name too many",
         R"({"version": 1, "timeSpanMs": 50,
             "input": {"format": {"rateHz": 384000, "channels": 2, "bits": 12, "name": "x"}}})",
         {"input.format.name: no such entry",
          "input.format.rateHz: takes a rate from 1000 to 192000 Hz, not 384000",
          "input.format.bits: takes 8 or 16, not 12"},
         true},
        {"a group that is no object",
         R"({"version": 1, "timeSpanMs": 50, "trigger": 5})",
         {"trigger: takes an object of entries, not 5"},
         true},
        {"names that are no entries",
         R"({"version": 1, "timeSpanMs": 50, "colour": "red", "trigger": {"colour": "red"}, "level": 3})",
         {"colour: no such entry", "level: no such entry", "trigger.colour: no such entry"},
         true},
        {"a long text shown short",
         R"({"version": 1, "timeSpanMs": 50, "source": "a very long name of a source that goes on and on"})",
         {R"(source: takes one of "audio-input", "sine", "square", "triangle", not "a very long name of a source that goes o...")"},
         true},
        {"calibrations of no sensible size",
         R"({"version": 1, "timeSpanMs": 50, "calibration": {"channel1": 0, "channel2": 20000}})",
         {R"(calibration.channel1: takes a full scale from 1e-06 to 10000 volts, or "none", not 0)",
          R"(calibration.channel2: takes a full scale from 1e-06 to 10000 volts, or "none", not 20000)"},
         true},
        {"null and objects",
         R"({"version": 1, "timeSpanMs": 50, "spectrum": {"peakHold": null, "fftSize": {}}})",
         {"spectrum.fftSize: takes one of 1024, 2048, 4096, 8192, 16384, 32768, 65536, not an object",
          "spectrum.peakHold: takes true or false, not null"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TSetupReading reading = ReadSetup(c.contents);
        ExpectProblems(reading.problems, c.problems);
        // Built from nothing but the time span, so a wrong entry that was clamped or taken in part
        // shows up: a format of 48000 Hz with three channels must leave no format at all, not one
        // with the right rate.
        TSetup expected;
        if (c.timeSpanTaken) expected.timeSpanMs = 50;
        EXPECT_TRUE(reading.setup == expected);
    }
}

// The values each entry takes, and its neighbours, which it refuses.
TEST(Setup, EveryEntryTakesItsValuesAndRefusesTheirNeighbours) {
    // `taken` and `refused` hold JSON as it stands in the file, so a text carries its own quotes:
    // averaging takes the text "4" and refuses the number 4. A null `group` puts the entry at the
    // top level.
    const struct {
        const char* group;
        const char* key;
        std::vector<const char*> taken, refused;
    } cases[] = {
        {nullptr,
         "timeSpanMs",
         {"0.05", "0.1", "0.2", "0.5", "1", "2", "5", "10", "20", "50", "100", "200", "500", "1000", "2000",
          "5000", "10000"},
         {"0", "0.02", "0.3", "3", "30", "300", "20000", "-10", "\"10\""}},
        {nullptr, "verticalRange", {"20", "40", "60", "80", "100", "128"}, {"0", "127", "-20"}},
        {nullptr,
         "source",
         {"\"audio-input\"", "\"sine\"", "\"square\"", "\"triangle\""},
         {"\"saw\"", "\"\"", "0"}},
        {"trigger", "type", {"\"none\"", "\"rising\"", "\"falling\""}, {"\"both\"", "true"}},
        {"trigger", "level", {"-128", "0", "127"}, {"-129", "128", "0.5"}},
        {"trigger", "positionPercent", {"0", "10", "90"}, {"-1", "91", "100"}},
        {"trigger", "hysteresis", {"0", "2", "4", "8", "16"}, {"1", "3", "32", "-2"}},
        {"trigger", "mode", {"\"auto\"", "\"normal\""}, {"\"single\"", "false"}},
        {"trigger", "holdOffMs", {"0", "1", "10", "100"}, {"2", "1000", "-1"}},
        {"trigger", "channel", {"1", "2", "3"}, {"0", "4"}},  // 3: the generator
        {"trigger", "marks", {"true", "false"}, {"0", "\"true\""}},
        {"input", "device", {"\"\"", "\"pulse\""}, {"null", "false"}},
        {"input",
         "format",
         {R"({"rateHz": 1000, "channels": 1, "bits": 8})",
          R"({"rateHz": 192000, "channels": 2, "bits": 16})"},
         {R"({"rateHz": 999, "channels": 1, "bits": 8})", R"({"rateHz": 192001, "channels": 1, "bits": 8})",
          R"({"rateHz": 48000, "channels": 0, "bits": 8})", R"({"rateHz": 48000, "channels": 1, "bits": 24})",
          R"({"rateHz": 48000, "channels": 1})", "{}"}},
        {"display", "xy", {"true", "false"}, {"1"}},
        {"spectrum", "channel", {"1", "2"}, {"0", "3"}},
        {"spectrum",
         "fftSize",
         {"1024", "2048", "4096", "8192", "16384", "32768", "65536"},
         {"512", "4000", "131072"}},
        {"spectrum",
         "window",
         {"\"hann\"", "\"blackman-harris\"", "\"flat-top\"", "\"rectangular\""},
         {"\"hamming\"", "\"Hann\""}},
        {"spectrum",
         "averaging",
         {"\"off\"", "\"4\"", "\"16\"", "\"64\"", "\"exponential\""},
         {"4", "\"8\""}},
        {"spectrum", "dbPerDivision", {"1", "2", "5", "10", "20"}, {"3", "0", "50"}},
        {"spectrum", "referenceDbfs", {"20", "10", "0", "-10", "-20", "-40", "-60"}, {"-30", "30", "-80"}},
        // Full scale in volts peak: 1 µV to 10 kV, or none.
        {"calibration",
         "channel1",
         {"1e-6", "0.001", "2.5", "10000", "\"none\""},
         {"0", "-1", "9.9e-7", "10000.5", "\"None\"", "true", "null"}},
        {"calibration", "channel2", {"1", "\"none\""}, {"0", "1e300"}},
        // The generator: the waveforms a frequency, a level and a shape define; numbers within bounds.
        {"generator",
         "waveform1",
         {"\"sine\"", "\"square\"", "\"triangle\"", "\"sawtooth\"", "\"pulse\"", "\"white-noise\"",
          "\"pink-noise\"", "\"dc\""},
         {"\"sweep\"", "\"arbitrary\"", "\"Sine\"", "0"}},
        {"generator", "waveform2", {"\"dc\""}, {"\"noise\""}},
        {"generator",
         "frequencyHz1",
         {"0.01", "1000", "1234.567", "94080"},
         {"0", "0.009", "94081", "\"1000\""}},
        {"generator", "frequencyHz2", {"20"}, {"-20"}},
        {"generator", "levelDbfs1", {"-120", "-6", "0"}, {"0.1", "-121", "null"}},
        {"generator", "levelDbfs2", {"-20"}, {"3"}},
        {"generator", "offset1", {"-1", "0", "0.5", "1"}, {"-1.01", "2"}},
        {"generator", "offset2", {"0"}, {"1.5"}},
        {"generator", "shapePercent1", {"1", "50", "99"}, {"0", "100"}},
        {"generator", "shapePercent2", {"25"}, {"0.5"}},
        {"generator", "phaseDegrees", {"-180", "0", "90.5", "180"}, {"-180.1", "360"}},
        {"generator", "levelLimitDbfs", {"-60", "-6", "0"}, {"-61", "1", "true"}},
        // The frequency response window.
        {"response", "open", {"true", "false"}, {"1", "\"yes\""}},
        {"response", "method", {"\"sweep\"", "\"stepped\""}, {"\"Sine sweep\"", "0", "\"mls\""}},
        {"response", "startHz", {"1", "20", "90000"}, {"0", "0.5", "90001", "\"20\""}},
        {"response", "stopHz", {"20000", "1000.5"}, {"-1", "1e6"}},
        {"response", "pointsPerDecade", {"4", "48", "200"}, {"3", "201", "12.5"}},
        {"response", "sweepSeconds", {"0.5", "1", "20"}, {"0.4", "21", "0"}},
        {"response", "levelDbfs", {"-60", "-6", "0"}, {"-61", "0.5"}},
        {"response", "averages", {"1", "16"}, {"0", "17", "2.5"}},
        {"response", "reference", {"true"}, {"\"on\""}},
        {"response", "smoothing", {"0", "48", "24", "12", "6", "3", "1"}, {"2", "96", "\"1/3\""}},
        {"response", "phaseView", {"\"wrapped\"", "\"unwrapped\"", "\"group-delay\""}, {"\"delay\"", "1"}},
        {"response", "faintTrace", {"\"coherence\"", "\"distortion\"", "\"none\""}, {"\"thd\"", "null"}},
    };
    for (const auto& c : cases) {
        const QString entry = c.group ? QStringLiteral("%1.%2").arg(c.group, c.key) : QString(c.key);
        // Builds a file of the version and this one entry. For trigger, level and -129 it gives
        // {"version": 1, "trigger": {"level": -129}}, so a problem or a set field can come only
        // from the value under test.
        const auto file = [&](const char* value) {
            const QString pair = QStringLiteral("\"%1\": %2").arg(c.key, value);
            return QStringLiteral("{\"version\": 1, %1}")
                .arg(c.group ? QStringLiteral("\"%1\": {%2}").arg(c.group, pair) : pair)
                .toUtf8();
        };
        for (const char* value : c.taken) {
            SCOPED_TRACE(entry.toStdString() + " " + value);
            const TSetupReading reading = ReadSetup(file(value));
            EXPECT_TRUE(reading.problems.isEmpty()) << Texts(reading.problems).join('\n').toStdString();
            // An entry skipped without a word would have no problems either, so the setup must
            // also differ from an empty one. That goes for false, 0 and an empty text too, which
            // therefore have to be kept as set.
            EXPECT_FALSE(reading.setup == TSetup{}) << "taken";
            // And written back as it came.
            EXPECT_TRUE(ReadSetup(WriteSetup(reading.setup)).setup == reading.setup);
        }
        for (const char* value : c.refused) {
            SCOPED_TRACE(entry.toStdString() + " " + value);
            const TSetupReading reading = ReadSetup(file(value));
            ASSERT_FALSE(reading.problems.isEmpty());
            // A prefix is enough because a format's problems name its parts: the format without
            // bits is reported as input.format.bits. The ASSERT before it matters, as front() on
            // an empty list is undefined.
            EXPECT_TRUE(reading.problems.front().entry.startsWith(entry))
                << reading.problems.front().Text().toStdString();
            EXPECT_TRUE(reading.setup == TSetup{}) << "refused";
        }
    }
}

TEST(SetupFile, AFileThatIsNoSetupIsRefusedWhole) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The QFile closes as the lambda returns, which flushes it, so the contents are written out
    // before the name is used.
    const auto write = [&](const QString& name, const QByteArray& contents) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return file.fileName();
    };
    // The calls of write() run as the table is built, so the files exist before the loop. The
    // large one is a single byte over the bound, 1048577 spaces. The binary one is given its
    // length of 4, as its leading zero byte would end a C string at once.
    const struct {
        QString fileName;
        QString problem;
    } cases[] = {
        {folder.filePath("missing.json"), "there is no such file"},
        {folder.path(), "not a regular file but a folder"},
        {"/dev/zero", "not a regular file but a device"},
        {write("large.json", QByteArray(kSetupMaxBytes + 1, ' ')),
         "larger than a setup can be (1048576 bytes)"},
        {write("binary.json", QByteArray("\x00\xff\xfe{", 4)), "the file is not JSON: ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        const TSetupReading reading = ReadSetupFile(c.fileName);
        ExpectProblems(reading.problems, {c.problem});
        EXPECT_TRUE(reading.setup == TSetup{});
    }
    const TSetupReading good = ReadSetupFile(write("good.json", WriteSetup(EveryEntry())));
    EXPECT_TRUE(good.problems.isEmpty());
    EXPECT_TRUE(good.setup == EveryEntry());
}

// ReadSetupFile on a thread of its own, waited for up to a bound far beyond any read of a small file: a
// reader that waits on its file fails the test instead of hanging it (its thread is left behind, blocked,
// until the test program ends). Nothing when the bound passed.
std::optional<TSetupReading> ReadWithinABound(const QString& fileName) {
    // Shared with the thread, whose lambda holds its own pointer and a copy of the name: after a
    // timeout this function returns while the thread may still be reading and may set the value
    // later. A promise on this stack would be gone by then.
    auto reading = std::make_shared<std::promise<TSetupReading>>();
    std::future<TSetupReading> done = reading->get_future();
    // Detached rather than run by std::async, whose future waits in its destructor for the task to
    // end and would bring back the very hang that has to become a failure.
    std::thread([reading, fileName] { reading->set_value(ReadSetupFile(fileName)); }).detach();
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
    return done.get();
}

// As the user nobody while it lives, when the test runs as root: root reads any file and searches any folder,
// so that a refusal of permission only shows for another user. Another user is refused already.
class AsAUserOtherThanRoot {
  public:
    // The order of the && matters: seteuid is tried only as root, so `switched` is true just when
    // this object made the change. Only the effective user ID changes; the real and saved ones
    // stay as they were, which lets a process started as root switch back in the destructor.
    AsAUserOtherThanRoot() : switched(::geteuid() == 0 && ::seteuid(65534) == 0) {}
    ~AsAUserOtherThanRoot() {
        if (switched) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }
    // A copy would carry `switched` along, and the first of the two to be destroyed would make the
    // process root again while the other still counts on being nobody.
    AsAUserOtherThanRoot(const AsAUserOtherThanRoot&) = delete;
    AsAUserOtherThanRoot& operator=(const AsAUserOtherThanRoot&) = delete;
    // False in one case only: the test runs as root and the switch failed. Root gets past the
    // permissions, so the refusals would not show.
    bool Refusable() const { return switched || ::geteuid() != 0; }

  private:
    const bool switched;
};

// Every kind of file a name may lead to: a regular file is read, directly or through a link, up to the
// bound and no further; anything else is refused at once, without waiting on it, with its own reason.
TEST(SetupFile, EachKindOfFileIsReadOrRefusedAtOnceForItsOwnReason) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray setup = WriteSetup(EveryEntry());
    const auto write = [&](const QString& name, const QByteArray& contents) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return file.fileName();
    };
    // Makes a symbolic link on Unix without needing its target to exist, so it can point at a
    // missing file or at itself, as the dangling and the looping cases need.
    const auto link = [&](const QString& name, const QString& target) {
        EXPECT_TRUE(QFile::link(target, folder.filePath(name)));
        return folder.filePath(name);
    };
    const QString good = write("good.json", setup);
    const QString pipe = folder.filePath("pipe.json");
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here. A
    // reader that opened it that way and asked what kind of file it is afterwards would hang on
    // this case.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString loop = link("loop.json", folder.filePath("loop.json"));
    // A setup spaced out to the bound exactly is still one; a byte more is not.
    QByteArray padded = setup;
    // Spaces after the end of the object are still JSON, so the padding changes the size alone. A
    // setup of 2000 bytes would get 1046576 spaces, which makes 1048576 in all. The count must not
    // be negative, so the setup has to stay below the bound.
    padded.append(kSetupMaxBytes - setup.size(), ' ');
    const QString sparse = write("sparse.json", {});
    // Extends the empty file by a hole without writing data, so the test takes up hardly any disk
    // space. The qint64 is needed because 1 << 40 would overflow an int.
    ASSERT_EQ(::truncate(QFile::encodeName(sparse).constData(), qint64{1} << 40), 0) << "a terabyte, unread";

    // The cases are built from top to bottom and make their files and links as they go, so
    // link.json is there when link2.json is led through it, and everything is in place before the
    // loop.
    const struct {
        const char* name;
        QString fileName;
        QString problem;  // none: the file is read
    } cases[] = {
        {"a regular file", good, {}},
        {"a link to a regular file", link("link.json", good), {}},
        {"a link to a link to a regular file", link("link2.json", folder.filePath("link.json")), {}},
        {"a file of the bound's size", write("padded.json", padded), {}},
        {"a byte beyond the bound", write("large.json", padded + ' '),
         "larger than a setup can be (1048576 bytes)"},
        {"a sparse file of a terabyte", sparse, "larger than a setup can be (1048576 bytes)"},
        {"a pipe with no writer", pipe, "not a regular file but a pipe"},
        {"a link to a pipe", link("pipelink.json", pipe), "not a regular file but a pipe"},
        {"an endless device", "/dev/zero", "not a regular file but a device"},
        {"a link to an endless device", link("zero.json", "/dev/zero"), "not a regular file but a device"},
        {"a folder", folder.path(), "not a regular file but a folder"},
        {"a link that leads to itself", loop, "cannot be read: too many levels of symbolic links"},
        {"a file inside that link", loop + "/setup.json",
         "cannot be read: too many levels of symbolic links"},
        {"a missing file", folder.filePath("missing.json"), "there is no such file"},
        {"a link to a missing file", link("dangling.json", folder.filePath("missing.json")),
         "there is no such file"},
        {"a file inside a file", good + "/setup.json", "there is no such file"},
        {"no name", "", "no file name was given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TSetupReading> reading = ReadWithinABound(c.fileName);
        // Ends the test here, since the lines below look into `reading`, which is empty after a
        // timeout.
        ASSERT_TRUE(reading.has_value()) << "the reader waited on the file";
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(reading->problems.isEmpty()) << Texts(reading->problems).join('\n').toStdString();
            EXPECT_TRUE(reading->setup == EveryEntry());
        } else {
            ExpectProblems(reading->problems, {c.problem});
            EXPECT_TRUE(reading->setup == TSetup{});
        }
    }
}

// A file the reader may not read, or in a folder it may not search, says so rather than that it is missing.
TEST(SetupFile, AFileThatMayNotBeReadIsRefusedForThatReason) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString good = folder.filePath("good.json"), locked = folder.filePath("locked");
    {
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(WriteSetup(EveryEntry()));
    }
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString inLocked = locked + "/setup.json";
    // Copied in while the folder can still be entered. The modes are taken away last, as an
    // ordinary user could not write into the locked folder, or change the file in it, afterwards.
    QFile::copy(good, inLocked);
    // Readable by all but the file made unreadable and the folder made unsearchable.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    // Set outright, so that the result does not depend on the umask the tests run under: good.json
    // has to be readable by the user nobody, who does not own it.
    ASSERT_EQ(::chmod(QFile::encodeName(good).constData(), 0644), 0);
    // The file in the locked folder is itself readable, so its refusal can come only from the
    // folder.
    ASSERT_EQ(::chmod(QFile::encodeName(inLocked).constData(), 0644), 0);
    const QString unreadable = folder.filePath("unreadable.json");
    QFile::copy(good, unreadable);
    // Mode 0 takes the right to read from the owner as well, so an ordinary user who runs the
    // tests is refused too; root would still get in.
    ASSERT_EQ(::chmod(QFile::encodeName(unreadable).constData(), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);

    // The first case is the control: it shows that the user in force can reach the folder and read
    // a file there, so the two refusals stem from the modes.
    const struct {
        const char* name;
        QString fileName;
        QString problem;
    } cases[] = {
        {"a file that may be read", good, {}},
        {"a file that may not be read", unreadable, "cannot be read: permission denied"},
        {"a file in a folder that may not be searched", inLocked, "cannot be read: permission denied"},
    };
    {
        // Lives for this block alone. At its end a test started as root is root again and can give
        // the locked folder its rights back, which the user nobody, who does not own it, could
        // not. An ordinary user needs those rights back for QTemporaryDir to empty the folder.
        const AsAUserOtherThanRoot other;
        ASSERT_TRUE(other.Refusable()) << "root could not become the user nobody";
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const TSetupReading reading = ReadSetupFile(c.fileName);
            // An empty `problem` has to become an empty list: a list with one empty text would
            // make ExpectProblems look for a problem.
            ExpectProblems(reading.problems, c.problem.isEmpty() ? QStringList{} : QStringList{c.problem});
        }
    }
    ::chmod(QFile::encodeName(locked).constData(), 0700);
}

// A file of the system that streams: regular, of no stated size, and a read of it waits for the kernel's next
// message once those it holds are read. Only root may open it.
TEST(SetupFile, AFileOfTheSystemThatStreamsIsNotWaitedOn) {
    // Only asks whether the file can be opened. Nothing is read, so the probe neither waits nor
    // uses up a kernel message.
    const int probe = ::open("/proc/kmsg", O_RDONLY | O_NONBLOCK);
    if (probe < 0) GTEST_SKIP() << "/proc/kmsg cannot be opened here (only root may)";
    ::close(probe);
    const std::optional<TSetupReading> reading = ReadWithinABound("/proc/kmsg");
    ASSERT_TRUE(reading.has_value()) << "the reader waited on /proc/kmsg";
    // The refusal has to be for the waiting, not for the contents: kernel messages are no JSON
    // either, but that is not the reason expected here.
    ExpectProblems(reading->problems, {"cannot be read without waiting on it"});
}

// A file of stray names: n of them, "k0" to "k<n-1>", each a problem of its own.
QByteArray StrayNames(int n) {
    QByteArray file = R"({"version": 1)";
    // The version comes first, so each name can bring its own leading comma. StrayNames(2) is
    // {"version": 1, "k0": 1, "k1": 1}.
    for (int i = 0; i < n; ++i) file += ", \"k" + QByteArray::number(i) + "\": 1";
    return file + "}";
}

// However many problems a file has, a listing holds 20 of them and then how many more: 21 lines at most.
TEST(SetupProblems, AListingHoldsTwentyProblemsThenHowManyMore) {
    // The edge lies between 20 and 21: up to 20 problems there is no closing line, and with 21 the
    // last problem gives way to "and 1 more", which makes 21 lines as well. For 40000 the rest is
    // 40000 - 20 = 39980.
    const struct {
        int problems;
        qsizetype lines;
        const char* last;  // the last line, when more are left out
    } cases[] = {
        {1, 1, nullptr},
        {20, 20, nullptr},
        {21, 21, "and 1 more"},
        {40000, 21, "and 39980 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problems);
        const TSetupReading reading = ReadSetup(StrayNames(c.problems));
        // The reader itself reports each of them, 40000 included; only the listing is cut. The
        // ASSERT also guards the indexing of `reading.problems` below.
        ASSERT_EQ(reading.problems.size(), c.problems);
        const QStringList lines = ListedProblems(reading.problems);
        ASSERT_EQ(lines.size(), c.lines) << lines.join('\n').toStdString();
        // Stops at 20, as the closing line has no problem to be compared with. These texts are
        // short enough to be listed whole, so they equal Text() exactly.
        for (qsizetype i = 0; i < std::min<qsizetype>(c.problems, 20); ++i)
            EXPECT_EQ(lines[i], reading.problems[i].Text());
        if (c.last) {
            EXPECT_EQ(lines.last(), c.last);
        }
        // The box's text: the same lines, each indented.
        const QStringList boxLines = ProblemLines(reading.problems).split('\n');
        ASSERT_EQ(boxLines.size(), c.lines);
        // The size checked before this also shows that the text does not end in a line break:
        // split() would then give an empty line more.
        EXPECT_EQ(boxLines.last(), "  " + lines.last());
    }
}

// A problem's line is at most 100 characters, its entry at most 40: a longer one keeps its start and "...",
// 100 or 40 in all, and never half of a character written as two UTF-16 units.
TEST(SetupProblems, ALongEntryOrProblemIsCutShort) {
    // An odd allowance meets two-unit characters: 40 less the three dots leaves 37 units, which
    // would cut the nineteenth smile in half. It is dropped whole, so 18 of them, 36 units, and
    // the dots remain, 39 in all.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two units
    // "input.device: there is no capture device named \"" is 48 characters, the closing quote 1 more.
    const QString noDevice = QStringLiteral("there is no capture device named \"%1\"");
    const QString deviceLine = QStringLiteral("input.device: ") + noDevice;
    // Where a text is cut, the dots count: an entry of 41 keeps 37 letters, and a line of 101
    // keeps 97 characters, the 48 before the name and 49 of its letters. A problem with an empty
    // entry concerns the whole file, and its line is the reason alone, with no colon in front.
    const struct {
        const char* name;
        TSetupProblem problem;
        QString line;
    } cases[] = {
        {"an entry of 40", {QString(40, 'a'), "no such entry"}, QString(40, 'a') + ": no such entry"},
        {"an entry of 41", {QString(41, 'a'), "no such entry"}, QString(37, 'a') + "...: no such entry"},
        {"an entry of 900,000",
         {QString(900000, 'x'), "no such entry"},
         QString(37, 'x') + "...: no such entry"},
        {"an entry cut inside a character",
         {smile.repeated(60), "no such entry"},
         smile.repeated(18) + "...: no such entry"},
        {"a line of 100", {"input.device", noDevice.arg(QString(51, 'd'))}, deviceLine.arg(QString(51, 'd'))},
        {"a line of 101",
         {"input.device", noDevice.arg(QString(52, 'd'))},
         QStringLiteral("input.device: there is no capture device named \"") + QString(49, 'd') + "..."},
        {"a reason of the whole file", {QString(), QString(200, 'w')}, QString(97, 'w') + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListedProblems({c.problem}), QStringList{c.line});
        // The two spaces of the indent come on top of the 100 characters, as the line is cut
        // first.
        EXPECT_EQ(ProblemLines({c.problem}), "  " + c.line);
    }
    // As the reader names a stray name of 900,000 characters.
    const TSetupReading reading = ReadSetup(R"({"version": 1, ")" + QByteArray(900000, 'x') + R"(": 1})");
    EXPECT_EQ(ListedProblems(reading.problems), QStringList{QString(37, 'x') + "...: no such entry"});
}

// Whether every entry `setup` holds is one the file may hold, judged apart from the reader.
bool WithinItsRange(const TSetup& s) {
    // An unset entry passes, here and in the three lambdas below. The list takes its type from the
    // entry itself, so the braces in the calls become numbers or texts of that type, and a value
    // has to equal one of them exactly.
    const auto among = [](const auto& value, std::initializer_list<std::decay_t<decltype(*value)>> allowed) {
        return !value || std::find(allowed.begin(), allowed.end(), *value) != allowed.end();
    };
    const auto from = [](const std::optional<int>& value, int min, int max) {
        return !value || (*value >= min && *value <= max);
    };
    // None (0), or a full scale from 1 µV to 10 kV.
    const auto voltsRight = [](const std::optional<double>& volts) {
        // 0.0 is let through ahead of the range because it stands for "none"; it would fail the
        // lower limit of 1e-6.
        return !volts || *volts == 0.0 || (*volts >= 1e-6 && *volts <= 1e4);
    };
    const auto number = [](const std::optional<double>& value, double min, double max) {
        return !value || (std::isfinite(*value) && *value >= min && *value <= max);
    };
    const std::initializer_list<QString> waveforms = {"sine",  "square",      "triangle",   "sawtooth",
                                                      "pulse", "white-noise", "pink-noise", "dc"};
    const bool generatorRight =
        among(s.generatorWaveform1, waveforms) && among(s.generatorWaveform2, waveforms) &&
        number(s.generatorFrequencyHz1, 0.01, 94080) && number(s.generatorFrequencyHz2, 0.01, 94080) &&
        number(s.generatorLevelDbfs1, -120, 0) && number(s.generatorLevelDbfs2, -120, 0) &&
        number(s.generatorOffset1, -1, 1) && number(s.generatorOffset2, -1, 1) &&
        number(s.generatorShapePercent1, 1, 99) && number(s.generatorShapePercent2, 1, 99) &&
        number(s.generatorPhaseDegrees, -180, 180) && number(s.generatorLevelLimitDbfs, -60, 0);
    // The parts are looked at only if there is a format, as `->` on an empty optional is
    // undefined. One part out of range makes the whole format wrong.
    const bool formatRight = !s.format || (s.format->rateHz >= 1000 && s.format->rateHz <= 192000 &&
                                           (s.format->channels == 1 || s.format->channels == 2) &&
                                           (s.format->bits == 8 || s.format->bits == 16));
    // The limits are written out instead of being taken from Settings.h, so a table changed by
    // mistake does not change its own check. An entry that gains a value on purpose has to gain it
    // here too, or the fuzzing may fail on a right file.
    return among(s.source, {"audio-input", "sine", "square", "triangle"}) &&
           among(s.timeSpanMs,
                 {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000}) &&
           among(s.verticalRange, {20, 40, 60, 80, 100, 128}) &&
           among(s.triggerType, {"none", "rising", "falling"}) && from(s.triggerLevel, -128, 127) &&
           from(s.triggerPositionPercent, 0, 90) && among(s.hysteresis, {0, 2, 4, 8, 16}) &&
           among(s.triggerMode, {"auto", "normal"}) && among(s.holdOffMs, {0, 1, 10, 100}) &&
           among(s.triggerChannel, {1, 2, 3}) && formatRight && among(s.spectrumChannel, {1, 2}) &&
           among(s.fftSize, {1024, 2048, 4096, 8192, 16384, 32768, 65536}) &&
           among(s.windowFunction, {"hann", "blackman-harris", "flat-top", "rectangular"}) &&
           among(s.averaging, {"off", "4", "16", "64", "exponential"}) &&
           among(s.dbPerDivision, {1, 2, 5, 10, 20}) &&
           among(s.referenceDbfs, {20, 10, 0, -10, -20, -40, -60}) && voltsRight(s.channel1FullScaleVolts) &&
           voltsRight(s.channel2FullScaleVolts) && generatorRight;
}

// Random bytes, and a good file mutated: bytes changed, cut, repeated and inserted, numbers replaced by any
// number, JSON's own tokens dropped in. The reader returns every time, takes nothing out of range, and what
// it takes is written and read back unchanged.
TEST(SetupFuzz, AnyBytesAreReadWithoutHarmAndNothingOutOfRangeIsTaken) {
    // The seed is fixed and the numbers of mt19937 are laid down by the standard, so each run
    // makes the same rounds and a failure's round number leads back to it. Another token or draw
    // shifts the rounds that follow.
    std::mt19937 random(20030002);
    const QByteArray good = WriteSetup(EveryEntry());
    const char* tokens[] = {"{",
                            "}",
                            "[",
                            "]",
                            ",",
                            ":",
                            "\"",
                            "-",
                            "1e999",
                            "-0",
                            "null",
                            "true",
                            "\"\\u0000\"",
                            "\"\\ud800\"",
                            "2147483648",
                            "-2147483649",
                            "1.0000000001",
                            "\"trigger\": {}",
                            "\xff"};
    // A number from 0 to n - 1, or 0 for n = 0, which avoids a division by zero once the mutations
    // have emptied the bytes.
    const auto below = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(random() % n); };
    // Counts the rounds that got at least one entry through. The check at the end wants more than
    // 2000 of the 20000, since rounds that all failed in the syntax would prove nothing about the
    // ranges.
    int taken = 0;
    constexpr int kRounds = 20000;
    for (int round = 0; round < kRounds; ++round) {
        QByteArray bytes;
        // One round in ten, 2000 in all, is pure noise of 0 to 299 bytes; the others start from
        // the good file.
        if (round % 10 == 0) {
            bytes.resize(static_cast<qsizetype>(below(300)));
            for (char& byte : bytes) byte = static_cast<char>(random());
        } else {
            bytes = good;
            for (int mutations = 1 + static_cast<int>(below(6)); mutations > 0; --mutations) {
                // The place may be the very end, so that an insertion can append. That is why the
                // change of a single byte below first checks it against the size.
                const qsizetype at = static_cast<qsizetype>(below(static_cast<size_t>(bytes.size()) + 1));
                // Draws 4 and 5 both land in `default`, so the replacing of a number is drawn
                // twice as often as each other kind.
                switch (below(6)) {
                    case 0:
                        if (at < bytes.size()) bytes[at] = static_cast<char>(random());
                        break;
                    case 1:
                        bytes.remove(at, static_cast<qsizetype>(below(20)));
                        break;
                    case 2:
                        // A piece of up to 39 bytes from anywhere in the file, which can repeat a
                        // name or a whole entry. mid() makes its copy before insert() moves the
                        // bytes.
                        bytes.insert(
                            at, bytes.mid(static_cast<qsizetype>(below(static_cast<size_t>(bytes.size()))),
                                          static_cast<qsizetype>(below(40))));
                        break;
                    case 3:
                        bytes.insert(at, tokens[below(std::size(tokens))]);
                        break;
                    default: {
                        // A number of the file replaced by another, often just outside a range.
                        const qsizetype digit =
                            bytes.indexOf(QByteArray::number(static_cast<int>(below(10))), at);
                        if (digit < 0) break;
                        // The digits from the one found onwards are replaced, while a sign, a
                        // point or digits in front stay. In 48000 a search for 8 leaves the 4
                        // standing, and in -37 a new -129 makes --129, which is no JSON.
                        qsizetype end = digit;
                        while (end < bytes.size() &&
                               (std::isdigit(static_cast<unsigned char>(bytes[end])) != 0))
                            ++end;
                        // From -200000 to 199999. The cast comes before the subtraction, which in
                        // the generator's unsigned type would wrap round instead of going below
                        // zero.
                        const int number = static_cast<int>(random() % 400000) - 200000;
                        // The random number is one choice in twelve; the others are fixed, several
                        // of them one step past a limit: -129 and 128 for the level, 91 for the
                        // position, 999 and 192001 for the rate.
                        const int near[] = {number, -129, 128, 91, -1, 3, 999, 192001, 24, 0, 1, 2};
                        bytes.replace(digit, end - digit, QByteArray::number(near[below(std::size(near))]));
                    }
                }
            }
        }
        const TSetupReading reading = ReadSetup(bytes);
        // Judged whether or not problems were reported, as the right entries of a faulty file are
        // still taken. The bytes are printed so that the case can be studied without replaying the
        // rounds.
        ASSERT_TRUE(WithinItsRange(reading.setup)) << "round " << round << ": " << bytes.toStdString();
        if (reading.setup == TSetup{}) continue;
        ++taken;
        // What a mutated file yields need not equal the setup it came from, so it is compared only
        // with its own round trip: whatever the reader lets in, the writer must be able to write
        // and the reader take again without a problem.
        const TSetupReading again = ReadSetup(WriteSetup(reading.setup));
        ASSERT_TRUE(again.problems.isEmpty()) << "round " << round;
        ASSERT_TRUE(again.setup == reading.setup) << "round " << round;
    }
    // The mutations reached the entries, not only the syntax.
    EXPECT_GT(taken, kRounds / 10);
}

}  // namespace
