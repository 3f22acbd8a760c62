// The Configurações tab of "Login / Configurações" with real widgets (offscreen) on the test
// database: connection and gateway settings in ERP.INI, the pacing grid, the image folder.
#include "SettingsEnv.h"
#include "TestCertificate.h"
#include "ui/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {

// Seven texts in one fixed order: BoxNames, readBoxes, typeBoxes and the printed form below list
// the fields by position. A field added or moved here must be added or moved there too, or values
// end up compared with the wrong box.
struct Boxes {
    QString host, port, database, user, senha, url, token;
    // Ties references, so nothing is copied. A new field has to join both ties; left out, two sets
    // that differ just there would still count as equal and the tests would pass.
    bool operator==(const Boxes& o) const {
        return std::tie(host, port, database, user, senha, url, token) ==
               std::tie(o.host, o.port, o.database, o.user, o.senha, o.url, o.token);
    }
};

// Object names of the line edits, index for index with the fields of Boxes: entry 4, "senha",
// belongs to the fifth field.
const char* const BoxNames[] = {"host",  "port",        "database",     "user",
                                "senha", "gateway_url", "gateway_token"};

// Gathers the texts in BoxNames order and fills the struct by position, so the list needs at least
// seven names. QLineEdit::text() gives the real text whatever the echo mode, which lets the
// password boxes be compared as well.
Boxes readBoxes(const QWidget* form) {
    QStringList v;
    for (const char* name : BoxNames)
        v << child<QLineEdit>(form, name)->text();
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

// Sets the texts directly, without key events or a change of focus. That replaces whatever a box
// held, so an empty field of b empties its box.
void typeBoxes(const QWidget* form, const Boxes& b) {
    const QString values[] = {b.host, b.port, b.database, b.user, b.senha, b.url, b.token};
    // The 7 is the length of both arrays. Raising it without extending them reads past their ends;
    // lowering it leaves the last boxes untouched.
    for (int i = 0; i < 7; ++i)
        child<QLineEdit>(form, BoxNames[i])->setText(values[i]);
}

} // namespace

namespace QTest {
// QCOMPARE calls this to print both sides when two Boxes differ, the fields joined with bars: the
// defaults come out as "LOCALHOST|3306|chatbot||||". Qt Test frees the result with delete[], hence
// qstrdup, which copies the bytes before the temporary array goes away.
template <> char* toString(const Boxes& b) {
    return qstrdup(QStringList{b.host, b.port, b.database, b.user, b.senha, b.url, b.token}
                       .join(QLatin1Char('|'))
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class TstSettingsTab : public QObject {
    Q_OBJECT

    SettingsEnv env;

    // Returns a shown form that the caller owns. The failure path is qFatal because the usual
    // QVERIFY leaves a function with a plain return, which one that returns a value cannot do.
    std::unique_ptr<TForm_configuracao> openOnSettingsTab(bool loggedIn) {
        // With loggedIn false the Login call is skipped, so the form opens with nobody logged in.
        // Otherwise the login has to come before the form is made, so that the settings row is
        // already loaded when the form first shows it.
        if (loggedIn && !env.dao->Login(QStringLiteral("um"), QStringLiteral("senha1")))
            qFatal("login failed");
        auto form = env.makeForm();
        form->show();
        // Brings the settings page to the front. Widgets on a page behind it report isVisible() as
        // false and cannot take the focus, which the warning label and the cell editor tests
        // depend on.
        child<QTabWidget>(form.get(), "PageControl")->setCurrentIndex(1);
        return form;
    }

    // Opens the editor of the settings row's cell of `field` and types `text` over its value.
    QLineEdit* typeInCell(TForm_configuracao& form, const QString& field, const QString& text) {
        auto* grid = child<QTableView>(&form, "DBGrid1");
        const QModelIndex cell = grid->model()->index(0, columnOf(*grid, field));
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        // The view gives no access to its editor, so it is found through the keyboard focus. That
        // works only in an active window, which is why the callers wait for activation first.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // An item view puts its cell editors inside its viewport. The parent check tells the
        // editor from the tab's own line edits, such as "host", which could hold the focus if no
        // editor had opened.
        if (!editor || editor->parentWidget() != grid->viewport())
            qFatal("no cell editor");
        // The old value is deleted explicitly because keyClicks with an empty text sends no key at
        // all. Without this the "wait emptied" row would commit the old 30 instead of an empty
        // cell.
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
        // Nothing is committed yet; the caller decides with Return, Escape or a click elsewhere.
        // The view owns the editor, so the pointer must not be used once editing has ended.
        return editor;
    }

    // Finds a column by its header text, so the tests name fields and don't depend on the order of
    // most columns.
    static int columnOf(const QTableView& grid, const QString& field) {
        for (int c = 0; c < grid.model()->columnCount(); ++c) {
            if (grid.model()->headerData(c, Qt::Horizontal).toString() == field)
                return c;
        }
        // Reached when no header equals the field name. The image folder's column then falls back
        // to its fixed position, 3, which must follow if the grid's columns are rearranged; other
        // names give -1, which is no column.
        return field == QLatin1String("diretorio_imagem") ? 3 : -1;
    }

    // Reads what the grid displays in its first row, as distinct from env.cliente(), which gives
    // the value in the database. gridEdit compares both.
    static QString cellText(const QWidget& form, const QString& field) {
        auto* grid = child<QTableView>(&form, "DBGrid1");
        return grid->model()->index(0, columnOf(*grid, field)).data().toString();
    }

private slots:
    // A failure here makes Qt Test skip the test functions, so none of them runs without its
    // folder or database.
    void initTestCase() {
        QVERIFY(env.dir.isValid());
        env.start(QStringLiteral("settings_tab"));
    }
    // Runs before each data row too, so a row that saves can't affect the next. gridEdit_data
    // counts on the values this restores: wait 30, pause 10, batch 5 and folder /img/.
    void init() { env.freshStart(); }

    // Without the keys the boxes show the defaults; "Gravar" writes every key, in order, as
    // typed, the passwords protected, and closes.
    void gravarWritesEveryKeyAsTyped() {
        QVERIFY(QFile::remove(env.iniPath()));
        NextAnswers answers;
        auto form = openOnSettingsTab(false);
        QCOMPARE(readBoxes(form.get()), (Boxes{QStringLiteral("LOCALHOST"),
                                               QStringLiteral("3306"),
                                               QStringLiteral("chatbot"),
                                               {},
                                               {},
                                               {},
                                               {}}));

        const Boxes typed{QStringLiteral("LOCALHOST"),       QStringLiteral("3307"),
                          QStringLiteral("chatbot"),         QStringLiteral("app"),
                          QStringLiteral("s3gredo"),         QStringLiteral("https://gw.example"),
                          QStringLiteral("t0ken-do-gateway")};
        typeBoxes(form.get(), typed);
        child<QPushButton>(form.get(), "Button1")->click();
        QVERIFY(!form->isVisible());
        QVERIFY(answers.texts().isEmpty());

        const QString text = QString::fromUtf8(env.iniBytes());
        const QRegularExpression expected(QStringLiteral(
            "^\\[TORMEZA\\]\\r?\\nHOST=LOCALHOST\\r?\\nPORT=3307\\r?\\nDATABASE=chatbot\\r?\\n"
            "USER=app\\r?\\nPASSWORD=KSB2:\\S+\\r?\\nSSL_MODE=PREFERRED\\r?\\nSSL_CA=\\r?\\n"
            "GATEWAY_URL=https://gw.example\\r?\\n"
            "GATEWAY_TOKEN=KSB2:\\S+\\r?\\nGATEWAY_CA=\\r?\\nHORARIO_ENVIO=\\r?\\nDIAS_ENVIO=\\r?"
            "\\n"
            "LIMITE_DIARIO=\\r?\\nVARIACAO_ENVIO=\\r?\\n$"));
        QVERIFY2(expected.match(text).hasMatch(), qPrintable(text));
        QVERIFY(!text.contains(typed.senha));
        QVERIFY(!text.contains(typed.token));
        QCOMPARE(env.dao->ini().readPassword(QStringLiteral("PASSWORD")), typed.senha);
        QCOMPARE(env.dao->ini().readPassword(QStringLiteral("GATEWAY_TOKEN")), typed.token);
    }

    // An empty sending-rule box says that no rule is in force, not an example that reads as one.
    void emptyRulesSayNoRestriction() {
        auto form = openOnSettingsTab(false);
        // Both checks are needed for each box: a placeholder is displayed only while the text is
        // empty, so the right placeholder behind a filled box would tell the user nothing.
        for (const char* name :
             {"horario_envio", "dias_envio", "limite_diario", "variacao_envio"}) {
            auto* box = child<QLineEdit>(form.get(), name);
            QVERIFY(box->text().isEmpty());
            QCOMPARE(box->placeholderText(), u"sem restrição"_s);
        }
    }

    // The sending rules beside the gateway boxes: "Gravar" saves them when every one is in a
    // form a dispatch takes; otherwise it says which and how, saves nothing (the connection
    // boxes neither) and leaves the window open.
    void sendingRules_data() {
        QTest::addColumn<QStringList>("typed"); // hours, days, limit, variation
        QTest::addColumn<QString>("refusal");   // the start of the message; empty: saved

        // The spaces around the hours are deliberate: the value is accepted and stored trimmed, as
        // "08:00-20:00".
        QTest::newRow("all set") << QStringList{u" 08:00-20:00 "_s, u"seg-sex"_s, u"200"_s, u"20"_s}
                                 << QString();
        // Empty texts and a limit of 0 are accepted as they are. The 0 is stored as "0", not
        // turned into an empty value.
        QTest::newRow("all off") << QStringList{QString(), QString(), u"0"_s, QString()}
                                 << QString();
        // From here each row has one bad rule among three good ones, so the message can be
        // expected to start with that rule's key.
        QTest::newRow("bad hours")
            << QStringList{u"8h-20h"_s, u"seg-sex"_s, u"200"_s, u"20"_s}
            << u"HORARIO_ENVIO inválido: use HH:MM-HH:MM, por exemplo 08:00-20:00"_s;
        QTest::newRow("bad days") << QStringList{u"08:00-20:00"_s, u"segunda a sexta"_s, u"200"_s,
                                                 u"20"_s}
                                  << u"DIAS_ENVIO inválido: use os dias seg, ter"_s;
        QTest::newRow("bad limit") << QStringList{u"08:00-20:00"_s, u"seg-sex"_s, u"-3"_s, u"20"_s}
                                   << u"LIMITE_DIARIO inválido: use um número inteiro"_s;
        // 80 is a whole number but lies above the top of the range, 50, so this row tests the
        // range and not the number format.
        QTest::newRow("bad variation")
            << QStringList{u"08:00-20:00"_s, u"seg-sex"_s, u"200"_s, u"80"_s}
            << u"VARIACAO_ENVIO inválido: use um número inteiro de 0 a 50"_s;
    }
    void sendingRules() {
        QFETCH(QStringList, typed);
        QFETCH(QString, refusal);
        const char* const names[] = {"horario_envio", "dias_envio", "limite_diario",
                                     "variacao_envio"};
        const QString keys[] = {u"HORARIO_ENVIO"_s, u"DIAS_ENVIO"_s, u"LIMITE_DIARIO"_s,
                                u"VARIACAO_ENVIO"_s};
        // A stored rule shows that the box is filled from the file, and it gives the "all off" row
        // something to erase: an empty box has to overwrite 09:00-18:00.
        env.dao->ini().write(u"HORARIO_ENVIO"_s, u"09:00-18:00"_s);
        const QByteArray before = env.iniBytes();
        NextAnswers answers;
        auto form = openOnSettingsTab(false);
        QCOMPARE(child<QLineEdit>(form.get(), names[0])->text(), u"09:00-18:00"_s);
        // The host changes in each row. After a refusal it must not have reached the file; after a
        // save it must be there, which shows that the rules and the connection keys are written or
        // withheld together.
        child<QLineEdit>(form.get(), "host")->setText(u"outro-servidor"_s);
        for (int i = 0; i < 4; ++i)
            child<QLineEdit>(form.get(), names[i])->setText(typed[i]);
        child<QPushButton>(form.get(), "Button1")->click();
        if (!refusal.isEmpty()) {
            QCOMPARE(answers.texts().size(), 1);
            QVERIFY2(answers.texts().first().startsWith(refusal),
                     qPrintable(answers.texts().first()));
            QVERIFY(form->isVisible());
            // Comparing the bytes of the whole file also catches a partial save, for example the
            // host written before the rules were checked.
            QCOMPARE(env.iniBytes(), before);
            return;
        }
        QVERIFY(answers.texts().isEmpty());
        QVERIFY(!form->isVisible());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(env.dao->ini().read(keys[i]), typed[i].trimmed());
        QCOMPARE(env.dao->ini().read(u"HOST"_s), u"outro-servidor"_s);
    }

    // The company authority's box: "Gravar" saves a usable PEM file (relative to ERP.INI's
    // folder); a missing or unusable one is refused naming GATEWAY_CA, and nothing is saved.
    void gatewayAuthority_data() {
        QTest::addColumn<QByteArray>("contents"); // of ca.pem beside ERP.INI; empty: no file
        QTest::addColumn<bool>("saved");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("not PEM") << QByteArray("texto qualquer\n") << false;
        // "authority" is a marker, not the file's contents: the test puts a freshly made
        // authority's certificate in its place.
        QTest::newRow("an authority") << QByteArray("authority") << true;
    }
    void gatewayAuthority() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, saved);
        const QString caPath = QFileInfo(env.iniPath()).absoluteDir().filePath(u"ca.pem"_s);
        // An earlier row may have left the file here. "no file" needs it gone, and QFile::copy
        // refuses to overwrite an existing target.
        QFile::remove(caPath);
        if (contents == "authority") {
            const TestAuthority made = makeAuthority(env.dir.path(), u"empresa"_s);
            QVERIFY(QFile::copy(made.ca, caPath));
        } else if (!contents.isEmpty()) {
            // The file object ends with this block, which closes it and flushes the contents
            // before the form reads them.
            QFile file(caPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        const QByteArray before = env.iniBytes();
        NextAnswers answers;
        auto form = openOnSettingsTab(false);
        child<QLineEdit>(form.get(), "gateway_ca")->setText(u"ca.pem"_s);
        child<QPushButton>(form.get(), "Button1")->click();
        if (saved) {
            QVERIFY(answers.texts().isEmpty());
            // The relative name is stored as typed; it is not expanded to a full path.
            QCOMPARE(env.dao->ini().read(u"GATEWAY_CA"_s), u"ca.pem"_s);
            return;
        }
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY2(answers.texts().first().contains(u"GATEWAY_CA"_s),
                 qPrintable(answers.texts().first()));
        QVERIFY(form->isVisible());
        QCOMPARE(env.iniBytes(), before);
    }

    // Plain http to another computer, which the program refuses, is said so while the address
    // is typed; https and this computer's own addresses are not.
    void plainHttpRefusal() {
        auto form = openOnSettingsTab(false);
        auto* url = child<QLineEdit>(form.get(), "gateway_url");
        auto* warning = child<QLabel>(form.get(), "lblAvisoGateway");
        const std::pair<QString, bool> cases[] = {{u"https://192.168.0.10"_s, false},
                                                  {u"http://192.168.0.10:8080"_s, true},
                                                  {u"http://127.0.0.1:8080"_s, false},
                                                  {u"http://gateway.empresa"_s, true},
                                                  {u"http://localhost"_s, false}};
        for (const auto& [typed, warns] : cases) {
            url->setText(typed);
            QVERIFY2(warning->isVisible() == warns, qPrintable(typed));
            QVERIFY(!warns || warning->text().contains(u"sem criptografia"_s));
        }
    }

    // Typed text that is not saved is replaced when the tab shows again, and "Cancelar" leaves
    // the file as it was. The tab names the file in use.
    void cancelarWritesNothing() {
        env.dao->ini().write(QStringLiteral("GATEWAY_URL"), QStringLiteral("https://gw"));
        env.dao->ini().writePassword(QStringLiteral("GATEWAY_TOKEN"), QStringLiteral("tok"));
        const QByteArray before = env.iniBytes();
        NextAnswers answers;
        auto form = openOnSettingsTab(false);
        QCOMPARE(child<QLabel>(form.get(), "lblArquivoIni")->text(),
                 QStringLiteral("Arquivo de configuração: ") +
                     QFileInfo(env.iniPath()).absoluteFilePath());
        const Boxes stored = readBoxes(form.get());
        QCOMPARE(stored, (Boxes{env.db->host(), QString::number(env.db->port()), env.db->name(),
                                TestDb::user(), TestDb::password(), QStringLiteral("https://gw"),
                                QStringLiteral("tok")}));

        // Each value differs from the stored one, so a single box that was not reloaded would
        // break the comparison below.
        const Boxes other{QStringLiteral("h"), QStringLiteral("1"), QStringLiteral("d"),
                          QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("g"),
                          QStringLiteral("t")};
        typeBoxes(form.get(), other);
        auto* pages = child<QTabWidget>(form.get(), "PageControl");
        // Leaving the page and coming back is what triggers the reload; no button is involved.
        pages->setCurrentIndex(0);
        pages->setCurrentIndex(1);
        QCOMPARE(readBoxes(form.get()), stored);

        // The reload has just put the stored values back. Without typing again, Cancelar would be
        // tested with nothing to discard.
        typeBoxes(form.get(), other);
        child<QPushButton>(form.get(), "Button2")->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(env.iniBytes(), before);
        QVERIFY(answers.texts().isEmpty());
    }

    // A value committed in the grid (Enter) is posted to the company's row at once; a value
    // the dispatch could not use is refused with a message and the row keeps its value.
    void gridEdit_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // in the database afterwards

        QTest::newRow("wait accepted") << "disparos_tempo"
                                       << "12"
                                       << "12";
        QTest::newRow("wait at its limit") << "disparos_tempo"
                                           << "3600"
                                           << "3600";
        QTest::newRow("wait above its limit") << "disparos_tempo"
                                              << "3601"
                                              << "30";
        QTest::newRow("wait negative") << "disparos_tempo"
                                       << "-1"
                                       << "30";
        QTest::newRow("wait as text") << "disparos_tempo"
                                      << "abc"
                                      << "30";
        QTest::newRow("wait emptied") << "disparos_tempo"
                                      << ""
                                      << "NULL";
        QTest::newRow("pause at its limit") << "disparos_tempo_quebra"
                                            << "1440"
                                            << "1440";
        QTest::newRow("pause above its limit") << "disparos_tempo_quebra"
                                               << "1441"
                                               << "10";
        QTest::newRow("batch large") << "disparos_quebra"
                                     << "100000"
                                     << "100000";
        QTest::newRow("batch negative") << "disparos_quebra"
                                        << "-5"
                                        << "5";
        QTest::newRow("batch beyond 32 bits") << "disparos_quebra"
                                              << "99999999999"
                                              << "5";
        QTest::newRow("folder") << "diretorio_imagem"
                                << "/novas/"
                                << "/novas/";
        QTest::newRow("folder too long")
            << "diretorio_imagem" << QString(101, QLatin1Char('x')) << "/img/";
    }
    void gridEdit() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const QString before = env.companyColumn(field);
        const bool accepted = stored != before;

        NextAnswers answers;
        auto form = openOnSettingsTab(true);
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        const QString shownBefore = cellText(*form, field);
        QTest::keyClick(typeInCell(*form, field, typed), Qt::Key_Return);
        QCoreApplication::processEvents();

        QCOMPARE(env.companyColumn(field), stored);
        if (accepted) {
            QVERIFY(answers.texts().isEmpty());
            QCOMPARE(cellText(*form, field), typed);
        } else {
            QTRY_COMPARE(answers.texts().size(), 1);
            QVERIFY2(answers.texts()[0].contains(field), qPrintable(answers.texts()[0]));
            QCOMPARE(cellText(*form, field), shownBefore);
        }
        QCOMPARE(env.dao->qconfiguracao.state(), DbQuery::State::Browse);
        QCOMPARE(env.dao->qconfiguracao.asString(field), accepted ? typed : shownBefore);
    }

    // A cell still being edited when the window closes is discarded, however it closes; moving
    // to another control first commits it.
    void closingPostsNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("posted");
        QTest::newRow("click Cancelar") << "Button2" << false;
        QTest::newRow("click Gravar") << "Button1" << false;
        QTest::newRow("Esc") << "Esc" << false;
        QTest::newRow("title bar") << "close" << false;
        QTest::newRow("click into another box, then close") << "host" << true;
    }
    void closingPostsNothing() {
        QFETCH(QString, how);
        QFETCH(bool, posted);
        NextAnswers answers;
        auto form = openOnSettingsTab(true);
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QLineEdit* editor =
            typeInCell(*form, QStringLiteral("disparos_tempo"), QStringLiteral("77"));

        if (how == QLatin1String("Esc")) {
            QTest::keyClick(editor, Qt::Key_Escape);
        } else if (how == QLatin1String("close")) {
            form->close();
        } else {
            QTest::mouseClick(child<QWidget>(form.get(), how.toLatin1().constData()),
                              Qt::LeftButton);
            form->close();
        }
        QCoreApplication::processEvents();
        QVERIFY(!form->isVisible());
        QVERIFY(answers.texts().isEmpty());
        const QString expected = posted ? QStringLiteral("77") : QStringLiteral("30");
        QCOMPARE(env.companyColumn(QStringLiteral("disparos_tempo")), expected);
        QCOMPARE(env.dao->qconfiguracao.asString(QStringLiteral("disparos_tempo")), expected);
        QCOMPARE(env.dao->qconfiguracao.state(), DbQuery::State::Browse);
    }

    // The database link's encryption: the mode and the CA's file are shown from ERP.INI,
    // the CA's file may be browsed for, and Gravar saves both with the other keys. A mode the
    // file holds that names none is shown as it is and refused until one is chosen.
    void tlsSettings_data() {
        QTest::addColumn<QString>("stored");  // SSL_MODE in the file
        QTest::addColumn<QString>("shown");   // the combo's value
        QTest::addColumn<bool>("browse");     // a file is chosen (else the browse is cancelled)
        QTest::addColumn<QString>("refusal"); // the start of the message; empty: saved
        // The file holds the mode in small letters and the combo still selects VERIFY_CA, so case
        // is ignored when the stored text is matched.
        QTest::newRow("file chosen") << u"verify_ca"_s << u"VERIFY_CA"_s << true << QString();
        QTest::newRow("browse cancelled") << u""_s << u"PREFERRED"_s << false << QString();
        QTest::newRow("unknown mode in the file")
            << u"VERIFY"_s << u"VERIFY"_s << false
            << u"O valor \"VERIFY\" da chave SSL_MODE (seção [TORMEZA] do ERP.INI) não é um "
               u"modo de conexão válido. Use um destes: DISABLED, PREFERRED, REQUIRED, "
               u"VERIFY_CA ou VERIFY_IDENTITY."_s;
    }
    void tlsSettings() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(bool, browse);
        QFETCH(QString, refusal);
        const QString oldCa = env.dir.filePath(u"antiga.pem"_s);
        const QString newCa = env.dir.filePath(u"empresa-ca.pem"_s);
        // Creates an empty file to choose; the temporary object closes it at once. Its contents
        // play no part, and the row is still expected to save.
        QFile(newCa).open(QIODevice::WriteOnly);
        env.dao->ini().write({{u"SSL_MODE"_s, stored}, {u"SSL_CA"_s, oldCa}});
        const QByteArray before = env.iniBytes();

        NextAnswers answers;
        auto form = openOnSettingsTab(false);
        auto* mode = child<QComboBox>(form.get(), "ssl_mode");
        auto* ca = child<QLineEdit>(form.get(), "ssl_ca");
        QCOMPARE(mode->currentData().toString(), shown);
        QCOMPARE(ca->text(), oldCa);
        {
            // Prepares the answer to the next file dialog, where nullopt stands for cancelling. It
            // must outlive the click, and taken() then proves that the button really asked for a
            // file.
            const NextFileName answer(browse ? std::optional(newCa) : std::nullopt);
            child<QPushButton>(form.get(), "btnSslCa")->click();
            QVERIFY(answer.taken());
        }
        QCOMPARE(ca->text(), browse ? newCa : oldCa);
        // Only rows that should save choose a valid mode. In the refused row the combo keeps the
        // unknown VERIFY, so that Gravar meets it.
        if (refusal.isEmpty())
            mode->setCurrentIndex(mode->findData(u"VERIFY_IDENTITY"_s));
        child<QPushButton>(form.get(), "Button1")->click();

        if (!refusal.isEmpty()) {
            QCOMPARE(answers.texts(), QStringList{refusal});
            QVERIFY(form->isVisible());
            QCOMPARE(env.iniBytes(), before);
            return;
        }
        QVERIFY(answers.texts().isEmpty());
        QVERIFY(!form->isVisible());
        QCOMPARE(env.dao->ini().read(u"SSL_MODE"_s), u"VERIFY_IDENTITY"_s);
        QCOMPARE(env.dao->ini().read(u"SSL_CA"_s), browse ? newCa : oldCa);
        // A second form starts from the file, so this shows that the saved values are also read
        // back into the widgets.
        auto again = openOnSettingsTab(false);
        QCOMPARE(child<QComboBox>(again.get(), "ssl_mode")->currentData().toString(),
                 u"VERIFY_IDENTITY"_s);
        QCOMPARE(child<QLineEdit>(again.get(), "ssl_ca")->text(), browse ? newCa : oldCa);
    }

    // "Vincula diretório das imagens" asks for an existing file and stores its folder, with
    // the final separator, at once; without a settings row it asks nothing.
    void linkImageFolder_data() {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("choose");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("stored");
        QTest::newRow("nobody logged in") << false << true << false << false;
        QTest::newRow("file chosen") << true << true << true << true;
        QTest::newRow("dialog cancelled") << true << false << true << false;
    }
    void linkImageFolder() {
        QFETCH(bool, loggedIn);
        QFETCH(bool, choose);
        QFETCH(bool, asked);
        QFETCH(bool, stored);
        QVERIFY(QDir(env.dir.path()).mkpath(QStringLiteral("imagens")));
        const QString file = env.dir.filePath(QStringLiteral("imagens/logo.png"));
        QFile(file).open(QIODevice::WriteOnly);
        const QString folder =
            QDir::toNativeSeparators(env.dir.filePath(QStringLiteral("imagens/")));

        NextAnswers answers;
        const NextFileName answer(choose ? std::optional(file) : std::nullopt);
        auto form = openOnSettingsTab(loggedIn);
        QCOMPARE(child<QFileDialog>(form.get(), "OpenDialog1")->fileMode(),
                 QFileDialog::ExistingFile);
        child<QAction>(form.get(), "Vinculadiretriodopc1")->trigger();

        QCOMPARE(answer.taken(), asked);
        QVERIFY(answers.texts().isEmpty());
        QCOMPARE(env.companyColumn(QStringLiteral("diretorio_imagem")),
                 stored ? folder : QStringLiteral("/img/"));
        if (loggedIn)
            QCOMPARE(env.dao->qconfiguracao.asString(QStringLiteral("diretorio_imagem")),
                     stored ? folder : QStringLiteral("/img/"));
    }
};

// Creates the QApplication that widgets need. The .moc include after it is required because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstSettingsTab)
#include "tst_settings_tab.moc"
