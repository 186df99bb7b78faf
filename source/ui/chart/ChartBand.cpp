#include "ChartBand.h"

#include <QChart>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <cmath>

namespace {

constexpr qreal kGapAbovePlot = 2.0;
const QString kSeparator = QStringLiteral("   ");

}  // namespace

// The band's texts in black (or in a colour of their own), on one line or more. A readout may change with
// every plot, and the chart is drawn again after each: each text is a static text, laid out once when it
// first shows (with the font as the painter holds it, so that drawing does not lay it out again) and kept
// while it shows. The item keeps its size (as wide as the plot area) while only its texts change, so that the
// scene need not file it anew.
class TChartBand::Lines : public QGraphicsItem {
  public:
    explicit Lines(QGraphicsItem* parent)
        : QGraphicsItem(parent),
          font(UnshapedFont()),
          metrics(font),
          separatorWidth(metrics.horizontalAdvance(kSeparator)) {}

    // Lays the texts out in `chosen` from now on, whatever device draws them: the font of the view that
    // shows the chart, so that a saved picture reads as the screen does.
    void UseFont(QFont chosen) {
        chosen.setStyleStrategy(QFont::PreferNoShaping);
        chosen.setResolveMask(QFont::AllPropertiesResolved);
        if (chosen == font) return;
        font = chosen;
        metrics = QFontMetricsF(font);
        separatorWidth = metrics.horizontalAdvance(kSeparator);
        drawnFont = ResolvedForImages(font);
        laidOut.clear();
    }

    qreal LineSpacing() const { return metrics.lineSpacing(); }
    qreal SeparatorWidth() const { return separatorWidth; }
    qreal WidthOf(const QString& text) { return Laid(text).size().width(); }

    // Each line holds texts, set apart by the separator.
    void SetLines(const std::vector<std::vector<Piece>>& lines, qreal minimumWidth) {
        std::vector<Placed> next;
        QHash<QString, QStaticText> shown;
        qreal width = minimumWidth;
        for (size_t i = 0; i < lines.size(); ++i) {
            QPointF at(0, static_cast<qreal>(i) * metrics.lineSpacing());
            for (const Piece& piece : lines[i]) {
                const QString& text = piece.text;
                const QStaticText laid = Laid(text);
                shown.insert(text, laid);
                next.push_back({at, laid, piece.colour.isValid() ? piece.colour : QColor(Qt::black)});
                at.rx() += laid.size().width() + separatorWidth;
            }
            width = std::max(width, at.x() - separatorWidth);
        }
        const QRectF area(0, 0, width, Height(lines.size()));
        if (area != bounds) prepareGeometryChange();
        bounds = area;
        placed = std::move(next);
        laidOut = std::move(shown);  // the texts no longer shown are let go
        update();
    }
    QRectF boundingRect() const override { return bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->setFont(font);
        if (painter->font() != drawnFont) {
            drawnFont = painter->font();  // resolved for the device: lay out for it from now on
            laidOut.clear();
        }
        for (const Placed& p : placed) {
            painter->setPen(p.colour);
            painter->drawStaticText(p.at, p.text);
        }
    }

  private:
    struct Placed {
        QPointF at;
        QStaticText text;
        QColor colour;
    };
    // The text, laid out: kept from before, or laid out now.
    QStaticText Laid(const QString& text) {
        if (auto found = laidOut.constFind(text); found != laidOut.constEnd()) return *found;
        QStaticText laid;
        laid.setTextFormat(Qt::PlainText);
        laid.setText(text);
        laid.prepare(QTransform(), drawnFont);
        laidOut.insert(text, laid);
        return laid;
    }
    // The application's font, laid out without shaping: the band's texts are Latin, Greek and symbols, which
    // need none, and skipping it halves the cost of laying out a readout.
    static QFont UnshapedFont() {
        QFont font;
        font.setStyleStrategy(QFont::PreferNoShaping);
        return font;
    }
    // The font as a painter on an image holds it, which is how the chart is drawn, on screen and saved: laid
    // out for it from the first, the lines break where they will when drawn.
    static QFont ResolvedForImages(const QFont& font) {
        QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&device);
        painter.setFont(font);
        return painter.font();
    }
    qreal Height(size_t lines) const {
        return lines == 0 ? 0 : static_cast<qreal>(lines - 1) * metrics.lineSpacing() + metrics.height();
    }

    QFont font;
    QFontMetricsF metrics;
    qreal separatorWidth;
    QFont drawnFont = ResolvedForImages(font);
    QHash<QString, QStaticText> laidOut;
    std::vector<Placed> placed;
    QRectF bounds;
};

TChartBand::TChartBand(QChart* owner)
    : chart(owner), item(new Lines(owner)), topMargin(owner->margins().top()) {
    item->setVisible(false);
    // The plot area moves, and changes width, when the chart is resized or its axes' labels change width.
    connect(chart, &QChart::plotAreaChanged, this, [this] { Layout(); });
}

void TChartBand::SetText(const QString& key, const QString& text, const QColor& colour) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
    if (found == entries.end())
        entries.push_back({key, text, colour});
    else if (found->text == text && found->colour == colour)
        return;
    else
        *found = {key, text, colour};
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

std::vector<TChartBand::Piece> TChartBand::PiecesOf(const Entry& entry, qreal width) const {
    if (item->WidthOf(entry.text) <= width) return {{entry.text, entry.colour}};
    // Too wide for a line: broken where its parts are set apart by two spaces, as many parts to a piece as
    // fit.
    std::vector<Piece> pieces;
    for (const QString& part : entry.text.split(QStringLiteral("  "))) {
        const QString joined = pieces.empty() ? part : pieces.back().text + QStringLiteral("  ") + part;
        if (!pieces.empty() && item->WidthOf(joined) <= width)
            pieces.back().text = joined;
        else
            pieces.push_back({part, entry.colour});
    }
    return pieces;
}

void TChartBand::Layout() {
    if (chart->scene() && !chart->scene()->views().isEmpty())
        item->UseFont(chart->scene()->views().constFirst()->font());
    // Whole texts to a line, as many as fit the plot area's width.
    const qreal width = spanTheChart ? Room().width() : chart->plotArea().width();
    std::vector<std::vector<Piece>> lines;
    qreal lineWidth = 0;
    for (const Entry& e : entries) {
        if (e.text.isEmpty()) continue;
        for (const Piece& piece : PiecesOf(e, width)) {
            const qreal textWidth = item->WidthOf(piece.text);
            if (!lines.empty() && lineWidth + item->SeparatorWidth() + textWidth <= width) {
                lines.back().push_back(piece);
                lineWidth += item->SeparatorWidth() + textWidth;
            } else {
                lines.push_back({piece});
                lineWidth = textWidth;
            }
        }
    }
    item->SetLines(lines, width);
    item->setVisible(!lines.empty());
    // The chart's margin holds the first line; the chart lays itself out again, and calls back, if it grows.
    QMargins margins = chart->margins();
    const int extraLines = std::max<int>(0, static_cast<int>(lines.size()) - 1);
    margins.setTop(topMargin + static_cast<int>(std::ceil(extraLines * item->LineSpacing())));
    if (margins != chart->margins()) {
        chart->setMargins(margins);
        Place();
        emit marginsChanged();
        return;
    }
    Place();
}

void TChartBand::Place() {
    const QRectF plot = chart->plotArea();
    const qreal height = item->boundingRect().height();
    item->setPos(spanTheChart ? Room().left() : plot.left(),
                 std::max<qreal>(0.0, plot.top() - height - kGapAbovePlot));
}

QRectF TChartBand::Room() const {
    const QMargins margins = chart->margins();
    return QRectF(chart->rect()).adjusted(margins.left(), 0, -margins.right(), 0);
}

void TChartBand::SpanTheChart(bool on) {
    if (spanTheChart == on) return;
    spanTheChart = on;
    Layout();
}
