// The stream tap: the latest samples of the stream, as the painter takes them one by one, for a reader on the
// GUI thread (the spectrum) that needs a block of contiguous samples whatever the sweeps' length or trigger.
//
// Who touches what, and why no lock is needed:
// - the painter writes `recent` at every sample (Add), but only while `collecting`; a plain bool test is all
//   that a sample costs while nobody wants the samples;
// - at the end of every sweep the painter hands the sweep to the GUI thread and touches nothing of the tap
//   until it is drawn (PainterThread.h). Publish runs inside that hand-over, on the GUI thread: it copies
//   `recent` into `latest` in order, and starts or stops the collecting the reader asked for with SetWanted
//   (or starts it afresh at the block length asked for with SetLength). The hand-over passes through a mutex
//   both ways, so every write of the painter's is seen, and the painter sees `collecting` as Publish left it;
// - the reader asks for samples (SetWanted) and reads `latest` on the GUI thread, whenever it likes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Settings.h"

class TStreamTap {
  public:
    // Blocks of 4,096 samples unless asked otherwise: 205 ms at 20,000 samples/s, 4.9 Hz between the
    // spectrum's bins (21 ms and 47 Hz at 192,000 samples/s).
    static constexpr int32_t DEFAULT_LENGTH = settings::kFftSize.Default().value;
    // The longest block: 3.3 s at 20,000 samples/s. Both arrays are this long from the start, so that a
    // change of length never allocates while the painter runs.
    static constexpr int32_t MAX_LENGTH = 65536;
    static constexpr int32_t MIN_LENGTH = 64;

    TStreamTap();

    // GUI thread: the length of the blocks wanted, a power of two from MIN_LENGTH to MAX_LENGTH (else
    // std::invalid_argument). Like SetWanted, it takes effect at the end of the painter's current sweep, and
    // the collecting starts afresh there.
    void SetLength(int32_t blockLength);
    int32_t LengthWanted() const { return lengthWanted; }

    // GUI thread: whether the latest samples are wanted. The painter starts collecting afresh (or stops) at
    // the end of its current sweep; samples from before never mix into a block.
    void SetWanted(bool isWanted) { wanted = isWanted; }
    bool Wanted() const { return wanted; }
    // GUI thread: the channel (0 or 1) whose samples are wanted, with two channels recorded. Like SetWanted,
    // it takes effect at the end of the painter's current sweep.
    void SetChannel(int wantedChannel) { channelWanted = wantedChannel; }
    // Painter: the channel to add.
    int Channel() const { return channel; }

    // Painter: one sample of the stream.
    void Add(float sample) {
        if (!collecting) return;
        recent[position] = sample;
        position = (position + 1) & (length - 1);  // a power of two
        if (collected < length) ++collected;
    }

    // GUI thread, inside the painter's hand-over of a sweep, while the painter waits: publishes the latest
    // samples of the block length, once that many have been collected.
    void Publish();

    // GUI thread: the block of the latest publication, oldest sample first (of the length collected then),
    // and how many blocks have been published so far (0: the block is not yet valid).
    std::span<const float> Latest() const { return std::span<const float>(latest).first(latestLength); }
    uint64_t Publications() const { return publications; }

  private:
    bool wanted = false;  // the reader's; read by Publish, on the same thread
    int channelWanted = 0;
    int32_t lengthWanted = DEFAULT_LENGTH;
    // The painter's, changed only by Publish.
    bool collecting = false;
    int channel = 0;
    int32_t length = DEFAULT_LENGTH;
    std::vector<float> recent;
    uint32_t position = 0;
    int32_t collected = 0;
    // The reader's.
    std::vector<float> latest;
    size_t latestLength = 0;
    uint64_t publications = 0;
};
