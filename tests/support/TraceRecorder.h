// Records every sweep the view takes: the levels of its samples and their times, one per sample, as the
// renderer places them (sample i at i times the sample period, TraceRenderer.h).
#pragma once

#include <QObject>
#include <vector>

#include "Trace.h"
#include "TraceView.h"

namespace testing_support {

struct Trace {
    std::vector<int> y;
    std::vector<double> x;
};

class TraceRecorder {
  public:
    // `trace` is the one `view` shows.
    TraceRecorder(const TTrace& trace, const TTraceView& view) {
        connection_ = QObject::connect(&view, &TTraceView::sweepTaken, [this, &trace] {
            Trace taken;
            const std::vector<float>& sweep = trace.LastSweep();
            for (size_t i = 0; i < sweep.size(); ++i) {
                taken.x.push_back(static_cast<double>(i) * trace.SamplePeriodMs());
                taken.y.push_back(static_cast<int>(sweep[i]));
            }
            traces.push_back(std::move(taken));
        });
    }
    ~TraceRecorder() { QObject::disconnect(connection_); }

    std::vector<Trace> traces;  // touched on the GUI thread only

  private:
    QMetaObject::Connection connection_;
};

}  // namespace testing_support
