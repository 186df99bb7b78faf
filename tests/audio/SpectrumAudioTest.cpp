// The spectrum window on the system's real audio stack: run under with_private_pulseaudio.sh, which plays a
// 500 Hz tone at half scale (-6.02 dBFS) into the default source, the spectrum finds the tone's frequency
// within 0.05 % and its level within half a decibel.
#include <gtest/gtest.h>

#include <QLabel>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "MainFormImpl.h"
#include "PainterThread.h"
#include "Session.h"
#include "SpectrumWindow.h"
#include "StreamTap.h"
#include "WaveInThread.h"
#include "platform/audio/PulseAudioWaveIn.h"
#include "support/BoxRecorder.h"
#include "support/Waiting.h"

using testing_support::BoxRecorder;
using testing_support::WaitUntil;

namespace {

constexpr double kToneHz = 500.0;
const double kToneDbfs = 20.0 * std::log10(0.5);
constexpr int kSettling = 4;  // the first blocks may hold the stream's start
constexpr size_t kCleanBlocks = 8;

// On a busy machine the player that feeds the private sound server falls behind now and then, and the sound
// server fills the gap with silence: 100 ms and more of zeros. The tone itself, at half scale, never stays at
// zero for more than two samples.
int LongestRunOfZeros(std::span<const float> block) {
    int longest = 0, run = 0;
    for (float sample : block) {
        run = sample == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST(RealAudioSpectrum, FindsTheTonePlayedIntoTheDefaultSource) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "needs with_private_pulseaudio.sh";
    platform::audio::WaveInDriver::Install(std::make_shared<platform::audio::PulseAudioWaveIn>());
    BoxRecorder boxes;
    auto form = std::make_unique<TMainForm>();
    form->show();
    form->session->Painter().SetTimeBase(0);  // 10 ms sweeps
    form->spectrumWindow->ToggleAction()->trigger();
    // The window analyses the tap's latest block as the trace changes, so at each update that is the block
    // shown.
    int updates = 0, withGaps = 0;
    std::vector<TSpectrumResult> results;
    QObject::connect(form->spectrumWindow, &TSpectrumWindow::updated, [&] {
        if (++updates <= kSettling) return;
        if (LongestRunOfZeros(form->session->StreamTap()->Latest()) > 20)
            ++withGaps;
        else
            results.push_back(*form->spectrumWindow->Shown());
    });
    form->session->Capture().RequestStart();
    ASSERT_TRUE(WaitUntil([&] { return results.size() >= kCleanBlocks || !boxes.boxes.empty(); },
                          std::chrono::seconds(60)));
    ASSERT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    form->session->Capture().RequestStop();
    std::printf("readout: %s\n%d blocks with a gap in the tone left out\n",
                form->spectrumWindow->Readout()->text().toStdString().c_str(), withGaps);

    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        const TSpectrumResult& result = results[i];
        ASSERT_TRUE(result.peak);
        std::printf("block %zu: %.3f Hz, %.2f dBFS, THD %.3f %%\n", i, result.peak->frequencyHz,
                    result.peak->levelDbfs, result.thd.value_or(0) * 100);
        EXPECT_NEAR(result.peak->frequencyHz, kToneHz, kToneHz * 0.0005);
        EXPECT_NEAR(result.peak->levelDbfs, kToneDbfs, 0.5);
        // A clean tone: what the 8 bits add is well under 1 %.
        ASSERT_TRUE(result.thd);
        EXPECT_LT(*result.thd, 0.01);
    }
}

}  // namespace
