/*
 * Turns the JSON of a setup into a TSetup and back through one table of entries, each pairing a
 * path with a rule that points at a field. ReadSetup parses the text, checks the version, names
 * the strays, and only then visits each row with Reader, which fills the field or adds a problem.
 * WriteSetup visits the same rows with Writer, so a path or a rule changed in the table changes
 * both directions together. ReadSetupFile puts a bounded file read in front of ReadSetup.
 * ListedProblems and ProblemLines cut the problems down to a length fit to show.
 */
#include "Setup.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>
#include <vector>

#include "Calibration.h"
#include "Settings.h"
#include "platform/Files.h"

namespace {

// How an entry is written and what it takes; each names the field of TSetup it fills.
struct Flag {
    // A pointer to member and not to a value, so that one constant table can serve whichever
    // TSetup is being read or written.
    std::optional<bool> TSetup::*field;
};
struct Choice {  // one of a few whole numbers
    std::optional<int> TSetup::*field;
    // The accepted numbers, which a refusal also lists in this order.
    std::vector<int> values;
};
struct Range {  // a whole number from min to max
    std::optional<int> TSetup::*field;
    // Both ends are accepted.
    int min, max;
};
struct Word {  // one of a few words
    std::optional<QString> TSetup::*field;
    // Matched exactly, case included.
    QStringList words;
};
struct Text {  // any text
    std::optional<QString> TSetup::*field;
};
struct Format {  // {"rateHz": ..., "channels": ..., "bits": ...}
    std::optional<TCaptureFormat> TSetup::*field;
};
// A field of 0 means no calibration, and it stands in the file as the word and not as a number.
struct Volts {  // a number of volts from min to max, or "none" (0)
    std::optional<double> TSetup::*field;
    double min, max;
};
struct Amount {  // a number from min to max, or `word` (0) where one is given
    std::optional<double> TSetup::*field;
    double min, max;
    // Empty where the entry has no word; 0 is then an ordinary number, both read and written as
    // such.
    QString word;
};
struct Span {  // the time base's span in ms, one of its steps (a fraction below 1 ms)
    std::optional<double> TSetup::*field;
};
using Rule = std::variant<Flag, Choice, Range, Word, Text, Format, Volts, Span, Amount>;

// An entry: where it stands in the file ("trigger.level": "level" in the object "trigger") and its rule. One
// more entry of a setup is one more row here, and its field in TSetup.
struct Entry {
    // At most one dot counts: GroupOf and KeyOf split at the first, and whatever follows it is the
    // key within the group.
    QString path;
    // The alternative held here picks the overload of Reader and of Writer. A new kind of rule
    // needs its own overload in Reader, while the template in Writer takes it if its field
    // converts to a QJsonValue.
    Rule rule;
};

// A setting's setup numbers or words, in its order.
template <typename Value>
std::vector<int> Numbers(const settings::TSetting<settings::TNumberChoice<Value>>& setting) {
    std::vector<int> numbers;
    for (const auto& choice : setting.choices) numbers.push_back(choice.number);
    return numbers;
}
template <typename Value>
QStringList Words(const settings::TSetting<settings::TWordChoice<Value>>& setting) {
    QStringList words;
    for (const auto& choice : setting.choices) words << QString::fromUtf8(choice.word);
    return words;
}

// Field is deduced as the pointer to member, so a field of the wrong type fails to compile when
// Choice is built from it.
template <typename Setting, typename Field>
Entry ChoiceEntry(const Setting& setting, Field field) {
    return {QString::fromUtf8(setting.key), Choice{field, Numbers(setting)}};
}
template <typename Setting, typename Field>
Entry WordEntry(const Setting& setting, Field field) {
    return {QString::fromUtf8(setting.key), Word{field, Words(setting)}};
}
Entry RangeEntry(const settings::TRangeSetting& setting, std::optional<int> TSetup::*field) {
    return {QString::fromUtf8(setting.key), Range{field, setting.min, setting.max}};
}
// The empty word makes 0 a plain number here: a level of 0 dBFS is written as 0.
Entry NumberEntry(const settings::TNumberSetting& setting, std::optional<double> TSetup::*field) {
    return {QString::fromUtf8(setting.key), Amount{field, setting.min, setting.max, {}}};
}
Entry FlagEntry(const settings::TFlagSetting& setting, std::optional<bool> TSetup::*field) {
    return {QString::fromUtf8(setting.key), Flag{field}};
}

// A channel's scale: any a calibration may make sensible (from the finest in sample units at the least
// calibration to the coarsest at the greatest); the window holds it to the channel's own bounds.
Entry ScaleEntry(int channel, std::optional<double> TSetup::*field) {
    // `channel` counts from 0. A scale is in sample units without a calibration and in volts with
    // one, so the bounds must cover both. The max with 1.0 keeps the upper bound from falling
    // below the coarsest scale in sample units, whatever the greatest calibration is.
    return {QString::fromUtf8(settings::kChannelScaleKeys[channel]),
            Amount{field, settings::kFinestScaleUnits * kLeastFullScaleVolts / FULL_SCALE,
                   settings::kCoarsestScaleUnits * std::max(1.0, kGreatestFullScaleVolts / FULL_SCALE),
                   QString::fromUtf8(settings::kFollowPanelWord)}};
}
Entry PositionEntry(int channel, std::optional<double> TSetup::*field) {
    return {QString::fromUtf8(settings::kChannelPositionKeys[channel]),
            Amount{field, settings::kLowestPosition, settings::kHighestPosition, QString()}};
}

// The table is built on the first call and then shared. Row order sets the order in which wrong
// values are reported, but not the layout of a written file, since QJsonObject keeps its keys
// sorted.
const std::vector<Entry>& Entries() {
    using namespace settings;
    static const std::vector<Entry> entries = {
        WordEntry(kSource, &TSetup::source),
        {QString::fromUtf8(kTimeBase.key), Span{&TSetup::timeSpanMs}},
        ChoiceEntry(kVerticalRange, &TSetup::verticalRange),
        WordEntry(kTriggerType, &TSetup::triggerType),
        RangeEntry(kTriggerLevel, &TSetup::triggerLevel),
        RangeEntry(kTriggerPosition, &TSetup::triggerPositionPercent),
        ChoiceEntry(kHysteresis, &TSetup::hysteresis),
        WordEntry(kTriggerMode, &TSetup::triggerMode),
        ChoiceEntry(kHoldOff, &TSetup::holdOffMs),
        ChoiceEntry(kTriggerChannel, &TSetup::triggerChannel),
        FlagEntry(kTriggerMarks, &TSetup::triggerMarks),
        {QString::fromUtf8(kDeviceKey), Text{&TSetup::device}},
        {QString::fromUtf8(kFormatKey), Format{&TSetup::format}},
        FlagEntry(kChannel1Shown, &TSetup::channel1Shown),
        FlagEntry(kChannel2Shown, &TSetup::channel2Shown),
        FlagEntry(kXYMode, &TSetup::xyMode),
        FlagEntry(kMeasurements, &TSetup::measurements),
        FlagEntry(kCursors, &TSetup::cursors),
        FlagEntry(kInterpolation, &TSetup::interpolation),
        FlagEntry(kSpectrumOpen, &TSetup::spectrumOpen),
        ChoiceEntry(kSpectrumChannel, &TSetup::spectrumChannel),
        ChoiceEntry(kFftSize, &TSetup::fftSize),
        WordEntry(kWindowFunction, &TSetup::windowFunction),
        WordEntry(kAveraging, &TSetup::averaging),
        FlagEntry(kPeakHold, &TSetup::peakHold),
        FlagEntry(kLogFrequency, &TSetup::logFrequency),
        ChoiceEntry(kDbPerDivision, &TSetup::dbPerDivision),
        ChoiceEntry(kReferenceLevel, &TSetup::referenceDbfs),
        FlagEntry(kQualityReadout, &TSetup::qualityReadout),
        FlagEntry(kHarmonicsReadout, &TSetup::harmonicsReadout),
        {QString::fromUtf8(kCalibrationKeys[0]),
         Volts{&TSetup::channel1FullScaleVolts, kLeastFullScaleVolts, kGreatestFullScaleVolts}},
        {QString::fromUtf8(kCalibrationKeys[1]),
         Volts{&TSetup::channel2FullScaleVolts, kLeastFullScaleVolts, kGreatestFullScaleVolts}},
        ScaleEntry(0, &TSetup::channel1Scale),
        PositionEntry(0, &TSetup::channel1Position),
        WordEntry(kChannelCoupling[0], &TSetup::channel1Coupling),
        FlagEntry(kChannelInverted[0], &TSetup::channel1Inverted),
        ScaleEntry(1, &TSetup::channel2Scale),
        PositionEntry(1, &TSetup::channel2Position),
        WordEntry(kChannelCoupling[1], &TSetup::channel2Coupling),
        FlagEntry(kChannelInverted[1], &TSetup::channel2Inverted),
        WordEntry(kGeneratorWaveforms[0], &TSetup::generatorWaveform1),
        NumberEntry(kGeneratorFrequencies[0], &TSetup::generatorFrequencyHz1),
        NumberEntry(kGeneratorLevels[0], &TSetup::generatorLevelDbfs1),
        NumberEntry(kGeneratorOffsets[0], &TSetup::generatorOffset1),
        NumberEntry(kGeneratorShapes[0], &TSetup::generatorShapePercent1),
        WordEntry(kGeneratorWaveforms[1], &TSetup::generatorWaveform2),
        NumberEntry(kGeneratorFrequencies[1], &TSetup::generatorFrequencyHz2),
        NumberEntry(kGeneratorLevels[1], &TSetup::generatorLevelDbfs2),
        NumberEntry(kGeneratorOffsets[1], &TSetup::generatorOffset2),
        NumberEntry(kGeneratorShapes[1], &TSetup::generatorShapePercent2),
        NumberEntry(kGeneratorPhase, &TSetup::generatorPhaseDegrees),
        NumberEntry(kGeneratorLevelLimit, &TSetup::generatorLevelLimitDbfs),
        FlagEntry(kResponseOpen, &TSetup::responseOpen),
        WordEntry(kResponseMethod, &TSetup::responseMethod),
        NumberEntry(kResponseStart, &TSetup::responseStartHz),
        NumberEntry(kResponseStop, &TSetup::responseStopHz),
        RangeEntry(kResponsePointsPerDecade, &TSetup::responsePointsPerDecade),
        NumberEntry(kResponseSweepSeconds, &TSetup::responseSweepSeconds),
        NumberEntry(kResponseLevel, &TSetup::responseLevelDbfs),
        RangeEntry(kResponseAverages, &TSetup::responseAverages),
        FlagEntry(kResponseReference, &TSetup::responseReference),
        ChoiceEntry(kResponseSmoothing, &TSetup::responseSmoothing),
        WordEntry(kResponsePhaseView, &TSetup::responsePhaseView),
        WordEntry(kResponseFaintTrace, &TSetup::responseFaintTrace),
    };
    return entries;
}

// Not a row of the table: VersionProblem checks it, FindStrayNames passes over it and WriteSetup
// puts it in by itself.
const QString kVersionKey = QStringLiteral("version");
// Shared by Reader and Writer, so that what is written for an uncalibrated channel is read back as
// 0.
const QString kNoCalibration = QStringLiteral("none");
// The three parts of a format lie one level below its entry and have no rows of their own; the
// Format overloads handle them.
const QString kRateKey = QStringLiteral("rateHz");
const QString kChannelsKey = QStringLiteral("channels");
const QString kBitsKey = QStringLiteral("bits");
constexpr int kLongestTextShown = 40;

// A value as a message shows it: short, whatever the file holds.
QString Shown(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double:
            // Twelve significant digits show 48000 and 0.05 as they were typed, without the tail
            // of a binary fraction.
            return QString::number(value.toDouble(), 'g', 12);
        case QJsonValue::String: {
            const QString text = value.toString();
            // A text of 100 characters shows its first 40 and "...", which makes 45 with the
            // quotes.
            return QLatin1Char('"') +
                   (text.size() > kLongestTextShown ? text.left(kLongestTextShown) + QStringLiteral("...")
                                                    : text) +
                   QLatin1Char('"');
        }
        case QJsonValue::Array:
            return QStringLiteral("a list");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        default:
            return QStringLiteral("null");
    }
}

// The whole number `value` holds, if it holds one that an int can.
std::optional<int> WholeNumber(const QJsonValue& value) {
    // JSON has one kind of number, held here as a double, so 20 and 20.0 both pass as 20 while 2.5
    // and "20" do not.
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // The bounds are tested before the cast because converting a double outside the range of int
    // is undefined behaviour. A double holds both limits exactly: 2147483647 passes and 2147483648
    // does not.
    if (!std::isfinite(number) || number != std::trunc(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

QString Listed(const std::vector<int>& values) {
    QStringList texts;
    for (int value : values) texts << QString::number(value);
    return texts.join(QStringLiteral(", "));
}

QString Listed(const QStringList& words) {
    QStringList texts;
    for (const QString& word : words) texts << QLatin1Char('"') + word + QLatin1Char('"');
    return texts.join(QStringLiteral(", "));
}

// The two-argument arg() fills both places in one pass, so a "%1" inside a text from the file is
// shown as it is and not taken for a place to fill.
QString Refused(const QString& takes, const QJsonValue& value) {
    return QStringLiteral("takes %1, not %2").arg(takes, Shown(value));
}

// A step's value is in thousandths of a millisecond: 50 is listed as 0.05 and 20000 as 20.
QString TimeBaseSpansListed() {
    QStringList texts;
    for (const auto& step : settings::kTimeBaseChoices) texts << QString::number(step.value / 1000.0);
    return texts.join(QStringLiteral(", "));
}

// Reading an entry: its field filled, or the problems with it.
struct Reader {
    // These are references, so a Reader must not outlive the entry it is built for; ReadSetup
    // makes a new one for each visit.
    TSetup& setup;
    const QString& path;
    const QJsonValue& value;
    // One list for the whole reading, with the stray names already in it, so its size alone does
    // not tell whether this entry went wrong.
    QList<TSetupProblem>& problems;

    // Leaves the field alone, so a refused entry stays unset just like one the file leaves out.
    void Refuse(const QString& takes) { problems.append({path, Refused(takes, value)}); }

    void operator()(const Flag& rule) {
        // Only a JSON true or false is taken; 1 and "true" are refused.
        if (value.isBool())
            setup.*rule.field = value.toBool();
        else
            Refuse(QStringLiteral("true or false"));
    }
    void operator()(const Choice& rule) {
        const std::optional<int> number = WholeNumber(value);
        // `number` is tested first, as it is empty for a value that is no whole number and must
        // not be dereferenced then.
        if (number && std::find(rule.values.begin(), rule.values.end(), *number) != rule.values.end())
            setup.*rule.field = *number;
        else
            Refuse(QStringLiteral("one of %1").arg(Listed(rule.values)));
    }
    void operator()(const Range& rule) {
        const std::optional<int> number = WholeNumber(value);
        // With a range of -128 to 127, a value of 300 leaves the field unset and gives "takes a
        // whole number from -128 to 127, not 300".
        if (number && *number >= rule.min && *number <= rule.max)
            setup.*rule.field = *number;
        else
            Refuse(QStringLiteral("a whole number from %1 to %2").arg(rule.min).arg(rule.max));
    }
    void operator()(const Word& rule) {
        if (value.isString() && rule.words.contains(value.toString()))
            setup.*rule.field = value.toString();
        else
            Refuse(QStringLiteral("one of %1").arg(Listed(rule.words)));
    }
    void operator()(const Text& rule) {
        // An empty text is accepted and sets the field to "", which differs from an entry left
        // out, whose field has no value.
        if (value.isString())
            setup.*rule.field = value.toString();
        else
            Refuse(QStringLiteral("a text"));
    }
    void operator()(const Span& rule) {
        // The field takes the number as the file gives it, not the step's own value, so a later
        // lookup of the step has to go through TimeBaseStepOfMs and its tolerance again.
        if (value.isDouble() && TimeBaseStepOfMs(value.toDouble()) >= 0)
            setup.*rule.field = value.toDouble();
        else
            Refuse(QStringLiteral("one of %1 ms").arg(TimeBaseSpansListed()));
    }
    void operator()(const Volts& rule) {
        // The word is tried first. A number 0 is no other way of saying it: it has to pass the
        // range check like any number.
        if (value.isString() && value.toString() == kNoCalibration)
            setup.*rule.field = 0.0;
        else if (value.isDouble() && std::isfinite(value.toDouble()) && value.toDouble() >= rule.min &&
                 value.toDouble() <= rule.max)
            setup.*rule.field = value.toDouble();
        else
            Refuse(QStringLiteral("a full scale from %1 to %2 volts, or \"%3\"")
                       .arg(rule.min)
                       .arg(rule.max)
                       .arg(kNoCalibration));
    }
    void operator()(const Amount& rule) {
        // Without the test for an empty word, a "" in the file would match an entry that has no
        // word and be stored as 0.
        if (!rule.word.isEmpty() && value.isString() && value.toString() == rule.word)
            setup.*rule.field = 0.0;
        else if (value.isDouble() && std::isfinite(value.toDouble()) && value.toDouble() >= rule.min &&
                 value.toDouble() <= rule.max)
            setup.*rule.field = value.toDouble();
        else if (rule.word.isEmpty())
            Refuse(QStringLiteral("a number from %1 to %2").arg(rule.min).arg(rule.max));
        else
            Refuse(QStringLiteral("a number from %1 to %2, or \"%3\"")
                       .arg(rule.min)
                       .arg(rule.max)
                       .arg(rule.word));
    }
    void operator()(const Format& rule) {
        if (!value.isObject()) return Refuse(QStringLiteral("an object with rateHz, channels and bits"));
        const QJsonObject parts = value.toObject();
        // Remembers how many problems there were, so that the check at the end sees only those
        // this format adds.
        const qsizetype before = problems.size();
        // FindStrayNames goes only one level into a group, so unknown names inside the format are
        // caught here. One of them is enough to have the format left out.
        for (const QString& key : parts.keys())
            if (key != kRateKey && key != kChannelsKey && key != kBitsKey)
                problems.append({path + QLatin1Char('.') + key, QStringLiteral("no such entry")});
        // Each part, if it is there and one that `takes` accepts.
        const auto part = [&](const QString& key, auto accepted, const QString& takes) -> int {
            const QString at = path + QLatin1Char('.') + key;
            if (!parts.contains(key)) {
                problems.append({at, QStringLiteral("missing")});
                return 0;
            }
            const std::optional<int> number = WholeNumber(parts.value(key));
            if (number && accepted(*number)) return *number;
            problems.append({at, Refused(takes, parts.value(key))});
            return 0;
        };
        const int rate = part(
            kRateKey, [](int hz) { return settings::IsFormatRate(hz); },
            QStringLiteral("a rate from %1 to %2 Hz")
                .arg(settings::kLeastRateHz)
                .arg(settings::kGreatestRateHz));
        const int channels = part(
            kChannelsKey, [](int n) { return settings::IsFormatChannels(n); }, QStringLiteral("1 or 2"));
        const int bits = part(
            kBitsKey, [](int n) { return settings::IsFormatBits(n); }, QStringLiteral("8 or 16"));
        // A format is taken whole or not at all, but only after the three parts have been looked
        // at, so one reading names each wrong one. With a rate of 48000, 3 channels and no bits,
        // the list grows by two and the field stays unset.
        if (problems.size() != before) return;
        // The casts to narrower and unsigned types come after the parts were accepted, and so
        // never see the 0 of a failed part.
        setup.*rule.field = TCaptureFormat{static_cast<uint32_t>(rate), static_cast<uint16_t>(channels),
                                           static_cast<uint16_t>(bits)};
    }
};

// Writing an entry: its value, if the setup holds one.
struct Writer {
    const TSetup& setup;

    // Serves the rules whose field goes into the file unchanged. For Volts, Amount and Format the
    // overloads below win, since a plain function is preferred to a template that matches equally
    // well.
    template <typename Rule>
    std::optional<QJsonValue> operator()(const Rule& rule) const {
        const auto& field = setup.*rule.field;
        if (!field) return std::nullopt;
        return QJsonValue(*field);
    }
    std::optional<QJsonValue> operator()(const Volts& rule) const {
        const std::optional<double>& volts = setup.*rule.field;
        if (!volts) return std::nullopt;
        // The reverse of Reader: 0 becomes "none" and 2.5 stays 2.5.
        return *volts == 0.0 ? QJsonValue(kNoCalibration) : QJsonValue(*volts);
    }
    std::optional<QJsonValue> operator()(const Amount& rule) const {
        const std::optional<double>& amount = setup.*rule.field;
        if (!amount) return std::nullopt;
        // Only an entry with a word turns 0 into it: a scale of 0 is written as the word, an
        // offset of 0 as the number.
        return *amount == 0.0 && !rule.word.isEmpty() ? QJsonValue(rule.word) : QJsonValue(*amount);
    }
    std::optional<QJsonValue> operator()(const Format& rule) const {
        const std::optional<TCaptureFormat>& format = setup.*rule.field;
        if (!format) return std::nullopt;
        // QJsonValue has no constructor for an unsigned 32-bit number, and the cast picks the
        // signed 64-bit one, which holds any such rate.
        return QJsonObject{{kRateKey, static_cast<qint64>(format->rateHz)},
                           {kChannelsKey, format->channels},
                           {kBitsKey, format->bits}};
    }
};

// "trigger" of "trigger.level"; empty for an entry outside any group.
QString GroupOf(const QString& path) {
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.left(dot);
}

// Without a dot indexOf gives -1, so mid starts at 0 and returns the whole path. In
// "trigger.level" the dot is at 7, and mid(8) gives "level".
QString KeyOf(const QString& path) { return path.mid(path.indexOf(QLatin1Char('.')) + 1); }

bool IsGroup(const QString& name) {
    for (const Entry& entry : Entries())
        if (GroupOf(entry.path) == name) return true;
    return false;
}

bool IsEntry(const QString& path) {
    for (const Entry& entry : Entries())
        if (entry.path == path) return true;
    return false;
}

// Names whatever the file holds that is no entry, and a group that is no object.
void FindStrayNames(const QJsonObject& root, QList<TSetupProblem>& problems) {
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString& name = it.key();
        // An entry outside any group has its bare name as its path, so one lookup settles it. Its
        // value is left to Reader.
        if (name == kVersionKey || IsEntry(name)) continue;
        if (!IsGroup(name)) {
            problems.append({name, QStringLiteral("no such entry")});
        } else if (!it.value().isObject()) {
            // Reported once for the group; ValueAt then finds nothing in it, so its entries add no
            // problems of their own.
            problems.append({name, Refused(QStringLiteral("an object of entries"), it.value())});
        } else {
            for (const QString& key : it.value().toObject().keys())
                if (!IsEntry(name + QLatin1Char('.') + key))
                    problems.append({name + QLatin1Char('.') + key, QStringLiteral("no such entry")});
        }
    }
}

// The value at `path`, if the file holds one where it should be.
std::optional<QJsonValue> ValueAt(const QJsonObject& root, const QString& path) {
    const QString group = GroupOf(path);
    // contains() tells a missing entry from a null one: the missing one is passed over in silence,
    // while null reaches Reader and is refused.
    if (group.isEmpty()) return root.contains(path) ? std::optional(root.value(path)) : std::nullopt;
    // A missing group gives an undefined value, which is no object, so it needs no test of its
    // own.
    const QJsonValue holder = root.value(group);
    if (!holder.isObject() || !holder.toObject().contains(KeyOf(path))) return std::nullopt;
    return holder.toObject().value(KeyOf(path));
}

void Put(QJsonObject& root, const QString& path, const QJsonValue& value) {
    const QString group = GroupOf(path);
    if (group.isEmpty()) {
        root.insert(path, value);
        return;
    }
    // toObject() gives an empty object when the group is not there yet, so the first entry of a
    // group creates it.
    QJsonObject holder = root.value(group).toObject();
    holder.insert(KeyOf(path), value);
    // `holder` is a copy, so without putting it back the new entry would be lost.
    root.insert(group, holder);
}

// Whether the file's version is one this program reads; else why not.
std::optional<TSetupProblem> VersionProblem(const QJsonObject& root) {
    if (!root.contains(kVersionKey))
        return TSetupProblem{kVersionKey, QStringLiteral("missing: a setup says which version it is")};
    const QJsonValue value = root.value(kVersionKey);
    const std::optional<int> version = WholeNumber(value);
    // 0, negative numbers, fractions and texts are refused here, so the comparison below sees only
    // versions from 1 up.
    if (!version || *version < 1)
        return TSetupProblem{kVersionKey, Refused(QStringLiteral("a whole number"), value)};
    // Later versions are turned away whole, since their entries may mean something this table does
    // not know. With kSetupVersion at 1, a file of version 2 stops here.
    if (*version > kSetupVersion)
        return TSetupProblem{kVersionKey,
                             QStringLiteral("the file is of version %1, from a later program; this "
                                            "one reads setups up to version %2")
                                 .arg(*version)
                                 .arg(kSetupVersion)};
    return std::nullopt;
}

// Why `fileName` could not be opened or read, from the system's error number.
QString WhyNotRead(int error) {
    switch (error) {
        case ENOENT:
        // Some part of the path before the last is not a folder, so nothing can exist under that
        // name.
        case ENOTDIR:
            return QStringLiteral("there is no such file");
        case EACCES:
        case EPERM:
            return QStringLiteral("cannot be read: permission denied");
        case ELOOP:
            return QStringLiteral("cannot be read: too many levels of symbolic links");
        case EAGAIN:
            return QStringLiteral("cannot be read without waiting on it");
        default:
            // strerror's text is in the locale's encoding and may be overwritten by a later call,
            // so it is converted into a QString at once.
            return QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

QString WhyNotRegular(platform::FileKind kind) {
    switch (kind) {
        case platform::FileKind::Folder:
            return QStringLiteral("not a regular file but a folder");
        case platform::FileKind::Pipe:
            return QStringLiteral("not a regular file but a pipe");
        case platform::FileKind::Socket:
            return QStringLiteral("not a regular file but a socket");
        case platform::FileKind::Device:
            return QStringLiteral("not a regular file but a device");
        default:
            return QStringLiteral("not a regular file");
    }
}

QString TooLarge() { return QStringLiteral("larger than a setup can be (%1 bytes)").arg(kSetupMaxBytes); }

// The contents of `fileName` (a link is followed) if it is a regular file of at most kSetupMaxBytes; else
// nothing, and `why`. Nothing here waits on the file (see platform::ReadRegularFile).
std::optional<QByteArray> ReadSmallRegularFile(const QString& fileName, QString& why) {
    // Caught before the system is asked, so the message can say that the name is missing and not
    // the file.
    if (fileName.isEmpty()) {
        why = QStringLiteral("no file name was given");
        return std::nullopt;
    }
    // encodeName turns the name into the bytes the file system uses. The limit goes along, so the
    // read itself is bounded and not just checked afterwards.
    const platform::BoundedRead read =
        platform::ReadRegularFile(QFile::encodeName(fileName).toStdString(), kSetupMaxBytes);
    switch (read.outcome) {
        case platform::BoundedRead::Outcome::Read:
            // Copies the bytes, since `read` ends with this function.
            return QByteArray::fromStdString(read.contents);
        case platform::BoundedRead::Outcome::Failed:
            why = WhyNotRead(read.error);
            break;
        case platform::BoundedRead::Outcome::NotRegular:
            why = WhyNotRegular(read.kind);
            break;
        case platform::BoundedRead::Outcome::TooLarge:
            why = TooLarge();
            break;
    }
    return std::nullopt;
}

// `text` if it is at most `longest` characters; else its start and "...", `longest` in all.
QString CutShort(const QString& text, qsizetype longest) {
    // Lengths are in UTF-16 units, as QString counts them. `longest` must be above 3 to leave room
    // for the dots; the callers pass 40 and 100.
    if (text.size() <= longest) return text;
    qsizetype kept = longest - 3;
    // `kept` is the index of the first unit dropped. If that is the second half of a pair, the
    // first half would end the kept text, so it goes too: with a limit of 40, 36 units are kept
    // and not 37.
    if (text.at(kept).isLowSurrogate()) --kept;  // not half a character
    return text.left(kept) + QStringLiteral("...");
}

}  // namespace

QString TSetupProblem::Text() const { return entry.isEmpty() ? why : entry + QStringLiteral(": ") + why; }

TSetupReading ReadSetup(const QByteArray& contents) {
    TSetupReading reading;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(contents, &error);
    // This failure, a document that is no object and a wrong version each end the reading with a
    // single problem that has no partner: no entry has been read yet, so the setup comes back
    // empty.
    if (error.error != QJsonParseError::NoError) {
        reading.problems.append({QString(), QStringLiteral("the file is not JSON: %1 at byte %2")
                                                .arg(error.errorString())
                                                .arg(error.offset)});
        return reading;
    }
    if (!document.isObject()) {
        reading.problems.append({QString(), QStringLiteral("the file holds no JSON object")});
        return reading;
    }
    const QJsonObject root = document.object();
    // Comes before the names and values, so that a file of a later version gives one clear reason
    // and not a problem for each entry it has added.
    if (const std::optional<TSetupProblem> problem = VersionProblem(root)) {
        reading.problems.append(*problem);
        return reading;
    }
    FindStrayNames(root, reading.problems);
    // Goes by the table and not by the file, so entries are read in row order. Reader refers to
    // `value`, which lives until the visit is over.
    for (const Entry& entry : Entries())
        if (const std::optional<QJsonValue> value = ValueAt(root, entry.path))
            std::visit(Reader{reading.setup, entry.path, *value, reading.problems}, entry.rule);
    return reading;
}

TSetupReading ReadSetupFile(const QString& fileName) {
    QString why;
    const std::optional<QByteArray> contents = ReadSmallRegularFile(fileName, why);
    // Here `why` has been filled in, and the empty entry marks it as a problem of the whole file.
    if (!contents) {
        TSetupReading reading;
        reading.problems.append({QString(), why});
        return reading;
    }
    return ReadSetup(*contents);
}

QByteArray WriteSetup(const TSetup& setup) {
    QJsonObject root{{kVersionKey, kSetupVersion}};
    // A field without a value leaves no key, so opening the file later leaves that choice alone.
    // Values are written as held, without a check against the rules, so a caller must hold to
    // their ranges for the file to read back in full.
    for (const Entry& entry : Entries())
        if (const std::optional<QJsonValue> value = std::visit(Writer{setup}, entry.rule))
            Put(root, entry.path, *value);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QStringList ListedProblems(const QList<TSetupProblem>& problems) {
    QStringList lines;
    // first() must not be asked for more than the list has, hence the min. The entry is cut to 40
    // characters before the line is cut to 100, so even a huge name leaves 58 for the reason after
    // the ": ".
    for (const TSetupProblem& problem :
         problems.first(std::min<qsizetype>(problems.size(), kMostProblemsListed)))
        lines << CutShort(TSetupProblem{CutShort(problem.entry, kLongestEntryShown), problem.why}.Text(),
                          kLongestProblemShown);
    // With 25 problems there are 20 lines and then "and 5 more"; with exactly 20 there is no such
    // line.
    if (problems.size() > kMostProblemsListed)
        lines << QStringLiteral("and %1 more").arg(problems.size() - kMostProblemsListed);
    return lines;
}

// The lines are joined and not ended by a line break, so the last has none and an empty list gives
// an empty text.
QString ProblemLines(const QList<TSetupProblem>& problems) {
    QStringList lines;
    for (const QString& line : ListedProblems(problems)) lines << QStringLiteral("  ") + line;
    return lines.join(QLatin1Char('\n'));
}

int TimeBaseStepOfMs(double ms) {
    if (!std::isfinite(ms)) return -1;
    // Compares in the steps' own unit, thousandths of a millisecond: 0.05 ms is looked up as 50.
    // The tolerance is there because 0.05 has no exact binary form and the product may miss 50 by
    // a hair; it is far smaller than the gap between steps.
    for (int step = 0; step < settings::kTimeBase.Count(); ++step)
        if (std::fabs(ms * 1000.0 - settings::kTimeBase.choices[step].value) < 1e-6) return step;
    return -1;
}
