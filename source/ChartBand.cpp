#include "ChartBand.h"

#include <QChart>
#include <QFont>
#include <QGraphicsSimpleTextItem>

namespace {

constexpr qreal kGapAbovePlot = 2.0;
const QString kSeparator = QStringLiteral("   ");

}  // namespace

TChartBand::TChartBand(QChart* owner) : chart(owner), item(new QGraphicsSimpleTextItem(owner)) {
    item->setBrush(Qt::black);
    item->setVisible(false);
    // The plot area moves when the chart is resized or its axes' labels change width.
    connect(chart, &QChart::plotAreaChanged, this, [this] { Place(); });
}

void TChartBand::SetText(const QString& key, const QString& text) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
    if (found == entries.end())
        entries.push_back({key, text});
    else if (found->text == text)
        return;
    else
        found->text = text;
    item->setText(Line());
    item->setVisible(!item->text().isEmpty());
    Place();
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

void TChartBand::Place() {
    const QRectF plot = chart->plotArea();
    const qreal height = item->boundingRect().height();
    item->setPos(plot.left(), std::max<qreal>(0.0, plot.top() - height - kGapAbovePlot));
}
