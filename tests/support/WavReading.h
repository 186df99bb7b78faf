// Reading a recorded WAV file back with libsndfile, as a player would: its format and its samples, made
// signed again (the file's bytes minus 128).
#pragma once

#include <sndfile.h>

#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

namespace testing_support {

struct WavContents {
    bool opened = false;
    SF_INFO info{};
    std::vector<int> samples;
};

inline WavContents ReadWav(const QString& path) {
    WavContents wav;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &wav.info);
    if (!file) return wav;
    wav.opened = true;
    std::vector<uint8_t> bytes(static_cast<size_t>(wav.info.frames * wav.info.channels));
    bytes.resize(static_cast<size_t>(sf_read_raw(file, bytes.data(), static_cast<sf_count_t>(bytes.size()))));
    sf_close(file);
    for (uint8_t byte : bytes) wav.samples.push_back(static_cast<int>(byte) - 128);
    return wav;
}

// The samples of a WAV file as codes (its bytes as they are: unsigned at 8 bits, little-endian at 16), and
// its format.
inline std::vector<uint32_t> WavCodes(const QString& path, SF_INFO& info) {
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) return {};
    const int width = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? 2 : 1;
    std::vector<uint8_t> bytes(static_cast<size_t>(info.frames * info.channels * width));
    bytes.resize(static_cast<size_t>(sf_read_raw(file, bytes.data(), static_cast<sf_count_t>(bytes.size()))));
    sf_close(file);
    std::vector<uint32_t> codes;
    for (size_t i = 0; i + width <= bytes.size(); i += width)
        codes.push_back(width == 2 ? bytes[i] | uint32_t{bytes[i + 1]} << 8 : bytes[i]);
    return codes;
}

// Whether `samples` follow one another as consecutive entries of the periodic `table`, from some entry on: a
// recording of a generator with no sample missing.
template <typename Table>
bool IsRunOfPeriodicTable(const std::vector<int>& samples, const Table& table) {
    const size_t period = table.size();
    for (size_t start = 0; start < period; ++start) {
        bool matches = true;
        for (size_t j = 0; j < samples.size() && matches; ++j)
            matches = samples[j] == table[(start + j) % period];
        if (matches) return true;
    }
    return false;
}

}  // namespace testing_support
