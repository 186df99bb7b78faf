// Float samples to 16 bits for a device that takes 16-bit samples, with TPDF dither: each sample gets the sum
// of two independent uniform values of one step each before it is rounded, so that the rounding's error is a
// steady noise independent of the signal (no distortion of quiet signals), at the price of 4.77 dB more noise
// than rounding alone. Real-time safe: no lock, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace generator {

class TTpdfDither {
  public:
    explicit TTpdfDither(std::uint64_t seed = 0x9E3779B97F4A7C15ull);
    // Full scale ±1.0 becomes ±32767; what would go beyond is clipped.
    void Convert(const float* in, std::int16_t* out, std::size_t count) noexcept;

  private:
    double NextUniform() noexcept;  // in [-0.5, 0.5)
    std::uint64_t m_state;
};

}  // namespace generator
