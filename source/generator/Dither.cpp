/*
 * Scales floats to 16-bit steps, adds two draws from a generator whose state carries over between
 * calls, then rounds and clips.
 */
#include "Dither.h"

#include <cmath>

namespace generator {

// A zero state would stay zero through every shift and XOR, so 1 replaces it.
TTpdfDither::TTpdfDither(std::uint64_t seed) : m_state(seed ? seed : 1) {}

double TTpdfDither::NextUniform() noexcept {
    // xorshift64*: fast, and its 53 high bits are uniform enough for dither.
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    const std::uint64_t bits = (m_state * 0x2545F4914F6CDD1Dull) >> 11;
    return static_cast<double>(bits) * 0x1.0p-53 - 0.5;
}

void TTpdfDither::Convert(const float* in, std::int16_t* out, std::size_t count) noexcept {
    constexpr double kScale = 32767.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double dithered = static_cast<double>(in[i]) * kScale + NextUniform() + NextUniform();
        const double rounded = std::floor(dithered + 0.5);
        // Clipped before the cast, which is undefined out of range: 1.0 with dither 0.8 rounds to
        // 32768 and is held to 32767.
        out[i] = static_cast<std::int16_t>(rounded > 32767.0    ? 32767.0
                                           : rounded < -32768.0 ? -32768.0
                                                                : rounded);
    }
}

}  // namespace generator
