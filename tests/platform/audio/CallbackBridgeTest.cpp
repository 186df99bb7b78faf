// The bridge from a sound system's callback to the queued buffers: what the callback pushes reaches the
// buffers whole and in order, on the filler thread; what finds no room, the holes the sound system reports,
// and the frames it never handed over, are counted in whole frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/ThreadName.h"
#include "platform/audio/CallbackBridge.h"
#include "support/CoreWaiting.h"

using platform::audio::CallbackBridge;
using platform::audio::SourceGaps;
using testing_support::WaitUntil;
using namespace std::chrono_literals;

namespace {

// The rate of the frames pushed, against which the bridge finds the frames that never came.
constexpr uint32_t kRate = 1000;

// What the filler hands over, as the device's queued buffers would take it, and the filler's clock, which
// stands still unless a test moves it (frames that come faster than their rate are never a gap).
struct Buffers {
    std::mutex mutex;
    std::vector<uint8_t> delivered;
    uint64_t dropped = 0;
    std::vector<std::string> threads;  // the names of the threads that handed something over
    std::atomic<int64_t> nowMs{0};
    std::atomic<int> clockReads{0};
    size_t bufferBytes = 0;  // the size of each queued buffer; 0, to take every byte as it comes

    CallbackBridge::Filling Filling() {
        return {[this](const uint8_t* bytes, size_t count) -> size_t {
                    std::lock_guard lock(mutex);
                    delivered.insert(delivered.end(), bytes, bytes + count);
                    threads.push_back(platform::CurrentThreadName());
                    return bufferBytes == 0 ? 0 : bufferBytes - delivered.size() % bufferBytes;
                },
                [this](uint64_t frames) {
                    std::lock_guard lock(mutex);
                    dropped += frames;
                },
                [this] {
                    const auto now =
                        SourceGaps::Clock::time_point{} + std::chrono::milliseconds(nowMs.load());
                    ++clockReads;
                    return now;
                }};
    }
    size_t Delivered() {
        std::lock_guard lock(mutex);
        return delivered.size();
    }
};

std::vector<uint8_t> Counting(size_t count, uint8_t from = 0) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), from);
    return bytes;
}

// The callback on a thread of its own, as the sound system's: 200 pushes of 100 bytes, through a ring of 4
// KiB that the filler keeps emptying. The callback waits for room only so that nothing is dropped here: until
// what the filler has not handed over fits in half the ring, since the other half may still hold the piece
// it has handed over last (it takes a piece from the ring once the buffers have it).
TEST(CallbackBridge, HandsOverEveryPushedByteInOrderOnTheFillerThread) {
    Buffers buffers;
    CallbackBridge bridge(4096, 2, kRate, buffers.Filling());
    bridge.StartFiller("test filler");
    const std::vector<uint8_t> sent = Counting(20000);
    std::thread callback([&] {
        for (size_t at = 0; at < sent.size(); at += 100) {
            ASSERT_TRUE(
                testing_support::WaitWithoutServing([&] { return at - buffers.Delivered() <= 2048 - 100; }));
            bridge.Push(sent.data() + at, 100);
        }
    });
    callback.join();
    ASSERT_TRUE(WaitUntil([&] { return buffers.Delivered() == sent.size(); }));
    std::lock_guard lock(buffers.mutex);
    EXPECT_EQ(buffers.delivered, sent);
    EXPECT_EQ(buffers.dropped, 0u);
    for (const std::string& name : buffers.threads) EXPECT_EQ(name, "test filler");
}

// Before the filler runs nothing empties the ring of 4 KiB: 4,000 bytes (1,000 frames of four) leave room for
// 96 bytes, so of 2,000 more the ring takes 24 frames and drops 476; a hole of 40 bytes is 10 frames more.
TEST(CallbackBridge, CountsWhatFindsNoRoomAndTheHolesInWholeFrames) {
    Buffers buffers;
    const std::vector<uint8_t> first = Counting(4000), second = Counting(2000, 7);
    {
        CallbackBridge bridge(4096, 4, kRate, buffers.Filling());
        bridge.Push(first.data(), first.size());
        bridge.Push(second.data(), second.size());
        bridge.Push(nullptr, 40);
        bridge.StartFiller("test filler");
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard lock(buffers.mutex);
            return buffers.dropped == 476u + 10u;
        }));
    }
    std::vector<uint8_t> kept = first;
    kept.insert(kept.end(), second.begin(), second.begin() + 96);
    std::lock_guard lock(buffers.mutex);
    EXPECT_EQ(buffers.delivered, kept);
    EXPECT_EQ(buffers.dropped, 486u);
}

// Ending the bridge hands over what the ring still holds before the filler ends.
TEST(CallbackBridge, EndingHandsOverWhatTheRingHolds) {
    Buffers buffers;
    const std::vector<uint8_t> sent = Counting(1000);
    {
        CallbackBridge bridge(4096, 1, kRate, buffers.Filling());
        bridge.StartFiller("test filler");
        bridge.Push(sent.data(), sent.size());
    }
    EXPECT_EQ(buffers.delivered, sent);
}

// Buffers of 300 bytes, filled by pushes of 100: once the first push has told the filler how much its buffer
// takes, the filler is woken when a buffer can be filled (at the third, sixth and ninth push), at a hole at
// once, at a flush at once with whatever the ring holds. Each wake-up with frames pushed reads the filler's
// clock once (the gaps are judged then), so the clock's reads count the wake-ups.
TEST(CallbackBridge, WakesTheFillerOnceABufferCanBeFilledOrAtAHoleOrAFlush) {
    Buffers buffers;
    buffers.bufferBytes = 300;
    const std::vector<uint8_t> sent = Counting(1100);
    {
        CallbackBridge bridge(4096, 1, kRate, buffers.Filling());
        bridge.StartFiller("test filler");
        bridge.Push(sent.data(), 100);
        ASSERT_TRUE(WaitUntil([&] { return buffers.Delivered() == 100 && buffers.clockReads == 1; }));
        for (size_t pushed = 200; pushed <= 1000; pushed += 100) {
            bridge.Push(sent.data() + pushed - 100, 100);
            if (pushed % 300 == 0) {
                ASSERT_TRUE(WaitUntil([&] { return buffers.Delivered() == pushed; }));
            }
        }
        ASSERT_TRUE(WaitUntil([&] { return buffers.clockReads >= 4; }));
        EXPECT_EQ(buffers.Delivered(), 900u) << "the tenth push, a third of a buffer, woke the filler";

        bridge.Push(sent.data() + 1000, 100);  // two thirds of a buffer: they wait in the ring
        bridge.Flush();
        ASSERT_TRUE(WaitUntil([&] { return buffers.Delivered() == 1100; }));
        bridge.Push(nullptr, 10);
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard lock(buffers.mutex);
            return buffers.dropped == 10;
        }));
    }  // the ending wakes the filler once more
    EXPECT_EQ(buffers.clockReads, 7) << "eleven pushes, a flush, a hole and the ending: seven wake-ups";
    EXPECT_EQ(buffers.delivered, sent);
}

// The callback of a sound system that records kRate frames of four bytes a second and calls back with 10 ms
// (10 frames) at a time, on the filler's clock.
class PacedCallback {
  public:
    PacedCallback(Buffers& buffers, CallbackBridge& bridge) : buffers_(buffers), bridge_(bridge) {}

    // The 10 ms that end at `at`, recorded or (a `hole`) lost by the sound system. Returns once the filler
    // has judged them by its clock, so that it judges every push on its own, at the time of the push.
    bool Push(std::chrono::milliseconds at, bool hole = false) {
        const int reads = buffers_.clockReads.load();
        Send(at, hole);
        return WaitUntil([&] { return buffers_.clockReads.load() > reads; });
    }

    // The same, returning once the filler has handed them over: a push right after a start is judged by no
    // clock, since it begins the new count.
    bool PushAndWaitForDelivery(std::chrono::milliseconds at) {
        Send(at, false);
        delivered_ += period_.size();
        return WaitUntil([&] { return buffers_.Delivered() == delivered_; });
    }

  private:
    void Send(std::chrono::milliseconds at, bool hole) {
        buffers_.nowMs = at.count();
        bridge_.Push(hole ? nullptr : period_.data(), period_.size());
    }

    Buffers& buffers_;
    CallbackBridge& bridge_;
    const std::vector<uint8_t> period_ = std::vector<uint8_t>(40, 128);
    size_t delivered_ = 0;
};

// 4 s of 10 ms periods (at 10, 20, ... 4,000 ms), but for those that end inside a pause: they never come, or
// come as holes. A pause counts once two half-second windows in a row show the lag it leaves, 200 ms or more
// (SourceGaps::kThreshold) above the lag before: at 1,000 frames a second the frames missing are the pause's
// milliseconds. A hole is handed over and counted as dropped already, so it is no gap as well.
TEST(CallbackBridge, CountsTheFramesThatNeverCameAsDropped) {
    struct Case {
        const char* name;
        std::chrono::milliseconds pauseAfter, pauseLength;
        bool holes;
        uint64_t dropped;
    };
    const Case cases[] = {
        {"steady", 0ms, 0ms, false, 0},
        {"a pause of 300 ms", 1200ms, 300ms, false, 300},
        {"a pause of 1 s", 1200ms, 1000ms, false, 1000},
        {"a pause of 150 ms, below the threshold", 1200ms, 150ms, false, 0},
        {"300 ms of holes, counted once", 1200ms, 300ms, true, 300},
    };
    ASSERT_EQ(SourceGaps::kThreshold, 200ms);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffers buffers;
        {
            CallbackBridge bridge(4096, 4, kRate, buffers.Filling());
            bridge.StartFiller("test filler");
            PacedCallback callback(buffers, bridge);
            for (auto at = 10ms; at <= 4000ms; at += 10ms) {
                const bool inPause = at > c.pauseAfter && at <= c.pauseAfter + c.pauseLength;
                if (inPause && !c.holes) continue;
                ASSERT_TRUE(callback.Push(at, inPause));
            }
        }  // the filler has handed over all it found
        EXPECT_EQ(buffers.dropped, c.dropped);
    }
}

// Recording stopped for 2 s (nothing pushed) and started again: the frames of the time stopped were never
// recorded, so they are no gap.
TEST(CallbackBridge, TheTimeStoppedIsNoGap) {
    Buffers buffers;
    {
        CallbackBridge bridge(4096, 4, kRate, buffers.Filling());
        bridge.StartFiller("test filler");
        PacedCallback callback(buffers, bridge);
        bridge.Start();
        for (auto at = 10ms; at <= 1000ms; at += 10ms) ASSERT_TRUE(callback.PushAndWaitForDelivery(at));
        bridge.Start();
        for (auto at = 3010ms; at <= 5000ms; at += 10ms) ASSERT_TRUE(callback.PushAndWaitForDelivery(at));
    }
    EXPECT_EQ(buffers.dropped, 0u);
}

}  // namespace
