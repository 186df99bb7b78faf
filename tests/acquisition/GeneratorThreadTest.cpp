#include <gtest/gtest.h>

#include "GeneratorThread.h"
#include "support/CoreWaiting.h"
#include "support/PainterRig.h"
#include "support/SampleStream.h"

using testing_support::Stream;
using testing_support::StreamLength;
using testing_support::SweepRecorder;
using testing_support::WaitUntil;
using testing_support::WaitWithoutServing;

namespace {

const auto kTables = TGeneratorThread::BuildWaveTables();
const WaveTable& kSine = kTables[TGeneratorThread::WAVEFORM_SINE];
const WaveTable& kSquare = kTables[TGeneratorThread::WAVEFORM_SQUARE];
const WaveTable& kTriangle = kTables[TGeneratorThread::WAVEFORM_TRIANGLE];

const char* NameOf(const WaveTable& table) {
    return &table == &kSine ? "sine" : &table == &kSquare ? "square" : "triangle";
}

TEST(WaveTables, NamedEntries) {
    struct Case {
        const WaveTable& table;
        int index, value;
    };
    const Case cases[] = {
        {kSine, 0, 0},        {kSine, 1, 6},        {kSine, 2, 12},   // 12.51 truncates to 12, not 13
        {kSine, 20, 80},      {kSine, 40, 0},       {kSine, 41, -6},  // -6.28 truncates toward zero
        {kSine, 60, -80},     {kSine, 79, -6},      {kSquare, 39, 80},
        {kSquare, 40, -80},   {kTriangle, 19, 76},  {kTriangle, 20, 80},
        {kTriangle, 59, -76}, {kTriangle, 60, -80}, {kTriangle, 79, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.table)) + " entry " + std::to_string(c.index));
        EXPECT_EQ(c.table[c.index], c.value);
    }
}

TEST(WaveTables, WholeRows) {
    // 80 x sin(2 pi i / 80), truncated toward zero; the second half is the first negated.
    const int sineFirstHalf[40] = {0,  6,  12, 18, 24, 30, 36, 41, 47, 51, 56, 60, 64, 68,
                                   71, 73, 76, 77, 79, 79, 80, 79, 79, 77, 76, 73, 71, 68,
                                   64, 60, 56, 51, 47, 41, 36, 30, 24, 18, 12, 6};
    // Up by 4 a sample to the peak at entry 20, down by 4 to the trough at 60, up again.
    const int triangle[WAVE_TABLE_SIZE] = {
        0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,  64,  68,  72,  76,
        80,  76,  72,  68,  64,  60,  56,  52,  48,  44,  40,  36,  32,  28,  24,  20,  16,  12,  8,   4,
        0,   -4,  -8,  -12, -16, -20, -24, -28, -32, -36, -40, -44, -48, -52, -56, -60, -64, -68, -72, -76,
        -80, -76, -72, -68, -64, -60, -56, -52, -48, -44, -40, -36, -32, -28, -24, -20, -16, -12, -8,  -4,
    };
    for (int i = 0; i < WAVE_TABLE_SIZE; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(kSine[i], i < 40 ? sineFirstHalf[i] : -sineFirstHalf[i - 40]);
        EXPECT_EQ(kSquare[i], i < 40 ? 80 : -80);
        EXPECT_EQ(kTriangle[i], triangle[i]);
    }
    EXPECT_EQ(static_cast<uint8_t>(kSquare[40]), 0xB0);
}

// The generator feeding the painter, whose 200-sample sweeps are recorded.
class Generator : public ::testing::Test {
  protected:
    testing_support::PainterRig rig;
    SampleRing& ring = rig.ring;
    SweepRecorder& recorder = rig.recorder;
    std::unique_ptr<TGeneratorThread> generatorThread = std::make_unique<TGeneratorThread>(false, ring);
    TGeneratorThread& generator = *generatorThread;

    void SetUp() override { rig.painter->SetTimeBase(0); }

    // Holds the generator blocked on a full ring, about to put the sample at position `position`: the painter
    // waits in its first plot, which nobody serves, after `prefill` samples of the test's own and the
    // generator's.
    static constexpr int kRingAndOneSweep = SAMPLE_BUFFER_SIZE + 199;  // the slot of sample 200 stays held
    static constexpr int Prefill(int position) { return (kRingAndOneSweep - position) % WAVE_TABLE_SIZE; }
    void BlockGeneratorAt(int position) {
        for (int i = 0; i < Prefill(position); ++i) ring.Put(0);
        generator.StartGenerating();
        ASSERT_TRUE(
            WaitWithoutServing([&] { return ring.FreeSlots() == 0 && generator.Position() == position; }));
    }
};

TEST_F(Generator, StopAndStartContinueThePeriodOverALongRun) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr size_t kSamples = 200'000;
#else
    constexpr size_t kSamples = 1'000'000;
#endif
    rig.painter->SetTimeBase(4);
    for (int run = 1; run <= 4; ++run) {
        generator.StartGenerating();
        ASSERT_TRUE(WaitUntil([&] { return StreamLength(recorder) >= run * kSamples / 4; }));
        generator.StopGenerating();
    }
    const std::vector<int> stream = Stream(recorder);
    for (size_t k = 0; k < stream.size(); ++k)
        ASSERT_EQ(stream[k], kSine[k % WAVE_TABLE_SIZE]) << "sample " << k;
}

TEST_F(Generator, AWaveformPickedWhileStoppedContinuesAtTheSamePosition) {
    BlockGeneratorAt(36);
    // A put under way (entry 36) still goes in; none follows. The generator may also be a step short of
    // that put, between its last put and the next: then entry 36 waits for the next start.
    generator.StopGenerating();
    ASSERT_TRUE(WaitUntil([&] { return ring.FreeSlots() == SAMPLE_BUFFER_SIZE; }));
    const int stoppedAt = generator.Position();
    ASSERT_TRUE(stoppedAt == 37 || stoppedAt == 36) << "stopped at entry " << stoppedAt;
    generator.waveform = TGeneratorThread::WAVEFORM_SQUARE;
    generator.StartGenerating();
    ASSERT_TRUE(WaitUntil([&] { return StreamLength(recorder) >= 10400; }));
    generator.StopGenerating();

    const std::vector<int> stream = Stream(recorder);
    constexpr int kPrefill = Prefill(36);
    // The generator blocked on its sample number 10,196 (entry 36); the first after the stop is square, at
    // the entry where the sine stopped.
    const int firstSquare = kRingAndOneSweep + (stoppedAt - 36);
    for (int k = kPrefill; k < firstSquare; ++k)
        ASSERT_EQ(stream[k], kSine[(k - kPrefill) % WAVE_TABLE_SIZE]);
    EXPECT_EQ(stream[firstSquare - 1], kSine[stoppedAt - 1]);
    EXPECT_EQ(stream[firstSquare], kSquare[stoppedAt]);
    for (int k = firstSquare; k < 10400; ++k) ASSERT_EQ(stream[k], kSquare[(k - kPrefill) % WAVE_TABLE_SIZE]);
}

TEST_F(Generator, RepeatedStartsAndStopsChangeNothing) {
    generator.StopGenerating();
    generator.StartGenerating();
    generator.StartGenerating();
    ASSERT_TRUE(WaitUntil([&] { return StreamLength(recorder) >= 1000; }));
    generator.StopGenerating();
    generator.StopGenerating();
    const std::vector<int> stream = Stream(recorder);
    for (size_t k = 0; k < stream.size(); ++k) ASSERT_EQ(stream[k], kSine[k % WAVE_TABLE_SIZE]);
}

TEST_F(Generator, DestroyWhileIdleEndsAtOnceWithoutProducing) {
    generatorThread.reset();
    EXPECT_EQ(ring.FilledSlots(), 0);
    EXPECT_EQ(ring.WriteIndex(), 0);
}

TEST_F(Generator, DestroyWhileProducingPutsAtMostTheSampleInHand) {
    BlockGeneratorAt(50);
    const int32_t writeIndexBefore = ring.WriteIndex();
    // The destructor serves the painter's plot, which frees slots: a generator already putting entry 50
    // completes it, one a step short of that put does not start it; either then ends.
    generatorThread.reset();
    const int32_t put = (ring.WriteIndex() - writeIndexBefore + SAMPLE_BUFFER_SIZE) % SAMPLE_BUFFER_SIZE;
    EXPECT_LE(put, 1);
}

TEST_F(Generator, AClosedRingReleasesAGeneratorBlockedOnItWithNobodyTaking) {
    BlockGeneratorAt(10);
    rig.painter.reset();  // serves the painter's plot; the painter ends and takes nothing more
    // Full, and every put that took a slot has written it: a put announces its sample after writing it.
    ASSERT_TRUE(WaitWithoutServing(
        [&] { return ring.FreeSlots() == 0 && ring.FilledSlots() == SAMPLE_BUFFER_SIZE; }));
    const int32_t writeIndexBefore = ring.WriteIndex();
    ring.Close();
    generatorThread.reset();  // returns only once the generator thread has ended
    EXPECT_EQ(ring.WriteIndex(), writeIndexBefore) << "a closed ring takes no sample";
}

}  // namespace
