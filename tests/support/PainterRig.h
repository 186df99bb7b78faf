// The consumer's side of the program without a window: a sample ring, a painter thread, and a recorder of
// every sweep the painter hands over. Producers under test put into `ring`.
#pragma once

#include <memory>

#include "PainterThread.h"
#include "SampleRing.h"
#include "support/SweepRecorder.h"

namespace testing_support {

struct PainterRig {
    SweepRecorder recorder;
    SampleRing ring;
    std::unique_ptr<TPainterThread> painter = std::make_unique<TPainterThread>(false, ring, recorder);
};

}  // namespace testing_support
