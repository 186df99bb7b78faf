// The road of every format but the default: frames through the frame ring to the painter, the generator at
// the format's rate, the tap of whole frames. Expected sweeps are worked out from the frames put in: a
// 16-bit sample is its value divided by 256, and a sweep of s milliseconds holds rate * s / 1000 frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "FrameRing.h"
#include "FrameTap.h"
#include "GeneratorThread.h"
#include "PainterThread.h"
#include "StreamTap.h"
#include "support/CoreWaiting.h"
#include "support/SweepRecorder.h"
#include "support/TriggerChange.h"

using testing_support::RecordedSweep;
using testing_support::SweepRecorder;
using testing_support::WaitUntil;

namespace {

const auto kCopy = [](const int16_t* from, int16_t* to, int32_t count) {
    std::copy_n(from, count, to);
    return from + count;
};

struct FrameRig {
    explicit FrameRig(const TCaptureFormat& format) : format(format) {}
    TCaptureFormat format;
    SweepRecorder recorder;
    TFrameRing ring;
    std::unique_ptr<TPainterThread> painter = std::make_unique<TPainterThread>(false, ring, format, recorder);

    // Puts `frames` frames whose channel 1 is value(i) and channel 2 (if any) other(i).
    template <typename Value, typename Other>
    void Put(int32_t frames, Value value, Other other) {
        std::vector<int16_t> interleaved;
        for (int32_t i = 0; i < frames; ++i) {
            interleaved.push_back(static_cast<int16_t>(value(i)));
            if (format.channels == 2) interleaved.push_back(static_cast<int16_t>(other(i)));
        }
        ASSERT_TRUE(ring.Put(interleaved.data(), frames, format.channels, kCopy));
    }
    bool WaitForSweeps(size_t count) {
        return WaitUntil([&] { return recorder.sweeps.size() >= count; });
    }
};

TEST(FrameRoad, SweepsSpanTheirMillisecondsInSampleUnitsAtEveryFormat) {
    const struct {
        TCaptureFormat format;
        int timeBase;   // 10, 20, 50, 100 or 200 ms
        size_t frames;  // rate * span / 1000
    } cases[] = {
        {{48000, 2, 16}, 0, 480},    {{44100, 2, 16}, 1, 882}, {{96000, 1, 16}, 2, 4800},
        {{192000, 2, 16}, 4, 38400}, {{8000, 1, 8}, 3, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.format.rateHz) + " Hz, " + std::to_string(c.format.channels) + " ch");
        FrameRig rig(c.format);
        rig.painter->SetTimeBase(c.timeBase);
        // Channel 1 climbs by 1/256 of a sample a frame from -100, channel 2 is its mirror.
        const auto up = [](int32_t i) { return -25600 + i % 51200; };
        const auto down = [&](int32_t i) { return -up(i); };
        rig.Put(static_cast<int32_t>(c.frames) + 1, up, down);
        ASSERT_TRUE(rig.WaitForSweeps(1));
        const RecordedSweep& sweep = rig.recorder.sweeps[0];
        EXPECT_EQ(sweep.sampleRateHz, c.format.rateHz);
        ASSERT_EQ(sweep.channel1.size(), c.frames);
        EXPECT_EQ(sweep.channel2.size(), c.format.channels == 2 ? c.frames : 0u);
        for (size_t i = 0; i < c.frames; i += c.frames / 7) {
            EXPECT_EQ(sweep.channel1[i], (-25600 + static_cast<int>(i) % 51200) / 256.0f) << "frame " << i;
            if (c.format.channels == 2) {
                EXPECT_EQ(sweep.channel2[i], -sweep.channel1[i]) << "frame " << i;
            }
        }
    }
}

TEST(FrameRoad, TheTriggerLooksAtTheChosenChannel) {
    // Channel 1 holds still at 0; channel 2 rises through level 10 between frames 99 (9.5) and 100 (10.5).
    for (const int channel : {0, 1}) {
        SCOPED_TRACE("trigger on channel " + std::to_string(channel + 1));
        FrameRig rig({48000, 2, 16});
        rig.painter->SetTimeBase(0);  // 480 frames
        testing_support::ChangeTrigger(*rig.painter,
                                       [&](TTriggerSettings& t) { t.type = TPainterThread::TRIGGER_RISING; });
        testing_support::ChangeTrigger(*rig.painter, [&](TTriggerSettings& t) { t.level = 10; });
        testing_support::ChangeTrigger(*rig.painter, [&](TTriggerSettings& t) { t.channel = channel; });
        const auto still = [](int32_t) { return 0; };
        // (i - 80) / 2 in sample units: -40 at frame 0, 9.5 at frame 99, 10 at frame 100.
        const auto rising = [](int32_t i) { return (i - 80) * 128; };
        rig.Put(2000, still, rising);
        ASSERT_TRUE(rig.WaitForSweeps(1));
        const RecordedSweep& sweep = rig.recorder.sweeps[0];
        if (channel == 1) {
            EXPECT_TRUE(sweep.start.atTrigger);
            EXPECT_EQ(sweep.channel2[0], 10.0f) << "the sweep begins at the crossing";
        } else {
            EXPECT_FALSE(sweep.start.atTrigger);
            EXPECT_EQ(sweep.channel2[0], -40.0f)
                << "channel 1 never crosses: the sweep begins with the stream";
        }
    }
}

// The generator's sine at `format`, worked out by hand: 80 * sin(2 pi 250 n / rate) in steps of 1/256.
float HandSine(int64_t n, uint32_t rate, double lag = 0.0) {
    return static_cast<float>(
        std::round(80.0 * 256.0 * std::sin(2.0 * std::numbers::pi * (250.0 * n / rate - lag))) / 256.0);
}

TEST(FrameRoad, TheGeneratorsSineIs250HzAtTheRateWithChannel2AQuarterPeriodBehind) {
    for (const uint32_t rate : {44100u, 48000u, 192000u}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz");
        const TCaptureFormat format{rate, 2, 16};
        SweepRecorder recorder;
        TFrameRing ring;
        TPainterThread painter(false, ring, format, recorder);
        painter.SetTimeBase(1);  // 20 ms: five periods
        TGeneratorThread generator(false, ring, format);
        generator.StartGenerating();
        ASSERT_TRUE(WaitUntil([&] { return recorder.sweeps.size() >= 2; }));
        generator.StopGenerating();
        const size_t frames = rate / 50;
        for (size_t s = 0; s < 2; ++s) {
            const RecordedSweep& sweep = recorder.sweeps[s];
            ASSERT_EQ(sweep.channel1.size(), frames);
            for (size_t i = 0; i < frames; ++i) {
                // Sweep s begins at frame s * frames of the generator's stream, which starts at phase 0.
                const int64_t n = static_cast<int64_t>(s * frames + i);
                ASSERT_EQ(sweep.channel1[i], HandSine(n, rate)) << "sweep " << s << ", frame " << i;
                ASSERT_EQ(sweep.channel2[i], HandSine(n, rate, 0.25)) << "sweep " << s << ", frame " << i;
            }
        }
    }
}

// The full sweeps of one block reach the screen together, in one call on the GUI thread, once the block is
// gathered: a block of 1,000 frames at 48,000 Hz holds four 5 ms sweeps (240 frames), handed over after its
// last frame; or twenty 1 ms sweeps (48 frames), handed over eight at a time, the first eight after frame
// 384, while the painter goes on to frame 768 at most, where the next eight wait for them. Every sweep comes,
// in order, each its own frames.
TEST(FrameRoad, TheSweepsOfABlockReachTheScreenTogether) {
    const struct {
        int64_t spanUs;
        size_t sweepFrames, sweeps;
        uint64_t leastGathered, mostGathered;  // at the first sweep's plot
    } cases[] = {
        {5000, 240, 4, 1000, 1000},
        {1000, 48, 20, 384, 768},
    };
    static_assert(TPainterThread::kMostSweepsInAHandOver == 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.spanUs) + " us");
        FrameRig rig({48000, 1, 16});
        rig.painter->SetSpanUs(c.spanUs);
        std::vector<uint64_t> gatheredAtPlot;
        rig.recorder.onSweep = [&](const RecordedSweep&) {
            gatheredAtPlot.push_back(rig.painter->FramesGathered());
        };
        rig.Put(
            1000, [](int32_t i) { return i; }, [](int32_t) { return 0; });
        ASSERT_TRUE(rig.WaitForSweeps(c.sweeps));
        EXPECT_GE(gatheredAtPlot[0], c.leastGathered);
        EXPECT_LE(gatheredAtPlot[0], c.mostGathered);
        ASSERT_EQ(rig.recorder.sweeps.size(), c.sweeps);
        for (size_t s = 0; s < c.sweeps; ++s) {
            const RecordedSweep& sweep = rig.recorder.sweeps[s];
            ASSERT_EQ(sweep.channel1.size(), c.sweepFrames) << "sweep " << s;
            EXPECT_EQ(sweep.channel1.front(), static_cast<float>(s * c.sweepFrames) / 256.0f)
                << "sweep " << s;
            EXPECT_EQ(sweep.channel1.back(), static_cast<float>((s + 1) * c.sweepFrames - 1) / 256.0f)
                << "sweep " << s;
        }
        EXPECT_EQ(rig.painter->SweepsPassed(), 0u);
    }
}

// A frame of the count signal: frame n's channel 1 holds n's low 16 bits, channel 2 the bits above them.
int64_t CountOf(float channel1, float channel2) {
    const auto low = static_cast<uint16_t>(static_cast<int16_t>(std::lround(channel1 * 256)));
    return static_cast<int64_t>(std::lround(channel2 * 256)) * 65536 + low;
}

// A sound card at 48,000 Hz stereo, five times as fast as real time, whose buffer overruns (the frames are
// lost) when the ring has no free block, feeding a screen that takes 1 ms a sweep, at 0.2 ms sweeps: 48
// sweeps a block, far more than the screen draws. Every frame still reaches the frame tap and the stream tap,
// and the sweeps the screen does get are whole runs of the count, in order.
TEST(FrameRoad, ASlowScreenLosesNoFrameAtTheShortestSpan) {
    const TCaptureFormat format{48000, 2, 16};
    constexpr int32_t kBlockFrames = 480;  // 10 ms of the card's
    constexpr int32_t kBlocks = 400;
    constexpr int64_t kFrames = int64_t{kBlockFrames} * kBlocks;
    SweepRecorder recorder;
    TStreamTap stream;
    stream.SetLength(TStreamTap::MIN_LENGTH);
    stream.SetWanted(true);
    TFrameTap frameTap;
    std::vector<int16_t> recorded(size_t{1} << 19);  // a power of two, room for every sample
    static_assert(kFrames * 2 <= (1 << 19));
    frameTap.Open(recorded);
    TFrameRing ring;
    TPainterThread painter(false, ring, format, recorder, &stream, &frameTap);
    painter.SetSpanUs(200);
    // Every published block of the stream is a run of the count, whatever sweeps were left undrawn.
    uint64_t publicationsSeen = 0;
    bool streamWhole = true;
    const auto checkStream = [&] {
        if (stream.Publications() == publicationsSeen) return;
        publicationsSeen = stream.Publications();
        const auto block = stream.Latest();
        for (size_t i = 1; i < block.size(); ++i)
            if (std::lround((block[i] - block[i - 1]) * 256) != 1 && block[i] != -128.0f) streamWhole = false;
    };
    recorder.onSweep = [&](const RecordedSweep&) {
        checkStream();
        // The slow screen: a sweep drawn through X-Y, the spectrum and the reconstruction.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };

    std::atomic<int64_t> lost{0};
    std::atomic<bool> played{false};
    std::thread card([&] {
        std::vector<int16_t> block(kBlockFrames * 2);
        auto next = std::chrono::steady_clock::now();
        for (int64_t n = 0; n < kFrames;) {
            for (int32_t i = 0; i < kBlockFrames; ++i, ++n) {
                block[2 * i] = static_cast<int16_t>(static_cast<uint16_t>(n & 0xFFFF));
                block[2 * i + 1] = static_cast<int16_t>(n >> 16);
            }
            if (ring.FreeSlots() > 0)
                ring.Put(block.data(), kBlockFrames, 2, kCopy);
            else
                lost += kBlockFrames;
            next += std::chrono::microseconds(2000);
            std::this_thread::sleep_until(next);
        }
        played = true;
    });
    const bool drained =
        WaitUntil([&] { return played && static_cast<int64_t>(painter.FramesGathered()) + lost == kFrames; });
    card.join();
    ASSERT_TRUE(drained);

    EXPECT_EQ(lost, 0) << "frames lost by the card while the painter waited for the screen; sweeps passed: "
                       << painter.SweepsPassed() << ", shown: " << recorder.sweeps.size();
    EXPECT_EQ(frameTap.Written() + frameTap.Dropped(), 2 * static_cast<int64_t>(painter.FramesGathered()));
    std::vector<int16_t> tapped;
    frameTap.Read(
        [&](std::span<const int16_t> taken) { tapped.insert(tapped.end(), taken.begin(), taken.end()); });
    for (size_t i = 0; i + 1 < tapped.size() / 2; ++i)
        ASSERT_EQ(CountOf(tapped[2 * i + 2] / 256.0f, tapped[2 * i + 3] / 256.0f),
                  CountOf(tapped[2 * i] / 256.0f, tapped[2 * i + 1] / 256.0f) + 1)
            << "the recording's frame " << i;
    frameTap.Close();
    EXPECT_GT(publicationsSeen, 0u);
    EXPECT_TRUE(streamWhole) << "a published block of the stream tap skips frames";

    ASSERT_FALSE(recorder.sweeps.empty());
    int64_t previousStart = -1;
    for (size_t s = 0; s < recorder.sweeps.size(); ++s) {
        const RecordedSweep& sweep = recorder.sweeps[s];
        ASSERT_EQ(sweep.channel1.size(), static_cast<size_t>(painter.SweepFrames())) << "sweep " << s;
        const int64_t start = CountOf(sweep.channel1[0], sweep.channel2[0]);
        EXPECT_GT(start, previousStart) << "sweep " << s << " shown out of order";
        previousStart = start;
        for (size_t i = 1; i < sweep.channel1.size(); ++i)
            ASSERT_EQ(CountOf(sweep.channel1[i], sweep.channel2[i]), start + static_cast<int64_t>(i))
                << "sweep " << s << ", frame " << i << ": not a whole run of the count";
    }
}

TEST(FrameTap, TakesWholeFramesOrNone) {
    TFrameTap tap;
    std::vector<int16_t> cells(8);
    tap.Open(cells);
    for (int16_t frame = 0; frame < 5; ++frame) {
        const int16_t samples[2] = {frame, static_cast<int16_t>(-frame)};
        tap.Offer(samples, 2);
    }
    EXPECT_EQ(tap.Written(), 8) << "four frames fit";
    EXPECT_EQ(tap.Dropped(), 2) << "the fifth is left out whole";
    std::vector<int16_t> read;
    tap.Read([&](std::span<const int16_t> taken) { read.insert(read.end(), taken.begin(), taken.end()); });
    EXPECT_EQ(read, (std::vector<int16_t>{0, 0, 1, -1, 2, -2, 3, -3}));
    const int16_t next[2] = {5, -5};
    tap.Offer(next, 2);
    read.clear();
    tap.Read([&](std::span<const int16_t> taken) { read.insert(read.end(), taken.begin(), taken.end()); });
    EXPECT_EQ(read, (std::vector<int16_t>{5, -5})) << "room again once read, the frame whole across the wrap";
    tap.Close();
}

}  // namespace
