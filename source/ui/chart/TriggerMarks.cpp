#include "TriggerMarks.h"

#include <QChart>
#include <QCursor>
#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsSceneMouseEvent>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <functional>

#include "PlotFrame.h"
#include "Trace.h"
#include "TraceView.h"

namespace {

const QColor kMarkColour(220, 110, 0);
// The marker's half width and height, in pixels.
constexpr qreal kMarkerHalfWidth = 6.0;
constexpr qreal kMarkerHeight = 9.0;
// Above the grid and the axes, under the cursors.
constexpr qreal kMarksZ = 40.0;

}  // namespace

// A small triangle pointing down onto the plot area; the left button drags it along the time axis.
class TTriggerMarks::Marker : public QGraphicsPolygonItem {
  public:
    Marker(QGraphicsItem* parent, std::function<void(QPointF)> drag)
        : QGraphicsPolygonItem(parent), dragTo(drag) {
        setPolygon(QPolygonF({QPointF(-kMarkerHalfWidth, -kMarkerHeight),
                              QPointF(kMarkerHalfWidth, -kMarkerHeight), QPointF(0, 0)}));
        setBrush(kMarkColour);
        setPen(QPen(kMarkColour, 1));
        setCursor(Qt::SizeHorCursor);
        setZValue(kMarksZ);
        setVisible(false);
    }

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            event->accept();
        else
            event->ignore();
    }
    // From the scene: the marker itself moves while it is dragged.
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override {
        dragTo(parentItem()->mapFromScene(event->scenePos()));
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override {
        dragTo(parentItem()->mapFromScene(event->scenePos()));
    }

  private:
    std::function<void(QPointF)> dragTo;
};

TTriggerMarks::TTriggerMarks(const TTrace& sweepTrace, const TTraceView& traceView)
    : trace(sweepTrace),
      view(traceView),
      chart(traceView.Series()->chart()),
      marker(new Marker(chart, [this](QPointF at) { Drag(at); })),
      levelLine(new QGraphicsLineItem(chart)) {
    levelLine->setPen(QPen(kMarkColour, 1, Qt::DashLine));
    levelLine->setZValue(kMarksZ);
    levelLine->setVisible(false);
    connect(chart, &QChart::plotAreaChanged, this, [this] { Redraw(); });
    for (QValueAxis* axis : {view.BottomAxis(), view.LeftAxis()})
        connect(axis, &QValueAxis::rangeChanged, this, [this] { Redraw(); });
    connect(&trace, &TTrace::changed, this, [this] { Redraw(); });
}

TTriggerMarks::~TTriggerMarks() {
    if (!chart) return;  // the items went with the chart
    delete marker;
    delete levelLine;
}

void TTriggerMarks::SetTrigger(TTriggerType triggerType, int triggerLevel) {
    type = triggerType;
    level = triggerLevel;
    Redraw();
}

void TTriggerMarks::SetChannel(int triggerChannel) {
    channel = triggerChannel;
    Redraw();
}

void TTriggerMarks::SetPositionPercent(int percent) {
    position = std::clamp(percent, 0, TTriggerRules::kMaxPositionPercent);
    Redraw();
}

void TTriggerMarks::SetSwitchedOn(bool on) {
    switchedOn = on;
    Redraw();
}

bool TTriggerMarks::Shown() const {
    return switchedOn && (type == TRIGGER_RISING || type == TRIGGER_FALLING);
}

// The sweep on screen, or before the first one, as many samples as the time axis spans.
int TTriggerMarks::SweepLength() const {
    const size_t samples = trace.LastSweep().size();
    if (samples > 0) return static_cast<int>(samples);
    return static_cast<int>(std::lround(view.BottomAxis()->max() / trace.SamplePeriodMs())) + 1;
}

double TTriggerMarks::TriggerTimeMs() const {
    // On the sample where the painter puts the crossing.
    return PreTriggerFrames(SweepLength(), position) * trace.SamplePeriodMs();
}

int TTriggerMarks::PercentAt(double ms) const {
    const double span = SweepLength() * trace.SamplePeriodMs();
    if (span <= 0) return 0;
    return std::clamp(static_cast<int>(std::lround(ms / span * 100)), 0, TTriggerRules::kMaxPositionPercent);
}

QPointF TTriggerMarks::MarkerAt() const {
    const TPlotFrame frame = view.Frame();
    return {frame.ToPixel(TriggerTimeMs(), 0).x(), frame.area.top()};
}

QPointF TTriggerMarks::LevelLineAt() const {
    const TPlotFrame frame = view.Frame(channel);
    return {frame.area.center().x(), frame.ToPixel(0, level).y()};
}

void TTriggerMarks::Drag(QPointF at) {
    const TPlotFrame frame = view.Frame();
    if (frame.area.width() <= 0) return;
    const double ms = frame.FromPixel(at).x();
    const int percent = PercentAt(ms);
    if (percent == position) return;
    SetPositionPercent(percent);
    emit positionDragged(percent);
}

void TTriggerMarks::Redraw() {
    if (!chart) return;
    const QRectF plot = view.Frame().area;
    const QPointF tip = MarkerAt();
    const QPointF onLevel = LevelLineAt();
    // A mark beyond the axes (zoomed past it, or a level off the vertical range) is not drawn.
    const bool markerInside = tip.x() >= plot.left() - 0.5 && tip.x() <= plot.right() + 0.5;
    const bool levelInside = onLevel.y() >= plot.top() - 0.5 && onLevel.y() <= plot.bottom() + 0.5;
    marker->setVisible(Shown() && markerInside);
    levelLine->setVisible(Shown() && levelInside);
    if (!Shown()) return;
    marker->setPos(tip);
    levelLine->setLine(plot.left(), onLevel.y(), plot.right(), onLevel.y());
}
