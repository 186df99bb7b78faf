// The session without a window: the scripted sound device records what a test plays, the painter's sweeps
// reach a sink of the test's own, and a recording reads the painter's taps. Expected samples are worked out
// from what is played (a byte b of 8-bit PCM is the sample b - 128, a 16-bit sample is its value / 256) or,
// for the generator, from the sine's formula.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "FrameRing.h"
#include "FrameTap.h"
#include "SampleRing.h"
#include "Session.h"
#include "StreamTap.h"
#include "platform/Assertions.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/CoreWaiting.h"
#include "support/SampleStream.h"
#include "support/SweepRecorder.h"

using namespace platform::audio;
using testing_support::RecordedSweep;
using testing_support::SweepRecorder;
using testing_support::WaitUntil;
using TSource = TSession::TSource;

namespace {

const TCaptureFormat kDefault{};
const TCaptureFormat kStereo48k{48000, 2, 16};

std::string NameOf(const TCaptureFormat& format) {
    return std::to_string(format.bits) + "-bit, " + std::to_string(format.channels) + " ch, " +
           std::to_string(format.rateHz) + " Hz";
}

// What the session told, on the GUI thread.
struct EventRecorder {
    std::vector<std::string> captureFailures;
    int capturesEnded = 0;
    std::vector<std::string> workerFailures;
    std::vector<TCaptureFormat> renewals;

    TSession::TEvents Events() {
        TSession::TEvents events;
        events.showCaptureFailure = [this](const std::string& message) {
            captureFailures.push_back(message);
        };
        events.captureEnded = [this] { ++capturesEnded; };
        events.workerFailed = [this](const std::string& message) { workerFailures.push_back(message); };
        events.workersRenewed = [this](const TCaptureFormat& format) { renewals.push_back(format); };
        return events;
    }
};

// A known signal for `frames` frames at `format`, as the device records it and as the painter and its tap
// must hand it on. Channel 1 climbs in steps that wrap around the full scale; channel 2 is its mirror.
struct Played {
    std::vector<uint8_t> bytes;
    std::vector<float> channel1, channel2;  // in sample units
    std::vector<int16_t> tapCells;          // as the tap holds them: 16-bit interleaved, 8-bit shifted up

    Played(const TCaptureFormat& format, int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            if (format.bits == 8) {
                const uint8_t byte = static_cast<uint8_t>(i * 7);
                bytes.push_back(byte);
                channel1.push_back(static_cast<float>(byte - 128));
                tapCells.push_back(static_cast<int16_t>((byte - 128) * 256));
                continue;
            }
            const int16_t first = static_cast<int16_t>(-32768 + (i * 37) % 65536);
            const int16_t second = static_cast<int16_t>(-1 - first);
            for (const int16_t value : {first, second}) {
                bytes.push_back(static_cast<uint8_t>(value & 0xFF));  // little-endian
                bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
                tapCells.push_back(value);
            }
            channel1.push_back(first / 256.0f);
            channel2.push_back(second / 256.0f);
        }
    }
};

// The generator's sine at the default format, worked by hand: 80 sin(2 pi n / 80), truncated toward zero.
int DefaultSine(int64_t n) { return static_cast<int>(80.0 * std::sin(2.0 * std::numbers::pi * n / 80.0)); }
// At any other format: 80 sin(2 pi 250 n / rate) in steps of 1/256, channel 2 a quarter period behind.
float FormatSine(int64_t n, uint32_t rate, double lag = 0.0) {
    return static_cast<float>(
        std::round(80.0 * 256.0 * std::sin(2.0 * std::numbers::pi * (250.0 * n / rate - lag))) / 256.0);
}

// Channel 1 (or 2) of every sweep, laid end to end: a free-running painter hands every sample over once.
std::vector<float> Laid(const SweepRecorder& recorder, int channel) {
    std::vector<float> stream;
    for (const RecordedSweep& sweep : recorder.sweeps) {
        const std::vector<float>& samples = channel == 0 ? sweep.channel1 : sweep.channel2;
        stream.insert(stream.end(), samples.begin(), samples.end());
    }
    return stream;
}

class Session : public ::testing::Test {
  protected:
    void SetUp() override { WaveInDriver::Install(device); }
    void TearDown() override { session.reset(); }

    void Make() { session = std::make_unique<TSession>(recorder, events.Events()); }
    // The capture thread has opened the device, queued its 20 buffers and started it, `opens` times.
    bool Recording(int opens = 1) {
        return WaitUntil([&] {
            return device->CountOf(WaveInCall::Start) == opens &&
                   device->CountOf(WaveInCall::AddBuffer) >= 20 * opens;
        });
    }

    std::shared_ptr<ScriptedWaveIn> device = std::make_shared<ScriptedWaveIn>();
    SweepRecorder recorder;
    EventRecorder events;
    std::unique_ptr<TSession> session;
};

// Start "Audio Input", play a known signal, see it in the sweeps and in a recording through the tap, stop;
// at the default format (the sample ring, 8-bit samples) and at 16-bit stereo (the frame ring, whole frames).
TEST_F(Session, StartsRecordsAndStopsAtEachFormat) {
    const struct {
        const char* name;
        TCaptureFormat format;
        int32_t frames;      // four device buffers of 2,000 samples, or of 10 ms
        size_t sweepFrames;  // 10 ms at the rate
    } cases[] = {
        {"default format", kDefault, 4 * 2000, 200},
        {"16-bit stereo at 48,000 Hz", kStereo48k, 4 * 480, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_shared<ScriptedWaveIn>();
        WaveInDriver::Install(device);
        recorder.sweeps.clear();
        Make();
        if (!c.format.IsDefault()) session->SetFormat(c.format);
        ASSERT_EQ(session->Format(), c.format);
        EXPECT_EQ(session->Ring() != nullptr, c.format.IsDefault()) << "the sample ring at the default only";
        EXPECT_EQ(session->FrameRing() != nullptr, !c.format.IsDefault());
        session->SetTimeSpan(0);  // 10 ms

        // The recording's side: the tap of whole frames, of one 8-bit channel at the default format.
        std::vector<int16_t> frameCells(16384);
        session->FrameTap().Open(frameCells);

        session->Start(TSource::AudioInput);
        EXPECT_TRUE(session->Running());
        ASSERT_TRUE(Recording());
        const auto opened = device->LastFormat();
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->nSamplesPerSec, c.format.rateHz);
        EXPECT_EQ(opened->nChannels, c.format.channels);
        EXPECT_EQ(opened->wBitsPerSample, c.format.bits);

        const Played played(c.format, c.frames);
        EXPECT_EQ(device->Play(played.bytes), 0u) << "every byte found a buffer";
        const size_t sweeps = static_cast<size_t>(c.frames) / c.sweepFrames;
        ASSERT_TRUE(WaitUntil([&] { return recorder.sweeps.size() >= sweeps; }));
        ASSERT_EQ(recorder.sweeps.size(), sweeps);
        for (const RecordedSweep& sweep : recorder.sweeps) {
            EXPECT_EQ(sweep.sampleRateHz, c.format.rateHz);
            EXPECT_EQ(sweep.channel1.size(), c.sweepFrames);
        }
        EXPECT_EQ(Laid(recorder, 0), played.channel1);
        EXPECT_EQ(Laid(recorder, 1), played.channel2) << "empty with one channel";

        std::vector<int16_t> recorded;
        const auto take = [&](auto cells) { recorded.insert(recorded.end(), cells.begin(), cells.end()); };
        session->FrameTap().Close();
        session->FrameTap().Read(take);
        EXPECT_EQ(recorded, played.tapCells) << "the recording got every frame, in order";

        session->Stop();
        EXPECT_FALSE(session->Running());
        EXPECT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == 1; }))
            << "the device closed";
        EXPECT_TRUE(events.captureFailures.empty());
        session.reset();
    }
}

// A format chosen while stopped makes the workers anew at once; the new painter and generator take every
// setting the session was given before.
TEST_F(Session, RenewsForAnotherFormatWithTheSettingsItKeeps) {
    Make();
    session->SetTimeSpan(1);  // 20 ms
    TTriggerSettings trigger;
    trigger.type = TRIGGER_FALLING;
    trigger.level = -5;
    trigger.channel = 1;
    trigger.positionPercent = 25;
    trigger.hysteresis = 4;
    trigger.mode = TTriggerMode::Normal;
    trigger.holdOffMs = 10;
    session->SetTrigger(trigger);
    session->SetWaveform(TGeneratorThread::WAVEFORM_TRIANGLE);
    EXPECT_TRUE(events.renewals.empty()) << "nothing renewed yet";

    const struct {
        TCaptureFormat format;
        int32_t lastIndex;  // 20 ms at the rate, less one
    } renewals[] = {{kStereo48k, 48000 / 50 - 1}, {kDefault, 20000 / 50 - 1}};
    for (const auto& r : renewals) {
        SCOPED_TRACE(NameOf(r.format));
        session->SetFormat(r.format);
        ASSERT_FALSE(events.renewals.empty());
        EXPECT_EQ(events.renewals.back(), r.format);
        EXPECT_EQ(session->Format(), r.format);
        EXPECT_EQ(session->Ring() != nullptr, r.format.IsDefault());
        EXPECT_EQ(session->FrameRing() != nullptr, !r.format.IsDefault());
        TPainterThread& painter = session->Painter();
        EXPECT_EQ(painter.LastIndex(), r.lastIndex);
        const TTriggerSettings taken = painter.Trigger();
        EXPECT_EQ(taken.type, TRIGGER_FALLING);
        EXPECT_EQ(taken.level, -5);
        EXPECT_EQ(taken.channel, 1);
        EXPECT_EQ(taken.positionPercent, 25);
        EXPECT_EQ(taken.hysteresis, 4);
        EXPECT_EQ(taken.mode, TTriggerMode::Normal);
        EXPECT_EQ(taken.holdOffMs, 10);
        EXPECT_EQ(session->Generator().waveform, TGeneratorThread::WAVEFORM_TRIANGLE);
    }
}

// While running, a format chosen waits for the next Start, which makes the workers anew before it starts.
TEST_F(Session, AFormatChosenWhileRunningAppliesAtTheNextStart) {
    Make();
    session->SetTimeSpan(0);
    session->Start(TSource::Generator);
    session->SetFormat(kStereo48k);
    EXPECT_EQ(session->Format(), kDefault);
    EXPECT_NE(session->Ring(), nullptr);
    EXPECT_TRUE(events.renewals.empty());
    session->Stop();
    EXPECT_EQ(session->Format(), kDefault) << "Stop renews nothing";

    session->Start(TSource::Generator);
    ASSERT_EQ(events.renewals.size(), 1u);
    EXPECT_EQ(session->Format(), kStereo48k);
    ASSERT_NE(session->FrameRing(), nullptr);
    const size_t before = recorder.sweeps.size();
    ASSERT_TRUE(WaitUntil([&] { return recorder.sweeps.size() > before; }));
    EXPECT_EQ(recorder.sweeps.back().sampleRateHz, 48000);
    EXPECT_EQ(recorder.sweeps.back().channel2.size(), 480u);
}

// The generator's sine reaches the sink from phase 0, at the default format through the sample ring and at
// 16-bit stereo through the frame ring.
TEST_F(Session, TheGeneratorsSineAtEachFormat) {
    for (const TCaptureFormat& format : {kDefault, kStereo48k}) {
        SCOPED_TRACE(NameOf(format));
        recorder.sweeps.clear();
        Make();
        if (!format.IsDefault()) session->SetFormat(format);
        session->SetTimeSpan(1);  // 20 ms: five periods
        session->Start(TSource::Generator);
        ASSERT_TRUE(WaitUntil([&] { return recorder.sweeps.size() >= 2; }));
        session->Stop();
        EXPECT_FALSE(session->Running());
        const size_t frames = format.rateHz / 50;
        for (size_t s = 0; s < 2; ++s) {
            const RecordedSweep& sweep = recorder.sweeps[s];
            ASSERT_EQ(sweep.channel1.size(), frames);
            for (size_t i = 0; i < frames; ++i) {
                const int64_t n = static_cast<int64_t>(s * frames + i);
                if (format.IsDefault()) {
                    ASSERT_EQ(sweep.samples[i], DefaultSine(n)) << "sweep " << s << ", sample " << i;
                } else {
                    ASSERT_EQ(sweep.channel1[i], FormatSine(n, format.rateHz))
                        << "sweep " << s << ", frame " << i;
                    ASSERT_EQ(sweep.channel2[i], FormatSine(n, format.rateHz, 0.25))
                        << "sweep " << s << ", frame " << i;
                }
            }
        }
        EXPECT_EQ(device->CountOf(WaveInCall::Open), 0) << "the generator alone";
        session.reset();
    }
}

// A failed open is shown through the session's event, ends the capture and stops the session; the next Start
// makes a new capture thread, which opens the device afresh.
TEST_F(Session, ACaptureThatFailsIsToldAndTheNextStartOpensAfresh) {
    Make();
    device->FailCall(WaveInCall::Open, WAVE_BAD_DEVICE);
    session->Start(TSource::AudioInput);
    ASSERT_TRUE(WaitUntil([&] { return events.capturesEnded == 1; }));
    ASSERT_EQ(events.captureFailures.size(), 1u);
    EXPECT_EQ(events.captureFailures[0], "Resultado 2 não esperado: WaveInOpen falhou!");
    EXPECT_FALSE(session->Running());
    EXPECT_TRUE(WaitUntil([&] { return session->Capture().Finished(); }));

    session->Start(TSource::AudioInput);
    ASSERT_TRUE(Recording());
    EXPECT_EQ(device->CountOf(WaveInCall::Open), 2);
    EXPECT_FALSE(session->Capture().Finished()) << "a new capture thread";
    EXPECT_TRUE(events.workerFailures.empty());
    EXPECT_TRUE(events.renewals.empty()) << "the painter and the generator go on";
}

// A device chosen while "Audio Input" runs is recorded from at once: the old device closes, the new one opens
// at the same format and its samples reach the painter, without a Stop; a device that cannot be opened is
// told as a failing open at Start is, and the session stops. Stopped, or running the generator, nothing
// opens.
TEST_F(Session, AnInputDeviceChosenWhileRecordingIsRecordedFromAtOnce) {
    device->SetInputDeviceNames({"Monitor of HF15k", "Monitor of Loopback"});
    Make();
    session->SetFormat(kStereo48k);
    session->SetTimeSpan(0);  // 10 ms
    events.renewals.clear();  // the format's
    session->InputDeviceChosen();
    EXPECT_EQ(device->CountOf(WaveInCall::Open), 0) << "stopped: the next Start opens it";

    session->Start(TSource::AudioInput);
    ASSERT_TRUE(Recording());
    device->ChooseInputDevice("Monitor of Loopback");
    session->InputDeviceChosen();
    ASSERT_TRUE(Recording(2));
    EXPECT_EQ(device->CountOf(WaveInCall::Close), 1) << "the old device closed";
    EXPECT_EQ(device->OpenedDevices(), (std::vector<std::string>{"", "Monitor of Loopback"}));
    EXPECT_EQ(device->LastFormat()->nSamplesPerSec, 48000u) << "at the format chosen";
    EXPECT_TRUE(session->Running());
    EXPECT_TRUE(events.renewals.empty()) << "the painter goes on";

    recorder.sweeps.clear();
    const Played played(kStereo48k, 4 * 480);
    EXPECT_EQ(device->Play(played.bytes), 0u) << "the new device's buffers take the signal";
    ASSERT_TRUE(WaitUntil([&] { return recorder.sweeps.size() >= 4; }));
    EXPECT_EQ(Laid(recorder, 0), played.channel1);

    device->ChooseInputDevice("Unplugged");
    session->InputDeviceChosen();
    ASSERT_TRUE(WaitUntil([&] { return events.capturesEnded == 1; }));
    ASSERT_EQ(events.captureFailures.size(), 1u);
    EXPECT_EQ(events.captureFailures[0], "Resultado 2 não esperado: WaveInOpen falhou!");
    EXPECT_FALSE(session->Running());
    EXPECT_EQ(device->ChosenInputDevice(), "Unplugged") << "the choice is kept";

    device->ChooseInputDevice("Monitor of HF15k");
    session->Start(TSource::Generator);
    session->InputDeviceChosen();
    EXPECT_EQ(device->CountOf(WaveInCall::Open), 3) << "the generator runs: nothing opens";
    session->Stop();
}

// An exception that ends the painter is told; the session closes the ring (no source waits on it for a slot
// nobody frees) and stops; the next Start makes the workers anew, and sweeps flow again.
TEST_F(Session, APainterThatFailsIsToldAndTheNextStartRunsAfresh) {
    // Kept by the recorder, which the painter may still plot to once this body has returned.
    auto thrown = std::make_shared<bool>(false);
    recorder.onSweep = [thrown](const RecordedSweep&) {
        if (*thrown) return;
        *thrown = true;
        throw platform::Exception("the painter met a fault");
    };
    Make();
    session->SetTimeSpan(0);
    session->Start(TSource::Generator);
    ASSERT_TRUE(WaitUntil([&] { return !events.workerFailures.empty(); }));
    EXPECT_EQ(events.workerFailures, std::vector<std::string>{"the painter met a fault"});
    EXPECT_FALSE(session->Running());
    EXPECT_TRUE(WaitUntil([&] { return session->Painter().Finished(); }));
    EXPECT_FALSE(session->Ring()->Put(0)) << "the ring is closed";

    const size_t before = recorder.sweeps.size();
    session->Start(TSource::Generator);
    EXPECT_TRUE(session->Running());
    ASSERT_EQ(events.renewals.size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return recorder.sweeps.size() >= before + 2; }));
    EXPECT_EQ(recorder.sweeps.back().samples.size(), 200u) << "the time span kept";
}

// Ending the session while the generator waits on the full ring that the painter no longer takes from: the
// painter waits for a plot that nobody serves, or it has failed and waits for its failure to be told. The
// ring is closed first, so that the generator can end whatever the painter does; a failure served while the
// workers end is not told, as they are going anyway.
TEST_F(Session, EndsWhileASourceWaitsOnAFullRing) {
    for (const bool painterFails : {false, true}) {
        SCOPED_TRACE(painterFails ? "the painter has failed" : "the painter waits for a plot");
        recorder.sweeps.clear();
        recorder.onSweep = [painterFails](const RecordedSweep&) {
            if (painterFails) throw platform::Exception("the painter met a fault");
        };
        Make();
        session->Start(TSource::Generator);
        // The painter took the 4,000 samples of its first sweep (200 ms, its own span) and holds the slot of
        // the last; the generator filled every other slot: 4,000 + 9,999 samples put.
        ASSERT_TRUE(testing_support::WaitWithoutServing([&] {
            return session->Ring()->FreeSlots() == 0 &&
                   session->Ring()->WriteIndex() == (4000 + SAMPLE_BUFFER_SIZE - 1) % SAMPLE_BUFFER_SIZE;
        }));
        session.reset();
        // The first plot, served while the session waited for a worker; the painter, which ends last, may
        // have plotted more of what the ring held meanwhile.
        EXPECT_GE(recorder.sweeps.size(), 1u);
        EXPECT_TRUE(events.workerFailures.empty());
    }
}

}  // namespace
