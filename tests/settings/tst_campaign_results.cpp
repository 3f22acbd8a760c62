// "Resultados da campanha" with real widgets (offscreen) on the test database and this
// computer's journal: the counts and the list of contacts not sent, re-opening the contacts
// given up with an error, the spreadsheet export against kestrova-cli, and the openings from
// the main window's menu and the Campanhas tab.
#include "SettingsEnv.h"
#include "app/u_principal.h"
#include "common/DesktopNotifier.h"
#include "dispatch/CampaignLock.h"
#include "dispatch/JournalOutcomes.h"
#include "storage/DeliveryJournal.h"
#include "ui/CampaignResults.h"
#include "ui/Dialogs.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {

// Campaign 4 of company 1 (rows 40 and 41, finished) reaches one contact of each outcome;
// company 2 has a campaign 4 of its own (row 42) whose links must count for nobody else.
// Contacts: 2 and 8 were made inactive (not on WhatsApp); the others are active.
const QString Fixture = QStringLiteral(R"(
delete from whatsap_disparo_contatos; delete from whatsap_contatos;
delete from whatsap_disparo where campanha = 4;
insert into whatsap_disparo (codigo, campanha, titulo, status, empresa) values
  (40, 4, 'Quatro', 'E', 1), (41, 4, 'Quatro b', 'E', 1), (42, 4, 'Da outra', 'E', 2);
insert into whatsap_contatos (codigo, nome, telefone, ativo) values
  (1, 'Ana', '11900000001', 'S'), (2, 'Bruno', '11900000002', 'N'),
  (3, 'Carla; "C"', '11900000003', 'S'), (4, 'Davi', '11900000004', 'S'),
  (5, '=Eva', '11900000005', 'S'), (6, 'Fábio', '11900000006', 'S'),
  (7, 'Gil', '11900000007', 'S'), (8, 'Helena', '11900000008', 'N');
insert into whatsap_disparo_contatos (disparo, contato, enviado, data, hora) values
  (40, 1, 'S', '2026-02-01', '09:00:00'), (40, 2, 'C', '2026-02-01', '10:00:00'),
  (40, 3, 'C', '2026-02-01', '10:05:00'), (40, 5, 'N', null, null),
  (40, 6, 'N', null, null), (41, 4, 'C', '2026-02-02', '11:30:15'),
  (41, 7, 'S', '2026-02-02', '11:31:00'),
  (42, 3, 'C', '2026-02-03', '08:00:00'), (42, 8, 'C', '2026-02-03', '08:01:00'),
  (42, 5, 'S', '2026-02-03', '08:02:00'), (42, 4, 'N', null, null);
)");

QString labelText(const QWidget& window, const char* name) {
    return child<QLabel>(&window, name)->text();
}

// The list of contacts not sent, read to its end, a line per row, cells joined by "|".
QStringList listed(const QWidget& window) {
    QAbstractItemModel* model = child<QTableView>(&window, "naoEnviados")->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The chart's bars from the top, as "name=value": one set for each, in a colour of its own,
// named on the axis as the set is, with no label cut short.
QStringList bars(const QWidget& window) {
    const QChart* chart = child<QChartView>(&window, "grafico")->chart();
    const auto* series = qobject_cast<QAbstractBarSeries*>(chart->series().value(0));
    if (!series)
        return {u"no bar series"_s};
    const auto axes = chart->axes(Qt::Vertical, chart->series().value(0));
    const auto* names = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first());
    if (!names)
        return {u"no names"_s};
    // Names and values in full, not cut to "…".
    for (const QAbstractAxis* axis : chart->axes())
        if (axis->labelsTruncated())
            return {u"labels cut"_s};
    QStringList result;
    QSet<QRgb> colours;
    const QList<QBarSet*> sets = series->barSets();
    for (qsizetype i = sets.size() - 1; i >= 0; --i) {
        QBarSet* set = sets.at(i);
        if (names->at(int(i)) != set->label())
            return {u"axis name %1 for bar %2"_s.arg(names->at(int(i)), set->label())};
        colours.insert(set->color().rgb());
        result << u"%1=%2"_s.arg(set->label()).arg(set->sum());
    }
    if (colours.size() != sets.size())
        return {u"colours repeat"_s};
    return result;
}

} // namespace

class TstCampaignResults : public QObject {
    Q_OBJECT

    SettingsEnv env;
    QString m_doubtMoment;

    std::unique_ptr<CampaignResultsWindow> openWindow(qint32 campanha = 4) {
        auto window = std::make_unique<CampaignResultsWindow>(*env.dao, campanha, nullptr);
        window->load();
        window->show();
        // Laid out, so that the chart has placed its labels.
        (void)QTest::qWaitForWindowExposed(window.get());
        return window;
    }

    QString links(const QString& where = QStringLiteral("1")) const {
        return env.db->rows(QStringLiteral("select disparo, contato, enviado, coalesce(data, "
                                           "'-'), coalesce(hora, '-') from "
                                           "whatsap_disparo_contatos where %1 order by 1, 2")
                                .arg(where));
    }
    QString statuses() const {
        return env.db->scalar(QStringLiteral("select group_concat(status order by codigo) from "
                                             "whatsap_disparo where campanha = 4"));
    }

private slots:
    void initTestCase() {
        QVERIFY(env.dir.isValid());
        env.start(QStringLiteral("campaign_results"));
    }

    // Company 1 logged in; the journal holds one send in doubt of its campaign 4 (Fábio) and
    // one of company 2's (Davi, pending in row 42), which is not company 1's.
    void init() {
        env.freshStart();
        env.db->exec(Fixture);
        QVERIFY(env.dao->Login(QStringLiteral("um"), QStringLiteral("senha1")));
        const QString journal = journaloutcomes::pathFor(*env.dao);
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(journal + suffix);
        DeliveryJournal entries(journal);
        (void)entries.beginSend(4, 40, 6, QStringLiteral("Fábio"), QStringLiteral("11900000006"));
        (void)entries.beginSend(4, 42, 4, QStringLiteral("Davi"), QStringLiteral("11900000004"));
        m_doubtMoment = entries.doubts(4).constFirst().writtenAt.toString(
            QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }

    // Each outcome counted once, by the contact's state; the in-doubt send from the journal;
    // company 2's links and doubt nowhere. The list has every link not sent, in link order.
    void countsAndContactsNotSent() {
        auto window = openWindow();
        QCOMPARE(labelText(*window, "lblTitulo"), QStringLiteral("Campanha 4 - Loja Um"));
        QCOMPARE(labelText(*window, "lblEnviados"), QStringLiteral("2"));
        QCOMPARE(labelText(*window, "lblSemWhatsApp"), QStringLiteral("1"));
        QCOMPARE(labelText(*window, "lblComErro"), QStringLiteral("2"));
        QCOMPARE(labelText(*window, "lblEmDuvida"), QStringLiteral("1"));
        // Every row of the campaign is finished: a dispatch reaches no pending contact.
        QCOMPARE(labelText(*window, "lblPendentes"), QStringLiteral("0"));
        QCOMPARE(labelText(*window, "lblForaDoDisparo"), QStringLiteral("1"));
        QCOMPARE(labelText(*window, "lblContatos"), QStringLiteral("7"));
        // The chart in the words of the labels beside it.
        QCOMPARE(bars(*window), (QStringList{u"Enviados=2"_s, u"Sem WhatsApp=1"_s, u"Inválidos=0"_s,
                                             u"Com erro=2"_s, u"Em dúvida=1"_s, u"Pendentes=0"_s,
                                             u"Fora do disparo=1"_s}));
        QCOMPARE(listed(*window),
                 (QStringList{
                     QStringLiteral("Bruno|11900000002|sem WhatsApp|01/02/2026 10:00:00"),
                     QStringLiteral("Carla; \"C\"|11900000003|com erro|01/02/2026 10:05:00"),
                     QStringLiteral("=Eva|11900000005|fora do disparo|"),
                     QStringLiteral("Fábio|11900000006|em dúvida|") + m_doubtMoment,
                     QStringLiteral("Davi|11900000004|com erro|02/02/2026 11:30:15"),
                 }));
        QVERIFY(child<QPushButton>(window.get(), "btnReabrir")->isEnabled());
    }

    // A contact recorded as sent for a number that already had the campaign is a duplicate
    // among those sent; one given up for a number that cannot be a WhatsApp number is invalid,
    // apart from those with an error, and re-opened with them.
    void duplicatesAndInvalidNumbersApart() {
        env.db->exec(QStringLiteral(
            "insert into whatsap_contatos (codigo, nome, telefone, ativo) values "
            "(9, 'Ivo', '(11) 0000-0001', 'S'), (10, 'Jó', '(20) 3222-4455', 'S');"
            "insert into whatsap_disparo_contatos (disparo, contato, enviado, data, hora) values "
            "(40, 9, 'S', '2026-02-01', '09:30:00'), (40, 10, 'C', '2026-02-01', '10:10:00');"));
        auto window = openWindow();
        QCOMPARE(labelText(*window, "lblEnviados"), QStringLiteral("3"));
        QCOMPARE(labelText(*window, "lblDuplicados"), QStringLiteral("1"));
        QCOMPARE(labelText(*window, "lblInvalidos"), QStringLiteral("1 (1 DDD inexistente)"));
        QCOMPARE(labelText(*window, "lblComErro"), QStringLiteral("2"));
        QCOMPARE(bars(*window), (QStringList{u"Enviados=3"_s, u"Sem WhatsApp=1"_s, u"Inválidos=1"_s,
                                             u"Com erro=2"_s, u"Em dúvida=1"_s, u"Pendentes=0"_s,
                                             u"Fora do disparo=1"_s}));
        QVERIFY(listed(*window).contains(
            QStringLiteral("Jó|(20) 3222-4455|inválido: DDD inexistente|01/02/2026 10:10:00")));
        const NextConfirmation answer(false);
        QTest::mouseClick(child<QPushButton>(window.get(), "btnReabrir"), Qt::LeftButton);
        QVERIFY(answer.taken());
        QVERIFY2(answer.asked().startsWith(
                     QStringLiteral("Reabrir para envio 3 contatos com erro da campanha 4?")),
                 qPrintable(answer.asked()));
    }

    // Text from the database is shown as written: a company name with markup (an image of
    // /dev/zero that would be read without end, bold) is plain text in the title, and a
    // contact's name cannot break its cell into lines nor reorder the row (U+202E).
    void outsideTextIsShownAsWritten() {
        const QString company = QStringLiteral("<img src=\"/dev/zero\">X <b>negrito</b>");
        env.db->exec(QStringLiteral("update cliente set fantasia = '%1' where codigo = 1")
                         .arg(QString(company).replace(QLatin1Char('\''), QStringLiteral("''"))));
        env.db->exec(QStringLiteral("update whatsap_contatos set nome = concat('Bru', char(10), "
                                    "'no', _utf8mb4 x'E280AE', 'ab') where codigo = 2"));
        QVERIFY(env.dao->Login(QStringLiteral("um"), QStringLiteral("senha1")));
        auto window = openWindow();
        const auto* title = child<QLabel>(window.get(), "lblTitulo");
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->text(), QStringLiteral("Campanha 4 - ") + company);
        QCOMPARE(listed(*window).constFirst(),
                 QStringLiteral("Bru no ab|11900000002|sem WhatsApp|01/02/2026 10:00:00"));
        QCOMPARE(child<QLabel>(window.get(), "lblAviso")->textFormat(), Qt::PlainText);
    }

    // Company 2 sees only its own row of campaign 4, its doubt included; a campaign number
    // it does not have is refused.
    void eachCompanySeesItsOwn() {
        QVERIFY(env.dao->Login(QStringLiteral("dois"), QStringLiteral("senha2")));
        auto window = openWindow();
        for (const char* count : {"lblEnviados", "lblSemWhatsApp", "lblComErro", "lblEmDuvida"})
            QCOMPARE(labelText(*window, count), QStringLiteral("1"));
        QCOMPARE(labelText(*window, "lblContatos"), QStringLiteral("4"));
        QCOMPARE(listed(*window).size(), 3);
        CampaignResultsWindow other(*env.dao, 9, nullptr);
        try {
            other.load();
            QFAIL("campaign 9 of company 1 shown to company 2");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("A campanha 9 não existe para esta empresa."));
        }
    }

    // After the confirmation, which names how many: the errored links of active contacts are
    // pending again (no outcome time) and the finished campaign active again; the inactive
    // contact's link and company 2's stay. Cancelled: nothing changes.
    void reopenErroredContacts_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void reopenErroredContacts() {
        QFETCH(bool, confirmed);
        auto window = openWindow();
        const QString before = links();
        const NextConfirmation answer(confirmed);
        QTest::mouseClick(child<QPushButton>(window.get(), "btnReabrir"), Qt::LeftButton);
        QVERIFY(answer.taken());
        QVERIFY2(answer.asked().startsWith(
                     QStringLiteral("Reabrir para envio 2 contatos com erro da campanha 4?")),
                 qPrintable(answer.asked()));
        if (!confirmed) {
            QCOMPARE(links(), before);
            QCOMPARE(statuses(), QStringLiteral("E,E,E"));
            QCOMPARE(labelText(*window, "lblAviso"), QString());
            return;
        }
        QCOMPARE(links(QStringLiteral("disparo in (40, 41)")),
                 QStringLiteral("40|1|S|2026-02-01|09:00:00\n40|2|C|2026-02-01|10:00:00\n"
                                "40|3|N|-|-\n40|5|N|-|-\n40|6|N|-|-\n"
                                "41|4|N|-|-\n41|7|S|2026-02-02|11:31:00"));
        QCOMPARE(links(QStringLiteral("disparo = 42")),
                 QStringLiteral("42|3|C|2026-02-03|08:00:00\n42|4|N|-|-\n"
                                "42|5|S|2026-02-03|08:02:00\n42|8|C|2026-02-03|08:01:00"));
        QCOMPARE(statuses(), QStringLiteral("A,A,E"));
        // The window shows the campaign as it is now.
        QCOMPARE(labelText(*window, "lblComErro"), QStringLiteral("0"));
        // Active again: the errored two and Eva pending, Fábio still in doubt.
        QCOMPARE(labelText(*window, "lblPendentes"), QStringLiteral("3"));
        QCOMPARE(labelText(*window, "lblEmDuvida"), QStringLiteral("1"));
        QCOMPARE(labelText(*window, "lblForaDoDisparo"), QStringLiteral("0"));
        QVERIFY(!child<QPushButton>(window.get(), "btnReabrir")->isEnabled());
        QVERIFY(labelText(*window, "lblAviso").startsWith(QStringLiteral("2 contatos reabertos")));
    }

    // While a run of this process holds the campaign (the server would give its lock again to
    // the same connection), nothing is re-opened and the error says why.
    void reopenRefusedWhileTheCampaignRuns() {
        auto window = openWindow();
        const QString before = links();
        CampaignLock run(env.dao->con, 1, 4);
        QVERIFY(run.acquire());
        NextAnswers answerer;
        const NextConfirmation answer(true);
        QTest::mouseClick(child<QPushButton>(window.get(), "btnReabrir"), Qt::LeftButton);
        QVERIFY(answer.taken());
        QCOMPARE(answerer.texts(),
                 QStringList{QStringLiteral("A campanha 4 está sendo disparada; nada foi reaberto. "
                                            "Espere o disparo terminar ou pause-o (Parar serviço) "
                                            "e tente de novo.")});
        QCOMPARE(links(), before);
        QCOMPARE(statuses(), QStringLiteral("E,E,E"));
    }

    // The file holds the bytes kestrova-cli writes for the same campaign and login, and is the
    // user's alone; a cancelled file dialog writes nothing.
    void exportWritesTheCliSpreadsheet() {
        const QString path = env.dir.filePath(QStringLiteral("campanha.csv"));
        QFile::remove(path);
        auto window = openWindow();
        {
            const NextFileName cancel(std::nullopt);
            QTest::mouseClick(child<QPushButton>(window.get(), "btnExportar"), Qt::LeftButton);
            QVERIFY(cancel.taken());
            QVERIFY(!QFile::exists(path));
        }
        const NextFileName answer(path);
        QTest::mouseClick(child<QPushButton>(window.get(), "btnExportar"), Qt::LeftButton);
        QVERIFY(answer.taken());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(labelText(*window, "lblAviso"),
                 QStringLiteral("Planilha gravada em %1.").arg(path));

        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           env.dir.filePath(QStringLiteral("cfg")));
        cli.setProcessEnvironment(environment);
        cli.start(QStringLiteral(KESTROVA_CLI),
                  {QStringLiteral("--ini"), env.iniPath(), QStringLiteral("--user"),
                   QStringLiteral("um"), QStringLiteral("--password-stdin"),
                   QStringLiteral("report"), QStringLiteral("4"), QStringLiteral("--csv"),
                   QStringLiteral("--planilha")});
        QVERIFY(cli.waitForStarted());
        cli.write("senha1\n");
        cli.closeWriteChannel();
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        const QByteArray printed = cli.readAllStandardOutput();
        QVERIFY(printed.contains("'=Eva"));
        QVERIFY(!printed.contains("Helena"));
        QCOMPARE(written, printed);
    }

    // A long list is read as it is scrolled: the window opens with a part of it, and shows
    // every contact not sent, in link order, once scrolled to its end. Closed, it opens again.
    void aLongListReadsOnAsItIsScrolled() {
        env.db->exec(QStringLiteral(
            "insert into whatsap_contatos (codigo, nome, telefone, ativo) select seq, "
            "concat('Contato ', seq), concat('119', lpad(seq, 8, '0')), 'S' from seq_100_to_1333;"
            "insert into whatsap_disparo_contatos (disparo, contato, enviado) select 41, seq, 'N' "
            "from seq_100_to_1333"));
        const int total = 5 + 1234;
        QWidget parent;
        parent.show();
        for (int opening = 1; opening <= 2; ++opening) {
            const QPointer<CampaignResultsWindow> window = openCampaignResults(parent, *env.dao, 4);
            QVERIFY(window);
            auto* table = child<QTableView>(window.data(), "naoEnviados");
            const QAbstractItemModel* model = table->model();
            QVERIFY2(model->rowCount() > 0 && model->rowCount() < total,
                     qPrintable(QString::number(model->rowCount())));
            QDeadlineTimer deadline(30000);
            while (model->rowCount() < total && !deadline.hasExpired()) {
                table->scrollToBottom();
                QTest::qWait(1);
            }
            QCOMPARE(model->rowCount(), total);
            QVERIFY(!model->canFetchMore({}));
            QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Bruno"));
            QCOMPARE(model->index(5, 0).data().toString(), QStringLiteral("Contato 100"));
            QCOMPARE(model->index(total - 1, 0).data().toString(), QStringLiteral("Contato 1333"));
            // The campaign's rows are finished: no dispatch reaches its pending links.
            QCOMPARE(model->index(total - 1, 2).data().toString(),
                     QStringLiteral("fora do disparo"));
            window->close();
            QTRY_VERIFY(window.isNull());
        }
    }

    // The menu item opens the chosen campaign's window beside the main window; without a
    // chosen campaign it says so and opens nothing.
    void openedFromTheMenu_data() {
        QTest::addColumn<int>("campanha");
        QTest::newRow("chosen") << 4;
        QTest::newRow("none chosen") << 0;
    }
    void openedFromTheMenu() {
        QFETCH(int, campanha);
        NoDesktopNotifier notifier;
        TfrmPrincipal principal(*env.dao, notifier);
        principal.show();
        env.dao->disparo_atual = campanha;
        NextAnswers answerer;
        QAction* item = nullptr;
        for (QAction* action : child<QMenu>(&principal, "Menu1")->actions())
            if (action->text() == QStringLiteral("Resultados da campanha"))
                item = action;
        QVERIFY(item);
        item->trigger();
        const auto windows = principal.findChildren<CampaignResultsWindow*>();
        if (campanha == 0) {
            QVERIFY(windows.isEmpty());
            QCOMPARE(answerer.texts(),
                     QStringList{QStringLiteral("Nenhuma campanha escolhida. Escolha uma na aba "
                                                "Campanhas da Configuração para ver os "
                                                "resultados.")});
        } else {
            QCOMPARE(windows.size(), 1);
            QCOMPARE(windows.constFirst()->campanha(), 4);
            QVERIFY(windows.constFirst()->isVisible());
            QVERIFY(!windows.constFirst()->isModal());
            QVERIFY(answerer.texts().isEmpty());
        }
        principal._pausar = true;
    }

    // A double-click on a campaign of the Campanhas tab opens that campaign's window.
    void openedByADoubleClickOnACampaign() {
        NextAnswers answerer;
        auto form = env.makeForm();
        form->show();
        child<QTabWidget>(form.get(), "PageControl")->setCurrentIndex(2);
        auto* grid = child<QTableView>(form.get(), "DBGrid2");
        int row = -1;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 2).data().toInt() == 41)
                row = r;
        QVERIFY(row >= 0);
        const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        const auto windows = form->findChildren<CampaignResultsWindow*>();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows.constFirst()->campanha(), 4);
        QCOMPARE(labelText(*windows.constFirst(), "lblEnviados"), QStringLiteral("2"));
        QVERIFY(answerer.texts().isEmpty());
    }
};

QTEST_MAIN(TstCampaignResults)
#include "tst_campaign_results.moc"
