#pragma once

#include <QList>
#include <QString>
#include <utility>

class QChartView;
class QWidget;

// The results window's bar chart: one bar per count, named under it.
namespace resultschart {

using Bars = QList<std::pair<QString, qint64>>;

// An empty chart, ready for show().
[[nodiscard]] QChartView* make(QWidget* parent);

// Shows `bars` in `view`, in their order, replacing what it showed; the value axis counts in
// whole numbers from 0.
void show(QChartView& view, const Bars& bars);

} // namespace resultschart
