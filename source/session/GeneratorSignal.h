// The function generator as the signal the session's output plays: its on/off with fades and the end of its
// fade-out, as TOutput asks for them, and channel 1's period.
#pragma once

#include "FunctionGenerator.h"
#include "PlayedSignal.h"

class TGeneratorSignal final : public TPlayedSignal {
  public:
    generator::TFunctionGenerator& Generator() { return generator; }
    const generator::TFunctionGenerator& Generator() const { return generator; }

    void Render(float* interleaved, std::size_t frames, unsigned channels) noexcept override {
        generator.Render(interleaved, frames, channels);
    }
    void SetOutputOn(bool on) override { generator.SetOutputOn(on); }
    bool FadedOut() const override { return generator.FadeOutEnded(); }
    // Channel 1's present period, for the trigger on the generator.
    TSignalPeriod Period() const override {
        const generator::TPeriodSnapshot snapshot = generator.PeriodSnapshot();
        return {snapshot.valid, static_cast<double>(snapshot.periodStartFrame) - snapshot.periodStartFraction,
                snapshot.periodFrames, snapshot.framesRendered};
    }

  private:
    generator::TFunctionGenerator generator;
};
