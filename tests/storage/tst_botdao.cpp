// The data module against a real MariaDB server: named queries, login, RetornaValor,
// catalogue, creation from ERP.INI.
#include "TestDb.h"
#include "TestDirs.h"
#include "common/AppError.h"
#include "common/funcoes.h"
#include "storage/uBotDAO.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// The database is loaded once and shared, so changes made by one test stay for those after it;
// only ERP.INI and the message list are renewed each time. A new test should therefore not alter
// fixture rows that another one expects.
class TstBotDao : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    // Holds ERP.INI, the protector's keys and the catalogue file, and is deleted with the object.
    QTemporaryDir m_dir;
    std::unique_ptr<SecretProtector> m_protector;
    // Filled by the callback that makeDao passes in, so a test can count the messages raised while
    // the module is created.
    QStringList m_messages;

    QString iniPath() const { return m_dir.filePath(QStringLiteral("ERP.INI")); }

    // Creation reads ERP.INI, so a test that wants a different file must change it before this
    // call. It also needs the protector, which initTestCase makes.
    std::unique_ptr<TBotDAO> makeDao() {
        return std::make_unique<TBotDAO>(iniPath(), *m_protector,
                                         [this](const QString& m) { m_messages << m; });
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<TestDb>(QStringLiteral("botdao"));
        m_db->loadFile(testdirs::sourceDir() + QStringLiteral("/tests/storage/botdao_fixture.sql"));
        m_protector = makeSodiumProtector(m_dir.filePath(QStringLiteral("keys")));
    }
    // Some tests remove or overwrite the file, so a good one pointing at the test database is
    // written again before each row.
    void init() {
        m_messages.clear();
        m_db->writeIni(iniPath());
    }

    void creationAppliesSettingsAndConnectsOnDemand() {
        auto dao = makeDao();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(dao->_versao, VersaoExe());
        // The first three parts are fixed and the last may be any number, so the test doesn't
        // break each time that number changes.
        QVERIFY(QRegularExpression(QStringLiteral("^1\\.0\\.0\\.\\d+$"))
                    .match(dao->_versao)
                    .hasMatch());
        // The port is an optional: value_or(0) turns an unset port into a plain mismatch.
        QCOMPARE(dao->con.port().value_or(0), m_db->port());
        // Creating the module only stores the settings. The first query opens the connection, as
        // the check after RetornaValor shows.
        QVERIFY(!dao->con.isConnected());
        QCOMPARE(dao->RetornaValor(QStringLiteral("select fantasia from cliente where codigo = 7"),
                                   QString()),
                 QStringLiteral("Loja Sete"));
        QVERIFY(dao->con.isConnected());
    }

    void withoutIniTheDefaultsHoldAndNoFileIsMade() {
        QFile::remove(iniPath());
        auto dao = makeDao();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(dao->con.hostName().value_or(QString()), QStringLiteral("LOCALHOST"));
        QCOMPARE(dao->con.port().value_or(0), 3306);
        QCOMPARE(dao->con.database().value_or(QString()), QStringLiteral("chatbot"));
        // The fallback "unset" tells a user set to an empty text from one never set. Here it must
        // be set and empty; after a bad port it has no value at all.
        QCOMPARE(dao->con.user().value_or(QStringLiteral("unset")), QString());
        QVERIFY(!QFile::exists(iniPath()));
    }

    // A file that cannot serve as ERP.INI is named in a message, never blocks the start, and
    // reads as absent; neither it nor the connection settings are written.
    void unusableIniIsNamedAndReadAsAbsent_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("words");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("é uma pasta");
        QTest::newRow("named pipe")
            << QStringLiteral("pipe") << QStringLiteral("não é um arquivo comum");
        QTest::newRow("UTF-16") << QStringLiteral("utf16") << QStringLiteral("UTF-16");
    }
    void unusableIniIsNamedAndReadAsAbsent() {
        QFETCH(QString, kind);
        QFETCH(QString, words);
        // init has just written a file at this path, and mkdir and mkfifo both fail where
        // something already exists.
        QFile::remove(iniPath());
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(iniPath()));
        } else if (kind == QLatin1String("pipe")) {
            // Opening a pipe for reading normally blocks until someone writes to it. If the module
            // opened it without looking at its type first, this row would hang instead of failing.
            QCOMPARE(::mkfifo(QFile::encodeName(iniPath()).constData(), 0600), 0);
        } else {
            QFile f(iniPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Starts with a byte order mark and is written below as raw 16-bit units, two bytes
            // each, in the machine's own byte order.
            const QString text = QStringLiteral("\uFEFF[TORMEZA]\r\nHOST=db.example\r\n");
            f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        }
        // A failed check returns early, as does the branch below where a server answers, so the
        // cleanup is tied to the scope. rmdir deals with the folder and remove with the pipe or
        // file; the call that doesn't apply simply fails.
        const auto cleanup = qScopeGuard([this] {
            QDir().rmdir(iniPath());
            QFile::remove(iniPath());
        });
        auto dao = makeDao();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(iniPath()) && m_messages[0].contains(words),
                 qPrintable(m_messages[0]));
        QCOMPARE(dao->con.hostName().value_or(QString()), QStringLiteral("LOCALHOST"));
        // The caller's default comes back, so later reads treat the file as absent too, not just
        // the ones made during creation.
        QCOMPARE(dao->ini().read(QStringLiteral("LOGIN"), QStringLiteral("none")),
                 QStringLiteral("none"));
        // Connecting then names the file and the keys to check; no password is in it.
        try {
            (void)dao->RetornaValor(QStringLiteral("select 1"), QString());
            return; // a server answers at the defaults on this machine
        } catch (const AppError& e) {
            QVERIFY2(e.message().contains(iniPath()) &&
                         e.message().contains(QStringLiteral("HOST")),
                     qPrintable(e.message()));
        }
    }

    void badPortStopsTheSettingsAfterIt_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("empty") << QString();
        QTest::newRow("text") << QStringLiteral("abc");
        // 70000 is a valid number but lies above 65535, the highest TCP port.
        QTest::newRow("too big") << QStringLiteral("70000");
    }
    void badPortStopsTheSettingsAfterIt() {
        QFETCH(QString, port);
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // HOST and DATABASE are good and must still be applied; USER and PASSWORD are good as well
        // but must not be, because the settings stop at the port.
        f.write(
            QStringLiteral("[TORMEZA]\nHOST=db.example\nDATABASE=x\nPORT=%1\nUSER=u\nPASSWORD=p\n")
                .arg(port)
                .toUtf8());
        f.close();
        auto dao = makeDao();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].startsWith(
                     QStringLiteral("Instale o MYSQL SERVER ou configure corretamente. ")),
                 qPrintable(m_messages[0]));
        // The fixed opening is exactly 50 characters with its final space, so a longer message
        // must carry the cause as well.
        QVERIFY(m_messages[0].size() > 50); // the error's own text follows
        QCOMPARE(dao->con.hostName().value_or(QString()), QStringLiteral("db.example"));
        QCOMPARE(dao->con.database().value_or(QString()), QStringLiteral("x"));
        // A refused port is left unset; it does not fall back to the default 3306.
        QVERIFY(!dao->con.port().has_value());
        QVERIFY(!dao->con.user().has_value());
        QVERIFY(!dao->con.hasPassword());
    }

    void loginSetsStateAndReloadsSettingsRow() {
        auto dao = makeDao();
        // Set before the login so that the checks after it can show that neither a good nor a
        // failed login touches the chosen campaign.
        dao->disparo_atual = 42;
        QVERIFY(dao->Login(QStringLiteral("sete"), QStringLiteral("s3nha")));
        QCOMPARE(dao->codigo_cliente, 7);
        QCOMPARE(dao->cnpj, QStringLiteral("12345678000190"));
        QCOMPARE(dao->fone, QStringLiteral("(11) 98765-4321"));
        QCOMPARE(dao->nome, QStringLiteral("Loja Sete"));
        // The login leaves the helper query closed and the settings query open on the company's
        // row, ready to be read without opening it again.
        QVERIFY(!dao->qaux.isActive());
        QVERIFY(dao->qconfiguracao.isActive());
        QCOMPARE(dao->qconfiguracao.asInteger(QStringLiteral("disparos_tempo")), 3);
        QCOMPARE(dao->qconfiguracao.asString(QStringLiteral("diretorio_imagem")),
                 QStringLiteral("/img/"));

        // A failed login logs out but keeps the phone and the chosen campaign.
        QVERIFY(!dao->Login(QStringLiteral("sete"), QStringLiteral("S3NHA")));
        // The wrong password differs from the right one only in its capitals, so case counts. A
        // code of 0 means that nobody is logged in.
        QCOMPARE(dao->codigo_cliente, 0);
        QVERIFY(dao->cnpj.isEmpty());
        QVERIFY(dao->nome.isEmpty());
        QCOMPARE(dao->fone, QStringLiteral("(11) 98765-4321"));
        QCOMPARE(dao->disparo_atual, 42);

        // Typed text reaches the server as data, never as SQL.
        QVERIFY(!dao->Login(QStringLiteral("x' or '1'='1"), QStringLiteral("') or ('1'='1")));
        // Pasted into the statement, those quotes would have turned the condition into one that is
        // always true, and the login would have found a company.
        QCOMPARE(dao->codigo_cliente, 0);
    }

    void rememberedLoginIsWrittenWithThePasswordProtected() {
        auto dao = makeDao();
        dao->LembrarLogin(QStringLiteral("sete"), QStringLiteral("s3nha"));
        QCOMPARE(dao->ini().read(QStringLiteral("LOGIN")), QStringLiteral("sete"));
        QCOMPARE(dao->ini().readPassword(QStringLiteral("PASSWORDLOGIN")), QStringLiteral("s3nha"));
        // The raw file is read because readPassword returns the plain text and would not show how
        // it is stored.
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("s3nha"));
    }

    void campaignListOrderAndFilter_data() {
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<QString>("codigos");
        // An empty situation switches the filter off. The list comes newest code first, 21 down to
        // 10, and includes campaign 21, which none of the filtered rows below returns.
        QTest::newRow("Todos (empty text)") << QStringLiteral("") << QStringLiteral("21,20,11,10");
        QTest::newRow("Novos") << QStringLiteral("A") << QStringLiteral("11,10");
        QTest::newRow("Pausados") << QStringLiteral("U") << QStringLiteral("20");
        QTest::newRow("Finalizados") << QStringLiteral("E") << QString();
    }
    void campaignListOrderAndFilter() {
        QFETCH(QString, situacao);
        QFETCH(QString, codigos);
        auto dao = makeDao();
        // Setting the code by hand stands in for a login and must happen before open(). The
        // situation is the one parameter the test passes itself.
        dao->codigo_cliente = 7;
        dao->qcampanhas.setParam(QStringLiteral("situacao"), situacao);
        dao->qcampanhas.open();
        QStringList got;
        // With no records eof() is true at once, so the joined text is empty, which is what the
        // Finalizados row expects.
        for (dao->qcampanhas.first(); !dao->qcampanhas.eof(); dao->qcampanhas.next())
            got << dao->qcampanhas.asString(QStringLiteral("codigo"));
        QCOMPARE(got.join(QLatin1Char(',')), codigos);
    }

    void campaignListEditsStayLocal() {
        auto dao = makeDao();
        dao->codigo_cliente = 7;
        dao->qcampanhas.setParam(QStringLiteral("situacao"), QString());
        dao->qcampanhas.open();
        // After open() the current record is the first, campaign 21. That is why the database
        // check below looks at that code.
        dao->qcampanhas.edit();
        dao->qcampanhas.setValue(QStringLiteral("titulo"), QStringLiteral("mudado"));
        dao->qcampanhas.post();
        QCOMPARE(dao->qcampanhas.asString(QStringLiteral("titulo")), QStringLiteral("mudado"));
        // post() changes the list in memory only: the database still has the old title. The
        // settings row behaves differently, as settingsRowEditIsWrittenWhenPosted shows.
        QCOMPARE(
            m_db->scalar(QStringLiteral("select titulo from whatsap_disparo where codigo = 21")),
            QStringLiteral("Nove B"));
    }

    // The chosen campaign of the logged-in company.
    void messagesAndPendingContactsOfTheChosenCampaign() {
        auto dao = makeDao();
        dao->codigo_cliente = 7;
        dao->disparo_atual = 7;
        dao->qdisparos.open();
        QCOMPARE(dao->qdisparos.recordCount(), 2);
        // Keyed by title because the test assumes nothing about the order of the two messages.
        QMap<QString, QString> urlByTitle;
        for (; !dao->qdisparos.eof(); dao->qdisparos.next())
            urlByTitle[dao->qdisparos.asString(QStringLiteral("titulo"))] =
                dao->qdisparos.asString(QStringLiteral("url"));
        QCOMPARE(urlByTitle.value(QStringLiteral("Sete A")),
                 QStringLiteral("https://cdn.example/a.jpg"));
        QCOMPARE(urlByTitle.value(QStringLiteral("Sete B")), QString()); // no matching media row
        dao->qdisparos.first();
        // Either message may come first, so both texts are allowed. The ç shows that accented text
        // survives the trip from the server.
        QVERIFY(dao->qdisparos.asString(QStringLiteral("texto"))
                    .startsWith(QStringLiteral("texto ç")) ||
                dao->qdisparos.asString(QStringLiteral("texto")) == QStringLiteral("outro"));

        dao->qdisparo_clientes.open();
        QStringList pending;
        for (; !dao->qdisparo_clientes.eof(); dao->qdisparo_clientes.next())
            pending << QStringLiteral("%1/%2")
                           .arg(dao->qdisparo_clientes.asInteger(QStringLiteral("disparo")))
                           .arg(dao->qdisparo_clientes.asString(QStringLiteral("nome")));
        // Sorted so that the comparison doesn't depend on the order in which the server returns
        // the contacts.
        pending.sort();
        QCOMPARE(pending, (QStringList{QStringLiteral("10/Ana"), QStringLiteral("11/Bia"),
                                       QStringLiteral("11/Enzo")}));
    }

    void aListedColumnMissingFromTheResultFailsTheOpen() {
        auto dao = makeDao();
        dao->codigo_cliente = 7;
        // Replaces the statement but not the list of columns the query expects, so "data" is
        // listed and absent from the result.
        dao->qcampanhas.setSql(QStringLiteral("select codigo, campanha from whatsap_disparo"));
        try {
            dao->qcampanhas.open();
            QFAIL("open should fail");
        } catch (const AppError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("\"data\"")), qPrintable(e.message()));
        }
        // A failed open must not leave the query half open, or later code would take it for a
        // usable result.
        QVERIFY(!dao->qcampanhas.isActive());
    }

    void settingsRowEditIsWrittenWhenPosted() {
        auto dao = makeDao();
        // The login loads the row that is edited here, so it has to come first.
        QVERIFY(dao->Login(QStringLiteral("oito"), QStringLiteral("oito")));
        auto& q = dao->qconfiguracao;
        q.edit();
        q.setValue(QStringLiteral("disparos_tempo"), QStringLiteral("15"));
        q.setValue(QStringLiteral("diretorio_imagem"), QStringLiteral("/home/x/"));
        // Between setValue and post the database still holds 0: the change waits in the dataset.
        QCOMPARE(
            m_db->scalar(QStringLiteral("select disparos_tempo from cliente where codigo = 8")),
            QStringLiteral("0"));
        q.post();
        // The name is selected too, to show that posting two fields leaves another column of the
        // row as it was.
        QCOMPARE(
            m_db->rows(QStringLiteral(
                "select disparos_tempo, diretorio_imagem, fantasia from cliente where codigo = 8")),
            QStringLiteral("15|/home/x/|Loja Oito"));
        // Bad input is refused and the row keeps its value.
        q.edit();
        // The refusal comes from setValue itself, before any post: "dez" is not a number, and
        // 99999999999 does not fit in 32 bits.
        QVERIFY_THROWS_EXCEPTION(
            AppError, q.setValue(QStringLiteral("disparos_tempo"), QStringLiteral("dez")));
        QVERIFY_THROWS_EXCEPTION(
            AppError, q.setValue(QStringLiteral("disparos_tempo"), QStringLiteral("99999999999")));
        // Ends the edit begun above. The value returns to the 15 that was posted, not to the
        // original 0.
        q.cancel();
        QCOMPARE(q.asInteger(QStringLiteral("disparos_tempo")), 15);
    }

    void retornaValor() {
        auto dao = makeDao();
        // A capital "E" executes the statement and returns "OK" instead of a value. The result is
        // then read through the test's own connection, not through the module.
        QCOMPARE(
            dao->RetornaValor(
                QStringLiteral("update whatsap_contatos set id_whatsap = 'x' where codigo = 2"),
                QStringLiteral("E")),
            QStringLiteral("OK"));
        QCOMPARE(m_db->scalar(
                     QStringLiteral("select id_whatsap from whatsap_contatos where codigo = 2")),
                 QStringLiteral("x"));
        // No row gives an empty text, and so does the NULL below, so a caller cannot tell the two
        // apart.
        QCOMPARE(dao->RetornaValor(
                     QStringLiteral("select nome from whatsap_contatos where codigo = 999"),
                     QStringLiteral("X")),
                 QString());
        QVERIFY(!dao->qaux.isActive());
        QCOMPARE(dao->RetornaValor(QStringLiteral("select null"), QString()), QString());

        // Small "e" opens the statement as a query, which an UPDATE cannot be.
        const QString sql =
            QStringLiteral("update whatsap_contatos set id_whatsap = 'y'\nwhere codigo = 2");
        try {
            dao->RetornaValor(sql, QStringLiteral("e"));
            QFAIL("should fail");
        } catch (const AppError& e) {
            // The message quotes the statement with its line break changed from \n to \r\n and
            // another \r\n added at the end; the server's own error follows after "ERRO: ".
            QVERIFY2(
                e.message().startsWith(QStringLiteral("Erro na execução do SQL: \r \"update "
                                                      "whatsap_contatos set id_whatsap = "
                                                      "'y'\r\nwhere codigo = 2\r\n\" \r ERRO: ")),
                qPrintable(e.message()));
        }
        // The helper query must be closed after a failure as well, since the next call uses it
        // again.
        QVERIFY(!dao->qaux.isActive());

        try {
            dao->RetornaValor(QStringLiteral("select * from tabela_que_nao_existe"), QString());
            QFAIL("should fail");
        } catch (const AppError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("tabela_que_nao_existe' doesn't exist")),
                     qPrintable(e.message()));
        }
        QVERIFY(!dao->qaux.isActive());
    }

    void catalogueRoundTrip() {
        auto dao = makeDao();
        const QString file = m_dir.filePath(QStringLiteral("catalogo.bin"));
        // The length 3 is given because the literal begins with a zero byte, where a plain C
        // string would end. The byte 0xFF never occurs in UTF-8, so the contents survive only if
        // they are handled as binary.
        QByteArray content = QByteArray("\x00\x01\xff", 3) + QByteArray("catálogo");
        // Brings the file to 300012 bytes, well above the 65535 that a plain BLOB column can hold.
        content += QByteArray(300000, 'z');
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // Registered twice on purpose: the second call must make the first catalogue inactive, so
        // the count of active ones stays at 1.
        dao->RegistrarCatalogo(file);
        dao->RegistrarCatalogo(file);
        QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from catalogo where ativo = 'S'")),
                 QStringLiteral("1"));
        auto stream = dao->MostrarCatalogo();
        // The stream must be handed over at its start; otherwise readAll() would return only the
        // rest.
        QCOMPARE(stream->pos(), 0);
        QCOMPARE(stream->readAll(), content);

        // An unreadable file fails after every catalogue was made inactive.
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 dao->RegistrarCatalogo(m_dir.filePath(QStringLiteral("nada"))));
        QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from catalogo where ativo = 'S'")),
                 QStringLiteral("0"));
    }

    // Statements run with DbConnection::run are prepared once and bound through the client
    // library: text (accents, an emoji, a colon), large numbers, dates, times and NULL arrive as
    // they are, a ":name" inside quotes stays text, and a connection replaced meanwhile
    // prepares the statement again.
    void keptStatementsKeepValues() {
        auto dao = makeDao();
        // Dropping the table first lets the test run again after one that stopped before its own
        // drop at the end.
        m_db->exec(QStringLiteral(
            "drop table if exists valores; create table valores (id int primary key, texto "
            "varchar(60), numero bigint, dia date, hora time, nada varchar(5)) charset utf8mb4"));
        const QString sql = QStringLiteral(
            "insert into valores (id, texto, numero, dia, hora, nada) values (:id, concat(:texto, "
            "' :lit'), :numero, :dia, :hora, :nada)");
        // Holds a four-byte character, which needs utf8mb4, as well as quotes and ":nao", which
        // looks like a parameter but arrives inside a bound value and must stay text.
        const QString text = QStringLiteral("Açaí \U0001F600 'x' :nao");
        // The first pass prepares the statement and then disconnects, so the second has to
        // reconnect and prepare it again. Both rows must come out the same. 5000000000 is too
        // large for 32 bits.
        for (int id : {1, 2}) {
            dao->con.run(sql,
                         {{QStringLiteral("id"), id},
                          {QStringLiteral("texto"), text},
                          {QStringLiteral("numero"), qint64(5000000000)},
                          {QStringLiteral("dia"), QDate(2026, 12, 14)},
                          {QStringLiteral("hora"), QTime(8, 30, 5)},
                          {QStringLiteral("nada"), QVariant()}},
                         false);
            if (id == 1)
                dao->con.disconnect();
        }
        for (const QString& id : {QStringLiteral("1"), QStringLiteral("2")}) {
            // Compared as hexadecimal so that the character set of the reading connection cannot
            // hide a wrong byte. HEX() gives capital letters, hence toUpper().
            QCOMPARE(
                m_db->scalar(QStringLiteral("select hex(texto) from valores where id = ") + id),
                QString::fromLatin1((text + QStringLiteral(" :lit")).toUtf8().toHex().toUpper()));
            // CONCAT_WS leaves out NULL arguments, so coalesce turns the NULL into visible text.
            QCOMPARE(
                m_db->scalar(QStringLiteral("select concat_ws(',', numero, dia, hora, "
                                            "coalesce(nada, 'NULL')) from valores where id = ") +
                             id),
                QStringLiteral("5000000000,2026-12-14,08:30:05,NULL"));
        }
        m_db->exec(QStringLiteral("drop table valores"));
    }

    void smallHelpers() {
        // The country code 55 is dropped: 13 digits become 11. A text that is nothing but "55"
        // gives an empty result.
        QCOMPARE(TBotDAO::retornaFoneTratado(QStringLiteral("5511987654321")),
                 QStringLiteral("11987654321"));
        QCOMPARE(TBotDAO::retornaFoneTratado(QStringLiteral("55")), QString());
        // One to nine are the digit followed by U+FE0F and U+20E3, which turn it into a keycap.
        // Ten is a single character above U+FFFF, hence fromUcs4, and numbers outside 1 to 10 give
        // an empty text.
        QCOMPARE(TBotDAO::numeroparaemoji(1), QStringLiteral("1\uFE0F\u20E3"));
        QCOMPARE(TBotDAO::numeroparaemoji(9), QStringLiteral("9\uFE0F\u20E3"));
        QCOMPARE(TBotDAO::numeroparaemoji(10), QString::fromUcs4(U"\U0001F51F"));
        QCOMPARE(TBotDAO::numeroparaemoji(0), QString());
        QCOMPARE(TBotDAO::numeroparaemoji(11), QString());
        QCOMPARE(SoNumero(QStringLiteral("(11) 98765-4321")), QStringLiteral("11987654321"));
        QCOMPARE(SoNumero(QStringLiteral("abc ١٢٣")), QString()); // digits of other scripts dropped
    }
};

// Runs with a QCoreApplication, so these tests need no display, unlike those that use widgets.
QTEST_GUILESS_MAIN(TstBotDao)
#include "tst_botdao.moc"
