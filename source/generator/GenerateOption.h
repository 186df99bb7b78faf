// The command line's --generate WAVEFORM:FREQUENCY_HZ:LEVEL_DBFS (e.g. "sine:1000:-6"): both channels play
// that wave, in phase. WAVEFORM is one of the words of settings::kGeneratorWaveform that need no more
// (a pulse is a tenth of its period wide); FREQUENCY_HZ a number of Hz with at most three decimals, from
// 0.01 Hz to 0.49 x the output's rate; LEVEL_DBFS a number of dBFS, the wave's peak, not above the output's
// level limit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "FunctionGenerator.h"

namespace generator {

// The settings, or why the value is wrong (a sentence naming the part that is, with what it may be).
struct TGenerateOption {
    std::optional<TGeneratorSettings> settings;
    std::string refusal;
};

TGenerateOption ParseGenerateOption(std::string_view value, double rateHz = kDefaultRateHz,
                                    double levelLimitDbfs = kDefaultLevelLimitDbfs);

}  // namespace generator
