// The session's output on the scripted output device: nothing heard before the output is asked for, a fade
// in at its start and out at its stop and silence after, a signal handed over, failures, underruns, and full
// duplex beside the scripted input: recording and playing started and stopped independently, each at its own
// format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Session.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "platform/audio/ScriptedWaveOut.h"
#include "support/CoreWaiting.h"
#include "support/FadingSine.h"
#include "support/SweepRecorder.h"

using namespace platform::audio;
using testing_support::SweepRecorder;
using testing_support::WaitUntil;

namespace {

constexpr OutputFormat kFloatStereo48k{48000, 2, OutputSample::Float32};
constexpr int kFadeFrames = 480;  // 10 ms

float Peak(const std::vector<float>& values, size_t from, size_t to) {
    float peak = 0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(values[i]));
    return peak;
}

float LargestStep(const std::vector<float>& values, unsigned channels) {
    float largest = 0;
    for (size_t i = channels; i < values.size(); ++i)
        largest = std::max(largest, std::fabs(values[i] - values[i - channels]));
    return largest;
}

}  // namespace

class Output : public ::testing::Test {
  protected:
    void SetUp() override {
        WaveInDriver::Install(input);
        WaveOutDriver::Install(output);
        session = std::make_unique<TSession>(recorder);
    }
    void TearDown() override {
        session.reset();
        WaveOutDriver::Install(nullptr);
    }
    // At least `frames` more frames heard.
    bool Heard(uint64_t frames) {
        const uint64_t from = output->Clock().frame;
        return WaitUntil([&] { return output->Clock().frame >= from + frames; });
    }

    std::shared_ptr<ScriptedWaveIn> input = std::make_shared<ScriptedWaveIn>();
    std::shared_ptr<ScriptedWaveOut> output = std::make_shared<ScriptedWaveOut>();
    SweepRecorder recorder;
    std::unique_ptr<TSession> session;
    TFadingSine sine{1000.0 / 48000, 0.5f, kFadeFrames};
};

TEST_F(Output, NothingPlaysBeforeItIsAskedFor) {
    session->Output().Play(&sine);
    session->Output().SetFormat(kFloatStereo48k);
    session->Start(TSession::TSource::AudioInput);
    ASSERT_TRUE(WaitUntil([&] { return input->CountOf(WaveInCall::Start) == 1; }));
    EXPECT_FALSE(session->Output().On());
    EXPECT_EQ(output->Starts(), 0) << "no stream without a start of the output";
    session->Stop();
}

// Turned on, the sine fades in from silence to its level; turned off, it fades out, and the stream stops
// only once silence has followed the fade: never a step larger than the sine's own and the fade's.
TEST_F(Output, StartsWithAFadeInAndStopsAfterAFadeOutHeardWhole) {
    session->Output().Play(&sine);
    session->Output().SetFormat(kFloatStereo48k);
    ASSERT_EQ(session->Output().Start(), WAVE_OK);
    EXPECT_TRUE(session->Output().On());
    EXPECT_EQ(output->Format(), kFloatStereo48k);
    ASSERT_TRUE(Heard(4800));
    session->Output().Stop();
    EXPECT_FALSE(session->Output().On()) << "off at once";
    ASSERT_TRUE(WaitUntil([&] { return !output->Playing(); })) << "the stream stops after the fade";

    const std::vector<float> heard = output->Heard();
    ASSERT_GE(heard.size(), 4800u * 2);
    EXPECT_EQ(heard[0], 0.0f) << "from silence";
    // What the device held when the signal was turned on is silence; the fade begins after it.
    const size_t onset = static_cast<size_t>(
        std::find_if(heard.begin(), heard.end(), [](float value) { return value != 0.0f; }) - heard.begin());
    ASSERT_LT(onset + 2 * 1920, heard.size());
    EXPECT_LT(Peak(heard, onset, onset + 2 * 48), 0.5f * 0.11f)
        << "the first millisecond is a tenth of the fade in";
    EXPECT_NEAR(Peak(heard, onset + 2 * 960, onset + 2 * 1920), 0.5f, 0.01f) << "at its level once faded in";
    EXPECT_LE(LargestStep(heard, 2), sine.LargestStep() * 1.001f);
    EXPECT_TRUE(sine.FadedOut());
    // The last frames heard are the silence after the fade.
    const size_t silentTail = static_cast<size_t>(
        std::find_if(heard.rbegin(), heard.rend(), [](float value) { return value != 0.0f; }) -
        heard.rbegin());
    EXPECT_GE(silentTail, 2u) << "the stream stopped after the fade's last frame was heard";
    EXPECT_GE(heard.size() - silentTail, 2u * kFadeFrames) << "the whole fade out was heard";
}

TEST_F(Output, ADeviceThatRefusesLeavesTheOutputOffAndSilent) {
    session->Output().Play(&sine);
    output->FailNextStart(WAVE_BAD_DEVICE);
    EXPECT_EQ(session->Output().Start(), WAVE_BAD_DEVICE);
    EXPECT_FALSE(session->Output().On());
    EXPECT_FALSE(output->Playing());
    session->Output().SetFormat({22050, 2, OutputSample::Int16});
    EXPECT_EQ(session->Output().Start(), WAVE_BAD_FORMAT);
    session->Output().Play(nullptr);
    session->Output().SetFormat(kFloatStereo48k);
    EXPECT_EQ(session->Output().Start(), WAVE_INVALID_PARAM) << "nothing to play";
    EXPECT_EQ(output->Starts(), 0);
}

// A measurement hands the output a signal of its own: the one playing fades out and its stream stops before
// the hand-over returns; the next start plays the new one, faded in; the session's is handed back alike.
TEST_F(Output, ASignalHandedOverPlaysFromTheNextStart) {
    TFadingSine measurement{3000.0 / 48000, 0.25f, kFadeFrames};
    session->Output().Play(&sine);
    ASSERT_EQ(session->Output().Start(), WAVE_OK);
    ASSERT_TRUE(Heard(960));
    session->Output().Play(&measurement);
    EXPECT_FALSE(output->Playing()) << "the stream stopped before the hand-over returned";
    EXPECT_TRUE(sine.FadedOut());
    ASSERT_EQ(session->Output().Start(), WAVE_OK);
    ASSERT_TRUE(Heard(2400));
    const std::vector<float> heard = output->Heard();
    EXPECT_EQ(heard[0], 0.0f);
    EXPECT_NEAR(Peak(heard, 2 * 960, 2 * 2400), 0.25f, 0.01f) << "the measurement's level";
    session->Output().Play(&sine);
    EXPECT_FALSE(output->Playing());
    EXPECT_TRUE(measurement.FadedOut());
}

TEST_F(Output, UnderrunsOfTheDeviceAreTheOutputs) {
    session->Output().Play(&sine);
    ASSERT_EQ(session->Output().Start(), WAVE_OK);
    ASSERT_TRUE(Heard(960));
    EXPECT_EQ(session->Output().Underruns(), 0u);
    output->HoldRenderer(true);
    ASSERT_TRUE(WaitUntil([&] { return session->Output().Underruns() == 1; }));
    output->HoldRenderer(false);
    session->Output().Stop();
}

// Recording and playing at once, each at its own format, each started and stopped while the other runs.
TEST_F(Output, RecordsAndPlaysAtOnceEachStartedAndStoppedByItself) {
    session->SetFormat({44100, 2, 16});
    session->Output().SetFormat({96000, 1, OutputSample::Int16});
    session->Output().Play(&sine);
    session->Start(TSession::TSource::AudioInput);
    ASSERT_TRUE(WaitUntil([&] { return input->CountOf(WaveInCall::Start) == 1; }));
    ASSERT_EQ(session->Output().Start(), WAVE_OK);
    ASSERT_TRUE(Heard(9600));

    session->Stop();  // the recording alone
    ASSERT_TRUE(WaitUntil([&] { return input->CountOf(WaveInCall::Close) == 1; }));
    EXPECT_TRUE(session->Output().On());
    ASSERT_TRUE(Heard(9600)) << "the output plays on";

    session->Start(TSession::TSource::AudioInput);
    ASSERT_TRUE(WaitUntil([&] { return input->CountOf(WaveInCall::Start) == 2; }));
    session->Output().Stop();  // the output alone
    ASSERT_TRUE(WaitUntil([&] { return !output->Playing(); }));
    EXPECT_TRUE(session->Running()) << "the recording goes on";
    const std::vector<uint8_t> frames(4 * 441 * 4, 0);
    EXPECT_EQ(input->Play(frames), 0u) << "every recorded byte found a buffer";
    const auto opened = input->LastFormat();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->nSamplesPerSec, 44100u);
    EXPECT_EQ(output->Format(), (OutputFormat{96000, 1, OutputSample::Int16}));
    session->Stop();
}
