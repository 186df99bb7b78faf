#include "ChartBand.h"

#include <QChart>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <cmath>

namespace {

constexpr qreal kGapAbovePlot = 2.0;
const QString kSeparator = QStringLiteral("   ");

}  // namespace

TChartBand::TChartBand(QChart* owner)
    : chart(owner), item(new QGraphicsSimpleTextItem(owner)), topMargin(owner->margins().top()) {
    item->setBrush(Qt::black);
    item->setVisible(false);
    // The plot area moves, and changes width, when the chart is resized or its axes' labels change width.
    connect(chart, &QChart::plotAreaChanged, this, [this] { Layout(); });
}

void TChartBand::SetText(const QString& key, const QString& text) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
    if (found == entries.end())
        entries.push_back({key, text});
    else if (found->text == text)
        return;
    else
        found->text = text;
    Layout();
}

QString TChartBand::Text(const QString& key) const {
    for (const Entry& e : entries)
        if (e.key == key) return e.text;
    return QString();
}

QString TChartBand::Line() const {
    QStringList shown;
    for (const Entry& e : entries)
        if (!e.text.isEmpty()) shown << e.text;
    return shown.join(kSeparator);
}

QRectF TChartBand::Area() const {
    return item->isVisible() ? item->mapRectToParent(item->boundingRect()) : QRectF();
}

void TChartBand::Layout() {
    // Whole texts to a line, as many as fit the plot area's width.
    const QFontMetricsF metrics(item->font());
    const qreal width = chart->plotArea().width();
    QStringList lines;
    for (const Entry& e : entries) {
        if (e.text.isEmpty()) continue;
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.back() + kSeparator + e.text) <= width)
            lines.back() += kSeparator + e.text;
        else
            lines << e.text;
    }
    item->setText(lines.join(QLatin1Char('\n')));
    item->setVisible(!lines.isEmpty());
    // The chart's margin holds the first line; the chart lays itself out again, and calls back, if it grows.
    QMargins margins = chart->margins();
    const int extraLines = std::max<int>(0, static_cast<int>(lines.size()) - 1);
    margins.setTop(topMargin + static_cast<int>(std::ceil(extraLines * metrics.lineSpacing())));
    if (margins != chart->margins()) chart->setMargins(margins);
    Place();
}

void TChartBand::Place() {
    const QRectF plot = chart->plotArea();
    const qreal height = item->boundingRect().height();
    item->setPos(plot.left(), std::max<qreal>(0.0, plot.top() - height - kGapAbovePlot));
}
