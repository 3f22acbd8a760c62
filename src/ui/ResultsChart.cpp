/*
 * Builds a bare chart view once and refills it on every show(). Each refill discards the old
 * series and axes, builds one bar set, and derives the value axis from the highest count.
 */
#include "ResultsChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QValueAxis>
#include <algorithm>

namespace resultschart {

QChartView* make(QWidget* parent) {
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    // The bars' names need the width more than a frame does.
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

void show(QChartView& view, const Bars& bars) {
    QChart* chart = view.chart();
    chart->removeAllSeries();
    // Axes are not removed along with the series; left in place, they would pile up beside the new
    // ones.
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);

    auto* set = new QBarSet(QStringLiteral("Contatos"));
    QStringList names;
    qint64 highest = 0;
    for (const auto& [name, value] : bars) {
        set->append(qreal(value));
        names << name;
        highest = std::max(highest, value);
    }
    set->setLabelColor(Qt::black);
    auto* series = new QBarSeries();
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    chart->addSeries(series);

    auto* categories = new QBarCategoryAxis();
    categories->append(names);
    chart->addAxis(categories, Qt::AlignBottom);
    // An axis can be attached only once both it and the series belong to the chart.
    series->attachAxis(categories);

    // Ticks at a round whole step (1, 2, 5, 10, 20, 50 …), about five of them, with room above
    // the highest bar for its label.
    qint64 step = 1;
    // For a highest bar of 23 the step goes 1, 2, 5 and stops, since 5 * 5 covers 23. The inner
    // test keeps later factors from overshooting.
    for (qint64 scale = 1; step * 5 < highest; scale *= 10)
        for (const qint64 factor : {1, 2, 5})
            if (step * 5 < highest)
                step = factor * scale;
    // Always one step beyond the last full one: 23 gives 25, an exact 25 gives 30, and all-zero
    // counts give 1, so the range is never empty.
    const qint64 top = (highest / step + 1) * step;
    auto* values = new QValueAxis();
    values->setRange(0, qreal(top));
    values->setTickType(QValueAxis::TicksDynamic);
    values->setTickAnchor(0);
    values->setTickInterval(qreal(step));
    values->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
}

} // namespace resultschart
