// The main chart on screen, drawn for what the screen shows. Qt Charts lays the chart out and draws its
// still parts (background, grid, ticks, labels, titles, the band above the plot, the cursors) into a picture
// kept from paint to paint, made again only when something in the chart's scene changes (a resize, new
// ranges, a readout, a moved cursor); each paint draws that picture and, over it, what changes with every
// sweep (the trace), through an overlay. Paints come at most once per screen frame, and at most 30 times a
// second: RequestFrame asks for one, and requests that come before it is painted are served by that one
// paint. Nothing asks, nothing is
// painted: no timer runs while the chart stands still.
//
// Pictures taken of the chart (QWidget::render for BMP, PNG, the clipboard; an SVG drawing) are drawn
// afresh, the scene by Qt Charts and the overlay over it: the same picture, and in an SVG the labels stay
// text and the trace a line through every sample.
#pragma once

#include <QChartView>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <cstdint>
#include <functional>

class TChartView : public QChartView {
    Q_OBJECT

  public:
    // Draws over the chart at every paint; `vector` when the device is a drawing (an SVG), not pixels.
    using Overlay = std::function<void(QPainter& painter, bool vector)>;

    explicit TChartView(QChart* chart, QWidget* parent = nullptr);

    // The overlay draws within the chart's plot area (widened by less than a pixel) and nowhere else.
    void SetOverlay(Overlay draw) { overlay = std::move(draw); }
    // A paint of the overlay, no sooner than a screen frame after the last one: of the plot area alone
    // while the chart's scene stays as it was.
    void RequestFrame();

    // A paint has been asked for and not yet made.
    bool FramePending() const { return frameTimer.isActive() || framePosted; }
    // Paints on screen so far, and how many of them had to draw the still picture anew first.
    uint64_t FramesPainted() const { return framesPainted; }
    uint64_t PicturesDrawn() const { return picturesDrawn; }
    // The still picture the last paint on screen drew under the overlay.
    const QImage& Picture() const { return picture; }
    // The shortest time between two paints: a frame of the chart's screen, and no less than a thirtieth of a
    // second.
    int FrameIntervalMs() const;

  signals:
    void framePainted();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool PaintsToScreen(QPainter& painter) const;
    void PaintFrame(QPainter& painter);
    void DrawPicture(qreal devicePixelRatio);
    QRect OverlayBounds() const;

    Overlay overlay;
    QImage picture;
    bool pictureStale = true;
    QTimer frameTimer;
    bool framePosted = false;  // update() asked for, its paint not yet made
    QElapsedTimer sinceFrame;
    uint64_t framesPainted = 0;
    uint64_t picturesDrawn = 0;
};
