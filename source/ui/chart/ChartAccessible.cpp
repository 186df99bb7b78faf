/*
 * Answers a screen reader's questions about a chart from a table keyed by widget.
 * DescribeToScreenReaders fills the table, the factory gives an interface to widgets found in it,
 * and that interface looks its entry up again at each query.
 */
#include "ChartAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

struct TDescribed {
    QString name;
    std::function<QString()> describe;
};

// The charts described, by their widget; each leaves when its widget goes.
QHash<const QObject*, TDescribed>& Described() {
    static QHash<const QObject*, TDescribed> described;
    return described;
}

class TChartAccessible : public QAccessibleWidget {
  public:
    explicit TChartAccessible(QWidget* chart) : QAccessibleWidget(chart, QAccessible::Chart) {}

    QString text(QAccessible::Text kind) const override {
        const auto found = Described().constFind(object());
        if (found != Described().constEnd()) {
            if (kind == QAccessible::Name) return found->name;
            if (kind == QAccessible::Description) return found->describe();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* ChartFactory(const QString&, QObject* object) {
    // Null leaves the object to the other factories, so widgets not in the table keep their usual
    // interface.
    if (!object || !object->isWidgetType() || !Described().contains(object)) return nullptr;
    return new TChartAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void DescribeToScreenReaders(QWidget* chart, const QString& name, std::function<QString()> describe) {
    static const bool installed = [] {
        QAccessible::installFactory(ChartFactory);
        return true;
    }();
    (void)installed;
    // A second call for the same widget replaces its name and description.
    Described().insert(chart, {name, std::move(describe)});
    // The pointer serves purely as a key here, since the widget is already being destroyed.
    QObject::connect(chart, &QObject::destroyed, [chart] { Described().remove(chart); });
}
