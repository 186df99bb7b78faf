// The ring between a sound server's callback and the thread that fills the caller's buffers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/audio/ByteRing.h"

using platform::audio::ByteRing;

namespace {

std::vector<uint8_t> ReadAll(ByteRing& ring) {
    std::vector<uint8_t> read;
    for (auto bytes = ring.Readable(); !bytes.empty(); bytes = ring.Readable()) {
        read.insert(read.end(), bytes.begin(), bytes.end());
        ring.Consume(bytes.size());
    }
    return read;
}

TEST(ByteRing, HoldsAPowerOfTwoAtLeastAsLargeAsAsked) {
    EXPECT_EQ(ByteRing(1000).Capacity(), 1024u);
    EXPECT_EQ(ByteRing(1024).Capacity(), 1024u);
}

TEST(ByteRing, GivesBackWhatWasWrittenInOrderAcrossTheEndOfItsStorage) {
    ByteRing ring(8);
    const std::vector<uint8_t> first{1, 2, 3, 4, 5, 6};
    ring.Write(first.data(), first.size());
    EXPECT_EQ(ring.Free(), 2u);
    EXPECT_EQ(ReadAll(ring), first);
    const std::vector<uint8_t> second{7, 8, 9, 10, 11};  // wraps after two bytes
    ring.Write(second.data(), second.size());
    EXPECT_EQ(ring.Readable().size(), 2u) << "the part up to the end of the storage";
    EXPECT_EQ(ReadAll(ring), second);
    EXPECT_EQ(ring.Free(), 8u);
}

// One writer and one reader on threads of their own: every byte arrives once, in order. The writer writes
// only what fits, as the sound server's callback does, and goes on until all has been written.
TEST(ByteRing, OneWriterAndOneReaderOnTwoThreadsLoseNothing) {
    constexpr size_t kTotal = 1 << 18;
    ByteRing ring(256);
    std::thread writer([&] {
        uint8_t chunk[100];
        size_t written = 0;
        while (written < kTotal) {
            const size_t count = std::min({ring.Free(), sizeof chunk, kTotal - written});
            for (size_t i = 0; i < count; ++i) chunk[i] = static_cast<uint8_t>((written + i) * 31 % 251);
            ring.Write(chunk, count);
            written += count;
        }
    });
    size_t read = 0, wrong = 0;
    while (read < kTotal) {
        const auto bytes = ring.Readable();
        for (uint8_t byte : bytes) wrong += byte != static_cast<uint8_t>(read++ * 31 % 251);
        ring.Consume(bytes.size());
    }
    writer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(read, kTotal);
}

}  // namespace
