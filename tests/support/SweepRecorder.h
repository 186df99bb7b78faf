// A sweep sink of the tests' own: records every sweep the painter hands over, its samples and how it began,
// without a trace or a chart. Plot runs on the GUI thread (the painter waits meanwhile), so `sweeps` is
// touched on the GUI thread only; a plot anywhere else is a test failure.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "SweepSink.h"
#include "platform/GuiThread.h"

namespace testing_support {

struct RecordedSweep {
    std::vector<int> samples;  // channel 1, whole numbers at 8 bits
    TSweepStart start;
    std::vector<float> channel1, channel2;  // as handed over; channel 2 empty with one channel
    double sampleRateHz = 0;
    size_t spanFrames = 0;  // TSweep::spanFrames: roll mode's span while it fills
};

class SweepRecorder : public TSweepSink {
  public:
    void Plot(const TSweep& sweep, const TSweepStart& start) override {
        if (!platform::GuiThread::IsCurrent()) ADD_FAILURE() << "a sweep handed over off the GUI thread";
        const auto& [first, second] = sweep.channels;
        sweeps.push_back({std::vector<int>(first.begin(), first.end()), start,
                          std::vector<float>(first.begin(), first.end()),
                          std::vector<float>(second.begin(), second.end()), sweep.sampleRateHz,
                          sweep.spanFrames});
        if (onSweep) onSweep(sweeps.back());
    }
    uint32_t Arming() const override { return arming.load(); }
    void Waiting() override {
        if (!platform::GuiThread::IsCurrent()) ADD_FAILURE() << "waiting told off the GUI thread";
        ++waitings;
    }

    std::vector<RecordedSweep> sweeps;  // touched on the GUI thread only
    int waitings = 0;                   // the same
    // Set by the test, read by the painter from its own thread when a sweep begins.
    std::atomic<uint32_t> arming{0};
    // Run on the GUI thread after each sweep is recorded, while the painter still waits.
    std::function<void(const RecordedSweep&)> onSweep;
};

}  // namespace testing_support
