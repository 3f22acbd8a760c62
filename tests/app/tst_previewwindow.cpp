// Menu → "Prévia da campanha" with real widgets, the real database and the gateway simulator:
// the window shows the messages as a run composes them, and "Enviar teste" sends the first one
// to the typed number, logs it, and records nothing.
#include "SimLog.h"
#include "SimProcess.h"
#include "TestDb.h"
#include "TestDirs.h"
#include "WindowFixture.h"
#include "app/PreviewWindow.h"
#include "app/u_principal.h"
#include "common/DesktopNotifier.h"
#include "dispatch/DailyLimit.h"
#include "dispatch/JournalOutcomes.h"
#include "storage/IniKeys.h"
#include "storage/uBotDAO.h"
#include "ui/Dialogs.h"
#include "ui/WindowCalls.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TstPreviewWindow : public WindowFixture {
    Q_OBJECT

    // What the simulator was asked to send: [para, texto, midia].
    QList<QStringList> sends() const {
        QList<QStringList> out;
        for (const QJsonObject& body : simlog::sendBodies(m_sim->requests()))
            out << QStringList{body.value(u"para"_s).toString(), body.value(u"texto"_s).toString(),
                               body.value(u"midia"_s).toString()};
        return out;
    }
    QStringList log() const {
        return m_window->findChild<QPlainTextEdit*>(u"Memo1"_s)->toPlainText().split(u'\n');
    }
    QString links() const {
        return m_db->rows(u"select disparo, contato, enviado, data, hora from "
                          u"whatsap_disparo_contatos order by disparo, contato"_s);
    }
    // Menu → "Prévia da campanha"; the window it opened, if any.
    PreviewWindow* openPreview() {
        QMenu* menu = m_window->findChild<QMenu*>(u"Menu1"_s);
        for (QAction* action : menu->actions())
            if (action->text() == u"Prévia da campanha"_s)
                action->trigger();
        return m_window->findChild<PreviewWindow*>();
    }
    template <typename T> static T* part(PreviewWindow* window, const QString& name) {
        T* found = window->findChild<T*>(name);
        if (!found)
            qFatal("no %s in the preview window", qPrintable(name));
        return found;
    }

private slots:
    void initTestCase() { setUpSuite(u"previewwindow"_s); }

    void init() {
        m_db->loadDemoCompany();
        m_db->loadFile(testdirs::sourceDir() + u"/tests/app/service_fixture.sql"_s);
        m_db->exec(u"update whatsap_disparo set texto = 'Linha 1<br>Linha 2' where codigo = 100;"
                   u"update whatsap_contatos set telefone = '(11) 98765-0001' where codigo = 1;"
                   u"insert into cliente (codigo, fantasia, cnpj, usuario, senha) values "
                   u"(2, 'Outra', '98765432000110', 'outra', md5('outra'));"
                   u"insert into whatsap_disparo (codigo, campanha, titulo, texto, status, "
                   u"empresa) values (300, 7, 'Alheia', 'alheia', 'A', 2);"_s);
        openWindow({u"--connected"_s, u"12345678000190"_s});
        QVERIFY(m_dao->Login(u"demo"_s, u"demo"_s));
        m_dao->disparo_atual = 5;
    }

    void cleanup() { closeWindow(); }

    // The messages as a run composes them: bold, "<br>" taken out, the mobile 9 taken out.
    void showsTheMessagesAsTheyGoOut() {
        PreviewWindow* window = openPreview();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(m_answers->texts().isEmpty());
        QCOMPARE(part<QLabel>(window, u"lblResumo"_s)->text(),
                 u"Campanha 5: 3 contato(s) pendente(s): 3 a enviar (2 fixos), 0 duplicado(s), "
                 u"0 inválido(s). Até agora: 0 enviados, 0 sem WhatsApp, 0 com erro, 0 em "
                 u"dúvida, 3 pendentes."_s);
        // No pacing: the run would end now.
        QVERIFY(part<QLabel>(window, u"lblTermino"_s)
                    ->text()
                    .startsWith(u"Término estimado, se o disparo começar agora: "_s));
        auto* grid = part<QTableWidget>(window, u"gridMensagens"_s);
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->item(0, 0)->text(), u"Ana"_s);
        QCOMPARE(grid->item(0, 1)->text(), u"(11) 98765-0001"_s);
        QCOMPARE(grid->item(0, 2)->text(), u"1187650001"_s);
        QCOMPARE(part<QPlainTextEdit>(window, u"txtMensagem"_s)->toPlainText(),
                 u"*Olá Ana!*\n*Oferta*\n\n*Linha 1Linha 2*\n\n"_s);
        grid->setCurrentCell(1, 0);
        QCOMPARE(part<QPlainTextEdit>(window, u"txtMensagem"_s)->toPlainText(),
                 u"*Olá Bia!*\n*Oferta*\n\n*Linha 1Linha 2*\n\n"_s);
        // The menu again brings the same window back.
        QCOMPARE(openPreview(), window);
        QCOMPARE(m_window->findChildren<PreviewWindow*>().size(), 1);
        QVERIFY(sends().isEmpty());
    }

    // The first message to the typed number (by the run's number rule), logged in the main
    // window; the campaign, the journal and the day's count are left as they were.
    void testSendRecordsNothing() {
        m_dao->ini().write(inikey::DailyLimit, u"1"_s);
        const QString before = links();
        PreviewWindow* window = openPreview();
        QVERIFY(window);
        part<QLineEdit>(window, u"edtNumeroTeste"_s)->setText(u" (21) 99876-5432 "_s);
        part<QPushButton>(window, u"btnEnviarTeste"_s)->click();
        QVERIFY2(m_answers->texts().isEmpty(), qPrintable(m_answers->texts().join(u'\n')));

        const QList<QStringList> sent = sends();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first(),
                 (QStringList{u"2198765432"_s, u"*Olá Ana!*\n*Oferta*\n\n*Linha 1Linha 2*\n\n"_s,
                              QString()}));
        const QString line = u"Envio de teste para 2198765432 (fora da campanha): OK."_s;
        QVERIFY2(log().last().endsWith(u" - "_s + line), qPrintable(log().join(u'\n')));
        QCOMPARE(part<QLabel>(window, u"lblTeste"_s)->text(), line);

        QCOMPARE(links(), before);
        QCOMPARE(dailylimit::today(*m_dao, m_dao->codigo_cliente).sent, 0);
        QVERIFY(!QFile::exists(journaloutcomes::pathFor(*m_dao)));
    }

    // A number that is not one is refused with what to type, and nothing is sent.
    void badNumbersAreRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << u"  "_s << u"Digite o número que vai receber o teste"_s;
        QTest::newRow("letters") << u"11 9876-ABCD"_s
                                 << u"Número de teste inválido: \"11 9876-ABCD\""_s;
        QTest::newRow("too short") << u"5432-1234"_s << u"\"5432-1234\": o número tem 8 dígitos"_s;
        QTest::newRow("too long") << u"+55 11 98765-43210"_s << u"tem 14 dígitos"_s;
        // Refused as a run would not send it.
        QTest::newRow("no such area code")
            << u"(20) 98765-4321"_s << u"o DDD 20 não existe no Brasil"_s;
        QTest::newRow("trunk prefix") << u"0 11 98765-4321"_s << u"começa com 0"_s;
    }
    void badNumbersAreRefused() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        PreviewWindow* window = openPreview();
        QVERIFY(window);
        part<QLineEdit>(window, u"edtNumeroTeste"_s)->setText(typed);
        part<QPushButton>(window, u"btnEnviarTeste"_s)->click();
        QCOMPARE(m_answers->texts().size(), 1);
        QVERIFY2(m_answers->texts().first().contains(message),
                 qPrintable(m_answers->texts().first()));
        QVERIFY(sends().isEmpty());
        QVERIFY(!log().join(u'\n').contains(u"Envio de teste"_s));
    }

    // Without a login or a campaign, or with another company's campaign, the menu says so and
    // opens nothing.
    void refusals_data() {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("campanha");
        QTest::addColumn<QString>("message");
        QTest::newRow("no login") << false << 5
                                  << u"Entre na empresa (Iniciar serviço) para ver a prévia de "
                                     u"uma campanha."_s;
        QTest::newRow("no campaign") << true << 0
                                     << u"Escolha a campanha antes de ver a prévia: Menu → "
                                        u"Configuração, aba Campanhas."_s;
        QTest::newRow("another company's")
            << true << 7 << u"A campanha 7 não existe para esta empresa."_s;
    }
    void refusals() {
        QFETCH(bool, loggedIn);
        QFETCH(int, campanha);
        QFETCH(QString, message);
        if (!loggedIn)
            QVERIFY(!m_dao->Login(u"demo"_s, u"errada"_s));
        m_dao->disparo_atual = campanha;
        QVERIFY(!openPreview());
        QCOMPARE(m_answers->texts(), QStringList{message});
    }
};

QTEST_MAIN(TstPreviewWindow)
#include "tst_previewwindow.moc"
