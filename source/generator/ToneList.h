// A multitone written as text, as the Generator window and setups keep it: "FREQUENCY_HZ:LEVEL_DB" for each
// tone, apart by commas ("1000:0, 3000:-6"); the level (against the channel's) may be left out for 0 dB.
#pragma once

#include <string>
#include <string_view>

#include "FunctionGenerator.h"

namespace generator {

// The tones, or why the text holds none (a sentence for the user); `refusal` is empty when they are read.
struct TToneListOutcome {
    TMultitone tones;
    std::string refusal;
};
TToneListOutcome ReadToneList(std::string_view text);
std::string WriteToneList(const TMultitone& tones);

}  // namespace generator
