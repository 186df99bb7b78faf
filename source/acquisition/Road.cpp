#include "Road.h"

#include <algorithm>

#include "FrameRing.h"
#include "SampleRing.h"

bool TSampleRoad::PutRecorded(const uint8_t* recorded, uint32_t bytes) {
    // Read in place from the recorded block; a full ring holds the producer here, sample by sample.
    for (uint32_t i = 0; i < bytes; ++i)
        if (!ring.Put(static_cast<int8_t>(recorded[i] ^ 0x80))) return false;
    return true;
}

bool TSampleRoad::PutFrames(const int16_t* interleaved, int32_t frames) {
    // Mono, and whole 8-bit values shifted up: the division is exact.
    for (int32_t i = 0; i < frames; ++i)
        if (!ring.Put(static_cast<int8_t>(interleaved[i] / static_cast<int>(FINE_PER_SAMPLE)))) return false;
    return true;
}

void TSampleRoad::Close() { ring.Close(); }
int32_t TSampleRoad::FilledSlots() { return ring.FilledSlots(); }

// The sound card's samples as the frame ring's 16-bit ones. Each returns where it stopped in the buffer: a
// 16-bit sample takes two of its bytes.
namespace {

// Little-endian 16-bit samples, read bytewise: the buffer need not be aligned for int16_t.
const uint8_t* FromPcm16(const uint8_t* from, int16_t* to, int32_t count) {
    for (int32_t i = 0; i < count; ++i, from += 2)
        to[i] = static_cast<int16_t>(static_cast<uint16_t>(from[0] | from[1] << 8));
    return from;
}

// Unsigned 8-bit samples, made signed and shifted up to 16 bits.
const uint8_t* FromPcm8(const uint8_t* from, int16_t* to, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        to[i] = static_cast<int16_t>(static_cast<int8_t>(from[i] ^ 0x80) * 256);
    return from + count;
}

const int16_t* Copy(const int16_t* from, int16_t* to, int32_t count) {
    std::copy_n(from, count, to);
    return from + count;
}

}  // namespace

bool TFrameRoad::PutRecorded(const uint8_t* recorded, uint32_t bytes) {
    const int32_t channels = Format().channels;
    const auto frames = static_cast<int32_t>(bytes / (Format().bits / 8 * channels));
    return ring.Put(recorded, frames, channels, Format().bits == 16 ? FromPcm16 : FromPcm8);
}

bool TFrameRoad::PutFrames(const int16_t* interleaved, int32_t frames) {
    return ring.Put(interleaved, frames, Format().channels, Copy);
}

void TFrameRoad::Close() { ring.Close(); }
int32_t TFrameRoad::FilledSlots() { return ring.FilledSlots(); }
