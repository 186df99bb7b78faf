// The white band above the chart's plot area, where readouts and tags (HOLD, ARMED, REC...) are written so
// that they cover no part of the trace. Each feature writes under a key of its own; the texts stand left to
// right in the order their keys were first written, on as many lines as the plot area's width asks (a text
// wider than the plot area is broken where two spaces set its parts apart); lines
// beyond the first push the plot area down by their height. With every text empty the band shows nothing,
// so the chart (and a saved picture of it) is as without the band.
#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QString>
#include <vector>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

class TChartBand : public QObject {
    Q_OBJECT

  public:
    explicit TChartBand(QChart* chart);

    // `colour`, when valid, is the text's own; else it is black.
    void SetText(const QString& key, const QString& text, const QColor& colour = QColor());
    QString Text(const QString& key) const;
    // Everything shown, as one line.
    QString Line() const;
    // Where the texts stand, in the chart's coordinates; empty when nothing is shown.
    QRectF Area() const;
    // Lines as wide as the chart within its margins, not the plot area: for a plot area of a size of its own
    // (X-Y mode's square), which lays itself out under the band once the band's height is known.
    void SpanTheChart(bool on);
    bool SpansTheChart() const { return spanTheChart; }

  signals:
    // The band grew or shrank by a line, and the chart's margins with it.
    void marginsChanged();

  private:
    void Layout();
    void Place();
    // The chart's width within its left and right margins.
    QRectF Room() const;

    struct Entry {
        QString key, text;
        QColor colour;
    };
    // What one place on a line shows: a text, or a part of one.
    struct Piece {
        QString text;
        QColor colour;
    };
    std::vector<Piece> PiecesOf(const Entry& entry, qreal width) const;
    class Lines;
    QChart* chart;
    Lines* item;
    int topMargin;  // the chart's own, which holds one line
    bool spanTheChart = false;
    std::vector<Entry> entries;
};
