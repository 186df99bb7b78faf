// The producers' half of the sample ring held in TMainForm: wait for a free slot, fill it, advance the write
// index, announce the filled slot. The painter's half (the take) is in TPainterThread::Execute.
//
// The capture thread and the generator each put through here. A stop request reaches a producer only when it
// is done with its current put (or block), so for a moment after Stop and a Start of the other source both
// may put; producerTurn makes their puts take turns, so that they never write the same slot or index at once.
#pragma once

#include <mutex>

#include "Constants.h"
#include "MainFormImpl.h"

inline void PutSample(TMainForm& form, int8_t sample) {
    std::lock_guard turn(form.producerTurn);
    platform::WaitForOne(*form.semFree);
    form.sampleBuffer[form.writeIndex] = sample;
    form.writeIndex = (form.writeIndex + 1) % SAMPLE_BUFFER_SIZE;
    form.semFilled->Release(1);
}
