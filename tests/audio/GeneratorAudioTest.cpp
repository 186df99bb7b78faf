// The function generator through the real audio stack, as --generate sine:1000:-6 plays it: run under
// with_private_pulseaudio.sh, the test loads a null sink of its own and plays the generator into it at 16-bit
// stereo, 48,000 Hz, through the PulseAudio output device; parec, apart from the program, records the sink's
// monitor. Over 30 s each channel reads 1000.000 Hz within 0.01 %, -6.02 dBFS within 0.05 dB, a THD+N within
// 1 dB of the 16-bit TPDF-dithered floor at -6 dBFS (-87.3 dB) or lower, and no gap or click (no sample of
// the residue beyond 16 codes, no block of 100 ms louder or softer than another by 0.05 dB).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FunctionGenerator.h"
#include "GenerateOption.h"
#include "platform/audio/PulseAudioWaveOut.h"
#include "support/CoreWaiting.h"
#include "support/MonitorRecorder.h"
#include "support/WholeSine.h"

using namespace platform::audio;
using testing_support::MonitorRecorder;
using testing_support::WaitUntil;

namespace {

constexpr uint32_t kRateHz = 48000;
constexpr char kSink[] = "generator_test";

TEST(GeneratorAudio, GenerateSine1000AtMinus6ComesOutWhole) {
    const std::string load = std::string("pactl load-module module-null-sink sink_name=") + kSink +
                             " rate=48000 channels=2 channel_map=front-left,front-right >/dev/null";
    ASSERT_EQ(std::system(load.c_str()), 0);
    const generator::TGenerateOption option = generator::ParseGenerateOption("sine:1000:-6", kRateHz);
    ASSERT_TRUE(option.settings) << option.refusal;
    generator::TFunctionGenerator generator;
    generator.SetSampleRate(kRateHz);
    generator.SetSettings(*option.settings);
    generator.SetDitherStep(1.0 / 32768);  // the device rounds to 16 bits

    PulseAudioWaveOut device;
    device.ChooseOutputDevice(kSink);
    MonitorRecorder recorder(std::string(kSink) + ".monitor", kRateHz, 2);
    ASSERT_TRUE(WaitUntil([&] { return recorder.SamplesSoFar() > 0; })) << "parec records";
    ASSERT_EQ(device.Start({kRateHz, 2, OutputSample::Int16}, generator), WAVE_OK);
    generator.SetOutputOn(true);
    const size_t from = recorder.SamplesSoFar();
    ASSERT_TRUE(WaitUntil([&] { return recorder.SamplesSoFar() >= from + 32 * 2 * kRateHz; },
                          std::chrono::seconds(90)));
    generator.SetOutputOn(false);
    ASSERT_TRUE(WaitUntil([&] { return generator.FadeOutEnded(); }));
    const uint64_t underruns = device.Underruns();
    device.Stop();
    recorder.Stop();
    EXPECT_EQ(underruns, 0u);

    testing_support::ExpectAWholeSineAtHalfScale(recorder.Samples(), kRateHz);
}

}  // namespace
