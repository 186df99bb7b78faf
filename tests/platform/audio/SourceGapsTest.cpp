#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/audio/SourceGaps.h"

using platform::audio::SourceGaps;
using namespace std::chrono_literals;

namespace {

// A stream of 1,000 frames a second, handed over 10 frames every 10 ms unless told otherwise.
constexpr uint32_t kRate = 1000;

struct Handover {
    std::chrono::milliseconds at;
    uint64_t frames;
};

// `seconds` of the steady stream from `from` on, `from`'s frames first.
void Steady(std::vector<Handover>& stream, std::chrono::milliseconds from, int seconds) {
    for (int i = 1; i <= seconds * 100; ++i) stream.push_back({from + i * 10ms, 10});
}

uint64_t LostIn(const std::vector<Handover>& stream) {
    SourceGaps gaps(kRate);
    const SourceGaps::Clock::time_point start{};
    uint64_t handedOver = 0, lost = 0;
    for (const Handover& handover : stream) {
        handedOver += handover.frames;
        lost += gaps.Update(handedOver, start + handover.at);
    }
    return lost;
}

TEST(SourceGaps, CountsOnlyTheFramesThatNeverCame) {
    struct Case {
        const char* name;
        std::vector<Handover> stream;
        uint64_t lost;  // worked out from the frames left out
    };
    std::vector<Case> cases;
    {
        Case c{"a steady stream", {}, 0};
        Steady(c.stream, 0ms, 5);
        cases.push_back(c);
    }
    {
        // 100 parts per million slow: a frame short every 10 s, 6 in a minute, never a gap.
        Case c{"a source whose clock runs slow", {}, 0};
        for (int i = 1; i <= 6000; ++i) c.stream.push_back({i * 10ms, i % 1000 == 0 ? 9u : 10u});
        cases.push_back(c);
    }
    {
        // Nothing for 3 s (the process stopped), then the whole backlog at once.
        Case c{"a backlog that comes whole", {}, 0};
        Steady(c.stream, 0ms, 2);
        c.stream.push_back({5000ms, 3000});
        Steady(c.stream, 5000ms, 3);
        cases.push_back(c);
    }
    {
        // The server kept 1 s of the 3 s: the other 2,000 frames never come.
        Case c{"a backlog cut short", {}, 2000};
        Steady(c.stream, 0ms, 2);
        c.stream.push_back({5000ms, 1000});
        Steady(c.stream, 5000ms, 3);
        cases.push_back(c);
    }
    {
        // The same backlog handed over in pieces over 50 ms, as a socket gives it, each later piece with its
        // own 10 ms of the stream.
        Case c{"a backlog cut short, in pieces", {}, 2000};
        Steady(c.stream, 0ms, 2);
        for (int i = 0; i < 5; ++i) c.stream.push_back({5000ms + i * 10ms, i == 0 ? 200u : 210u});
        Steady(c.stream, 5040ms, 3);
        cases.push_back(c);
    }
    {
        Case c{"two gaps, each counted once", {}, 2000 + 500};
        Steady(c.stream, 0ms, 2);
        c.stream.push_back({5000ms, 1000});
        Steady(c.stream, 5000ms, 3);
        c.stream.push_back({8500ms, 0});
        Steady(c.stream, 8500ms, 3);
        cases.push_back(c);
    }
    {
        // 150 ms missing, under the threshold of 200 ms: a latency that settles looks the same.
        Case c{"a shift under the threshold", {}, 0};
        Steady(c.stream, 0ms, 2);
        c.stream.push_back({2150ms, 0});
        Steady(c.stream, 2150ms, 3);
        cases.push_back(c);
    }
    {
        // The filler held up for 400 ms, then everything at once: a late hand-over, not a gap.
        Case c{"a late hand-over", {}, 0};
        Steady(c.stream, 0ms, 2);
        c.stream.push_back({2400ms, 400});
        Steady(c.stream, 2400ms, 3);
        cases.push_back(c);
    }
    {
        // Held up for 800 ms, then the frames coming 300 ms late for 600 ms more, longer than a window
        // (500 ms) but not two, then all of them: still no gap.
        Case c{"a hand-over late for a whole window", {}, 0};
        Steady(c.stream, 0ms, 2);
        c.stream.push_back({2800ms, 500});
        for (int i = 1; i <= 60; ++i) c.stream.push_back({2800ms + i * 10ms, 10});
        c.stream.push_back({3410ms, 310});
        Steady(c.stream, 3410ms, 3);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LostIn(c.stream), c.lost);
    }
}

}  // namespace
