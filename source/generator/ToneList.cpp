/*
 * Turns a line of text into tones and tones back into text. The reader walks the list comma by
 * comma, trims each item and reads the numbers on both sides of its colon; the first item that
 * breaks a rule ends the walk with a refusal. An empty text, or a comma at the end, leaves an
 * empty item, which is refused too.
 */
#include "ToneList.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace generator {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The whole of `text` as a finite number, or nothing.
bool ReadNumber(std::string_view text, double& number) {
    text = Trimmed(text);
    // std::from_chars takes a minus sign but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The number must reach the end of the text, so "1000Hz" fails; "inf" parses, and only
    // isfinite turns it away.
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && std::isfinite(number);
}

}  // namespace

TToneListOutcome ReadToneList(std::string_view text) {
    TToneListOutcome outcome;
    TMultitone& tones = outcome.tones;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = Trimmed(text.substr(0, comma));
        // Checked before the item is stored, which keeps the write below inside the array.
        if (tones.count == kMaxTones) {
            outcome.refusal = "At most " + std::to_string(kMaxTones) + " tones.";
            return outcome;
        }
        const std::size_t colon = item.find(':');
        TTone tone;
        tone.levelDb = 0;
        // Without a colon, substr takes the whole item and the level stays 0: "1000" is 1000 Hz at
        // 0 dB.
        if (!ReadNumber(item.substr(0, colon), tone.frequencyHz) || tone.frequencyHz <= 0 ||
            (colon != std::string_view::npos && !ReadNumber(item.substr(colon + 1), tone.levelDb))) {
            outcome.refusal = "\"" + std::string(item) + "\" is not FREQUENCY_HZ:LEVEL_DB (such as 1000:-6).";
            return outcome;
        }
        if (tone.levelDb > 0) {
            outcome.refusal = "A tone's level is at most 0 dB (against the channel's level).";
            return outcome;
        }
        tones.tones[tones.count++] = tone;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return outcome;
}

std::string WriteToneList(const TMultitone& tones) {
    std::string text;
    for (std::size_t i = 0; i < tones.count; ++i) {
        char item[64];
        // Ten significant digits take at most 17 characters a number, so an item fits its 64.
        std::snprintf(item, sizeof item, "%s%.10g:%.10g", i == 0 ? "" : ", ", tones.tones[i].frequencyHz,
                      tones.tones[i].levelDb);
        text += item;
    }
    return text;
}

}  // namespace generator
