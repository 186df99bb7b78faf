// The function generator as the signal the session's output plays: its on/off with fades and the end of its
// fade-out, as TOutput asks for them.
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

  private:
    generator::TFunctionGenerator generator;
};
