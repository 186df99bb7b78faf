// The stream tap: the latest samples of the stream, as the painter takes them one by one, for a reader on the
// GUI thread (the spectrum) that needs a block of contiguous samples whatever the sweeps' length or trigger.
//
// Who touches what, and why no lock is needed:
// - the painter writes `recent` at every sample (Add), but only while `collecting`; a plain bool test is all
//   that a sample costs while nobody wants the samples;
// - at the end of every sweep the painter hands the sweep to the GUI thread and waits there until it is
//   drawn. Publish runs inside that hand-over, on the GUI thread while the painter waits: it copies `recent`
//   into `latest` in order, and starts or stops the collecting the reader asked for with SetWanted. The
//   hand-over passes through a mutex both ways, so every write of the painter's is seen, and the painter
//   sees `collecting` as Publish left it;
// - the reader asks for samples (SetWanted) and reads `latest` on the GUI thread, whenever it likes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

class TStreamTap {
  public:
    // A block of 4,096 samples: 205 ms at 20,000 samples/s, 4.9 Hz between the spectrum's bins (21 ms and
    // 47 Hz at 192,000 samples/s).
    static constexpr int32_t LENGTH = 4096;
    static_assert((LENGTH & (LENGTH - 1)) == 0, "the write position wraps with a mask");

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
        position = (position + 1) & (LENGTH - 1);
        if (collected < LENGTH) ++collected;
    }

    // GUI thread, inside the painter's hand-over of a sweep, while the painter waits: publishes the latest
    // LENGTH samples, once that many have been collected.
    void Publish();

    // GUI thread: the block of the latest publication, oldest sample first, and how many blocks have been
    // published so far (0: the block is not yet valid).
    std::span<const float, LENGTH> Latest() const { return latest; }
    uint64_t Publications() const { return publications; }

  private:
    bool wanted = false;  // the reader's; read by Publish, on the same thread
    int channelWanted = 0;
    // The painter's, changed only by Publish.
    bool collecting = false;
    int channel = 0;
    std::array<float, LENGTH> recent{};
    uint32_t position = 0;
    int32_t collected = 0;
    // The reader's.
    std::array<float, LENGTH> latest{};
    uint64_t publications = 0;
};
