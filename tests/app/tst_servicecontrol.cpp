// The three service buttons of the main window with real widgets, the real database and the
// gateway simulator: refusals, connection check, a dispatch run, pause.
#include "DelayProxy.h"
#include "SimLog.h"
#include "SimProcess.h"
#include "TestDb.h"
#include "TestDirs.h"
#include "WindowFixture.h"
#include "app/u_principal.h"
#include "common/DesktopNotifier.h"
#include "dispatch/JournalOutcomes.h"
#include "storage/DeliveryJournal.h"
#include "storage/IniKeys.h"
#include "storage/uBotDAO.h"
#include "ui/Dialogs.h"
#include "ui/WindowCalls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class TstServiceControl : public WindowFixture {
    Q_OBJECT

    QToolButton* button(const char* name) const {
        return m_window->findChild<QToolButton*>(QLatin1String(name));
    }
    QString status() const {
        return m_window->findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
    }
    QStringList log() const {
        const QString text =
            m_window->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
        return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
    }
    int sends() const { return int(simlog::sends(m_sim->requests()).size()); }
    bool closes() {
        m_window->close();
        return !m_window->isVisible();
    }
    // Clicks "Iniciar disparo da campanha:" and waits for the run it starts, beside the window,
    // to end.
    [[nodiscard]] bool dispatched() {
        QSignalSpy finished(m_window.get(), &TfrmPrincipal::runFinished);
        button("SpeedButton2")->click();
        return finished.wait(60000);
    }
    // Runs `f` on the window's thread once the bar shows that the run has handled `contacts`
    // contacts (at pacing 0, it may show a few at once).
    void afterContacts(int contacts, std::function<void()> f) {
        auto* bar = m_window->findChild<QProgressBar*>(QStringLiteral("Progress"));
        auto once = std::make_shared<bool>(false);
        QObject::connect(bar, &QProgressBar::valueChanged, m_window.get(),
                         [contacts, f = std::move(f), once](int value) {
                             if (value < contacts || std::exchange(*once, true))
                                 return;
                             f();
                         });
    }
    // Campaign 5 reaches `total` contacts: the fixture's three and more of the same kind.
    void seedContacts(int total) {
        m_db->exec(QStringLiteral("insert into whatsap_contatos (codigo, nome, telefone, "
                                  "whatsapp, ativo) select seq, concat('C', seq), concat('11 "
                                  "5555-', lpad(seq, 4, '0')), 'S', 'S' from seq_4_to_%1;"
                                  "insert into whatsap_disparo_contatos (disparo, contato, "
                                  "enviado) select 100, seq, 'N' from seq_4_to_%1")
                       .arg(total));
    }
    void connect() {
        QVERIFY(m_dao->Login(QStringLiteral("demo"), QStringLiteral("demo")));
        button("SpeedButton1")->click();
        QCOMPARE(status(), QStringLiteral("ON LINE"));
        QVERIFY(m_window->_conectado);
    }

private slots:
    void initTestCase() { setUpSuite(QStringLiteral("servicecontrol")); }

    void init() {
        m_db->loadDemoCompany();
        m_db->loadFile(testdirs::sourceDir() + QStringLiteral("/tests/app/service_fixture.sql"));
        openWindow({QStringLiteral("--connected"), QStringLiteral("12345678000190")});
    }

    void cleanup() { closeWindow(); }

    void pauseWithoutADispatch() {
        m_window->_pausar = false;
        button("SpeedButton3")->click();
        QCOMPARE(m_answers->texts(), QStringList{QStringLiteral("Pausando campanha....")});
        QCOMPARE(log(), QStringList{QStringLiteral("Pausando campanha....")});
        QVERIFY(m_window->_pausar);
        QVERIFY(closes());
    }

    void refusalsLeaveTheWindowUnclosable_data() {
        QTest::addColumn<QByteArray>("startButton");
        QTest::newRow("Iniciar disparo da campanha:") << QByteArray("SpeedButton2");
        QTest::newRow("Qtde de registros :") << QByteArray("SpeedButton4");
    }
    void refusalsLeaveTheWindowUnclosable() {
        QFETCH(QByteArray, startButton);
        button(startButton.constData())->click();
        QCOMPARE(m_answers->texts(),
                 QStringList{QStringLiteral("É necessário conectar primeiro!")});
        QVERIFY(!m_window->_pausar);
        QVERIFY(!closes());
        connect();
        m_answers->clear();
        button(startButton.constData())->click();
        QCOMPARE(
            m_answers->texts(),
            (QStringList{QStringLiteral("É necessário definir a campanha para poder continuar!")}));
        QVERIFY(!closes());
        QCOMPARE(m_answers->texts().last(), QStringLiteral("Pause a campanha para poder fechar."));
        button("SpeedButton3")->click();
        QVERIFY(closes());
        QCOMPARE(sends(), 0);
    }

    void aDispatchRunsToItsEnd() {
        connect();
        m_dao->disparo_atual = 5;
        QVERIFY(dispatched());
        QCOMPARE(sends(), 3);
        QStringList lines = log();
        QCOMPARE(lines.size(), 4); // the run clears the log when it starts
        QVERIFY2(lines.takeLast().endsWith(QStringLiteral(
                     " - Resumo: neste disparo 3 enviados, 0 sem WhatsApp, 0 com erro, 0 em "
                     "dúvida, 0 pendentes; na campanha "
                     "3 enviados, 0 sem WhatsApp, 0 com erro, 0 em dúvida, 0 pendentes")),
                 qPrintable(log().constLast()));
        for (const QString& line : lines)
            QVERIFY2(QRegularExpression(
                         QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - \\w+\\[11 "
                                        "5555-000\\d\\]: Oferta$"))
                         .match(line)
                         .hasMatch(),
                     qPrintable(line));
        QCOMPARE(button("SpeedButton5")->text(), QStringLiteral("3"));
        QCOMPARE(
            m_db->scalar(QStringLiteral("select status from whatsap_disparo where codigo = 100")),
            QStringLiteral("E"));
        // The run has ended, but the window closes only after a pause.
        QVERIFY(!closes());
        button("SpeedButton3")->click();
        QVERIFY(closes());
    }

    // The number logs out mid-run: the run pauses at once and says what to do, the label shows
    // OFF LINE, and a new start asks to connect first.
    void aNumberLoggedOutMidRunShowsOffLine() {
        m_sim = std::make_unique<SimProcess>(
            QStringList{QStringLiteral("--connected"), QStringLiteral("12345678000190"),
                        QStringLiteral("--disconnect-after"), QStringLiteral("0")});
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
        m_dao->ini().write(QStringLiteral("GATEWAY_URL"), m_sim->url());
        connect();
        m_dao->disparo_atual = 5;
        QVERIFY(dispatched());
        QCOMPARE(sends(), 3);
        QCOMPARE(status(), QStringLiteral("OFF LINE"));
        QVERIFY(!m_window->_conectado);
        QVERIFY(m_window->_pausar);
        QVERIFY2(m_answers->texts().value(0).startsWith(
                     QStringLiteral("O número da empresa não está mais conectado ao WhatsApp.")),
                 qPrintable(m_answers->texts().join(u'|')));
        m_answers->clear();
        button("SpeedButton2")->click();
        QCOMPARE(m_answers->texts(),
                 QStringList{QStringLiteral("É necessário conectar primeiro!")});
    }

    // A database link in clear to another computer is said once in the window's log. (This
    // computer's name is not looked up, so it counts as another computer.)
    void aClearDatabaseLinkElsewhereIsLogged() {
        const QString name = QHostInfo::localHostName();
        if (!QHostInfo::fromName(name).addresses().contains(QHostAddress(QHostAddress::LocalHost)))
            QSKIP("this computer's name does not lead to 127.0.0.1, where the server listens");
        m_dao->con.disconnect();
        m_dao->con.setHostName(name);
        connect();
        m_dao->con.disconnect();
        button("SpeedButton1")->click();
        const QStringList lines = log();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).contains(
                     QStringLiteral(" - Aviso: a conexão com o banco de dados (servidor %1, porta ")
                         .arg(name)),
                 qPrintable(lines.at(0)));
    }

    // A contact's name from the database cannot write a line of its own in the log (a fake
    // "success" line) nor reorder the line (U+202E): each contact is one line, in order.
    void aNameCannotFakeALogLine() {
        m_db->exec(QStringLiteral("update whatsap_contatos set nome = concat('Ana', char(10), "
                                  "'Disparos efetuados com sucesso!', _utf8mb4 x'E280AE') where "
                                  "codigo = 1"));
        connect();
        m_dao->disparo_atual = 5;
        QVERIFY(dispatched());
        const QStringList lines = log();
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(0).endsWith(QStringLiteral(
                     " - Ana Disparos efetuados com sucesso! [11 5555-0001]: Oferta")),
                 qPrintable(lines.at(0)));
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QChar(0x202E)), qPrintable(line));
    }

    // A send of an earlier run whose answer never came back: the window names the contact and
    // asks; closed with Escape the box leaves it out, the log says so, the campaign stays open.
    void contactsInDoubtAreAskedAbout() {
        connect();
        m_dao->disparo_atual = 5;
        {
            DeliveryJournal journal(journaloutcomes::pathFor(*m_dao));
            (void)journal.beginSend(5, 100, 2, QStringLiteral("Bia"),
                                    QStringLiteral("11 5555-0002"));
        }
        QVERIFY(dispatched());
        QCOMPARE(m_answers->texts().size(), 1);
        QVERIFY2(m_answers->texts()[0].contains(QStringLiteral("Bia[11 5555-0002]")),
                 qPrintable(m_answers->texts()[0]));
        QCOMPARE(sends(), 2);
        QCOMPARE(log()
                     .filter(QStringLiteral("Contatos em dúvida deixados de fora deste "
                                            "disparo: Bia[11 5555-0002]"))
                     .size(),
                 1);
        QVERIFY(log().at(log().size() - 2).contains(QStringLiteral("1 em dúvida, 0 pendentes.")));
        QVERIFY2(log().constLast().endsWith(
                     QStringLiteral("Resumo: neste disparo 2 enviados, 0 sem WhatsApp, 0 com erro, "
                                    "1 em dúvida, 0 pendentes; na campanha 2 enviados, 0 sem "
                                    "WhatsApp, 0 com erro, 1 em dúvida, 0 pendentes")),
                 qPrintable(log().constLast()));
        QCOMPARE(
            m_db->scalar(QStringLiteral("select status from whatsap_disparo where codigo = 100")),
            QStringLiteral("A"));
    }

    void startingTheServiceDuringARunPausesIt() {
        connect();
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 1"));
        m_dao->disparo_atual = 5;
        afterContacts(1, [this] { button("SpeedButton1")->click(); });
        QVERIFY(dispatched());
        QCOMPARE(sends(), 1);
        QVERIFY(m_window->_pausar);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - "
                                                  "CAMPANHA PAUSADA\\.\\.\\.\\.\\.$"))
                    .match(log().at(1))
                    .hasMatch());
        QCOMPARE(
            m_db->scalar(QStringLiteral("select status from whatsap_disparo where codigo = 100")),
            QStringLiteral("A"));
        // A later start goes on with the two contacts still pending.
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 0"));
        QVERIFY(dispatched());
        QCOMPARE(sends(), 3);
        QCOMPARE(button("SpeedButton5")->text(), QStringLiteral("2"));
    }

    void pausingDuringAWaitStopsBeforeTheNextContact() {
        connect();
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 1"));
        m_dao->disparo_atual = 5;
        afterContacts(1, [this] { button("SpeedButton3")->click(); });
        QVERIFY(dispatched());
        QCOMPARE(sends(), 1);
        QCOMPARE(m_answers->texts(), QStringList{QStringLiteral("Pausando campanha....")});
        // The run stops after the click's line, and says how far it came.
        QCOMPARE(log().size(), 4);
        QCOMPARE(log().at(1), QStringLiteral("Pausando campanha...."));
        QVERIFY(
            log().at(2).endsWith(QStringLiteral(" - Disparo pausado: 1 enviados, 2 pendentes.")));
        QCOMPARE(
            m_db->scalar(QStringLiteral("select status from whatsap_disparo where codigo = 100")),
            QStringLiteral("A"));
        QVERIFY(closes());
    }

    // A run paused after its second contact says so; the bar showed the time left while it ran.
    // The next start of the campaign goes on: the log keeps its lines, the bar counts on from
    // the contacts handled.
    void aResumedRunGoesOnWithTheLogAndTheBar() {
        connect();
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 1"));
        m_dao->disparo_atual = 5;
        auto* bar = m_window->findChild<QProgressBar*>(QStringLiteral("Progress"));
        QString estimate;
        // The second contact is handled: pause in the wait after it. The bar shows the
        // estimate measured after the first.
        QObject::connect(bar, &QProgressBar::valueChanged, m_window.get(), [&](int value) {
            if (value != 2 || !estimate.isNull())
                return;
            estimate = bar->text();
            QTimer::singleShot(0, m_window.get(), [this] { button("SpeedButton3")->click(); });
        });
        QVERIFY(dispatched());
        QCOMPARE(sends(), 2);
        QVERIFY2(
            QRegularExpression(QStringLiteral("^2 \\(66%\\) - faltam cerca de \\d+:\\d\\d:\\d\\d$"))
                .match(estimate)
                .hasMatch(),
            qPrintable(estimate));
        QStringList lines = log();
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(2), QStringLiteral("Pausando campanha...."));
        QVERIFY2(
            lines.at(3).endsWith(QStringLiteral(" - Disparo pausado: 2 enviados, 1 pendentes.")),
            qPrintable(lines.at(3)));
        QVERIFY2(lines.at(4).endsWith(QStringLiteral(
                     " - Resumo: neste disparo 2 enviados, 0 sem WhatsApp, 0 com erro, 0 em "
                     "dúvida, 1 pendentes; na campanha "
                     "2 enviados, 0 sem WhatsApp, 0 com erro, 0 em dúvida, 1 pendentes")),
                 qPrintable(lines.at(4)));
        // The run is over: no estimate, but it is said to be paused.
        QCOMPARE(bar->text(), QStringLiteral("2 (66%) - disparo pausado"));

        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 0"));
        QVERIFY(dispatched());
        QCOMPARE(sends(), 3);
        QCOMPARE(log().mid(0, 5), lines);
        lines = log().mid(5);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.takeFirst(), QStringLiteral("Inciando validações/disparos..."));
        QVERIFY2(QRegularExpression(QStringLiteral("\\[11 5555-000\\d\\]: Oferta$"))
                     .match(lines.at(0))
                     .hasMatch(),
                 qPrintable(lines.at(0)));
        QVERIFY(lines.at(1).endsWith(
            QStringLiteral(" - Resumo: neste disparo 1 enviados, 0 sem WhatsApp, 0 com erro, 0 em "
                           "dúvida, 0 pendentes; na campanha "
                           "3 enviados, 0 sem WhatsApp, 0 com erro, 0 em dúvida, 0 pendentes")));
        QCOMPARE(bar->maximum(), 3);
        QCOMPARE(bar->text(), QStringLiteral("3 (100%)"));
        QCOMPARE(button("SpeedButton5")->text(), QStringLiteral("1"));
    }

    // "Parar serviço" ends the run's wait at once, the wait after a message as the batch pause
    // (and the hold, below): the bar says the run is paused, and the run writes its pause
    // line, long before the wait would have run out.
    void aPauseEndsTheWaitAtOnce_data() {
        QTest::addColumn<QString>("pacing");
        QTest::addColumn<QString>("waiting"); // what the bar says while the run waits
        QTest::newRow("wait after a message")
            << QStringLiteral("disparos_tempo = 3600, disparos_quebra = 0")
            << QStringLiteral("1 (33%)");
        QTest::newRow("batch pause")
            << QStringLiteral(
                   "disparos_tempo = 0, disparos_quebra = 1, disparos_tempo_quebra = 600")
            << QStringLiteral("pausa entre lotes");
    }
    void aPauseEndsTheWaitAtOnce() {
        QFETCH(QString, pacing);
        QFETCH(QString, waiting);
        connect();
        m_db->exec(QStringLiteral("update cliente set ") + pacing);
        m_dao->disparo_atual = 5;
        auto* bar = m_window->findChild<QProgressBar*>(QStringLiteral("Progress"));
        QSignalSpy finished(m_window.get(), &TfrmPrincipal::runFinished);
        button("SpeedButton2")->click();
        QTRY_VERIFY2_WITH_TIMEOUT(bar->text().contains(waiting), qPrintable(bar->text()), 30000);
        QElapsedTimer clock;
        clock.start();
        button("SpeedButton3")->click();
        QVERIFY2(bar->text().endsWith(QStringLiteral(" - disparo pausado")),
                 qPrintable(bar->text()));
        QVERIFY(finished.wait(30000));
        QVERIFY2(clock.elapsed() < 30000, "the pause waited for the wait to run out");
        QCOMPARE(sends(), 1);
        const QStringList lines = log();
        QCOMPARE(lines.at(lines.size() - 3), QStringLiteral("Pausando campanha...."));
        QVERIFY2(lines.at(lines.size() - 2)
                     .endsWith(QStringLiteral(" - Disparo pausado: 1 enviados, 2 pendentes.")),
                 qPrintable(lines.join(u'\n')));
        QVERIFY(log().filter(QStringLiteral("Pausa entre lotes")).size() <= 1);
        QCOMPARE(bar->text(), QStringLiteral("1 (33%) - disparo pausado"));
        QCOMPARE(m_db->scalar(QStringLiteral(
                     "select count(*) from whatsap_disparo_contatos where enviado = 'N'")),
                 QStringLiteral("2"));
    }

    // Outside the sending hours the run holds before its first contact and says until when;
    // unlike the wait after a message, "Parar serviço" ends the hold at once.
    void pausingEndsTheHoldOutsideTheHours() {
        connect();
        const int opening = (QTime::currentTime().hour() + 2) % 24;
        m_dao->ini().write(QStringLiteral("HORARIO_ENVIO"),
                           QStringLiteral("%1:00-%2:00")
                               .arg(opening, 2, 10, QLatin1Char('0'))
                               .arg((opening + 1) % 24, 2, 10, QLatin1Char('0')));
        m_dao->disparo_atual = 5;
        // While it holds, the bar counts down to the opening.
        auto* progress = m_window->findChild<QProgressBar*>(QStringLiteral("Progress"));
        QSignalSpy finished(m_window.get(), &TfrmPrincipal::runFinished);
        button("SpeedButton2")->click();
        QTRY_VERIFY_WITH_TIMEOUT(progress->text().contains(QStringLiteral("envio suspenso")),
                                 30000);
        const QString bar = progress->text();
        button("SpeedButton3")->click();
        QVERIFY(finished.wait(60000));
        QVERIFY2(
            QRegularExpression(
                QStringLiteral("^0 \\(0%\\) - envio suspenso; recomeça em [12]:\\d\\d:\\d\\d$"))
                .match(bar)
                .hasMatch(),
            qPrintable(bar));
        QCOMPARE(sends(), 0);
        const QStringList lines = log();
        QCOMPARE(lines.size(), 4); // and the run's pause and summary lines
        QVERIFY2(
            lines.first().contains(QStringLiteral(" - Fora do horário de envio; recomeça em ")),
            qPrintable(lines.first()));
        QCOMPARE(lines.at(1), QStringLiteral("Pausando campanha...."));
        QVERIFY(
            lines.at(2).endsWith(QStringLiteral(" - Disparo pausado: 0 enviados, 3 pendentes.")));
        QVERIFY(closes());
    }

    // The window's log of a run that is started twice, paused with "Parar serviço" and
    // started again holds every line of the run and of the window, in the order they were
    // written: the run reports from its own thread.
    void theLogKeepsTheOrderOfTheRunAndTheWindow() {
        connect();
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 1"));
        m_dao->disparo_atual = 5;
        // A second start while the run waits after its first contact; a pause after its second.
        afterContacts(1, [this] { button("SpeedButton2")->click(); });
        afterContacts(2, [this] { button("SpeedButton3")->click(); });
        QVERIFY(dispatched());
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 0"));
        QVERIFY(dispatched());
        QCOMPARE(sends(), 3);

        const QString stamp = QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - ");
        const QString contact = stamp + QStringLiteral("(\\w+)\\[11 5555-000\\d\\]: Oferta$");
        const QStringList expected{
            contact,
            QStringLiteral("^Inciando validações/disparos\\.\\.\\.$"),
            stamp + QStringLiteral("O disparo já está em andamento\\.$"),
            contact,
            QStringLiteral("^Pausando campanha\\.\\.\\.\\.$"),
            stamp + QStringLiteral("Disparo pausado: 2 enviados, 1 pendentes\\.$"),
            stamp +
                QStringLiteral("Resumo: neste disparo 2 enviados, 0 sem WhatsApp, 0 com erro, 0 em "
                               "dúvida, 1 pendentes; na campanha "
                               "2 enviados, 0 sem WhatsApp, 0 com erro, 0 em dúvida, 1 pendentes$"),
            QStringLiteral("^Inciando validações/disparos\\.\\.\\.$"),
            contact,
            stamp +
                QStringLiteral("Resumo: neste disparo 1 enviados, 0 sem WhatsApp, 0 com erro, 0 em "
                               "dúvida, 0 pendentes; na campanha "
                               "3 enviados, 0 sem WhatsApp, 0 com erro, 0 em dúvida, 0 pendentes$"),
        };
        const QStringList lines = log();
        QCOMPARE(lines.size(), expected.size());
        QStringList names;
        for (int i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match =
                QRegularExpression(expected.at(i)).match(lines.at(i));
            QVERIFY2(match.hasMatch(),
                     qPrintable(QStringLiteral("%1: %2").arg(i).arg(lines.at(i))));
            if (match.lastCapturedIndex() == 1)
                names << match.captured(1);
        }
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Ana"), QStringLiteral("Bia"),
                                     QStringLiteral("Cid")}));
    }

    // At pacing 0 the run reports faster than the window shows it: a pause clicked once the bar
    // shows 50 contacts writes its line after the lines of every contact shown; at most the
    // contact being sent at the click comes after it, then the run's last two lines.
    void aPauseAtFullSpeedComesAfterTheContactsShown() {
        connect();
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 0"));
        seedContacts(400);
        m_dao->disparo_atual = 5;
        afterContacts(50, [this] { button("SpeedButton3")->click(); });
        QVERIFY(dispatched());
        const QStringList lines = log();
        const int pause = int(lines.indexOf(QStringLiteral("Pausando campanha....")));
        QVERIFY2(pause >= 50, qPrintable(lines.join(u'\n')));
        const QStringList after = lines.mid(pause + 1);
        QVERIFY2(after.size() <= 3, qPrintable(after.join(u'\n')));
        QVERIFY(after.at(after.size() - 2).contains(QStringLiteral(" - Disparo pausado: ")));
    }

    // A long run clears the log before the contact that finds 500 lines in it, the window's
    // own lines counted: two lines of a start click in the middle move the clearing two
    // contacts earlier. At pacing 0 the run goes ahead of the window; the count stays exact.
    void aLongRunClearsTheLogAtFiveHundredLines_data() {
        QTest::addColumn<bool>("clickedMeanwhile");
        QTest::addColumn<int>("linesLeft");
        QTest::newRow("the run's lines only") << false << 20 + 1;
        QTest::newRow("and a start click's two") << true << 22 + 1;
    }
    void aLongRunClearsTheLogAtFiveHundredLines() {
        QFETCH(bool, clickedMeanwhile);
        QFETCH(int, linesLeft);
        connect();
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 0"));
        seedContacts(520);
        m_dao->disparo_atual = 5;
        if (clickedMeanwhile)
            afterContacts(100, [this] { button("SpeedButton2")->click(); });
        QVERIFY(dispatched());
        QCOMPARE(sends(), 520);
        const QStringList lines = log();
        QCOMPARE(lines.size(), linesLeft);
        QVERIFY2(lines.constFirst().endsWith(QStringLiteral(": Oferta")),
                 qPrintable(lines.constFirst()));
        QVERIFY2(lines.constLast().endsWith(QStringLiteral(
                     " - Resumo: neste disparo 520 enviados, 0 sem WhatsApp, 0 com erro, 0 em "
                     "dúvida, 0 pendentes; na campanha 520 enviados, 0 sem WhatsApp, 0 com erro, "
                     "0 em dúvida, 0 pendentes")),
                 qPrintable(lines.constLast()));
    }

    // While a modal window is open on the window's thread, the run, done with its wait after
    // the first contact, holds before the next one: the lines written when the box closes
    // come first, and a pause given meanwhile takes effect only then.
    void aModalWindowHoldsTheRunBeforeItsNextContact_data() {
        QTest::addColumn<bool>("pausedMeanwhile");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("afterTheBox");
        QTest::newRow("going on") << false << 3 << QStringLiteral("[11 5555-000");
        QTest::newRow("paused while the box is open")
            << true << 1 << QStringLiteral(" - Disparo pausado: 1 enviados, 2 pendentes.");
    }
    void aModalWindowHoldsTheRunBeforeItsNextContact() {
        QFETCH(bool, pausedMeanwhile);
        QFETCH(int, sent);
        QFETCH(QString, afterTheBox);
        connect();
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 1"));
        m_dao->disparo_atual = 5;
        QMessageBox box(m_window.get());
        box.setText(QStringLiteral("Caixa do teste"));
        afterContacts(1, [&] {
            box.open();
            if (pausedMeanwhile)
                m_window->_pausar = true;
        });
        QSignalSpy finished(m_window.get(), &TfrmPrincipal::runFinished);
        button("SpeedButton2")->click();
        // The bar shows an estimate once the wait after the first contact is over; a run that
        // did not hold would write its next line soon after.
        auto* bar = m_window->findChild<QProgressBar*>(QStringLiteral("Progress"));
        QTRY_VERIFY2_WITH_TIMEOUT(bar->text().contains(QStringLiteral("faltam cerca de")) ||
                                      log().size() > 1,
                                  qPrintable(bar->text()), 30000);
        QVERIFY(box.isVisible());
        QCOMPARE(sends(), 1);
        QCOMPARE(log().size(), 1);
        QVERIFY(m_window->dispatching());

        box.done(QMessageBox::Ok);
        m_window->logLine(QStringLiteral("Caixa fechada"));
        QVERIFY(finished.wait(60000));
        QCOMPARE(sends(), sent);
        const QStringList lines = log();
        QCOMPARE(lines.at(1), QStringLiteral("Caixa fechada"));
        QVERIFY2(lines.at(2).contains(afterTheBox), qPrintable(lines.at(2)));
    }

    // The window's thread never waits for the run's database: with the server frozen in the
    // middle of a run, the window's timers tick, a click is handled at once, and "Parar
    // serviço" pauses the run while the server is still frozen (long before the minute the
    // connection would wait for an answer): the statement it waited on is cut short.
    void aPauseEndsARunWaitingOnAFrozenDatabase() {
        qputenv("KESTROVA_DB_TIMEOUT", "60");
        const auto unset = qScopeGuard([] { qunsetenv("KESTROVA_DB_TIMEOUT"); });
        DelayProxy proxy(quint16(m_db->port()), 50);
        QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
        m_dao->ini().write(inikey::Port, QString::number(proxy.port()));
        (void)m_dao->applySavedSettings({});
        connect();
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 0"));
        m_dao->disparo_atual = 5;
        bool frozen = false;
        afterContacts(1, [&] {
            proxy.freeze();
            frozen = true;
        });
        QSignalSpy finished(m_window.get(), &TfrmPrincipal::runFinished);
        button("SpeedButton2")->click();
        QTRY_VERIFY_WITH_TIMEOUT(frozen, 30000);

        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, &timer, [&ticks] { ++ticks; });
        timer.start(10);
        QTRY_VERIFY(ticks >= 5);
        QVERIFY(m_window->dispatching());
        button("SpeedButton3")->click();
        QVERIFY(log().contains(QStringLiteral("Pausando campanha....")));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
        QCOMPARE(finished.count(), 1);
        const QStringList lines = log();
        QVERIFY2(lines.at(lines.size() - 2).contains(QStringLiteral(" - Disparo pausado: ")),
                 qPrintable(lines.join(u'\n')));
        QVERIFY(lines.indexOf(QStringLiteral("Pausando campanha....")) < lines.size() - 2);

        QVERIFY(sends() < 3);
        proxy.thaw();
    }

    // Closing the window ends the run still unwinding beside it: the hour's wait after its
    // first contact ends, nothing more is sent, and the window's going waits for the run's
    // thread.
    void closingTheWindowEndsTheRunBesideIt() {
        connect();
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 3600"));
        m_dao->disparo_atual = 5;
        bool closed = false;
        afterContacts(1, [&] {
            button("SpeedButton3")->click();
            closed = closes();
        });
        button("SpeedButton2")->click();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 30000);
        // The pause ends the wait: the run may say so before the window goes, and no more.
        QVERIFY2(log().size() == 2 || log().size() == 4, qPrintable(log().join(u'\n')));
        m_window.reset();
        QCOMPARE(sends(), 1);
        QCOMPARE(m_db->scalar(QStringLiteral(
                     "select count(*) from whatsap_disparo_contatos where enviado = 'N'")),
                 QStringLiteral("2"));
    }

    // Database settings saved while a run goes on wait for its end on the window's
    // connection too, so that the settings window can say so; the run keeps its own.
    void savedSettingsWaitForTheEndOfTheRun() {
        connect();
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 1"));
        m_dao->disparo_atual = 5;
        std::optional<bool> tookEffect;
        afterContacts(1, [&] {
            m_dao->ini().write(inikey::Database, QStringLiteral("outra_base"));
            tookEffect = m_dao->applySavedSettings({});
        });
        QVERIFY(dispatched());
        QCOMPARE(tookEffect, std::optional<bool>(false));
        QCOMPARE(sends(), 3);
        // Then they do: another database, so nobody is logged in any more.
        QVERIFY(!m_dao->con.switchPending());
        QCOMPARE(m_dao->con.database(), std::optional<QString>(QStringLiteral("outra_base")));
        QCOMPARE(m_dao->codigo_cliente, 0);
    }

    // The run reads the window's ERP.INI: when a save has moved it from the file read at the
    // start (the system's) to the user's own, the next run reads the user's file.
    void aRunReadsTheFileTheWindowSavedTo() {
        const QString system = m_dir.filePath(QStringLiteral("ERP.INI"));
        const QString user = m_dir.filePath(QStringLiteral("usuario/ERP.INI"));
        QFile::remove(user);
        m_window.reset();
        m_dao = std::make_unique<TBotDAO>(IniLocation{system, user, true}, *m_protector,
                                          TBotDAO::MessageFn{});
        windowcalls::runBeside(m_dao->con);
        m_window = std::make_unique<TfrmPrincipal>(*m_dao, m_notifier);
        m_window->show();
        connect();
        m_db->exec(QStringLiteral("update cliente set disparos_tempo = 0"));
        m_dao->disparo_atual = 5;
        QVERIFY(dispatched());
        QCOMPARE(sends(), 3);

        SimProcess other({QStringLiteral("--connected"), QStringLiteral("12345678000190")});
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        m_dao->ini().write(inikey::GatewayUrl, other.url());
        QCOMPARE(m_dao->ini().path(), user);
        m_db->exec(QStringLiteral("update whatsap_disparo_contatos set enviado = 'N'"));
        m_db->exec(QStringLiteral("update whatsap_disparo set status = 'A'"));
        QVERIFY(dispatched());
        QCOMPARE(sends(), 3);
        QCOMPARE(simlog::sends(other.requests()).size(), 3);
        QFile::remove(user);
    }

    // A check that gets no answer from the gateway, or that may not go out (plain http to
    // another computer), is an error, shown at once; the label says the gateway failed (the
    // error as its tip), not "OFF LINE", no connect page opens, and a dispatch start repeats
    // the error until a check answers again.
    void aFailedConnectionCheckShowsTheGatewayError_data() {
        QTest::addColumn<QString>("gatewayUrl");
        QTest::addColumn<QString>("said");
        QTest::newRow("no answer") << QStringLiteral("http://127.0.0.1:1")
                                   << QStringLiteral("O gateway não respondeu (nenhuma resposta de "
                                                     "127.0.0.1:1: REST request failed: ");
        QTest::newRow("plain http elsewhere")
            << QStringLiteral("http://gateway.invalid:8080")
            << QStringLiteral("O gateway de mensagens em http://gateway.invalid:8080 usa http sem "
                              "TLS");
    }

    void aFailedConnectionCheckShowsTheGatewayError() {
        QFETCH(QString, gatewayUrl);
        QFETCH(QString, said);
        connect();
        const QString url = m_sim->url();
        m_dao->ini().write(QStringLiteral("GATEWAY_URL"), gatewayUrl);
        button("SpeedButton1")->click();
        QCOMPARE(m_answers->texts().size(), 1);
        const QString error = m_answers->texts().at(0);
        QVERIFY2(error.startsWith(said), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("GATEWAY_URL")), qPrintable(error));
        QCOMPARE(status(), QStringLiteral("ERRO NO GATEWAY"));
        QTextDocument tip; // a tool tip is rich text: what it shows
        tip.setHtml(m_window->findChild<QLabel*>(QStringLiteral("lblStatus"))->toolTip());
        QCOMPARE(tip.toPlainText(), error);
        QVERIFY(!m_window->_conectado);

        m_dao->disparo_atual = 5;
        m_answers->clear();
        button("SpeedButton2")->click();
        QCOMPARE(m_answers->texts(), QStringList{error});
        QCOMPARE(sends(), 0);

        m_dao->ini().write(QStringLiteral("GATEWAY_URL"), url);
        button("SpeedButton1")->click();
        QCOMPARE(status(), QStringLiteral("ON LINE"));
        QVERIFY(m_window->findChild<QLabel*>(QStringLiteral("lblStatus"))->toolTip().isEmpty());
    }
};

QTEST_MAIN(TstServiceControl)
#include "tst_servicecontrol.moc"
