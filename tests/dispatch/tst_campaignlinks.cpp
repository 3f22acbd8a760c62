// A campaign's links read a page at a time: the CSV export gives the same bytes as when the
// links were read in one result (campaign_links*.csv, written by that version), whatever the
// page size; the links not sent come in the same order, each once.
#include "TestDb.h"
#include "TestDirs.h"
#include "dispatch/CampaignCsv.h"
#include "dispatch/CampaignReport.h"
#include "storage/uBotDAO.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TstCampaignLinks : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<SecretProtector> m_protector;
    std::unique_ptr<TBotDAO> m_dao;

    static QByteArray expected(const QString& name) {
        QFile file(testdirs::sourceDir() + QStringLiteral("/tests/dispatch/") + name);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("%s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return file.readAll();
    }

private slots:
    void initTestCase() {
        m_db = std::make_unique<TestDb>(QStringLiteral("campaignlinks"));
        m_db->loadDemoCompany();
        m_db->loadFile(testdirs::sourceDir() +
                       QStringLiteral("/tests/dispatch/campaign_links.sql"));
        m_protector = makeSodiumProtector(m_dir.filePath(QStringLiteral("keys")));
        const QString ini = m_dir.filePath(QStringLiteral("ERP.INI"));
        m_db->writeIni(ini);
        m_dao = std::make_unique<TBotDAO>(ini, *m_protector, TBotDAO::MessageFn{});
        QVERIFY(m_dao->Login(QStringLiteral("demo"), QStringLiteral("demo")));
    }

    // Pages of 1 and 2 end inside a message row, 5 exactly at the end of the first one, 1000
    // hold the campaign.
    void csvIsTheSameWhateverThePages_data() {
        QTest::addColumn<bool>("spreadsheet");
        QTest::addColumn<int>("pageSize");
        for (const int size : {1, 2, 5, 1000}) {
            QTest::addRow("csv, pages of %d", size) << false << size;
            QTest::addRow("planilha, pages of %d", size) << true << size;
        }
    }
    void csvIsTheSameWhateverThePages() {
        QFETCH(bool, spreadsheet);
        QFETCH(int, pageSize);
        QByteArray written;
        campaignreport::writeCsv(
            *m_dao, 9,
            spreadsheet ? campaignreport::CsvStyle::forSpreadsheet() : campaignreport::CsvStyle(),
            [&written](const QString& text) { written += text.toUtf8(); }, pageSize);
        QCOMPARE(written, expected(spreadsheet ? QStringLiteral("campaign_links_planilha.csv")
                                               : QStringLiteral("campaign_links.csv")));
    }

    void notSentLinksComeInOrderOnce() {
        campaignreport::LinkPages pages(*m_dao, 9, true);
        QList<QPair<qint32, qint32>> keys;
        while (!pages.atEnd())
            for (const campaignreport::Link& link : pages.next(2))
                keys.append({link.disparo, link.contato});
        QCOMPARE(keys, (QList<QPair<qint32, qint32>>{
                           {90, 2}, {90, 3}, {90, 4}, {90, 7}, {92, 1}, {92, 6}}));
        QVERIFY(pages.next(2).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstCampaignLinks)
#include "tst_campaignlinks.moc"
