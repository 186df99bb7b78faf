/*
 * Turns the program's arguments into either an exit status or the choices the window or a response
 * measurement starts with. RunCommandLine declares the options, parses, then answers help and
 * version, checks the values that need no sound system, and only afterwards lists devices, checks
 * that formats can be recorded and reads a setup file. The helpers above it each check one value
 * or print one kind of refusal; the printing ones return the status, so a caller can report and
 * leave in one statement. The order matters: a device is chosen before a format is tested, because
 * the test asks about the device chosen at that moment.
 */
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <chrono>

#include "GenerateOption.h"
#include "Settings.h"
#include "platform/audio/WaveIn.h"

namespace {

using platform::audio::InputDeviceListing;
using Outcome = InputDeviceListing::Outcome;

// Qt's own options, which QApplication takes out of the command line after this parser has seen it: known
// here so that they are not refused, hidden from the help.
void AddQtOptions(QCommandLineParser& parser) {
    // These take a value, and the parser has to know it: in "-platform offscreen" the word
    // "offscreen" would otherwise count as a positional argument, which RunCommandLine refuses.
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
          "qwindowtitle", "session", "display", "geometry", "style", "stylesheet"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // Plain switches, declared without a value name; given one, "-reverse --rate 8000" would lose
    // "--rate" as the value of "reverse".
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// Returns the status as well as printing, so that a check can end with `return UsageError(...)`.
// The flush puts the message out at once instead of leaving it in the stream's buffer until the
// stream is destroyed.
int UsageError(QTextStream& err, const QString& program, const QString& message) {
    err << program << ": " << message << "\n"
        << "Try '" << program << " --help' for more information.\n";
    err.flush();
    return kCommandLineUsageError;
}

// Prints the known names as the listing spells them, since the lookup of --device compares whole
// names exactly. An empty list gets its own sentence, so that no heading stands over nothing.
int UnknownDevice(QTextStream& err, const QString& program, const QString& name,
                  const std::vector<std::string>& names) {
    err << program << ": there is no capture device named \"" << name << "\".";
    if (names.empty()) {
        err << " No capture device was found.\n";
    } else {
        err << " The capture devices are:\n";
        for (const std::string& known : names) err << "  " << QString::fromStdString(known) << "\n";
    }
    err.flush();
    return kCommandLineUsageError;
}

// Whether the chosen capture device records `format`, as far as the sound system's `listing` tells: a system
// that gave no list of its devices leaves the judgement to the first open, whose failure the window shows.
bool Recordable(platform::audio::WaveInDriver& device, const InputDeviceListing& listing,
                const TCaptureFormat& format) {
    if (listing.outcome != Outcome::Listed) return true;
    // Asks about the device chosen at the moment of the call, so any ChooseInputDevice has to come
    // first; otherwise the answer is about another device.
    return device.SupportsFormat(device.ChosenInputDevice(),
                                 platform::audio::PcmFormat(format.rateHz, format.channels, format.bits));
}

// Why the sound system gave no list of its capture devices.
QString WhyNotListed(Outcome outcome) {
    // The limit is converted to seconds as a double so that a fraction would survive: 1500 ms
    // would read "1.5 s", where a whole-second count would drop the half.
    if (outcome == Outcome::NoAnswer)
        return QStringLiteral("the sound system did not answer within %1 s")
            .arg(std::chrono::duration<double>(platform::audio::SILENT_DEVICE_LIMIT).count());
    return QStringLiteral("the sound system could not be started");
}

// Ends with the sound system's status, not the usage one, so that a script can tell a wrong option
// from a machine whose sound does not answer. `what` is the beginning of a sentence, which the
// reason and a full stop complete.
int NotListed(QTextStream& err, const QString& program, const QString& what, Outcome outcome) {
    err << program << ": " << what << ": " << WhyNotListed(outcome) << ".\n";
    err.flush();
    return kCommandLineSoundSystemError;
}

// The number `text` writes in decimal digits alone: QString::toUInt would also take spaces around it and a
// sign, which no option means.
std::optional<uint32_t> WholeNumber(const QString& text) {
    // all_of is true of an empty text, so emptiness is tested separately. "+8000", " 8000" and
    // "8e3" each fail on a character that is not a digit.
    if (text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // Digits alone can still be too large: "4294967296" is one more than 32 bits hold, so toUInt
    // clears `ok` and the result is nothing instead of a wrapped number.
    bool ok = false;
    const uint32_t value = text.toUInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The format that --rate, --channels and --bits ask for (each left out keeps the default's value), or why
// it is not one.
std::optional<TCaptureFormat> FormatAskedFor(const QCommandLineParser& parser, const QCommandLineOption& rate,
                                             const QCommandLineOption& channels,
                                             const QCommandLineOption& bits, QString& why,
                                             TCaptureFormat format = {}) {
    // Reads one option into `into` and tells whether it was well formed. An option that is not set
    // counts as well formed and leaves `into` at the value it came with, which is how the defaults
    // of `format` survive.
    const auto number = [&](const QCommandLineOption& option, uint32_t& into) {
        if (!parser.isSet(option)) return true;
        const std::optional<uint32_t> value = WholeNumber(parser.value(option));
        if (value) into = *value;
        return value.has_value();
    };
    // Channels and bits are read at 32 bits and narrowed only after their checks. Narrowed first,
    // "65537" would wrap to 1 in 16 bits and pass as one channel.
    uint32_t channelCount = format.channels, width = format.bits;
    // Only the first wrong option is reported, in the order rate, channels, bits. The range checks
    // also run on values kept from `format`, so the format passed in has to satisfy them itself.
    if (!number(rate, format.rateHz) || !settings::IsFormatRate(format.rateHz))
        why = QStringLiteral("--rate takes a rate from %1 to %2 Hz, not '%3'")
                  .arg(settings::kLeastRateHz)
                  .arg(settings::kGreatestRateHz)
                  .arg(parser.value(rate));
    else if (!number(channels, channelCount) || !settings::IsFormatChannels(channelCount))
        why = QStringLiteral("--channels takes 1 or 2, not '%1'").arg(parser.value(channels));
    else if (!number(bits, width) || !settings::IsFormatBits(width))
        why = QStringLiteral("--bits takes 8 or 16, not '%1'").arg(parser.value(bits));
    // An empty `why` is the sign of success, so the caller must pass it in empty; text left from
    // an earlier check would refuse a good format.
    if (!why.isEmpty()) return std::nullopt;
    format.channels = static_cast<uint16_t>(channelCount);
    format.bits = static_cast<uint16_t>(width);
    return format;
}

// The span that --span's `text` asks for, in ms: a step of the time base written in decimal digits, with a
// point before a fraction ("0.05", "10", "10000"), or why it is not one.
std::optional<double> SpanAskedFor(const QString& text, QString& why) {
    const bool digits =
        !text.isEmpty() && text.count(QLatin1Char('.')) <= 1 && text.front() != u'.' && text.back() != u'.' &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'.' || c.isDigit(); });
    bool ok = false;
    const double ms = digits ? text.toDouble(&ok) : 0.0;
    // A number is not enough: TimeBaseStepOfMs gives a negative index for a span that is no step
    // of the time base, and such a span is refused with the list of those there are.
    if (ok && TimeBaseStepOfMs(ms) >= 0) return ms;
    QStringList steps;
    // The table's values are thousandths of a millisecond, so the step of 0.05 ms is held as 50;
    // dividing by 1000.0 rather than 1000 keeps the fraction.
    for (const auto& step : settings::kTimeBaseChoices) steps << QString::number(step.value / 1000.0);
    why = QStringLiteral("--span takes one of %1 ms, not '%2'").arg(steps.join(QStringLiteral(", ")), text);
    return std::nullopt;
}

// Why a span of `ms` is too short at `format`; empty if it is not.
QString TooShortAt(double ms, const TCaptureFormat& format) {
    // Compares positions in the table of steps, not times, which relies on the steps standing from
    // shortest to longest. `ms` must already be a step, as SpanAskedFor ensures. For scale, 0.05
    // ms at 20000 Hz is a single sample, and 8 samples there last 0.4 ms.
    const int shortest = settings::ShortestTimeBaseStep(format.rateHz);
    if (TimeBaseStepOfMs(ms) >= shortest) return {};
    return QStringLiteral("--span %1 holds fewer than %2 samples at %3 Hz: the shortest span there is %4 ms")
        .arg(ms)
        .arg(settings::kLeastSweepFrames)
        .arg(format.rateHz)
        .arg(settings::kTimeBaseChoices[shortest].value / 1000.0);
}

// Words a format for the refusals, for example "16-bit stereo at 44100 Hz"; a channel count other
// than 2 reads as mono.
QString FormatText(const TCaptureFormat& format) {
    return QStringLiteral("%1-bit %2 at %3 Hz")
        .arg(format.bits)
        .arg(format.channels == 2 ? QStringLiteral("stereo") : QStringLiteral("mono"))
        .arg(format.rateHz);
}

}  // namespace

// Keeps only the last part of the path, so "/usr/bin/oscilloscope" gives "oscilloscope". The fixed
// name stands in for an empty argument list, where arguments[0] would be out of range.
QString ProgramName(const QStringList& arguments) {
    return arguments.isEmpty() ? QStringLiteral("oscilloscope") : QFileInfo(arguments[0]).fileName();
}

// ListedProblems turns the problems into lines and sets how many there are; each one gets the
// program and file in front here. The usage status is returned whatever the list holds, so callers
// check for problems first.
int ReportSetupProblems(QTextStream& err, const QString& program, const QString& fileName,
                        const QList<TSetupProblem>& problems) {
    for (const QString& line : ListedProblems(problems))
        err << program << ": " << fileName << ": " << line << "\n";
    err.flush();
    return kCommandLineUsageError;
}

// The output pointers may be null, and each is tested before it is written. They are to be read
// only when nothing is returned: `generate` and `format` may be filled, and a device chosen,
// before a later option is refused.
std::optional<int> RunCommandLine(const QStringList& arguments, const QString& version,
                                  platform::audio::WaveInDriver& device, QTextStream& out, QTextStream& err,
                                  TCaptureFormat* format, TSetup* setup, QString* setupFileName,
                                  std::optional<generator::TGeneratorSettings>* generate,
                                  TResponseRequest* response) {
    const QString program = ProgramName(arguments);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A sound-card oscilloscope: draws the sound card's input, or a built-in test signal, "
                       "sweep after sweep."));
    // Qt's options are single words after one dash ("-platform"), not bundles of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption, whose --help-all promises Qt's options in a help that leaves them out.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help and exits."));
    parser.addOption(help);
    const QCommandLineOption showVersion = parser.addVersionOption();
    const QCommandLineOption listDevices(QStringLiteral("list-devices"),
                                         QStringLiteral("Lists the capture devices, one a line, the system's "
                                                        "default first, and exits."));
    const QCommandLineOption chooseDevice(
        QStringLiteral("device"),
        QStringLiteral("Records \"Audio Input\" from the capture device <name>, "
                       "one of those --list-devices shows, instead of the "
                       "system's default."),
        QStringLiteral("name"));
    const QCommandLineOption rate(
        QStringLiteral("rate"),
        QStringLiteral("Records and generates <hz> samples a second (default 20000)."), QStringLiteral("hz"));
    const QCommandLineOption channels(QStringLiteral("channels"),
                                      QStringLiteral("Records 1 or 2 channels (default 1)."),
                                      QStringLiteral("n"));
    const QCommandLineOption bits(QStringLiteral("bits"),
                                  QStringLiteral("Records 8- or 16-bit samples (default 8)."),
                                  QStringLiteral("n"));
    parser.addOption(listDevices);
    parser.addOption(chooseDevice);
    parser.addOptions({rate, channels, bits});
    const QCommandLineOption span(
        QStringLiteral("span"),
        QStringLiteral("Sweeps of <ms> milliseconds, a step of the time base from 0.05 "
                       "to 10000 (default 100); the shortest a rate offers holds 8 "
                       "samples."),
        QStringLiteral("ms"));
    parser.addOption(span);
    const QCommandLineOption setupFile(
        QStringLiteral("setup"),
        QStringLiteral("Opens the window with the choices of the setup <file>, as \"Open setup...\" does; "
                       "--device and the format's options take the place of its own."),
        QStringLiteral("file"));
    parser.addOption(setupFile);
    const QCommandLineOption responseRange(
        QStringLiteral("response"),
        QStringLiteral("Measures the frequency response from the output to the input between <start:stop> "
                       "Hz, without a window; needs --response-csv."),
        QStringLiteral("start:stop"));
    const QCommandLineOption responseCsv(QStringLiteral("response-csv"),
                                         QStringLiteral("Writes the measured response to <file> as CSV."),
                                         QStringLiteral("file"));
    const QCommandLineOption responseMethod(
        QStringLiteral("response-method"),
        QStringLiteral("Measures with an exponential sine sweep (sweep, the default) or a stepped sine "
                       "(stepped)."),
        QStringLiteral("method"));
    const QCommandLineOption responseReference(
        QStringLiteral("response-reference"),
        QStringLiteral("Divides channel 1 by channel 2, which takes the output straight back."));
    const QCommandLineOption outputDevice(
        QStringLiteral("output-device"), QStringLiteral("Plays the measurement on the output device <name>."),
        QStringLiteral("name"));
    parser.addOptions({responseRange, responseCsv, responseMethod, responseReference, outputDevice});
    const QCommandLineOption generateOption(
        QStringLiteral("generate"),
        QStringLiteral(
            "Plays a wave on both channels of the output from the start: <wave> is "
            "WAVEFORM:FREQUENCY_HZ:LEVEL_DBFS, e.g. sine:1000:-6 (sine, square, triangle, sawtooth, "
            "pulse, white-noise, pink-noise or dc; 0.01 Hz to 0.49 x the rate; the peak, up to the "
            "level limit of -6 dBFS)."),
        QStringLiteral("wave"));
    parser.addOption(generateOption);
    // Has to run before parse, which reports an option it has not been told of as an error.
    AddQtOptions(parser);

    // parse only records what is wrong, where QCommandLineParser::process would print and exit by
    // itself; this way the message goes to `err` and the status back to the caller.
    if (!parser.parse(arguments)) return UsageError(err, program, parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return UsageError(err, program,
                          QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]));
    // Comes after the parse check, so "--help" beside an unknown option is still refused. It comes
    // before the checks of values, so "--help --rate x" prints the help, and it wins over
    // --version.
    if (parser.isSet(help)) {
        out << parser.helpText();
        out.flush();
        return 0;
    }
    if (parser.isSet(showVersion)) {
        out << program << " " << version << "\n";
        out.flush();
        return 0;
    }
    // A malformed value is refused before anything is done, the listing of devices included.
    TResponseRequest request;
    if (parser.isSet(responseRange)) {
        // Set before the range is checked, which does no harm: `request` is local and reaches the
        // caller only at the end of the measurement's branch.
        request.asked = true;
        if (!ParseResponseRange(parser.value(responseRange), request))
            return UsageError(err, program,
                              QStringLiteral("--response takes START_HZ:STOP_HZ, 0 < START < STOP, not '%1'")
                                  .arg(parser.value(responseRange)));
        // An empty file name counts as none, so "--response-csv=" is refused here rather than when
        // the finished measurement is to be written.
        if (!parser.isSet(responseCsv) || parser.value(responseCsv).isEmpty())
            return UsageError(err, program, QStringLiteral("--response needs --response-csv FILE"));
        request.csvFile = parser.value(responseCsv);
        const QString method =
            parser.isSet(responseMethod) ? parser.value(responseMethod) : QStringLiteral("sweep");
        if (method != QStringLiteral("sweep") && method != QStringLiteral("stepped"))
            return UsageError(
                err, program,
                QStringLiteral("--response-method takes sweep or stepped, not '%1'").arg(method));
        request.stepped = method == QStringLiteral("stepped");
        request.withReference = parser.isSet(responseReference);
        request.outputDevice = parser.value(outputDevice);
        // Derived from the stop frequency and the reference, so it has to follow both. It is also
        // the base that --rate, --channels and --bits then change.
        request.format = ResponseFormatFor(request.stopHz, request.withReference);
    } else if (parser.isSet(responseCsv) || parser.isSet(responseMethod) || parser.isSet(responseReference) ||
               parser.isSet(outputDevice)) {
        // Without --response these options would have no effect, so they are refused instead of
        // being passed over silently.
        return UsageError(err, program,
                          QStringLiteral("the --response-* options and --output-device go with --response"));
    }
    std::optional<TCaptureFormat> asked;
    if (parser.isSet(rate) || parser.isSet(channels) || parser.isSet(bits)) {
        QString why;
        // The starting format depends on the mode: with --response, "--rate 96000" alone keeps the
        // 16 bits and the channels derived for the range; without it, the other values are those
        // of a default TCaptureFormat.
        asked = FormatAskedFor(parser, rate, channels, bits, why,
                               request.asked ? request.format : TCaptureFormat{});
        if (!asked) return UsageError(err, program, why);
    }
    if (request.asked) {
        if (asked) request.format = *asked;
        // Checked only now that the user's own rate, channels and bits are in place, as those may
        // not fit the range or the reference although the derived ones do.
        if (const QString why = ResponseFormatProblem(request); !why.isEmpty())
            return UsageError(err, program, why);
        if (parser.isSet(setupFile))
            return UsageError(err, program, QStringLiteral("--response opens no setup"));
    }
    if (parser.isSet(generateOption)) {
        const QString value = parser.value(generateOption);
        const generator::TGenerateOption parsed = generator::ParseGenerateOption(value.toStdString());
        if (!parsed.settings)
            return UsageError(
                err, program,
                QStringLiteral("--generate %1: %2").arg(value, QString::fromStdString(parsed.refusal)));
        // The caller's settings are replaced only after a successful parse, and stay untouched
        // when --generate is absent.
        if (generate) *generate = parsed.settings;
    }
    std::optional<double> spanMs;
    if (parser.isSet(span)) {
        QString why;
        spanMs = SpanAskedFor(parser.value(span), why);
        if (!spanMs) return UsageError(err, program, why);
        // With --setup the verdict waits, because the setup may bring a format of its own with a
        // different shortest span; the check is made again once the file has been read. Without
        // one, the format is the one asked for or the default.
        if (const QString tooShort = TooShortAt(*spanMs, asked.value_or(TCaptureFormat{}));
            !tooShort.isEmpty() && !parser.isSet(setupFile))
            return UsageError(err, program, tooShort);
    }
    // An empty name is refused here, before the listing of devices and before any attempt to read
    // the file.
    if (parser.isSet(setupFile) && parser.value(setupFile).isEmpty())
        return UsageError(err, program, QStringLiteral("--setup takes the name of a setup file, not ''"));
    if (parser.isSet(listDevices)) {
        const InputDeviceListing listing = device.ListInputDevices();
        if (listing.outcome != Outcome::Listed)
            return NotListed(err, program, QStringLiteral("The capture devices could not be listed"),
                             listing.outcome);
        for (const std::string& name : listing.names) out << QString::fromStdString(name) << "\n";
        out.flush();
        // Standard output stays empty in this case, so a script reading the names gets no line
        // that is not a device.
        if (listing.names.empty()) {
            err << program << ": No capture device was found.\n";
            err.flush();
        }
        return 0;
    }
    // Listed once, when an option needs the list.
    std::optional<InputDeviceListing> devices;
    // Keeps the first answer for the rest of the call, so that the checks below judge by one list
    // and a silent sound system is waited for once. The reference it returns points into `devices`
    // and holds until this function returns. A start with no option that needs the list does not
    // ask for it.
    const auto listing = [&]() -> const InputDeviceListing& {
        if (!devices) devices = device.ListInputDevices();
        return *devices;
    };
    if (parser.isSet(chooseDevice)) {
        const QString name = parser.value(chooseDevice);
        const InputDeviceListing& listed = listing();
        // An unavailable list ends the program here, unlike in Recordable, because without it the
        // name cannot be checked at all.
        if (listed.outcome != Outcome::Listed)
            return NotListed(err, program,
                             QStringLiteral("The capture device \"%1\" could not be chosen").arg(name),
                             listed.outcome);
        const std::vector<std::string>& names = listed.names;
        if (std::find(names.begin(), names.end(), name.toStdString()) == names.end())
            return UnknownDevice(err, program, name, names);
        // Comes before the format checks below, which ask about the chosen device: "--device X
        // --rate 44100" has to test X, not the system's default.
        device.ChooseInputDevice(name.toStdString());
    }
    if (asked) {
        if (!Recordable(device, listing(), *asked))
            return UsageError(err, program,
                              QStringLiteral("the capture device cannot record %1").arg(FormatText(*asked)));
        // Written only once the device is known to take the format, or no list was there to judge
        // by.
        if (format) *format = *asked;
    }
    if (request.asked) {
        // Tested even when no format option was given, since the derived format may be beyond the
        // device; the test against `asked` above covers only a format spelled out by the user.
        if (!Recordable(device, listing(), request.format))
            return UsageError(
                err, program,
                QStringLiteral("the capture device cannot record %1").arg(FormatText(request.format)));
        if (response) *response = request;
        // The measurement needs nothing of a setup, and --setup was refused with it above, so
        // `setup` and `setupFileName` stay as the caller left them.
        return std::nullopt;
    }
    // Without a setup file the span is the only entry to hand on; the other fields of the caller's
    // `setup` are not touched.
    if (!parser.isSet(setupFile)) {
        if (setup && spanMs) setup->timeSpanMs = spanMs;
        return std::nullopt;
    }
    const QString fileName = parser.value(setupFile);
    TSetupReading reading = ReadSetupFile(fileName);
    // --span comes before the setup's span, and is judged at the format the window will record.
    if (spanMs) {
        // The format recorded is the command line's if it gave one, else the setup's, else the
        // default. It is worked out before the setup's format is cleared below, so the order of
        // these two steps matters.
        const TCaptureFormat recorded = asked ? *asked : reading.setup.format.value_or(TCaptureFormat{});
        if (const QString tooShort = TooShortAt(*spanMs, recorded); !tooShort.isEmpty())
            return UsageError(err, program, tooShort);
        reading.setup.timeSpanMs = spanMs;
    }
    // The command line's own device and format come before the setup's.
    if (parser.isSet(chooseDevice)) reading.setup.device.reset();
    // Cleared before the checks that follow, so a setup naming a device that is not on this
    // machine still opens when --device names one that is. With the format cleared, the block
    // below cannot overwrite what the command line already put in `format`.
    if (parser.isSet(rate) || parser.isSet(channels) || parser.isSet(bits)) reading.setup.format.reset();
    // An empty name is not looked up and so needs no list of devices; it still goes to
    // ChooseInputDevice below.
    if (reading.setup.device && !reading.setup.device->isEmpty()) {
        const QString name = *reading.setup.device;
        const InputDeviceListing& listed = listing();
        if (listed.outcome != Outcome::Listed)
            return NotListed(
                err, program,
                QStringLiteral("The capture device \"%1\" of the setup could not be chosen").arg(name),
                listed.outcome);
        const std::vector<std::string>& names = listed.names;
        // A missing device joins the problems found while reading instead of ending the program
        // here, so that one run names everything wrong with the file.
        if (std::find(names.begin(), names.end(), name.toStdString()) == names.end())
            reading.problems.append({QString::fromUtf8(settings::kDeviceKey),
                                     QStringLiteral("there is no capture device named \"%1\"").arg(name)});
    }
    // Stands before the choice of device, so a setup with any problem is refused whole and its
    // device is not chosen.
    if (!reading.problems.isEmpty()) return ReportSetupProblems(err, program, fileName, reading.problems);
    if (reading.setup.device) device.ChooseInputDevice(reading.setup.device->toStdString());
    // This `asked` hides the outer one. The two cannot both hold a format, since any format option
    // on the command line has cleared the setup's.
    if (const std::optional<TCaptureFormat> asked = reading.setup.format) {
        // The default format is not tested, so a setup that holds it does not need the list of
        // devices for its format. For any other, the device chosen just above is the one asked.
        if (!asked->IsDefault() && !Recordable(device, listing(), *asked))
            return ReportSetupProblems(
                err, program, fileName,
                {{QString::fromUtf8(settings::kFormatKey),
                  QStringLiteral("the capture device cannot record %1").arg(FormatText(*asked))}});
        if (format) *format = *asked;
    }
    // Both have been carried out by now, the device by choosing it and the format through
    // `format`, so they are cleared and the window receives only what it still has to apply.
    reading.setup.device.reset();
    reading.setup.format.reset();
    if (setup) *setup = reading.setup;
    if (setupFileName) *setupFileName = fileName;
    return std::nullopt;
}
