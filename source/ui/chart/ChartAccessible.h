// What a screen reader is told of a chart: a name, and a description of what it shows (the trace and its
// readouts), worked out only when a reader asks, so that a chart nobody reads costs nothing.
#pragma once

#include <QString>
#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

void DescribeToScreenReaders(QWidget* chart, const QString& name, std::function<QString()> describe);
