// The road from the sources to the painter at one capture format: the ring the format's samples travel in,
// the producers' puts into it (the capture thread's recorded buffers, the generator's frames) and the
// painter's takes from it. The workers know the road only, never which ring it is.
//
// The default format's road (TSampleRoad) is the program's own: every recorded byte is put as a signed sample
// into the sample ring, sample by sample, a full ring holding the producer there, and the painter takes one
// sample at a time. Every other format's (TFrameRoad) puts and takes blocks of 16-bit frames through the
// frame ring. Either road's puts wait while its ring is full and return false, leaving the rest unput, once
// it is closing.
#pragma once

#include <cstdint>

#include "CaptureFormat.h"
#include "platform/SyncObjects.h"

class SampleRing;
class TFrameRing;
class TPainterThread;

class TRoad {
  public:
    explicit TRoad(const TCaptureFormat& roadFormat) : format(roadFormat) {}
    virtual ~TRoad() = default;
    TRoad(const TRoad&) = delete;
    TRoad& operator=(const TRoad&) = delete;

    // The format the road's samples are in.
    const TCaptureFormat& Format() const { return format; }

    // The capture thread's put: a buffer of `bytes` bytes the sound card recorded at the format (unsigned
    // 8-bit or little-endian 16-bit samples, channel 1 first).
    virtual bool PutRecorded(const uint8_t* recorded, uint32_t bytes) = 0;
    // The generator's put: `frames` frames of 16-bit samples (8-bit ones shifted up), channel 1 first.
    virtual bool PutFrames(const int16_t* interleaved, int32_t frames) = 0;
    // The painter's loop: hands every sample (or frame) to `painter` in order until `quit` is signalled,
    // freeing each slot only when the painter is done with it. (Defined beside the painter's steps, in
    // PainterThread.cpp, so that the step for a sample is compiled into the loop.)
    virtual void Feed(platform::Event& quit, TPainterThread& painter) = 0;
    // Whether the painter waits for each plot before it goes on (the default format's road), or hands the
    // screen only the sweeps it can draw and never waits for it (every other).
    virtual bool WaitsForEachPlot() const = 0;

    // Wakes every producer waiting for a free slot, now and from now on.
    virtual void Close() = 0;
    // The slots filled and not yet taken: a snapshot.
    virtual int32_t FilledSlots() = 0;

  private:
    const TCaptureFormat format;
};

// The default format's road, through `ring` (which outlives it).
class TSampleRoad final : public TRoad {
  public:
    explicit TSampleRoad(SampleRing& sampleRing) : TRoad(TCaptureFormat{}), ring(sampleRing) {}
    bool PutRecorded(const uint8_t* recorded, uint32_t bytes) override;
    bool PutFrames(const int16_t* interleaved, int32_t frames) override;
    void Feed(platform::Event& quit, TPainterThread& painter) override;
    bool WaitsForEachPlot() const override { return true; }
    void Close() override;
    int32_t FilledSlots() override;

  private:
    SampleRing& ring;
};

// Every other format's road, through `ring` (which outlives it).
class TFrameRoad final : public TRoad {
  public:
    TFrameRoad(TFrameRing& frameRing, const TCaptureFormat& format) : TRoad(format), ring(frameRing) {}
    bool PutRecorded(const uint8_t* recorded, uint32_t bytes) override;
    bool PutFrames(const int16_t* interleaved, int32_t frames) override;
    void Feed(platform::Event& quit, TPainterThread& painter) override;
    bool WaitsForEachPlot() const override { return false; }
    void Close() override;
    int32_t FilledSlots() override;

  private:
    TFrameRing& ring;
};
