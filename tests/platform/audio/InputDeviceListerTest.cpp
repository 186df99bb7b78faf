// The capture devices listed in the background: the window asks and gets the last listing at once, even
// while the sound system takes its time to answer.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/audio/InputDeviceLister.h"
#include "platform/audio/ScriptedWaveIn.h"
#include "support/CoreWaiting.h"

using namespace platform::audio;
using testing_support::WaitUntil;

namespace {

const std::vector<InputDevice> kDevices = {
    {"alsa_input.pci.analog-stereo", "Built-in Audio Analog Stereo"},
    {"alsa_output.pci.analog-stereo.monitor", "Monitor of Built-in Audio Analog Stereo"},
};

TEST(InputDeviceLister, AnswersAtOnceWhileTheListingWaitsAndThenHasTheNewList) {
    const auto device = std::make_shared<ScriptedWaveIn>();
    device->SetInputDevices(kDevices);
    device->HoldCalls(WaveInCall::ListInputDevices);  // the sound system does not answer yet
    InputDeviceLister lister(device);
    std::atomic<uint64_t> noticed{0};
    lister.OnRefreshed([&](uint64_t generation) { noticed = generation; });

    const InputDeviceListing first = lister.Latest();
    EXPECT_EQ(first.generation, 0u) << "nothing listed yet";
    EXPECT_TRUE(first.devices.empty());
    ASSERT_TRUE(WaitUntil([&] { return device->CallsWaiting() == 1; })) << "the listing runs meanwhile";
    EXPECT_EQ(lister.Latest().generation, 0u) << "still the last list, while the listing waits";

    device->ReleaseHeldCalls();
    ASSERT_TRUE(WaitUntil([&] { return noticed >= 1; }));
    const InputDeviceListing listed = lister.Latest();
    EXPECT_GE(listed.generation, 1u);
    EXPECT_EQ(listed.outcome, InputDeviceListing::Outcome::Listed);
    EXPECT_EQ(listed.devices, kDevices);
    EXPECT_EQ(listed.names, (std::vector<std::string>{kDevices[0].name, kDevices[1].name}));
}

// A device plugged in between two looks is in the second: every look begins a refresh.
TEST(InputDeviceLister, EachLookBeginsARefreshThatFindsWhatChanged) {
    const auto device = std::make_shared<ScriptedWaveIn>();
    device->SetInputDevices({kDevices[0]});
    InputDeviceLister lister(device);
    std::atomic<uint64_t> noticed{0};
    lister.OnRefreshed([&](uint64_t generation) { noticed = generation; });
    lister.Refresh();
    ASSERT_TRUE(WaitUntil([&] { return noticed >= 1; }));
    EXPECT_EQ(lister.Latest().devices, std::vector<InputDevice>{kDevices[0]});  // and a refresh begun
    device->SetInputDevices(kDevices);
    lister.Refresh();
    ASSERT_TRUE(WaitUntil([&] { return lister.Latest().devices == kDevices; }));
}

// Looks while a listing waits are answered by one more listing after it, not by one each.
TEST(InputDeviceLister, LooksWhileAListingRunsAreAnsweredByOneMore) {
    const auto device = std::make_shared<ScriptedWaveIn>();
    device->SetInputDevices(kDevices);
    device->HoldCalls(WaveInCall::ListInputDevices);
    InputDeviceLister lister(device);
    std::mutex mutex;
    std::vector<uint64_t> generations;
    lister.OnRefreshed([&](uint64_t generation) {
        std::lock_guard lock(mutex);
        generations.push_back(generation);
    });
    for (int i = 0; i < 5; ++i) lister.Refresh();
    ASSERT_TRUE(WaitUntil([&] { return device->CallsWaiting() == 1; }));
    device->ReleaseHeldCalls();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return generations.size() >= 2;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(generations, (std::vector<uint64_t>{1, 2}));
}

// A sound system that did not answer is told as such, with no devices.
TEST(InputDeviceLister, AListingWithoutAnAnswerSaysSo) {
    const auto device = std::make_shared<ScriptedWaveIn>();
    device->SetInputDeviceListingOutcome(InputDeviceListing::Outcome::NoAnswer);
    InputDeviceLister lister(device);
    lister.Refresh();
    ASSERT_TRUE(WaitUntil([&] { return lister.Latest().generation >= 1; }));
    EXPECT_EQ(lister.Latest().outcome, InputDeviceListing::Outcome::NoAnswer);
}

}  // namespace
