// Records every trace the painter plots: the y values and the x values of each replaced point list.
#pragma once

#include <QLineSeries>
#include <QObject>
#include <vector>

namespace testing_support {

struct Trace {
    std::vector<int> y;
    std::vector<double> x;
};

class TraceRecorder {
  public:
    explicit TraceRecorder(QLineSeries* series) {
        connection_ = QObject::connect(series, &QXYSeries::pointsReplaced, [this, series] {
            Trace trace;
            for (const QPointF& point : series->points()) {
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
