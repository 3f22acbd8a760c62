#include "ResultsChart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QHorizontalStackedBarSeries>
#include <QValueAxis>
#include <algorithm>

namespace resultschart {

QColor colourOf(campaignreport::Outcome outcome) {
    using campaignreport::Outcome;
    // Told apart also by those who do not see red from green (Okabe and Ito's palette).
    switch (outcome) {
    case Outcome::Enviado:
        return QColor(0x00, 0x9E, 0x73); // green
    case Outcome::SemWhatsApp:
        return QColor(0x99, 0x99, 0x99); // grey
    case Outcome::Invalido:
        return QColor(0x56, 0xB4, 0xE9); // sky blue
    case Outcome::ComErro:
        return QColor(0xD5, 0x5E, 0x00); // vermilion
    case Outcome::EmDuvida:
        return QColor(0xE6, 0x9F, 0x00); // orange
    case Outcome::Pendente:
        return QColor(0x00, 0x72, 0xB2); // blue
    case Outcome::ForaDoDisparo:
        return QColor(0xCC, 0x79, 0xA7); // purple
    }
    return Qt::black;
}

QChartView* make(QWidget* parent) {
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 12, 4));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

void show(QChartView& view, const campaignreport::OutcomeCounts& counts) {
    QChart* chart = view.chart();
    chart->removeAllSeries();
    // A removed axis is the caller's again (the series go with removeAllSeries).
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }

    // One set per outcome, with its count at its own category and nothing at the others: each
    // bar gets the set's colour. Bars lie so that the names have the width they need; the
    // first outcome is drawn at the top.
    const QList<campaignreport::OutcomeCounts::Entry> entries = counts.entries();
    auto* series = new QHorizontalStackedBarSeries();
    QStringList names;
    qint64 highest = 0;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const auto& entry = entries.at(i);
        names << campaignreport::countLabel(entry.outcome);
        highest = std::max(highest, entry.value);
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto& entry = entries.at(entries.size() - 1 - i);
        auto* set = new QBarSet(names.at(i));
        for (qsizetype j = 0; j < entries.size(); ++j)
            set->append(j == i ? qreal(entry.value) : 0.0);
        set->setColor(colourOf(entry.outcome));
        set->setBorderColor(colourOf(entry.outcome));
        set->setLabelColor(Qt::black);
        series->append(set);
    }
    series->setBarWidth(0.7);
    chart->addSeries(series);

    auto* categories = new QBarCategoryAxis();
    categories->append(names);
    // The names in full: the chart's layout would otherwise cut them to "…" whenever it finds
    // them wider than it planned for.
    categories->setTruncateLabels(false);
    chart->addAxis(categories, Qt::AlignLeft);
    series->attachAxis(categories);

    // Ticks at a round whole step (1, 2, 5, 10, 20, 50 …), about five of them.
    qint64 step = 1;
    for (qint64 scale = 1; step * 5 < highest; scale *= 10)
        for (const qint64 factor : {1, 2, 5})
            if (step * 5 < highest)
                step = factor * scale;
    const qint64 top = std::max<qint64>(1, (highest + step - 1) / step) * step;
    auto* values = new QValueAxis();
    values->setRange(0, qreal(top));
    values->setTickType(QValueAxis::TicksDynamic);
    values->setTickAnchor(0);
    values->setTickInterval(qreal(step));
    values->setLabelFormat(QStringLiteral("%d"));
    values->setTruncateLabels(false);
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
}

} // namespace resultschart
