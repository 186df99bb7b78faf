#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "WaveInThread.h"
#include "platform/GuiThread.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/CoreWaiting.h"
#include "support/PainterRig.h"
#include "support/ProcessStall.h"
#include "support/SampleStream.h"

using namespace platform::audio;
using testing_support::WaitUntil;

namespace {

// Records the failures the capture thread shows, in place of the window's message box (whose caption and
// look the window's tests check): the thread shows each failure's message through the function it was given,
// on the GUI thread.
struct FailureRecorder {
    std::vector<std::string> messages;  // touched on the GUI thread only

    TShowFailure Show() {
        return [this](const std::string& message) {
            if (!platform::GuiThread::IsCurrent()) ADD_FAILURE() << "a failure shown off the GUI thread";
            messages.push_back(message);
        };
    }
};

TEST(CheckResult, RaisesWithTheResultAndTheCallsText) {
    EXPECT_NO_THROW(CheckResult(0, "WaveInOpen falhou!", 0));
    try {
        CheckResult(0, "WaveInOpen falhou! 100%d", -7);
        FAIL() << "no exception";
    } catch (const platform::Exception& failure) {
        EXPECT_EQ(failure.Message(), "Resultado -7 não esperado: WaveInOpen falhou! 100%d");
    }
}

// A capture thread recording from a scripted device into a ring that a painter drains; failures are recorded
// instead of shown.
class Capture : public ::testing::Test {
  protected:
    void SetUp() override {
        WaveInDriver::Install(device);
        rig.painter->SetTimeBase(0);
        captureThread = std::make_unique<TWaveInThread>(false, rig.ring, failures.Show());
    }
    void TearDown() override { captureThread.reset(); }

    TWaveInThread& capture() { return *captureThread; }
    bool Recording() {
        return device->CountOf(WaveInCall::Start) > 0 && device->CountOf(WaveInCall::AddBuffer) >= 20;
    }
    void StartRecording() {
        capture().RequestStart();
        ASSERT_TRUE(WaitUntil([&] { return Recording(); }));
    }
    // Waits until every sample put so far has been taken by the painter.
    bool RingDrained(int32_t expectedWriteIndex) {
        return WaitUntil([&] {
            return rig.ring.FreeSlots() == SAMPLE_BUFFER_SIZE &&
                   rig.ring.WriteIndex() == expectedWriteIndex % SAMPLE_BUFFER_SIZE;
        });
    }
    std::vector<const WaveHeader*> HeadersAdded() {
        std::vector<const WaveHeader*> headers;
        for (const WaveInCallRecord& call : device->Calls())
            if (call.call == WaveInCall::AddBuffer) headers.push_back(call.header);
        return headers;
    }
    static std::vector<uint8_t> Buffer(std::initializer_list<uint8_t> start, uint8_t fill = 128) {
        std::vector<uint8_t> bytes(start);
        bytes.resize(WAVE_BUFFER_SIZE, fill);
        return bytes;
    }

    std::shared_ptr<ScriptedWaveIn> device = std::make_shared<ScriptedWaveIn>();
    FailureRecorder failures;
    testing_support::PainterRig rig;
    std::unique_ptr<TWaveInThread> captureThread;
};

TEST_F(Capture, OpensTheDefaultInputFor8BitMonoAt20000SamplesPerSecond) {
    StartRecording();
    const auto format = device->LastFormat();
    ASSERT_TRUE(format);
    EXPECT_EQ(format->wFormatTag, PCM_FORMAT_TAG);
    EXPECT_EQ(format->nChannels, 1);
    EXPECT_EQ(format->nSamplesPerSec, 20000u);
    EXPECT_EQ(format->nAvgBytesPerSec, 20000u);
    EXPECT_EQ(format->nBlockAlign, 1);
    EXPECT_EQ(format->wBitsPerSample, 8);
    EXPECT_EQ(format->cbSize, 0);
    EXPECT_EQ(device->CountOf(WaveInCall::PrepareHeader), 20);
}

TEST_F(Capture, RecordedBytesBecomeSignedSamplesInTheRing) {
    StartRecording();
    EXPECT_EQ(device->Play(Buffer({0, 127, 128, 129, 255})), 0u);
    ASSERT_TRUE(RingDrained(WAVE_BUFFER_SIZE));
    const std::vector<int> stream = testing_support::Stream(rig.recorder);
    ASSERT_EQ(stream.size(), size_t{WAVE_BUFFER_SIZE});
    const std::vector<int> expected = {-128, -1, 0, 1, 127, 0};  // the rest of the buffer is 128
    EXPECT_EQ(std::vector<int>(stream.begin(), stream.begin() + 6), expected);
    EXPECT_TRUE(failures.messages.empty());
}

TEST_F(Capture, AnEmptyBufferStoresNothingAndStillGoesBackToTheDevice) {
    StartRecording();
    device->HandBackCurrentBuffer();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::AddBuffer) == 21; }));
    EXPECT_EQ(HeadersAdded()[20], HeadersAdded()[0]) << "the buffer at nextBuffer goes back";
    EXPECT_EQ(rig.ring.FilledSlots(), 0);
    EXPECT_EQ(rig.ring.FreeSlots(), SAMPLE_BUFFER_SIZE);
}

TEST_F(Capture, BuffersGoBackInRotationPastTheLastOne) {
    StartRecording();
    for (int buffer = 0; buffer < 21; ++buffer) {
        device->Play(Buffer({static_cast<uint8_t>(buffer)}));
        ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::AddBuffer) == 21 + buffer; }));
    }
    const auto headers = HeadersAdded();
    for (int i = 20; i < 41; ++i) EXPECT_EQ(headers[i], headers[(i - 20) % 20]) << "hand-back " << i - 20;
    ASSERT_TRUE(RingDrained(21 * WAVE_BUFFER_SIZE));
    EXPECT_TRUE(failures.messages.empty());
}

TEST_F(Capture, ASecondStartAndAStopWhileClosedDoNothing) {
    capture().RequestStop();  // while closed (it may be taken together with the start after it)
    StartRecording();
    capture().RequestStart();  // a second start, on the open device
    device->Play(Buffer({}));  // the buffer's hand-back is queued behind the second start
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::AddBuffer) == 21; }));
    capture().RequestStop();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == 1; }));
    capture().RequestStop();   // a second stop, on the closed device
    capture().RequestStart();  // the thread is still there to answer
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Open) == 2; }));
    const auto calls = device->Calls();
    EXPECT_EQ(calls.front().call, WaveInCall::Open) << "the first stop made no device call";
    EXPECT_EQ(device->CountOf(WaveInCall::Reset), 1);
    EXPECT_TRUE(failures.messages.empty());
}

TEST_F(Capture, StopHandsTheBuffersBackAndDropsWhatTheResetReturns) {
    StartRecording();
    device->Play(Buffer({1, 2, 3}));
    device->Play(std::vector<uint8_t>(500, 200));  // a part-filled buffer, handed back by the reset
    capture().RequestStop();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == 1; }));
    EXPECT_EQ(device->CountOf(WaveInCall::UnprepareHeader), 20);
    ASSERT_TRUE(RingDrained(WAVE_BUFFER_SIZE)) << "only the buffer reported before the stop is stored";
    EXPECT_TRUE(failures.messages.empty());
}

TEST_F(Capture, QuitWhileRecordingResetsUnpreparesAndClosesTheDevice) {
    StartRecording();
    device->Play(Buffer({}));
    captureThread.reset();
    EXPECT_EQ(device->CountOf(WaveInCall::Reset), 1);
    EXPECT_EQ(device->CountOf(WaveInCall::UnprepareHeader), 20);
    EXPECT_EQ(device->CountOf(WaveInCall::Close), 1);
    EXPECT_EQ(device->Calls().back().call, WaveInCall::Close);
    EXPECT_TRUE(failures.messages.empty());
}

TEST_F(Capture, QuitWhileClosedMakesNoDeviceCall) {
    captureThread.reset();
    EXPECT_TRUE(device->Calls().empty());
}

// Each device call made to fail: one failure shown, with its text, and the thread has ended.
TEST(CaptureFailures, EachFailingCallShowsOneBoxAndEndsTheThread) {
    struct Case {
        WaveInCall call;
        int occurrence;
        uint32_t result;
        bool stopFirst;  // the failure comes in answer to a stop request
        const char* text;
    };
    const Case cases[] = {
        {WaveInCall::Open, 1, WAVE_BAD_DEVICE, false, "Resultado 2 não esperado: WaveInOpen falhou!"},
        {WaveInCall::PrepareHeader, 7, WAVE_NO_MEMORY, false,
         "Resultado 7 não esperado: WaveInPrepareHeader falhou!"},
        {WaveInCall::AddBuffer, 3, WAVE_INVALID_PARAM, false,
         "Resultado 11 não esperado: WaveInAddBuffer falhou!"},
        {WaveInCall::AddBuffer, 21, WAVE_NO_DRIVER, false,
         "Resultado 6 não esperado: WaveInAddBuffer falhou!"},
        {WaveInCall::Start, 1, WAVE_ERROR, false, "Resultado 1 não esperado: WaveInStart falhou!"},
        {WaveInCall::UnprepareHeader, 5, WAVE_STILL_QUEUED, true,
         "Resultado 33 não esperado: WaveInUnprepareHeader falhou!"},
        {WaveInCall::Close, 1, WAVE_STILL_QUEUED, true, "Resultado 33 não esperado: WaveInClose falhou!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto device = std::make_shared<ScriptedWaveIn>();
        WaveInDriver::Install(device);
        FailureRecorder failures;
        testing_support::PainterRig rig;
        auto capture = std::make_unique<TWaveInThread>(false, rig.ring, failures.Show());
        device->FailCall(c.call, c.result, c.occurrence);
        capture->RequestStart();
        if (c.occurrence == 21) {  // the hand-back after the first recorded buffer
            ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
            device->Play(std::vector<uint8_t>(WAVE_BUFFER_SIZE, 128));
        }
        if (c.stopFirst) {
            ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
            capture->RequestStop();
        }
        ASSERT_TRUE(WaitUntil([&] { return capture->Finished(); }));
        ASSERT_EQ(failures.messages.size(), 1u);
        EXPECT_EQ(failures.messages[0], c.text);
        EXPECT_EQ(device->CountOf(WaveInCall::Reset), c.call == WaveInCall::Open ? 0 : 1)
            << "a device that did not open is not reset";
        EXPECT_FALSE(capture->RequestStart()) << "later requests are lost";
    }
}

TEST_F(Capture, ADeviceThatStopsWorkingWhileRecordingIsReportedOnce) {
    StartRecording();
    device->Play(std::vector<uint8_t>(700, 128));
    device->StopWorking();  // hands back the part-filled buffer; the hand-back of it then fails
    ASSERT_TRUE(WaitUntil([&] { return capture().Finished(); }));
    ASSERT_EQ(failures.messages.size(), 1u);
    EXPECT_EQ(failures.messages[0], "Resultado 6 não esperado: WaveInAddBuffer falhou!");
    ASSERT_TRUE(RingDrained(700)) << "what was recorded before the failure is in the ring";
    EXPECT_EQ(device->CountOf(WaveInCall::Close), 1) << "and the device is closed";
}

TEST(CaptureFailures, AFailedResetIsShownOnceAndSkipsTheLaterSteps) {
    auto device = std::make_shared<ScriptedWaveIn>();
    WaveInDriver::Install(device);
    FailureRecorder failures;
    testing_support::PainterRig rig;
    auto capture = std::make_unique<TWaveInThread>(false, rig.ring, failures.Show());
    capture->RequestStart();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
    device->FailCall(WaveInCall::Reset, WAVE_INVALID_HANDLE);
    capture->RequestStop();
    ASSERT_TRUE(WaitUntil([&] { return capture->Finished(); }));
    ASSERT_EQ(failures.messages.size(), 1u);
    EXPECT_EQ(failures.messages[0], "Resultado 5 não esperado: WaveInReset falhou!");
    EXPECT_EQ(device->CountOf(WaveInCall::UnprepareHeader), 0)
        << "the steps after the failed one are skipped";
}

TEST(CaptureFailures, TheBoxIsServedWhileTheGuiThreadWaitsForTheThreadToEnd) {
    auto device = std::make_shared<ScriptedWaveIn>();
    WaveInDriver::Install(device);
    FailureRecorder failures;
    {
        testing_support::PainterRig rig;
        auto capture = std::make_unique<TWaveInThread>(false, rig.ring, failures.Show());
        device->FailCall(WaveInCall::Open, WAVE_BAD_DEVICE);
        capture->RequestStart();
        // Nobody serves the GUI thread until the thread is destroyed: the box waits for the destructor's
        // wait.
        ASSERT_TRUE(
            testing_support::WaitWithoutServing([&] { return device->CountOf(WaveInCall::Open) == 1; }));
        EXPECT_TRUE(failures.messages.empty());
    }
    ASSERT_EQ(failures.messages.size(), 1u);
    EXPECT_EQ(failures.messages[0], "Resultado 2 não esperado: WaveInOpen falhou!");
}

// Requests queued while the thread is held in a device call: only the last start or stop of the run is
// carried out, and a quit overrides them all; without that, the device would be opened and closed once per
// request.
TEST(CaptureRequests, OfTheRequestsQueuedWhileTheThreadIsBusyOnlyTheLastCounts) {
    enum class RunEnd { Start, Stop, Quit };
    struct Case {
        const char* name;
        bool busyRecording;  // held in the hand-back of a recorded buffer, or else in the open
        RunEnd runEnd;
        int opens, starts, resets, closes;  // device calls once the run is done
    };
    const Case cases[] = {
        {"while opening, the run ends with a start", false, RunEnd::Start, 1, 1, 0, 0},
        {"while opening, the run ends with a stop", false, RunEnd::Stop, 1, 0, 1, 1},
        {"while opening, a quit ends the run", false, RunEnd::Quit, 1, 0, 1, 1},
        {"while recording, the run ends with a start", true, RunEnd::Start, 1, 1, 0, 0},
        {"while recording, the run ends with a stop", true, RunEnd::Stop, 1, 1, 1, 1},
    };
    const std::vector<uint8_t> oneBuffer(WAVE_BUFFER_SIZE, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<ScriptedWaveIn>();
        WaveInDriver::Install(device);
        FailureRecorder failures;
        testing_support::PainterRig rig;
        TWaveInThread capture(false, rig.ring, failures.Show());
        if (c.busyRecording) {
            capture.RequestStart();
            ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
            device->HoldCalls(WaveInCall::AddBuffer);
            device->Play(oneBuffer);
        } else {
            device->HoldCalls(WaveInCall::Open);
            capture.RequestStart();
        }
        ASSERT_TRUE(WaitUntil([&] { return device->CallsWaiting() == 1; }));
        for (int i = 0; i < 100; ++i) {
            capture.RequestStop();
            capture.RequestStart();
        }
        if (c.runEnd == RunEnd::Stop) capture.RequestStop();
        if (c.runEnd == RunEnd::Quit) capture.RequestQuit();
        device->ReleaseHeldCalls();

        // Waits for a call that comes only once the thread is past the run.
        if (c.runEnd == RunEnd::Quit) {
            ASSERT_TRUE(WaitUntil([&] { return capture.Finished(); }));
        } else if (c.runEnd == RunEnd::Stop) {
            ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == 1; }));
        } else if (c.busyRecording) {
            device->Play(oneBuffer);  // its hand-back is queued behind the run
            ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::AddBuffer) == 22; }));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == 1; }));
        }
        EXPECT_EQ(device->CountOf(WaveInCall::Open), c.opens);
        EXPECT_EQ(device->CountOf(WaveInCall::Start), c.starts);
        EXPECT_EQ(device->CountOf(WaveInCall::Reset), c.resets);
        EXPECT_EQ(device->CountOf(WaveInCall::Close), c.closes);
        EXPECT_TRUE(failures.messages.empty());
    }
}

// A device that stops delivering while it records, as when its sound server stalls, has stopped working once
// its silence limit has passed: the failure path takes over (one box, the device closed, the thread ended).
// The limit is the device's: the test turns the rule on with a short one once the device has recorded and its
// last delivery is the test's own, so that it waits for the failure rather than the program's 2 s, and so
// that a busy machine that holds the paced delivery back for a while cannot fail the device before that.
TEST_F(Capture, ADeviceThatStopsDeliveringIsReportedOnceAfterTheSilenceLimit) {
    constexpr auto kSilenceLimit = std::chrono::milliseconds(200);
    device->PlayPacedFromStart(std::vector<uint8_t>(100, 128), 20000);
    StartRecording();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::AddBuffer) > WAVE_BUFFER_COUNT; }))
        << "a buffer recorded and queued again";
    device->StopDelivering();
    const auto silenceStartsAfter = std::chrono::steady_clock::now();
    device->Play({128});
    device->FailWhenSilentFor(kSilenceLimit);
    ASSERT_TRUE(WaitUntil([&] { return capture().Finished(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - silenceStartsAfter, kSilenceLimit)
        << "a device is silent too long only after the limit";
    ASSERT_EQ(failures.messages.size(), 1u);
    EXPECT_EQ(failures.messages[0], "Resultado 6 não esperado: WaveInAddBuffer falhou!");
    EXPECT_EQ(device->CountOf(WaveInCall::Close), 1);
}

// The whole process stopped for longer than the silence limit (SIGSTOP, a debugger) while recording: once it
// goes on, the device's backlog comes a moment later, with what the source could not keep reported as
// dropped. The capture goes on with no box, the backlog reaches the ring, and the dropped frames are counted
// as lost. The stop outlasts the limit by far, and the backlog comes well within a limit of the resume.
TEST_F(Capture, AStallOfTheProcessIsNoSilenceOfTheDevice) {
    constexpr uint64_t kOverflow = 12345;
    device->FailWhenSilentFor(SILENT_DEVICE_LIMIT);
    StartRecording();
    device->Play(Buffer({}));
    ASSERT_TRUE(RingDrained(WAVE_BUFFER_SIZE));

    ASSERT_TRUE(testing_support::StallThisProcessFor(SILENT_DEVICE_LIMIT + std::chrono::seconds(1)));
    std::this_thread::sleep_for(SILENT_DEVICE_LIMIT / 8);  // the sound server's answer to the resume
    device->ReportDropped(kOverflow);
    device->Play(std::vector<uint8_t>(3 * WAVE_BUFFER_SIZE, 128));  // the backlog, at once
    ASSERT_TRUE(RingDrained(4 * WAVE_BUFFER_SIZE)) << "the backlog reaches the ring";
    EXPECT_EQ(capture().LostFrames(), kOverflow);

    device->Play(Buffer({}));
    ASSERT_TRUE(RingDrained(5 * WAVE_BUFFER_SIZE)) << "and the capture goes on";
    EXPECT_TRUE(failures.messages.empty()) << failures.messages.front();
    EXPECT_FALSE(capture().Finished());
}

// Requests and notifications that cross: a stop taken before the device's open notification, and a new start
// taken while the buffers handed back by the previous stop are still queued.
TEST_F(Capture, AnOpenNotificationForAClosedDeviceSetsNothingUp) {
    device->HoldNotifications(true);
    capture().RequestStart();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Open) == 1; }));
    capture().RequestStop();
    ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == 1; }));
    device->ReleaseHeldNotifications();  // the open notification of the closed device, and its close
    device->HoldNotifications(false);
    capture().RequestStart();
    ASSERT_TRUE(WaitUntil([&] { return Recording(); }));
    EXPECT_EQ(device->CountOf(WaveInCall::PrepareHeader), 20) << "only the second open set buffers up";
    EXPECT_EQ(device->CountOf(WaveInCall::UnprepareHeader), 0) << "the first close had no buffer to release";
    device->Play(Buffer({}));
    ASSERT_TRUE(RingDrained(WAVE_BUFFER_SIZE));
    EXPECT_TRUE(failures.messages.empty());
}

TEST_F(Capture, BuffersHandedBackByAnEarlierStopAreNeverReadAfterANewStart) {
    for (const bool newBuffersFirst : {false, true}) {
        SCOPED_TRACE(newBuffersFirst ? "the new open's buffers are set up first"
                                     : "stale buffers arrive first");
        const int opensBefore = device->CountOf(WaveInCall::Open);
        const int32_t samplesBefore = rig.ring.WriteIndex();
        StartRecording();
        ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == opensBefore + 1; }));
        device->Play(Buffer({}));
        ASSERT_TRUE(RingDrained(samplesBefore + WAVE_BUFFER_SIZE));

        device->HoldNotifications(true);
        capture().RequestStop();  // the reset hands back 19 buffers, held with their notifications
        // The start comes once the stop is done (taken together, the start alone would count).
        ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == opensBefore + 1; }));
        capture().RequestStart();
        ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Open) == opensBefore + 2; }));
        if (newBuffersFirst) {
            device->ReleaseHeldNotifications(
                WAVE_IN_OPENED);  // blocks of the new open may reuse the freed addresses
            ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == opensBefore + 2; }));
        }
        device->ReleaseHeldNotifications();
        device->HoldNotifications(false);
        ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Start) == opensBefore + 2; }));
        device->Play(Buffer({}));
        ASSERT_TRUE(RingDrained(samplesBefore + 2 * WAVE_BUFFER_SIZE))
            << "the stale buffers added no sample; the new recording arrives";
        EXPECT_TRUE(failures.messages.empty());
        capture().RequestStop();
        ASSERT_TRUE(WaitUntil([&] { return device->CountOf(WaveInCall::Close) == opensBefore + 2; }));
    }
}

}  // namespace
