// The output through the real audio stack: run under with_private_pulseaudio.sh, the test loads a null sink
// of its own ("Output test", stereo at 48,000 Hz, nothing else playing into it) and plays into it through the
// PulseAudio output device; parec, apart from the program, records the sink's monitor.
//
// A 1 kHz sine at half scale (-6.02 dBFS), TPDF-dithered to 16 bits by the test's own renderer, played for
// 30 s at 16-bit stereo: it reads 1000.000 Hz within 0.01 %, -6.02 dBFS within 0.05 dB, a THD+N within 1 dB
// of the dithered 16-bit floor (98.1 - 6.02 - 4.8 = -87.3 dB) or lower, and no gap or click: no sample of the
// residue beyond 16 codes, and no block of 100 ms softer or louder than another by 0.05 dB. The device counts
// no underrun.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>

#include "platform/audio/PulseAudioWaveOut.h"
#include "support/CoreWaiting.h"
#include "support/MonitorRecorder.h"
#include "support/WholeSine.h"

using namespace platform::audio;
using testing_support::MonitorRecorder;
using testing_support::WaitUntil;

namespace {

constexpr uint32_t kRateHz = 48000;
constexpr char kSink[] = "output_test";

// A sine on both channels, TPDF-dithered at 16 bits: the device's rounding quantizes it.
class DitheredSine : public OutputRenderer {
  public:
    DitheredSine(double hz, double amplitude) : step(2 * std::numbers::pi * hz / kRateHz), peak(amplitude) {}
    void Render(float* interleaved, std::size_t frames, unsigned channels) noexcept override {
        for (std::size_t i = 0; i < frames; ++i) {
            const double ideal = peak * std::sin(step * static_cast<double>(frame++)) * 32768.0;
            for (unsigned c = 0; c < channels; ++c) {
                const double dither = uniform(random) - uniform(random);  // triangular, ±1 code
                interleaved[i * channels + c] = static_cast<float>((ideal + dither) / 32768.0);
            }
        }
    }

  private:
    const double step, peak;
    uint64_t frame = 0;
    std::mt19937_64 random{20270103};
    std::uniform_real_distribution<double> uniform{0.0, 1.0};
};

void LoadTheSink() {
    // The description quoted for pactl's parser, within quotes for the shell.
    const std::string command = std::string("pactl load-module module-null-sink sink_name=") + kSink +
                                " rate=48000 channels=2 channel_map=front-left,front-right"
                                " \"sink_properties=\\\"device.description='Output test'\\\"\" >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

}  // namespace

TEST(PulseAudioOutput, ListsTheSinksWithTheirDescriptionsTheDefaultFirst) {
    LoadTheSink();
    PulseAudioWaveOut device;
    const OutputDeviceListing listing = device.ListOutputDevices();
    ASSERT_EQ(listing.outcome, OutputDeviceListing::Outcome::Listed);
    ASSERT_FALSE(listing.devices.empty());
    EXPECT_EQ(listing.devices.front().name, "scope_test") << "the server's default sink first";
    bool found = false;
    for (const OutputDevice& sink : listing.devices)
        found = found || (sink.name == kSink && sink.description == "Output test");
    EXPECT_TRUE(found);
}

TEST(PulseAudioOutput, ASineAtHalfScaleComesOutWhole) {
    LoadTheSink();
    PulseAudioWaveOut device;
    device.ChooseOutputDevice(kSink);
    MonitorRecorder recorder(std::string(kSink) + ".monitor", kRateHz, 2);
    ASSERT_TRUE(WaitUntil([&] { return recorder.SamplesSoFar() > 0; })) << "parec records";
    DitheredSine sine(1000, 0.5);
    ASSERT_EQ(device.Start({kRateHz, 2, OutputSample::Int16}, sine), WAVE_OK);
    EXPECT_GT(device.Latency().count(), 0);
    const size_t from = recorder.SamplesSoFar();
    // 30 s of the sine, and a second on either side.
    ASSERT_TRUE(WaitUntil([&] { return recorder.SamplesSoFar() >= from + 32 * 2 * kRateHz; },
                          std::chrono::seconds(90)));
    const uint64_t underruns = device.Underruns();
    device.Stop();
    recorder.Stop();
    EXPECT_EQ(underruns, 0u);

    testing_support::ExpectAWholeSineAtHalfScale(recorder.Samples(), kRateHz);
}
