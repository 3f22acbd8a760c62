// What a dispatch promises when things go wrong, against the real MariaDB and the gateway
// simulator: one run per campaign, verdicts kept in the journal until the database takes
// them, contacts in doubt never resent without a say, and no campaign finished that is not.
#include "DispatchFixture.h"
#include "dispatch/CampaignLock.h"
#include "dispatch/JournalOutcomes.h"
#include "dispatch/PendingContacts.h"
#include "dispatch/VerdictRecord.h"
#include "storage/DeliveryJournal.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <ctime>
#include <sys/stat.h>

namespace {

// A connection of another program to the test database, to hold locks against the run.
class OtherSession {
public:
    explicit OtherSession(const TestDb& db) {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name());
        d.setHostName(db.host());
        d.setPort(db.port());
        d.setDatabaseName(db.name());
        d.setUserName(TestDb::user());
        d.setPassword(TestDb::password());
        ok = d.open();
    }
    ~OtherSession() {
        QSqlDatabase::database(name(), false).close();
        QSqlDatabase::removeDatabase(name());
    }
    OtherSession(const OtherSession&) = delete;
    OtherSession& operator=(const OtherSession&) = delete;

    QString exec(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name(), false));
        if (!q.exec(sql))
            return q.lastError().text();
        return q.next() ? q.value(0).toString() : QString();
    }

    bool ok = false;

private:
    static QString name() { return QStringLiteral("other-session"); }
};

} // namespace

class TstDelivery : public DispatchFixture {
    Q_OBJECT

    QString journalPath() const { return journaloutcomes::pathFor(*m_dao); }

private slots:
    void initTestCase() { setUpSuite(QStringLiteral("delivery")); }
    void init() {
        m_db->writeIni(m_dir.filePath(QStringLiteral("ERP.INI"))); // as the suite's own user
        setUpCase();
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(journalPath() + suffix);
    }
    void cleanup() {
        qunsetenv("KESTROVA_DB_TIMEOUT");
        qunsetenv("KESTROVA_DB_OUTAGE");
    }

    // Another connection holds the campaign: the run is refused before anything is sent; when
    // it lets go, the run goes.
    void aSecondRunOfTheCampaignIsRefused() {
        seed(1, numbered(2));
        OtherSession other(*m_db);
        QVERIFY(other.ok);
        const QString lock = CampaignLock::nameFor(m_db->name(), 1, 5);
        QCOMPARE(other.exec(QStringLiteral("SELECT GET_LOCK('%1', 0)").arg(lock)),
                 QStringLiteral("1"));
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Refused);
        const QString why = QStringLiteral(
            "A campanha 5 já está sendo disparada em outro processo ou computador. Espere esse "
            "disparo terminar ou pause-o antes de iniciar outro.");
        QCOMPARE(m_sink.messages, QStringList{why});
        QCOMPARE(m_engine->message(), why);
        QVERIFY(sent().isEmpty());

        QCOMPARE(other.exec(QStringLiteral("SELECT RELEASE_LOCK('%1')").arg(lock)),
                 QStringLiteral("1"));
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(sent().size(), 2);
        // The run let the lock go.
        QCOMPARE(other.exec(QStringLiteral("SELECT IS_FREE_LOCK('%1')").arg(lock)),
                 QStringLiteral("1"));
    }

    // Company 2 numbers a campaign 5 of its own: a run of company 1 sends, records and
    // finishes only company 1's, leaves company 2's doubts alone and is not held by company
    // 2's lock; a number only company 2 has is refused.
    void aCampaignNumberIsTheCompanysOwn() {
        seed(1, numbered(2));
        m_db->exec(QStringLiteral(
            "insert into cliente (codigo, fantasia, usuario, senha, fone_whatsap) values (2, "
            "'Outra', 'outra', md5('outra'), '11911112222');"
            "insert into whatsap_disparo (codigo, campanha, titulo, texto, status, empresa) values "
            "(500, 5, 'Da outra', 'x', 'A', 2), (501, 8, 'Só da outra', 'x', 'A', 2);"
            "insert into whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) values (50, "
            "'Dela', '11 5555-0050', 'S', 'S'), (51, 'Dúvida dela', '11 5555-0051', 'S', 'S');"
            "insert into whatsap_disparo_contatos (disparo, contato, enviado) values (500, 50, "
            "'N'), (500, 51, 'N'), (501, 50, 'N');"));
        {
            DeliveryJournal journal(journalPath());
            (void)journal.beginSend(5, 500, 51, QStringLiteral("Dúvida dela"),
                                    QStringLiteral("11 5555-0051"));
        }
        // Not company 1's doubt, in its report either.
        QVERIFY(journaloutcomes::doubts(*m_dao, 5).isEmpty());
        OtherSession other(*m_db);
        QVERIFY(other.ok);
        QCOMPARE(other.exec(QStringLiteral("SELECT GET_LOCK('%1', 0)")
                                .arg(CampaignLock::nameFor(m_db->name(), 2, 5))),
                 QStringLiteral("1"));

        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QVERIFY(m_sink.doubtQuestions.isEmpty());
        QCOMPARE(requestsPerNumber(), (QMap<QString, int>{{QStringLiteral("1155551001"), 1},
                                                          {QStringLiteral("1155551002"), 1}}));
        for (const Sent& s : sent())
            QVERIFY2(s.texto.contains(QStringLiteral("*Título 1*")), qPrintable(s.texto));
        QCOMPARE(m_db->rows(QStringLiteral("select campanha, empresa, status from whatsap_disparo "
                                           "where campanha in (5, 8) order by codigo")),
                 QStringLiteral("5|1|E\n5|2|A\n8|2|A"));
        QCOMPARE(m_db->rows(QStringLiteral("select d.disparo, d.contato, d.enviado, c.ativo, "
                                           "c.id_whatsap from whatsap_disparo_contatos d join "
                                           "whatsap_contatos c on c.codigo = d.contato where "
                                           "d.disparo >= 500 order by 1, 2")),
                 QStringLiteral("500|50|N|S|NULL\n500|51|N|S|NULL\n501|50|N|S|NULL"));
        QCOMPARE(DeliveryJournal(journalPath()).doubts(5).size(), 1);

        m_sink = RecorderSink{};
        QCOMPARE(m_engine->run(request(8)), DispatchOutcome::Refused);
        QCOMPARE(m_sink.messages,
                 QStringList{QStringLiteral("A campanha 8 não existe para esta empresa.")});
        QCOMPARE(sent().size(), 2);
    }

    // Sends in doubt that need no decision any more leave the journal (with the names and
    // phones they keep) when the program or a run starts: the contact was recorded meanwhile,
    // the campaign finished, the link is gone. One still pending stays until answered.
    void settledDoubtsLeaveTheJournal() {
        seed(1, numbered(2));
        m_db->exec(QStringLiteral(
            "update whatsap_disparo_contatos set enviado = 'S' where contato = 1;"
            "insert into whatsap_contatos (codigo, nome, telefone) values (60, 'F', '1');"
            "insert into whatsap_disparo_contatos (disparo, contato, enviado) values (200, 60, "
            "'N');"
            "update whatsap_disparo set status = 'E' where campanha = 6;"));
        const auto doubtsLeft = [this] {
            QList<qint32> contacts;
            for (const JournalEntry& entry : DeliveryJournal(journalPath()).doubts())
                contacts << entry.contato;
            return contacts;
        };
        {
            DeliveryJournal journal(journalPath());
            (void)journal.beginSend(5, 100, 1, QStringLiteral("C1"), QStringLiteral("1"));
            (void)journal.beginSend(5, 100, 2, QStringLiteral("C2"), QStringLiteral("2"));
            (void)journal.beginSend(6, 200, 60, QStringLiteral("F"), QStringLiteral("1"));
            (void)journal.beginSend(5, 100, 99, QStringLiteral("Gone"), QStringLiteral("1"));
        }
        QCOMPARE(journaloutcomes::applyAtStart(*m_dao), 0);
        QCOMPARE(doubtsLeft(), QList<qint32>{2});

        // A run of campaign 5 drops campaign 6's as well.
        (void)DeliveryJournal(journalPath())
            .beginSend(6, 200, 60, QStringLiteral("F"), QStringLiteral("1"));
        m_sink.doubtChoice = DoubtChoice::Resend;
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QVERIFY(doubtsLeft().isEmpty());
    }

    // The journal keeps names and phone numbers: the folders it makes and its files (with
    // SQLite's -wal and -shm) are the user's alone whatever the umask, also a journal found
    // open to others.
    void theJournalIsTheUsersAlone() {
        const mode_t oldMask = ::umask(022);
        const auto restoreMask = qScopeGuard([oldMask] { ::umask(oldMask); });
        const QString base = m_dir.filePath(QStringLiteral("dados"));
        const QString path = base + QStringLiteral("/kestrova/envios.sqlite");
        const auto modeOf = [](const QString& file) {
            struct stat st {};
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777
                                                                         : mode_t(0);
        };
        const QStringList files{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
        {
            DeliveryJournal journal(path);
            (void)journal.beginSend(5, 100, 1, QStringLiteral("Ana"), QStringLiteral("1"));
            QCOMPARE(modeOf(base), mode_t(0700));
            QCOMPARE(modeOf(base + QStringLiteral("/kestrova")), mode_t(0700));
            for (const QString& file : files)
                QCOMPARE(modeOf(file), mode_t(0600));
        }
        for (const QString& file : files)
            if (QFile::exists(file))
                QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ReadGroup | QFile::ReadOther));
        DeliveryJournal journal(path);
        QCOMPARE(journal.doubts(5).size(), 1);
        for (const QString& file : files)
            QCOMPARE(modeOf(file), mode_t(0600));
    }

    // The contacts come a page at a time (here two), by message row and then by contact: one
    // recorded elsewhere after the run started (by hand, on another computer) is not sent when
    // its page comes, in the row being sent or a later one; one the web system adds further on
    // is. None comes twice, and the message rows rotate over the whole run.
    void pagesReadWhatIsPendingNow() {
        qputenv("KESTROVA_CONTACT_PAGE", "2");
        const auto wholePages = qScopeGuard([] { qunsetenv("KESTROVA_CONTACT_PAGE"); });
        QVector<Contact> contacts = numbered(7);
        for (int i = 0; i < 4; ++i)
            contacts[i].disparo = 101;
        seed(2, contacts);
        const QStringList order = messageOrder();
        OtherSession other(*m_db);
        QVERIFY(other.ok);
        m_sink.onWait = [&other](RecorderSink& s) {
            if (s.progress != 1)
                return;
            (void)other.exec(QStringLiteral(
                "update whatsap_disparo_contatos set enviado = 'S' where contato in (3, 7);"));
            (void)other.exec(QStringLiteral(
                "insert into whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) values "
                "(8, 'C8', '11 5555-1008', 'S', 'S'), (9, 'C9', '11 5555-1009', 'S', 'S')"));
            (void)other.exec(QStringLiteral("insert into whatsap_disparo_contatos (disparo, "
                                            "contato, enviado) values (101, 8, 'N'), (100, 9, "
                                            "'N')"));
        };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(m_sink.pendingCount, 7);
        QStringList numbers;
        const QList<Sent> s = sent();
        for (int k = 0; k < s.size(); ++k) {
            numbers << s[k].para;
            QVERIFY2(s[k].texto.contains(QStringLiteral("*%1*").arg(order[k % 2])),
                     qPrintable(s[k].texto));
        }
        QCOMPARE(numbers, (QStringList{QStringLiteral("1155551005"), QStringLiteral("1155551006"),
                                       QStringLiteral("1155551009"), QStringLiteral("1155551001"),
                                       QStringLiteral("1155551002"), QStringLiteral("1155551004"),
                                       QStringLiteral("1155551008")}));
        QCOMPARE(m_engine->counts().sent, 7);
        QCOMPARE(m_sink.progress, 7);
    }

    // Read again from the server (after a reconnect, say), the pages go on after the last
    // contact passed: one recorded meanwhile is left out, also from the page that was held, and
    // none comes twice.
    void pagesReadAgainGoOnFromThePosition() {
        qputenv("KESTROVA_CONTACT_PAGE", "2");
        const auto wholePages = qScopeGuard([] { qunsetenv("KESTROVA_CONTACT_PAGE"); });
        seed(1, numbered(5));
        PendingContacts contacts(m_dao->con, campaign());
        QStringList walked;
        QVERIFY(!contacts.atEnd());
        walked << contacts.current().nome;
        contacts.next();
        m_db->exec(QStringLiteral(
            "update whatsap_disparo_contatos set enviado = 'S' where contato in (2, 4)"));
        contacts.reread();
        for (; !contacts.atEnd(); contacts.next())
            walked << contacts.current().nome;
        QCOMPARE(walked,
                 (QStringList{QStringLiteral("C1"), QStringLiteral("C3"), QStringLiteral("C5")}));
        QVERIFY(!contacts.isPending(100, 2));
        QVERIFY(contacts.isPending(100, 3));
        QVERIFY(!contacts.isPending(200, 3)); // not a link of the campaign
    }

    // A database account that may hold one session only: the pending count, which a run makes
    // on a connection of its own, is made on the run's.
    void aCompanyWithOneSessionIsCountedOnTheRunsConnection() {
        seed(1, numbered(3));
        const TestUser single(*m_db, QStringLiteral("sessao_unica"),
                              {QStringLiteral("GRANT ALL ON %2.* TO %1"),
                               QStringLiteral("ALTER USER %1 WITH MAX_USER_CONNECTIONS 1")});
        m_db->writeIni(m_dir.filePath(QStringLiteral("ERP.INI")), single.name(), single.password());
        setUpCase();
        QVERIFY(m_dao->Login(QStringLiteral("demo"), QStringLiteral("demo")));
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(m_sink.pendingCount, 3);
        QCOMPARE(m_sink.progressMax, 3);
        QCOMPARE(m_sink.progress, 3);
        QCOMPARE(sent().size(), 3);
    }

    // A verdict goes in with the number it went to; one without a number (never sent to)
    // leaves the contact's stored number alone.
    void aVerdictCarriesItsNumber() {
        seed(1, numbered(2));
        m_db->exec(QStringLiteral("update whatsap_contatos set id_whatsap = 'antigo'"));
        recordVerdict(m_dao->con,
                      VerdictRecord::now(m_dao->codigo_cliente, 100, 1,
                                         QStringLiteral("1155551001"), QStringLiteral("S"), false));
        recordVerdict(m_dao->con, VerdictRecord::now(m_dao->codigo_cliente, 100, 2, QString(),
                                                     QStringLiteral("C"), true));
        QCOMPARE(links(), QStringLiteral("C1|S|S|1155551001|1\nC2|C|N|antigo|1"));
    }

    void aCampaignWithoutAnActiveMessageSendsNothing() {
        seed(2, numbered(2));
        m_db->exec(QStringLiteral("update whatsap_disparo set status = 'U' where campanha = 5"));
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Refused);
        QCOMPARE(m_sink.messages,
                 QStringList{QStringLiteral("A campanha 5 não tem mensagem ativa para enviar.")});
        QVERIFY(sent().isEmpty());
        QCOMPARE(links(), QStringLiteral("C1|N|S|NULL|0\nC2|N|S|NULL|0"));
    }

    // Text written by the company's earlier programs is Windows-1252, and UTF-8 text edited
    // by them may carry a Windows-1252 byte; either goes out right.
    void legacyMessageTextGoesOutRight_data() {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("Windows-1252")
            << QStringLiteral("50726F6D6FE7E36F2080") << QStringLiteral("*Promoção €*");
        QTest::newRow("UTF-8 with one Windows-1252 byte")
            << QStringLiteral("50726F6D6FC3A7C3A36F20F09F918520E9")
            << QStringLiteral("*Promoção 👅 é*");
    }
    void legacyMessageTextGoesOutRight() {
        QFETCH(QString, bytes);
        QFETCH(QString, text);
        seed(1, numbered(1));
        m_db->exec(QStringLiteral("update whatsap_disparo set texto = X'%1' where codigo = 100")
                       .arg(bytes));
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(sent().size(), 1);
        QVERIFY2(sent()[0].texto.contains(text), qPrintable(sent()[0].texto));
    }

    // A send whose answer never came back (here: written to the journal by a run that died)
    // is named, and handled as the user says.
    void contactsInDoubtAreHandledAsTheUserSays_data() {
        QTest::addColumn<DoubtChoice>("choice");
        QTest::addColumn<int>("requestsForC2");
        QTest::addColumn<QString>("c2");
        QTest::addColumn<DispatchOutcome>("outcome");
        QTest::newRow("left out") << DoubtChoice::Skip << 0 << QStringLiteral("C2|N|S|NULL|0")
                                  << DispatchOutcome::EndedWithPending;
        QTest::newRow("resent") << DoubtChoice::Resend << 1 << QStringLiteral("C2|S|S|1155551002|1")
                                << DispatchOutcome::Completed;
        // With the number the request went to.
        QTest::newRow("recorded as sent")
            << DoubtChoice::MarkSent << 0 << QStringLiteral("C2|S|S|1155551002|1")
            << DispatchOutcome::Completed;
    }
    void contactsInDoubtAreHandledAsTheUserSays() {
        QFETCH(DoubtChoice, choice);
        QFETCH(int, requestsForC2);
        QFETCH(QString, c2);
        QFETCH(DispatchOutcome, outcome);
        seed(1, numbered(3));
        {
            DeliveryJournal journal(journalPath());
            (void)journal.beginSend(5, 100, 2, QStringLiteral("C2"),
                                    QStringLiteral("11 5555-1002"));
            // A doubt of a contact recorded meanwhile (elsewhere) is no doubt.
            (void)journal.beginSend(5, 100, 9, QStringLiteral("Gone"), QStringLiteral("1"));
        }
        m_sink.doubtChoice = choice;
        QCOMPARE(m_engine->run(request()), outcome);
        QCOMPARE(m_sink.doubtQuestions, QList<QStringList>{{QStringLiteral("C2[11 5555-1002]")}});
        QCOMPARE(requestsPerNumber().value(QStringLiteral("1155551002")), requestsForC2);
        QCOMPARE(requestsPerNumber().value(QStringLiteral("1155551001")), 1);
        QCOMPARE(links().split(QLatin1Char('\n')).value(1), c2);
        QCOMPARE(status(5),
                 outcome == DispatchOutcome::Completed ? QStringLiteral("E") : QStringLiteral("A"));
        // Left out, it stays in doubt for the next run; otherwise it is settled.
        QCOMPARE(DeliveryJournal(journalPath()).doubts(5).size(),
                 choice == DoubtChoice::Skip ? 1 : 0);
        QCOMPARE(journaloutcomes::doubts(*m_dao, 5).size(), choice == DoubtChoice::Skip ? 1 : 0);
    }

    // A contact left in doubt and resent at the user's say goes with the key of its first
    // request, which no other contact's request carries: the gateway can tell the repeat.
    void aResendCarriesTheSameKey() {
        seed(1, numbered(2));
        startSim({QStringLiteral("--drop-send"), QStringLiteral("1155551002")});
        QCOMPARE(m_engine->run(request()), DispatchOutcome::EndedWithPending);
        const auto keyOf = [this](const QString& para) {
            for (const QJsonObject& r : m_sim->requests())
                if (r.value(QStringLiteral("body")).toString().contains(para))
                    return r.value(QStringLiteral("idempotencyKey")).toString();
            return QString();
        };
        const QString first = keyOf(QStringLiteral("1155551002"));
        QVERIFY(!first.isEmpty());
        QVERIFY(first != keyOf(QStringLiteral("1155551001")));

        startSim();
        m_sink = RecorderSink{};
        m_sink.doubtChoice = DoubtChoice::Resend;
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(sent().size(), 1);
        QCOMPARE(keyOf(QStringLiteral("1155551002")), first);
    }

    // A contact added to the campaign while the run waits after its last one is sent before
    // the campaign is marked finished.
    void aContactAddedMeanwhileIsSentBeforeTheEnd() {
        seed(1, numbered(2));
        m_sink.onWait = [this](RecorderSink& s) {
            if (s.progress == 2)
                m_db->exec(QStringLiteral(
                    "insert into whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) "
                    "values (3, 'C3', '11 5555-1003', 'S', 'S');"
                    "insert into whatsap_disparo_contatos (disparo, contato, enviado) "
                    "values (100, 3, 'N')"));
        };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(requestsPerNumber(), (QMap<QString, int>{{QStringLiteral("1155551001"), 1},
                                                          {QStringLiteral("1155551002"), 1},
                                                          {QStringLiteral("1155551003"), 1}}));
        QCOMPARE(status(5), QStringLiteral("E"));
        QCOMPARE(m_engine->counts().contacts, 3);
    }

    // The database stops answering after a send went out: the verdict stays in the journal,
    // the run pauses itself, and the next run records it first and sends nobody twice.
    void aVerdictTheDatabaseCouldNotTakeIsRecordedLater() {
        qputenv("KESTROVA_DB_TIMEOUT", "2");
        qputenv("KESTROVA_DB_OUTAGE", "2");
        seed(1, numbered(3));
        OtherSession other(*m_db);
        QVERIFY(other.ok);
        // Read but not written: the next contact's number is recorded, its verdict is not.
        m_sink.onWait = [&other](RecorderSink& s) {
            if (s.progress == 1)
                (void)other.exec(QStringLiteral("LOCK TABLES whatsap_disparo_contatos READ"));
        };
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Stopped);
        QCOMPARE(m_sink.messages.size(), 1);
        QVERIFY2(m_sink.messages[0].startsWith(QStringLiteral("O banco de dados não respondeu")),
                 qPrintable(m_sink.messages[0]));
        QCOMPARE(sent().size(), 2);
        QCOMPARE(DeliveryJournal(journalPath()).outcomes().size(), 1);

        (void)other.exec(QStringLiteral("UNLOCK TABLES"));
        m_sink = RecorderSink{};
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(requestsPerNumber(), (QMap<QString, int>{{QStringLiteral("1155551001"), 1},
                                                          {QStringLiteral("1155551002"), 1},
                                                          {QStringLiteral("1155551003"), 1}}));
        QCOMPARE(m_db->scalar(QStringLiteral(
                     "select count(*) from whatsap_disparo_contatos where enviado = 'S'")),
                 QStringLiteral("3"));
        QVERIFY(DeliveryJournal(journalPath()).outcomes().isEmpty());
        QCOMPARE(status(5), QStringLiteral("E"));
    }

    // A user who may not record outcomes nor finish the campaign (SELECT only on
    // whatsap_disparo_contatos and whatsap_disparo): the run sends nobody and names both
    // GRANTs at once, not as a database that did not answer; with one of them given it names
    // the other; with both the run completes, each contact sent once.
    void aUserWhoCannotRecordSendsNothing() {
        seed(1, numbered(3));
        const TestUser restricted(
            *m_db, QStringLiteral("restrito"),
            TestUser::readOnlyOn(*m_db, QStringList{QStringLiteral("whatsap_disparo_contatos"),
                                                    QStringLiteral("whatsap_disparo")}));
        m_db->writeIni(m_dir.filePath(QStringLiteral("ERP.INI")), restricted.name(),
                       restricted.password());
        setUpCase();
        QVERIFY(m_dao->Login(QStringLiteral("demo"), QStringLiteral("demo")));
        const auto grant = [&](const QString& table) {
            return QStringLiteral("peça ao administrador do banco: GRANT UPDATE ON `%1`.`%2` TO "
                                  "%3.")
                .arg(m_db->name(), table, restricted.account());
        };
        const QString links = grant(QStringLiteral("whatsap_disparo_contatos"));
        const QString campaigns = grant(QStringLiteral("whatsap_disparo"));

        QCOMPARE(m_engine->run(request()), DispatchOutcome::Refused);
        QCOMPARE(m_sink.messages.size(), 1);
        QString why = m_sink.messages[0];
        QVERIFY2(why.startsWith(QStringLiteral("Nada foi enviado")) && why.contains(links) &&
                     why.contains(campaigns) && !why.contains(QStringLiteral("não respondeu")) &&
                     !why.contains(QStringLiteral("Mensagem do MySQL")),
                 qPrintable(why));
        QVERIFY(sent().isEmpty());

        m_db->exec(QStringLiteral("GRANT UPDATE ON `%1`.whatsap_disparo_contatos TO %2")
                       .arg(m_db->name(), restricted.account()));
        m_sink = RecorderSink{};
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Refused);
        why = m_sink.messages.value(0);
        QVERIFY2(!why.contains(links) && why.contains(campaigns), qPrintable(why));
        QVERIFY(sent().isEmpty());

        m_db->exec(QStringLiteral("GRANT UPDATE ON `%1`.whatsap_disparo TO %2")
                       .arg(m_db->name(), restricted.account()));
        m_sink = RecorderSink{};
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Completed);
        QCOMPARE(requestsPerNumber(), (QMap<QString, int>{{QStringLiteral("1155551001"), 1},
                                                          {QStringLiteral("1155551002"), 1},
                                                          {QStringLiteral("1155551003"), 1}}));
        QCOMPARE(status(5), QStringLiteral("E"));
    }

    // A campaign whose contacts all have their outcome but whose end was never recorded (the
    // user could not write it then) is finished by the next run, which sends nobody; one
    // with a send in doubt is not.
    void aCampaignLeftUnfinishedIsFinished() {
        seed(1, numbered(2));
        // Campaign 6 has a send in doubt to C1, out of reach now (inactive).
        m_db->exec(QStringLiteral("update whatsap_disparo_contatos set enviado = 'S';"
                                  "insert into whatsap_disparo_contatos (disparo, contato, "
                                  "enviado) values (200, 2, 'S'), (200, 1, 'N');"
                                  "update whatsap_contatos set ativo = 'N' where codigo = 1"));
        (void)DeliveryJournal(journalPath())
            .beginSend(6, 200, 1, QStringLiteral("C1"), QStringLiteral("11 5555-1001"));
        QCOMPARE(m_engine->run(request(6)), DispatchOutcome::NothingToSend);
        QCOMPARE(status(6), QStringLiteral("A"));

        m_sink = RecorderSink{};
        QCOMPARE(m_engine->run(request()), DispatchOutcome::NothingToSend);
        QCOMPARE(status(5), QStringLiteral("E"));
        QVERIFY2(m_sink.notifications.value(0).contains(QStringLiteral("foi encerrada")),
                 qPrintable(m_sink.notifications.value(0)));
        QVERIFY(sent().isEmpty());
    }

    // Half the sends go unanswered, alternating with good ones: never five in a row, but the
    // run pauses itself at its fifth contact in doubt, before the sixth could be lost.
    void inDoubtStaysBounded() {
        seed(1, numbered(12));
        QStringList dropped;
        for (int i = 1; i <= 11; i += 2)
            dropped << QStringLiteral("--drop-send") << QStringLiteral("115555%1").arg(1000 + i);
        startSim(dropped);
        QCOMPARE(m_engine->run(request()), DispatchOutcome::Stopped);
        QVERIFY2(m_engine->message().startsWith(
                     QStringLiteral("5 contatos deste disparo ficaram em dúvida")),
                 qPrintable(m_engine->message()));
        QCOMPARE(sent().size(), 9);
        QCOMPARE(DeliveryJournal(journalPath()).doubts(5).size(), 5);
    }

    void aRunNeverSendsFromAStaleView_data() {
        QTest::addColumn<bool>("finished");
        QTest::newRow("the other run finished the campaign") << true;
        QTest::newRow("the other run paused") << false;
    }

    // The run's session drops while it waits after its first contact (the server ended it),
    // and another run takes the campaign meanwhile and sends contacts 2 and 3. The first run
    // takes the lock again and reads the campaign anew before its next send: it sends neither
    // again, and ends saying so when the other finished the campaign, or goes on with the
    // rest when it did not.
    void aRunNeverSendsFromAStaleView() {
        QFETCH(bool, finished);
        seed(1, numbered(5));
        RecorderSink otherSink;
        bool tookOver = false;
        m_sink.onWait = [&](RecorderSink&) {
            if (tookOver)
                return;
            tookOver = true;
            OtherSession killer(*m_db);
            QSqlQuery id = m_dao->con.execute(QStringLiteral("SELECT CONNECTION_ID()"), {}, true);
            QVERIFY(id.next());
            (void)killer.exec(QStringLiteral("KILL CONNECTION %1").arg(id.value(0).toLongLong()));
            // The other run, with a connection of its own, pauses after contact 3 unless it
            // goes to the end.
            TBotDAO otherDao(m_dir.filePath(QStringLiteral("ERP.INI")), *m_protector,
                             TBotDAO::MessageFn{});
            QVERIFY(otherDao.Login(QStringLiteral("demo"), QStringLiteral("demo")));
            GatewayClient client(otherDao.ini(), HttpLimits{2s, 2s});
            // Contact 1 is the first run's, recorded already; the other run starts at 2.
            otherSink.onWait = [finished](RecorderSink& s) {
                s.pausar = !finished && s.progress >= 2;
            };
            DispatchEngine other(dataOf(otherDao), otherSink, gatewaysender::of(client));
            const DispatchOutcome outcome = other.run(requestOf(otherDao, 5));
            QCOMPARE(outcome, finished ? DispatchOutcome::Completed : DispatchOutcome::Paused);
            // The recorder's wait takes no time: it lasts here as a wait does, past the moment
            // in which the run trusts its session's last answer.
            QThread::msleep(CampaignLock::FreshMs + 50);
        };
        const DispatchOutcome outcome = m_engine->run(request());
        QVERIFY(tookOver);
        QMap<QString, int> once;
        for (int i = 1; i <= 5; ++i)
            once[QStringLiteral("115555%1").arg(1000 + i)] = 1;
        QCOMPARE(requestsPerNumber(), once);
        QCOMPARE(status(5), QStringLiteral("E"));
        if (finished) {
            QCOMPARE(outcome, DispatchOutcome::Stopped);
            QVERIFY2(m_engine->message().startsWith(
                         QStringLiteral("Outro disparo encerrou a campanha 5")),
                     qPrintable(m_engine->message()));
            QVERIFY(!m_sink.notifications.join(u'\n').contains(QStringLiteral("sucesso")));
        } else {
            QCOMPARE(outcome, DispatchOutcome::Completed);
            QCOMPARE(m_engine->counts().sent, 3);
        }
    }

    // A verdict recorded later from the journal carries the instant it came back on the
    // server's clock, as the rows recorded at once do, whatever this computer's time zone.
    void aVerdictRecordedLaterKeepsTheServersClock() {
        seed(1, numbered(1));
        {
            DeliveryJournal journal(journalPath());
            journal.recordOutcome(
                journal.beginSend(5, 100, 1, QStringLiteral("C1"), QStringLiteral("11 5555-1001")),
                QStringLiteral("S"), false);
        }
        {
            // It came back at 10:00 on this computer's clock.
            QSqlDatabase file =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("moment"));
            file.setDatabaseName(journalPath());
            QVERIFY(file.open());
            QSqlQuery q(file);
            QVERIFY(q.exec(QStringLiteral("update envio set momento = '2026-03-01T10:00:00'")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("moment"));
        // This computer is 5 h 45 min ahead of UTC; the server's session 3 h behind.
        const QByteArray zone = qgetenv("TZ");
        const auto restoreZone = qScopeGuard([&zone] {
            zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
            tzset();
        });
        qputenv("TZ", "<+0545>-5:45");
        tzset();
        (void)m_dao->con.execute(QStringLiteral("set time_zone = '-03:00'"), {}, true);

        m_engine->applyJournal();
        QCOMPARE(m_db->rows(QStringLiteral("select enviado, data, hora from "
                                           "whatsap_disparo_contatos where contato = 1")),
                 QStringLiteral("S|2026-03-01|01:15:00"));
    }
};

QTEST_GUILESS_MAIN(TstDelivery)
#include "tst_delivery.moc"
