// The tone the whole program plays for `--generate sine:1000:-6`, heard apart from it: parec records the
// sink's monitor from before the program starts; from the tone's onset, past its fade-in, 30 s of each
// channel must read 1000.000 Hz within 0.01 %, -6.02 dBFS within 0.05 dB, a THD+N within 1 dB of the 16-bit
// TPDF-dithered floor at -6 dBFS (-87.3 dB) or lower, and no gap or click: no step from sample to sample
// beyond the sine's own largest (with the dither's few codes), no sample of the residue beyond 16 codes, no
// block of 100 ms louder or softer than another by 0.05 dB. Prints what it measured; status 0 when all holds,
// 1 if not.
//
// usage: GeneratedToneCheck MONITOR (run by generate_under_xvfb.sh, which starts the program meanwhile)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <thread>

#include "support/MonitorRecorder.h"
#include "support/ToneAnalysis.h"

namespace {

constexpr unsigned kRateHz = 48000;
constexpr double kToneHz = 1000;
constexpr double kSeconds = 30;

bool Check(bool holds, const char* what) {
    if (!holds) std::printf("FAIL: %s\n", what);
    return holds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return std::fprintf(stderr, "usage: GeneratedToneCheck MONITOR\n"), 2;
    testing_support::MonitorRecorder recorder(argv[1], kRateHz, 2);
    // Until the tone began (the program launches meanwhile) and 30 s and a second more have followed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    size_t onset = 0;
    bool began = false;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<int16_t> so_far = recorder.Samples();
        if (!began)
            for (; onset < so_far.size(); ++onset)
                if (std::abs(so_far[onset]) >= 1000) {
                    began = true;
                    break;
                }
        if (began && so_far.size() >= onset + static_cast<size_t>((kSeconds + 1.5) * 2 * kRateHz)) break;
    }
    recorder.Stop();
    const std::vector<int16_t> recorded = recorder.Samples();
    if (!Check(began, "no tone came out within 120 s")) return 1;
    const size_t begin = onset / 2 + kRateHz / 2;  // half a second past the onset: the fade-in is over
    const size_t frames = static_cast<size_t>(kSeconds * kRateHz);
    if (!Check(recorded.size() / 2 >= begin + frames, "the tone stopped before 30 s")) return 1;

    bool holds = true;
    const double amplitude = std::pow(10.0, -6.0 / 20) * 32768;
    const double ownStep = 2 * amplitude * std::sin(std::numbers::pi * kToneHz / kRateHz);
    for (int channel = 0; channel < 2; ++channel) {
        std::vector<double> samples(frames);
        for (size_t i = 0; i < frames; ++i) samples[i] = recorded[(begin + i) * 2 + channel];
        const testing_support::ToneReading r = testing_support::ReadTone(samples, kRateHz, kToneHz, 4800);
        const double step = testing_support::LargestStep(samples);
        std::printf(
            "channel %d: %.5f Hz, %.3f dBFS, THD+N %.2f dB, largest step %.1f codes (the sine's own "
            "%.1f), largest residue %.1f codes, level spread %.4f dB\n",
            channel + 1, r.frequencyHz, r.levelDbfs, r.thdPlusNoiseDb, step, ownStep, r.largestResidue,
            r.levelSpreadDb);
        holds &=
            Check(std::fabs(r.frequencyHz - kToneHz) <= kToneHz * 1e-4, "frequency beyond 1000 Hz ±0.01 %");
        holds &= Check(std::fabs(r.levelDbfs - -6.02) <= 0.05, "level beyond -6.02 dBFS ±0.05 dB");
        holds &= Check(r.thdPlusNoiseDb <= -87.3 + 1.0, "THD+N above the dithered floor + 1 dB");
        holds &= Check(step <= ownStep + 4, "a step beyond the sine's own: a click");
        holds &= Check(r.largestResidue <= 16.0, "a residue beyond 16 codes: a gap or a click");
        holds &= Check(r.levelSpreadDb <= 0.05, "a block louder or softer by more than 0.05 dB: a dropout");
    }
    return holds ? 0 : 1;
}
