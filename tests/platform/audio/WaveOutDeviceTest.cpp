// The output device's contract on the scripted back end: formats, starting and stopping, what it plays, and
// its count of underruns when its renderer is held back.
#include <gtest/gtest.h>

#include "platform/audio/OutputDeviceLister.h"
#include "platform/audio/ScriptedWaveOut.h"
#include "support/CoreWaiting.h"
#include "support/CountingRenderer.h"

using namespace platform::audio;
using testing_support::WaitUntil;

namespace {

ScriptedWaveOut::Timing ManualTiming() { return {256, 1024, ScriptedWaveOut::Pace::Manual}; }

}  // namespace

TEST(OutputFormat, TheRatesChannelsAndSamplesAnOutputPlays) {
    struct Row {
        const char* name;
        OutputFormat format;
        bool plays;
        uint32_t bytesPerFrame;
    };
    const Row rows[] = {
        {"16-bit stereo at 48 kHz", {48000, 2, OutputSample::Int16}, true, 4},
        {"float mono at 44.1 kHz", {44100, 1, OutputSample::Float32}, true, 4},
        {"float stereo at 192 kHz", {192000, 2, OutputSample::Float32}, true, 8},
        {"16-bit mono at 96 kHz", {96000, 1, OutputSample::Int16}, true, 2},
        {"a rate of no card: 22,050 Hz", {22050, 2, OutputSample::Int16}, false, 4},
        {"no channel", {48000, 0, OutputSample::Int16}, false, 0},
        {"three channels", {48000, 3, OutputSample::Float32}, false, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsOutputFormat(row.format), row.plays);
        EXPECT_EQ(row.format.BytesPerFrame(), row.bytesPerFrame);
    }
}

TEST(OutputFormat, SixteenBitSamplesAreRoundedAndClippedAtFullScale) {
    struct Row {
        const char* name;
        float value;
        int16_t sample;
    };
    const Row rows[] = {
        {"silence", 0.0f, 0},
        {"half scale", 0.5f, 16384},
        {"negative full scale", -1.0f, -32768},
        {"positive full scale clips to the greatest code", 1.0f, 32767},
        {"beyond full scale clips", 1.5f, 32767},
        {"below negative full scale clips", -2.0f, -32768},
        {"a third of a code rounds down", 1.0f / 98304, 0},
        {"two thirds of a code round up", 2.0f / 98304, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ToInt16(row.value), row.sample);
    }
}

TEST(ScriptedWaveOut, PlaysWhatItsRendererRendersInOrder) {
    ScriptedWaveOut device(ManualTiming());
    TCountingRenderer renderer;
    ASSERT_EQ(device.Start({48000, 2, OutputSample::Float32}, renderer), WAVE_OK);
    EXPECT_TRUE(device.Playing());
    device.Advance(2048);
    const std::vector<float> heard = device.Heard();
    ASSERT_EQ(heard.size(), 2048u * 2);
    for (size_t frame = 0; frame < 2048; ++frame) {
        ASSERT_FLOAT_EQ(heard[frame * 2], (frame + 1) / 65536.0f) << frame;
        ASSERT_FLOAT_EQ(heard[frame * 2 + 1], -static_cast<float>(frame + 1) / 65536.0f) << frame;
    }
    // What it holds besides: the buffer, filled again after the last tick.
    EXPECT_EQ(device.FramesRendered(), 2048u + 1024u);
    EXPECT_EQ(device.Underruns(), 0u);
    EXPECT_EQ(device.Latency(), std::chrono::microseconds(1024 * 1000000LL / 48000));
    EXPECT_EQ(device.Clock().frame, 2048u);
}

TEST(ScriptedWaveOut, AfterStopTheRendererIsAskedForNothing) {
    ScriptedWaveOut device(ManualTiming());
    TCountingRenderer renderer;
    ASSERT_EQ(device.Start({48000, 1, OutputSample::Int16}, renderer), WAVE_OK);
    device.Advance(512);
    device.Stop();
    const int calls = renderer.calls.load();
    device.Advance(512);
    EXPECT_FALSE(device.Playing());
    EXPECT_EQ(renderer.calls.load(), calls);
    EXPECT_EQ(device.Heard().size(), 512u);
}

TEST(ScriptedWaveOut, RefusesAWrongFormatASecondStartAndAnUnknownDevice) {
    ScriptedWaveOut device(ManualTiming());
    TCountingRenderer renderer;
    EXPECT_EQ(device.Start({22050, 2, OutputSample::Int16}, renderer), WAVE_BAD_FORMAT);
    device.ChooseOutputDevice("nowhere");
    EXPECT_EQ(device.Start({48000, 2, OutputSample::Int16}, renderer), WAVE_BAD_DEVICE);
    device.ChooseOutputDevice("");
    ASSERT_EQ(device.Start({48000, 2, OutputSample::Int16}, renderer), WAVE_OK);
    EXPECT_EQ(device.Start({48000, 2, OutputSample::Int16}, renderer), WAVE_DEVICE_BUSY);
    EXPECT_EQ(device.Starts(), 1);
}

// A buffer of 1,024 frames played in ticks of 256: held back, the renderer leaves the buffer to drain in four
// ticks; the fifth finds it empty (one underrun), and so does every tick until the renderer is let go (still
// the same underrun). Frames the buffer did not have are heard as silence.
TEST(ScriptedWaveOut, CountsOneUnderrunForEachRunOfTicksThatFindTheBufferShort) {
    ScriptedWaveOut device(ManualTiming());
    TCountingRenderer renderer;
    ASSERT_EQ(device.Start({48000, 1, OutputSample::Float32}, renderer), WAVE_OK);
    device.Advance(4 * 256);
    EXPECT_EQ(device.Underruns(), 0u);

    device.HoldRenderer(true);
    device.Advance(4 * 256);  // the buffer drains exactly
    EXPECT_EQ(device.Underruns(), 0u);
    device.Advance(3 * 256);  // three ticks of silence: one underrun
    EXPECT_EQ(device.Underruns(), 1u);
    device.HoldRenderer(false);
    device.Advance(256);  // finds the buffer still empty, then fills it: the same underrun
    EXPECT_EQ(device.Underruns(), 1u);
    device.Advance(8 * 256);
    EXPECT_EQ(device.Underruns(), 1u);

    device.HoldRenderer(true);
    device.Advance(5 * 256);  // a second time
    EXPECT_EQ(device.Underruns(), 2u);

    const std::vector<float> heard = device.Heard();
    ASSERT_EQ(heard.size(), 25u * 256);
    size_t silent = 0;
    for (float value : heard) silent += value == 0.0f;
    EXPECT_EQ(silent, (3 + 1 + 1) * 256u);
    // The silence stands where the buffer ran dry: frames 2,048 to 3,071.
    EXPECT_EQ(heard[2047], 2048 / 65536.0f);
    EXPECT_EQ(heard[2048], 0.0f);
    EXPECT_EQ(heard[3071], 0.0f);
    EXPECT_EQ(heard[3072], 2049 / 65536.0f);  // the renderer goes on where it left off

    // A new start counts afresh.
    device.Stop();
    device.HoldRenderer(false);
    ASSERT_EQ(device.Start({48000, 1, OutputSample::Float32}, renderer), WAVE_OK);
    EXPECT_EQ(device.Underruns(), 0u);
}

TEST(ScriptedWaveOut, OnItsOwnClockPlaysInRealTime) {
    ScriptedWaveOut device({480, 1920, ScriptedWaveOut::Pace::RealTime});
    TCountingRenderer renderer;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(device.Start({48000, 2, OutputSample::Int16}, renderer), WAVE_OK);
    ASSERT_TRUE(WaitUntil([&] { return device.Clock().frame >= 4800; }, std::chrono::seconds(20)));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    device.Stop();
    // 4,800 frames at 48 kHz take 100 ms of the steady clock at least.
    EXPECT_GE(elapsed, std::chrono::milliseconds(99));
}

TEST(OutputDeviceLister, ListsTheDevicesWithTheirDescriptionsInTheBackground) {
    auto device = std::make_shared<ScriptedWaveOut>(ManualTiming());
    device->SetDevices({{"card", "Built-in Audio Analog Stereo"}, {"usb", "USB Audio"}});
    // The lister answers at once while a listing runs: the template both listers share is tested for that
    // with the input's listing held (InputDeviceListerTest); here the listing of the output's devices. Its
    // first listing may have finished before a first look, so none is asserted to come before it.
    OutputDeviceLister lister(device);
    lister.Latest();
    ASSERT_TRUE(WaitUntil([&] { return lister.Last().generation >= 1; }, std::chrono::seconds(20)));
    const OutputDeviceListing listing = lister.Last();
    EXPECT_EQ(listing.outcome, OutputDeviceListing::Outcome::Listed);
    const std::vector<OutputDevice> expected{{"card", "Built-in Audio Analog Stereo"}, {"usb", "USB Audio"}};
    EXPECT_EQ(listing.devices, expected);
}

TEST(NoOutputDevice, EveryStartFails) {
    NoOutputDevice device;
    TCountingRenderer renderer;
    EXPECT_EQ(device.Start({48000, 2, OutputSample::Int16}, renderer), WAVE_BAD_DEVICE);
    EXPECT_FALSE(device.Playing());
    EXPECT_EQ(renderer.calls.load(), 0);
}
