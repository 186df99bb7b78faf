/*
 * Turns one text of three parts divided by colons into settings that give both channels the same
 * wave, or into a sentence saying which part was refused. The parts are checked in order, shape
 * first, then waveform word, frequency and level, and the first that fails ends the parse, so a
 * refusal names one fault at a time. The code keeps no state between calls. It relies on the
 * waveform table in Settings.h having the same order as TWaveform, since positions in that table
 * are cast straight to the enum.
 */
#include "GenerateOption.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "Settings.h"

namespace generator {
namespace {

TGenerateOption Refused(std::string why) { return {std::nullopt, std::move(why)}; }

// The table's codes are TWaveform's.
static_assert(settings::kGeneratorWaveformChoices[static_cast<int>(TWaveform::Sine)].word == "sine");
static_assert(settings::kGeneratorWaveformChoices[static_cast<int>(TWaveform::Dc)].word == "dc");
static_assert(settings::kGeneratorWaveformChoices[static_cast<int>(TWaveform::Arbitrary)].word ==
              "arbitrary");
// Together with the checks of single entries, the size catches an entry added to the table or to
// the middle of the enum alone, which would shift the casts between index and TWaveform.
static_assert(std::size(settings::kGeneratorWaveformChoices) == static_cast<int>(TWaveform::Arbitrary) + 1);

// The words --generate takes: the waveforms that a frequency and a level define.
constexpr TWaveform kPlainWaveforms[] = {TWaveform::Sine,      TWaveform::Square, TWaveform::Triangle,
                                         TWaveform::Sawtooth,  TWaveform::Pulse,  TWaveform::WhiteNoise,
                                         TWaveform::PinkNoise, TWaveform::Dc};

std::string PlainWords() {
    std::string words;
    for (const TWaveform w : kPlainWaveforms) {
        if (!words.empty()) words += ", ";
        words += settings::kGeneratorWaveform.choices[static_cast<int>(w)].word;
    }
    return words;
}

// A decimal number as people write it: an optional minus, digits, an optional point and digits; no
// exponent, no spaces, no "inf" or "nan". `decimals` gets the count of digits after the point.
std::optional<double> DecimalNumber(std::string_view text, int& decimals) {
    // This scan is stricter than std::from_chars, which by itself would also take "1e3", "inf" and
    // "nan".
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t digits = 0;
    decimals = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
            if (point) ++decimals;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // Refuses "", "-" and "."; both "5." and ".5" have a digit and pass.
    if (digits == 0) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still fail here, when the number is too large for a double.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string Number(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

TGenerateOption ParseGenerateOption(std::string_view value, double rateHz, double levelLimitDbfs) {
    const std::string shown(value);
    const std::size_t first = value.find(':');
    const std::size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
    // Without a first colon `second` is npos too, so one test covers none and one; a third colon
    // is refused as well.
    if (second == std::string_view::npos || value.find(':', second + 1) != std::string_view::npos)
        return Refused("'" + shown + "' is not WAVEFORM:FREQUENCY_HZ:LEVEL_DBFS (e.g. sine:1000:-6)");
    const std::string_view word = value.substr(0, first);
    const std::string_view frequencyText = value.substr(first + 1, second - first - 1);
    const std::string_view levelText = value.substr(second + 1);

    const int index = settings::IndexOfWord(settings::kGeneratorWaveform, word);
    if (index < 0) {
        if (std::any_of(std::begin(settings::kGeneratorWaveformChoices),
                        std::end(settings::kGeneratorWaveformChoices),
                        [&](const auto& choice) { return choice.word == word; }))
            return Refused("the waveform '" + std::string(word) +
                           "' needs more than a frequency and a level; WAVEFORM is one of " + PlainWords());
        return Refused("the waveform '" + std::string(word) + "' is none of " + PlainWords());
    }

    const double top = kGreatestFrequencyPerRate * rateHz;
    const std::string frequencyRange = "from 0.01 to " + Number(top, "%.3f") + " Hz (0.49 x the rate of " +
                                       Number(rateHz, "%.0f") + " Hz), to at most 3 decimals";
    int decimals = 0;
    const std::optional<double> hz = DecimalNumber(frequencyText, decimals);
    // `decimals` counts digits as typed, so "1.0000" is refused though its value is whole. The
    // lower bound also turns away zero and negatives, which keeps the division for the pulse width
    // below sound.
    if (!hz || decimals > 3 || *hz < kLeastFrequencyHz || *hz > top)
        return Refused("the frequency '" + std::string(frequencyText) + "' is not a number of Hz " +
                       frequencyRange);

    // The count in `decimals` is overwritten and not looked at: a level may have any number of
    // decimals.
    const std::optional<double> dbfs = DecimalNumber(levelText, decimals);
    const std::string limit = Number(levelLimitDbfs, "%g");
    if (!dbfs || *dbfs < -120 || *dbfs > levelLimitDbfs)
        return Refused("the level '" + std::string(levelText) + "' is not a number of dBFS from -120 to " +
                       limit + " (the output's level limit)");

    TChannelSettings channel;
    channel.waveform = static_cast<TWaveform>(index);
    channel.frequencyHz = *hz;
    channel.levelDbfs = *dbfs;
    // A tenth of the period: 1000 Hz gives 0.0001 s, 50 Hz gives 0.002 s. The field's fixed
    // default would be a tenth at 1000 Hz only.
    channel.pulseWidthSeconds = 0.1 / *hz;
    return {TGeneratorSettings{{channel, channel}, 0}, {}};
}

}  // namespace generator
