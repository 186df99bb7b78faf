#include "ChartView.h"

#include <QBackingStore>
#include <QGraphicsScene>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {

// A screen that reports no rate is taken as a common one.
constexpr double kFallbackRefreshHz = 60.0;
// Frames a second at most, whatever the screen's rate: a trace redrawn more often looks no different to the
// eye, and at 10 ms sweeps each frame more is CPU time of its own (at 60 Hz, nearly twice the painting).
constexpr double kMostFramesPerSecond = 30.0;

}  // namespace

TChartView::TChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    // Every repaint goes through RequestFrame: a change of the scene makes the still picture stale and asks
    // for a frame, so bursts of changes (a readout and a cursor at each sweep) cost one paint.
    setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
    // The still picture covers the whole viewport, and is drawn over what lies under the scene: Qt need not
    // fill the viewport's background before each paint. A picture taken of the chart gets that fill from
    // paintEvent.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(scene(), &QGraphicsScene::changed, this, [this] {
        pictureStale = true;
        // A frame already asked for may be of the plot area alone: it becomes one of the whole view.
        if (framePosted) viewport()->update();
        RequestFrame();
    });
    frameTimer.setSingleShot(true);
    frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer, &QTimer::timeout, this, [this] {
        framePosted = true;
        // With the still parts unchanged, only the overlay's pixels can differ from what the screen shows.
        if (pictureStale)
            viewport()->update();
        else
            viewport()->update(OverlayBounds());
    });
}

// The plot area in the viewport, widened to whole pixels and by one more: the overlay draws nowhere else.
QRect TChartView::OverlayBounds() const {
    const QRectF area = chart()->plotArea();
    const QRect scene = mapFromScene(chart()->mapToScene(area)).boundingRect();
    return scene.adjusted(-1, -1, 1, 1).intersected(viewport()->rect());
}

int TChartView::FrameIntervalMs() const {
    const QScreen* shown = screen();
    const double hz = shown && shown->refreshRate() > 1.0 ? shown->refreshRate() : kFallbackRefreshHz;
    return static_cast<int>(std::ceil(1000.0 / std::min(hz, kMostFramesPerSecond)));
}

void TChartView::RequestFrame() {
    if (FramePending()) return;  // the paint to come shows the latest
    const qint64 since = sinceFrame.isValid() ? sinceFrame.elapsed() : FrameIntervalMs();
    frameTimer.start(static_cast<int>(std::max<qint64>(0, FrameIntervalMs() - since)));
}

void TChartView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    if (PaintsToScreen(painter)) {
        PaintFrame(painter);
        return;
    }
    // A picture taken of the chart: drawn afresh, on the viewport's background as Qt would have filled it,
    // through Qt Charts, then the overlay.
    painter.fillRect(viewport()->rect(), viewport()->palette().brush(viewport()->backgroundRole()));
    painter.end();
    QChartView::paintEvent(event);
    painter.begin(viewport());
    painter.setRenderHints(renderHints());
    if (overlay) overlay(painter, painter.paintEngine()->type() != QPaintEngine::Raster);
}

// The window's backing store is the screen's copy of it; any other device is a picture taken of the chart.
bool TChartView::PaintsToScreen(QPainter& painter) const {
    QBackingStore* store = window()->backingStore();
    return store && painter.paintEngine() && painter.paintEngine()->paintDevice() == store->paintDevice();
}

void TChartView::PaintFrame(QPainter& painter) {
    const qreal ratio = viewport()->devicePixelRatioF();
    if (pictureStale || picture.size() != viewport()->size() * ratio || picture.devicePixelRatio() != ratio)
        DrawPicture(ratio);
    painter.drawImage(QPointF(0, 0), picture);
    painter.setRenderHints(renderHints());
    if (overlay) overlay(painter, false);
    framePosted = false;
    sinceFrame.start();
    ++framesPainted;
    emit framePainted();
}

void TChartView::DrawPicture(qreal devicePixelRatio) {
    // Opaque, as what it shows is: drawn onto the screen's copy at every frame, an image without alpha is
    // copied line by line, where one with alpha would be blended pixel by pixel.
    picture = QImage(viewport()->size() * devicePixelRatio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(devicePixelRatio);
    // What lies under the scene on screen: the view's background, or the viewport's own.
    picture.fill(backgroundBrush().style() != Qt::NoBrush
                     ? backgroundBrush().color()
                     : viewport()->palette().color(viewport()->backgroundRole()));
    QPainter painter(&picture);
    painter.setRenderHints(renderHints());
    // The view's own drawing of its scene (background, items, foreground), at the view's size.
    const QRectF whole(QPointF(0, 0), viewport()->size());
    QGraphicsView::render(&painter, whole, viewport()->rect());
    pictureStale = false;
    ++picturesDrawn;
}
