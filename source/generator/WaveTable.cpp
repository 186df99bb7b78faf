/*
 * Loads one period of a waveform and scales it to a peak of 1. The file's ending picks a loader;
 * both loaders gather plain floats and end in MakeWaveTable, so samples from a file and from
 * memory pass the same checks on their number and peak. A failure at any step comes back as a null
 * table with its reason.
 */
#include "WaveTable.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace generator {
namespace {

TWaveTableOutcome Refused(std::string reason) { return {nullptr, std::move(reason)}; }

// Only the text's letters are lowered, so `ending` must be given in lower case: ".WAV" then
// matches ".wav".
bool EndsWith(const std::string& text, const std::string& ending) {
    // Without this the backward comparison would run past the start of a shorter text.
    if (text.size() < ending.size()) return false;
    return std::equal(ending.rbegin(), ending.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

TWaveTableOutcome LoadWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return Refused(path + ": " + sf_strerror(nullptr));
    // libsndfile hands over interleaved frames, so the buffer holds a float for each channel of
    // each frame.
    std::vector<float> frames(static_cast<std::size_t>(info.frames) *
                              static_cast<std::size_t>(info.channels));
    // Counts frames, not floats, and may be fewer than the header promised; only those read are
    // used below.
    const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> first;
    first.reserve(static_cast<std::size_t>(read));
    // With 2 channels this picks floats 0, 2, 4 and so on.
    for (sf_count_t i = 0; i < read; ++i)
        first.push_back(frames[static_cast<std::size_t>(i * info.channels)]);
    return MakeWaveTable(std::move(first));
}

// A number a line; of a line with several (comma, semicolon or tab between them), the last: a CSV of time and
// value gives its values. A first line that is not a number is a heading.
TWaveTableOutcome LoadCsv(const std::string& path) {
    std::ifstream in(path);
    if (!in) return Refused(path + ": cannot be opened");
    std::vector<float> samples;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        // Blank lines are counted too, so that the number in a refusal is the line's place in the
        // file.
        ++lineNumber;
        // A file with CRLF line ends keeps its '\r' after getline.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const std::size_t separator = line.find_last_of(",;\t");
        const std::string field = separator == std::string::npos ? line : line.substr(separator + 1);
        char* end = nullptr;
        const double value = std::strtod(field.c_str(), &end);
        // strtod stops at the first character it can't use; only spaces may follow, so "0.5"
        // passes and "0.5 V" doesn't.
        const bool number =
            end != field.c_str() && std::string(end).find_first_not_of(" ") == std::string::npos;
        if (!number || !std::isfinite(value)) {
            if (lineNumber == 1) continue;
            return Refused(path + ": line " + std::to_string(lineNumber) + " is not a number: " + line);
        }
        samples.push_back(static_cast<float>(value));
    }
    return MakeWaveTable(std::move(samples));
}

}  // namespace

TWaveTableOutcome MakeWaveTable(std::vector<float> samples) {
    if (samples.size() < 2) return Refused("A waveform needs at least 2 samples.");
    float peak = 0;
    for (const float s : samples) peak = std::max(peak, std::fabs(s));
    if (!(peak > 0) || !std::isfinite(peak)) return Refused("A waveform's samples must not all be 0.");
    // The sign is kept: 0.5 and -2 become 0.25 and -1.
    for (float& s : samples) s /= peak;
    auto table = std::make_shared<TWaveTable>();
    table->samples = std::move(samples);
    return {std::move(table), {}};
}

TWaveTableOutcome LoadWaveTable(const std::string& path) {
    if (EndsWith(path, ".csv")) return LoadCsv(path);
    if (EndsWith(path, ".wav")) return LoadWav(path);
    return Refused(path + ": not a .wav or .csv file");
}

}  // namespace generator
