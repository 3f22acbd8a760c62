// The results window's bar chart shown again with new counts: it holds one series and two
// axes, and what it showed before is freed.
#include "ui/ResultsChart.h"

#include <QAbstractAxis>
#include <QAbstractSeries>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QPointer>
#include <QTest>

class TstResultsChart : public QObject {
    Q_OBJECT

private slots:
    void showingAgainFreesWhatWasShown() {
        QWidget parent;
        QChartView* view = resultschart::make(&parent);
        campaignreport::OutcomeCounts counts;
        counts.enviados = 3;
        counts.pendentes = 12;
        resultschart::show(*view, counts);
        QList<QPointer<QObject>> before;
        for (QAbstractAxis* axis : view->chart()->axes())
            before << axis;
        for (QAbstractSeries* series : view->chart()->series())
            before << series;
        QCOMPARE(before.size(), 3);

        counts.enviados = 15;
        counts.pendentes = 0;
        resultschart::show(*view, counts);
        QCOMPARE(view->chart()->axes().size(), 2);
        QCOMPARE(view->chart()->series().size(), 1);
        for (const QPointer<QObject>& old : before)
            QVERIFY2(old.isNull(), "an axis or series of the first showing is still alive");
    }
};

QTEST_MAIN(TstResultsChart)
#include "tst_resultschart.moc"
