// The consumer's side of the program without a window: a sample ring, a trace on a chart of its own, and a
// painter thread between them. Producers under test put into `ring`; `recorder` sees every plot.
#pragma once

#include <QChart>
#include <memory>

#include "PainterThread.h"
#include "SampleRing.h"
#include "Trace.h"
#include "TraceView.h"
#include "support/TraceRecorder.h"

namespace testing_support {

struct PainterRig {
    QChart chart;
    TTrace trace;
    TTraceView view{trace, &chart};
    SampleRing ring;
    std::unique_ptr<TPainterThread> painter = std::make_unique<TPainterThread>(false, ring, trace);
    TraceRecorder recorder{view};
};

}  // namespace testing_support
