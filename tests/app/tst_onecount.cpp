// One campaign with a contact of every outcome, run in the main window beside the gateway
// simulator, then counted by the run's summary, its notification, the results window, and
// kestrova-cli's report, campaigns and preview: the same words and the same numbers everywhere,
// adding up to the campaign's contacts.
#include "SimProcess.h"
#include "TestDb.h"
#include "dispatch/JournalOutcomes.h"
#include "platform/Notifications.h"
#include "storage/uBotDAO.h"
#include "ui/CampaignResults.h"
#include "ui/Dialogs.h"
#include "ui/WindowCalls.h"
#include "ui/u_principal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Campaign 7 of the demo company: Gil was sent before; Ana goes out, Bia's number is not on
// WhatsApp, Cid's send fails, Davi's answer never comes back, Eva's phone has no digits (an
// invalid number: given up without a send) and Fábio is inactive.
const QString Fixture = uR"(
INSERT INTO whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, empresa) VALUES
  (700, 7, '', 'Oferta', 'Texto', 'A', 1);
INSERT INTO whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) VALUES
  (1, 'Ana', '11 5555-0001', 'S', 'S'), (2, 'Bia', '11 5555-0002', 'S', 'S'),
  (3, 'Cid', '11 5555-0003', 'S', 'S'), (4, 'Davi', '11 5555-0004', 'S', 'S'),
  (5, 'Eva', '(--)', 'S', 'S'), (6, 'Fábio', '11 5555-0006', 'S', 'N'),
  (7, 'Gil', '11 5555-0007', 'S', 'S');
INSERT INTO whatsap_disparo_contatos (disparo, contato, enviado, data, hora) VALUES
  (700, 1, 'N', null, null), (700, 2, 'N', null, null), (700, 3, 'N', null, null),
  (700, 4, 'N', null, null), (700, 5, 'N', null, null), (700, 6, 'N', null, null),
  (700, 7, 'S', '2026-12-01', '10:00:00');
)"_s;

// The campaign's counts by word, as every front end must give them.
using Counts = QMap<QString, qint64>;
// The values add up to the campaign's seven contacts: 2 + 1 + 1 + 1 + 1 + 0 + 1. The two sent are
// Gil from before and Ana from this run.
const Counts Expected{{u"enviados"_s, 2},       {u"sem WhatsApp"_s, 1}, {u"inválidos"_s, 1},
                      {u"com erro"_s, 1},       {u"em dúvida"_s, 1},    {u"pendentes"_s, 0},
                      {u"fora do disparo"_s, 1}};

// "2 enviados, 1 sem WhatsApp, …" by word.
Counts parsed(const QString& sentence) {
    // Turns a sentence of counts into a map, so sentences compare by content and not by order. A
    // part that does not begin with a number gets 0, and an unexpected word adds a key, so either
    // can make the comparison fail.
    Counts counts;
    for (const QString& part : sentence.split(u", "_s)) {
        // Splits at the first blank only, because the words may hold blanks themselves: "1 sem
        // WhatsApp" gives 1 and "sem WhatsApp".
        const qsizetype space = part.indexOf(u' ');
        counts.insert(part.mid(space + 1), part.left(space).toLongLong());
    }
    return counts;
}

// Stands in for the desktop and keeps the body of each notification, dropping the other two texts.
// The mutex lets notify() be called from another thread than the one that reads bodies().
class RecordingNotifier final : public DesktopNotifier {
public:
    void notify(const QString&, const QString&, const QString& body) noexcept override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bodies << body;
    }
    QStringList bodies() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The copy is made while the lock is held, so the caller's list does not change under it.
        return m_bodies;
    }

private:
    // Mutable because bodies() is const and must lock it.
    mutable std::mutex m_mutex;
    QStringList m_bodies;
};

} // namespace

class TstOneCount : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<SecretProtector> m_protector;

    // kestrova-cli on the same ERP.INI and login; its standard output.
    QByteArray cli(const QStringList& arguments) const {
        // Runs the program to its end, blocking the test meanwhile. A failure comes back as a text
        // starting with "exit", which holds neither the JSON nor the lines the callers look for,
        // so their comparison fails.
        QProcess process;
        process.start(QStringLiteral(KESTROVA_CLI),
                      QStringList{u"--ini"_s, m_dir.filePath(u"ERP.INI"_s), u"--user"_s, u"demo"_s,
                                  u"--password-stdin"_s} +
                          arguments);
        if (!process.waitForStarted())
            return {};
        // The password goes through standard input, and closing the channel tells the program that
        // no more will come.
        process.write("demo\n");
        process.closeWriteChannel();
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return "exit " + QByteArray::number(process.exitCode()) + ": " +
                   process.readAllStandardError();
        return process.readAllStandardOutput();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<TestDb>(u"onecount"_s);
        m_protector = makeSodiumProtector(m_dir.filePath(u"keys"_s));
        // The company comes first: the campaign below belongs to company 1, and the update after
        // it changes only rows that already exist.
        m_db->loadDemoCompany();
        m_db->exec(Fixture);
        m_db->exec(u"update cliente set disparos_tempo = 0, disparos_quebra = 0"_s);
    }

    void theRunTheWindowAndTheReportAgree() {
        const QString ini = m_dir.filePath(u"ERP.INI"_s);
        m_db->writeIni(ini);
        // Each outcome is tied to a phone number from the fixture, written as digits only: 0002 is
        // Bia, 0003 is Cid with a server error and 0004 is Davi, whose answer is dropped.
        SimProcess sim({u"--connected"_s, u"12345678000190"_s, u"--no-whatsapp"_s, u"1155550002"_s,
                        u"--status-rule"_s, u"1155550003=500"_s, u"--drop-send"_s,
                        u"1155550004"_s});
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        TBotDAO dao(ini, *m_protector, TBotDAO::MessageFn{});
        windowcalls::runBeside(dao.con);
        // The journal is removed together with its two SQLite side files, so outcomes noted by an
        // earlier run cannot enter the counts. Its path depends on the data module, which must
        // therefore exist already.
        for (const QString& suffix : {QString(), u"-wal"_s, u"-shm"_s})
            QFile::remove(journaloutcomes::pathFor(dao) + suffix);
        // Written only now because the address is known once the simulator has started, and before
        // the service is started from the window.
        dao.ini().write(u"GATEWAY_URL"_s, sim.url());
        dao.ini().write(u"GATEWAY_TOKEN"_s, SimProcess::Token);
        QVERIFY(dao.Login(u"demo"_s, u"demo"_s));

        // Declared before the window, like the answers below, so both outlive it.
        RecordingNotifier notifier;
        NextAnswers answers;
        TfrmPrincipal window(dao, notifier);
        window.show();
        window.findChild<QToolButton*>(u"SpeedButton1"_s)->click();
        // Checked straight after the click: the service must be connected by the time the click
        // returns, or the run below could not send.
        QVERIFY(window._conectado);
        dao.disparo_atual = 7;
        // Listens before the click, so the end of the run cannot slip by.
        QSignalSpy finished(&window, &TfrmPrincipal::runFinished);
        window.findChild<QToolButton*>(u"SpeedButton2"_s)->click();
        // The click only starts the run; it goes on in the event loop that wait() runs, for at
        // most a minute.
        QVERIFY(finished.wait(60000));

        // The run's summary: its own contacts, then the campaign's.
        const QStringList log =
            window.findChild<QPlainTextEdit*>(u"Memo1"_s)->toPlainText().split(u'\n');
        // The summary must be the last line of the log. The first group holds the counts of this
        // run, the second those of the whole campaign.
        const QRegularExpressionMatch summary =
            QRegularExpression(u" - Resumo: neste disparo (.+); na campanha (.+)$"_s)
                .match(log.constLast());
        QVERIFY2(summary.hasMatch(), qPrintable(log.join(u'\n')));
        // This run handled five contacts, one for each outcome. Gil, sent before, and Fábio, who
        // is inactive, are missing here, so only one is sent and "fora do disparo" does not
        // appear.
        QCOMPARE(parsed(summary.captured(1)), (Counts{{u"enviados"_s, 1},
                                                      {u"sem WhatsApp"_s, 1},
                                                      {u"inválidos"_s, 1},
                                                      {u"com erro"_s, 1},
                                                      {u"em dúvida"_s, 1},
                                                      {u"pendentes"_s, 0}}));
        QCOMPARE(parsed(summary.captured(2)), Expected);

        // The notification carries the campaign's.
        QTRY_COMPARE(notifier.bodies().size(), 1);
        const QStringList notification = notifier.bodies().constFirst().split(u'\n');
        QCOMPARE(notification.size(), 2);
        QVERIFY2(notification.at(1).startsWith(u"Na campanha: "_s), qPrintable(notification.at(1)));
        // Skips the 13 characters of "Na campanha: ", checked just above, to leave the bare
        // counts.
        QCOMPARE(parsed(notification.at(1).mid(13)), Expected);

        // The results window, each count beside its word.
        CampaignResultsWindow* results = openCampaignResults(window, dao, 7);
        QVERIFY(results);
        Counts shown;
        const QMap<QString, const char*> labels{{u"enviados"_s, "lblEnviados"},
                                                {u"sem WhatsApp"_s, "lblSemWhatsApp"},
                                                {u"inválidos"_s, "lblInvalidos"},
                                                {u"com erro"_s, "lblComErro"},
                                                {u"em dúvida"_s, "lblEmDuvida"},
                                                {u"pendentes"_s, "lblPendentes"},
                                                {u"fora do disparo"_s, "lblForaDoDisparo"}};
        // Collects the counts under the same words as the sentences, so one expected map serves
        // for every place they are shown.
        for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
            const auto* label = results->findChild<QLabel*>(QLatin1String(it.value()));
            QVERIFY2(label, it.value());
            // The inválidos say their problems after the count.
            shown.insert(it.key(), label->text().section(u' ', 0, 0).toLongLong());
        }
        QCOMPARE(shown, Expected);
        QCOMPARE(results->findChild<QLabel*>(u"lblContatos"_s)->text(), u"7"_s);
        results->close();

        // kestrova-cli: the report's text and JSON, the campaign list and the preview.
        const QString report = QString::fromUtf8(cli({u"report"_s, u"7"_s}));
        Counts reported;
        for (auto it = Expected.cbegin(); it != Expected.cend(); ++it) {
            // The report writes each word with a capital first letter, so "sem WhatsApp" is looked
            // for as "Sem WhatsApp:". A remark in brackets may follow the number.
            QString label = it.key();
            label[0] = label[0].toUpper();
            const QRegularExpressionMatch line =
                QRegularExpression(u"^"_s + label + u": +(\\d+)( \\(.*\\))?$"_s,
                                   QRegularExpression::MultilineOption)
                    .match(report);
            QVERIFY2(line.hasMatch(), qPrintable(report));
            reported.insert(it.key(), line.captured(1).toLongLong());
        }
        QCOMPARE(reported, Expected);

        const QJsonObject json =
            QJsonDocument::fromJson(cli({u"report"_s, u"7"_s, u"--json"_s})).object();
        // The JSON keys have neither accents nor blanks; this maps them back to the words used
        // elsewhere.
        const QMap<QString, QString> keys{{u"enviados"_s, u"enviados"_s},
                                          {u"sem WhatsApp"_s, u"sem_whatsapp"_s},
                                          {u"inválidos"_s, u"invalidos"_s},
                                          {u"com erro"_s, u"com_erro"_s},
                                          {u"em dúvida"_s, u"em_duvida"_s},
                                          {u"pendentes"_s, u"pendentes"_s},
                                          {u"fora do disparo"_s, u"fora_do_disparo"_s}};
        Counts fromJson;
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            // The inválidos come with their problems and total.
            const QJsonValue value = json.value(it.value());
            // A missing key gives -1, which no count can be. With 0 as the default, a missing
            // "pendentes" would pass for the expected 0.
            fromJson.insert(it.key(), value.isObject() ? value[u"total"_s].toInteger(-1)
                                                       : value.toInteger(-1));
        }
        QCOMPARE(fromJson, Expected);
        QCOMPARE(json.value(u"contatos"_s).toInteger(), 7);

        const QJsonArray campaigns =
            QJsonDocument::fromJson(cli({u"campaigns"_s, u"--json"_s})).array();
        // Stays empty when campaign 7 is not in the list, so the comparison below also proves that
        // it is listed.
        Counts listed;
        for (const QJsonValue& row : campaigns)
            if (row.toObject().value(u"campanha"_s).toInt() == 7)
                for (auto it = keys.cbegin(); it != keys.cend(); ++it)
                    listed.insert(it.key(), row.toObject().value(it.value()).toInteger(-1));
        QCOMPARE(listed, Expected);

        const QJsonObject situacao =
            QJsonDocument::fromJson(cli({u"preview"_s, u"7"_s, u"--json"_s}))
                .object()
                .value(u"situacao"_s)
                .toObject();
        Counts previewed;
        // Here, as in the campaign list, the inválidos must be a plain number: an object would
        // read as -1.
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            previewed.insert(it.key(), situacao.value(it.value()).toInteger(-1));
        QCOMPARE(previewed, Expected);

        const QString preview = QString::fromUtf8(cli({u"preview"_s, u"7"_s}));
        // The preview's text gives its counts in the same kind of sentence as the run's summary,
        // so parsed() reads it too.
        const QRegularExpressionMatch situation =
            QRegularExpression(u"^Situação: +(.+)$"_s, QRegularExpression::MultilineOption)
                .match(preview);
        QVERIFY2(situation.hasMatch(), qPrintable(preview));
        QCOMPARE(parsed(situation.captured(1)), Expected);

        // The window refuses to close while _pausar is false, so the test leaves it in the state
        // that allows closing.
        window._pausar = true;
    }
};

QTEST_MAIN(TstOneCount)
#include "tst_onecount.moc"
