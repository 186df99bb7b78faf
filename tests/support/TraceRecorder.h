// Records every trace the view takes: the y values and the x values of its points, one per sample.
#pragma once

#include <QObject>
#include <vector>

#include "TraceView.h"

namespace testing_support {

struct Trace {
    std::vector<int> y;
    std::vector<double> x;
};

class TraceRecorder {
  public:
    explicit TraceRecorder(const TTraceView& view) {
        connection_ = QObject::connect(&view, &TTraceView::sweepTaken, [this, &view] {
            Trace trace;
            for (const QPointF& point : view.Points()) {
                trace.x.push_back(point.x());
                trace.y.push_back(static_cast<int>(point.y()));
            }
            traces.push_back(std::move(trace));
        });
    }
    ~TraceRecorder() { QObject::disconnect(connection_); }

    std::vector<Trace> traces;  // touched on the GUI thread only

  private:
    QMetaObject::Connection connection_;
};

}  // namespace testing_support
