// The Login tab of "Login / Configurações" with real widgets (offscreen) on the test database:
// remembered login at opening, login and failed login, Esc, and database errors.
#include "ModalAnswerer.h"
#include "SettingsEnv.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Compared as a whole text: a login the database refused gives exactly these words, while a server
// that can't be reached must give others (databaseErrorDuringLogin).
const QString LoginFailed = QStringLiteral("Login ou senha inválidos.");
const QString NeedLogin = QStringLiteral("Você precisa logar para poder visualizar as campanhas.");

// Records, for every message box that appears, whether `form` was visible at that moment.
class BoxWatcher : public QObject {
public:
    // Installed on the application object, the filter sees the events of every widget, so it needs
    // no pointer to a box beforehand. Create the watcher before the form is shown, or the boxes of
    // the opening are missed. QObject's destructor takes the filter out again.
    explicit BoxWatcher(const QWidget& form) : m_form(form) { qApp->installEventFilter(this); }
    // One entry for each showing of a box, in the order they came; false means the form was still
    // hidden.
    QList<bool> formVisible;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Showing a box also sends Show events to its labels and buttons; the cast leaves those
        // out, so one box counts once.
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched))
            formVisible << m_form.isVisible();
        // False passes the event on: the watcher only looks, and the box still appears and can be
        // answered.
        return false;
    }

private:
    // Only a reference, so the form must outlive the watcher. Declared after the form in a test,
    // the watcher is destroyed first.
    const QWidget& m_form;
};

} // namespace

// Each test prepares the INI file, the DAO or the database first, then makes and shows a form,
// because opening the window already acts on them: it may log in, switch tabs or show messages.
// The results are read from the widgets, from env.dao and from the bytes of the file. Tabs go by
// index: 0 Login, 1 Configurações, 2 Campanhas.
class TstSettingsLogin : public QObject {
    Q_OBJECT

    SettingsEnv env;

private slots:
    void initTestCase() {
        QVERIFY(env.dir.isValid());
        env.start(QStringLiteral("settings_login"));
    }
    // Qt Test runs this before every test function and also before every data row, so rows don't
    // build on one another.
    void init() { env.freshStart(); }

    void rememberedLoginAtOpening_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password"); // a null string: the key is absent
        // The user logged in through the DAO before the window is made; empty for nobody.
        QTest::addColumn<QString>("loggedInBefore");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<QString>("edit2");
        // The company logged in once the window is open; 0 means none.
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("password absent: no login") << "um" << QString() << "" << 0 << "um"
                                                   << "" << 0 << QStringList();
        QTest::newRow("password empty: no login") << "um"
                                                  << ""
                                                  << "" << 0 << "um"
                                                  << "" << 0 << QStringList();
        QTest::newRow("stale credentials: message, then the Login tab with both")
            << "um"
            << "antiga"
            << "" << 0 << "um"
            << "antiga" << 0 << QStringList{LoginFailed};
        QTest::newRow("valid credentials: logged in, on the campaigns")
            << "um"
            << "senha1"
            << "" << 2 << "um"
            << "senha1" << 1 << QStringList();
        // The file holds valid credentials of "um", yet company 2 stays logged in and both boxes
        // stay empty. Had the file been read, "um" would show in Edit1.
        QTest::newRow("already logged in: the file is not read") << "um"
                                                                 << "senha1"
                                                                 << "dois" << 2 << ""
                                                                 << "" << 2 << QStringList();
    }
    void rememberedLoginAtOpening() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, loggedInBefore);
        QFETCH(int, tab);
        QFETCH(QString, edit1);
        QFETCH(QString, edit2);
        QFETCH(int, codigo);
        QFETCH(QStringList, messages);

        env.dao->ini().write(QStringLiteral("LOGIN"), login);
        // Null and empty are different cases: QString() leaves the key out of the file, while ""
        // writes it with an empty password. Testing isEmpty() here would turn the second row into
        // a copy of the first.
        if (!password.isNull())
            env.dao->ini().writePassword(QStringLiteral("PASSWORDLOGIN"), password);
        if (!loggedInBefore.isEmpty())
            QVERIFY(env.dao->Login(loggedInBefore, QStringLiteral("senha2")));

        // The real box must show here: the watcher sees when, against the window's showing.
        ModalAnswerer answerer;
        auto form = env.makeForm();
        // Must stand between makeForm() and show(): it needs the form to refer to, and the
        // messages of the opening come during show().
        BoxWatcher watcher(*form);
        form->show();

        QCOMPARE(answerer.texts(), messages);
        // Every message of the opening comes before the window is visible.
        QCOMPARE(watcher.formVisible, QList<bool>(messages.size(), false));
        QVERIFY(form->isVisible());
        QCOMPARE(currentTab(*form), tab);
        QCOMPARE(child<QLineEdit>(form.get(), "Edit1")->text(), edit1);
        QCOMPARE(child<QLineEdit>(form.get(), "Edit2")->text(), edit2);
        QCOMPARE(env.dao->codigo_cliente, codigo);
        // On the Campanhas tab the list has been loaded for the company logged in.
        QCOMPARE(env.dao->qcampanhas.isActive(), tab == 2);
        // An active query alone could still be another company's list, so the bound parameter is
        // checked too: 1 after the remembered login of "um", 2 when "dois" was already logged in.
        if (tab == 2)
            QCOMPARE(env.dao->qcampanhas.param(QStringLiteral("cliente")).toInt(), codigo);
    }

    void unopenedPasswordSaidAtOpening_data() {
        QTest::addColumn<bool>("keyReadableByOthers"); // or the value is another user's
        QTest::addColumn<QString>("words");
        QTest::newRow("this user's key readable by others")
            << true
            << QStringLiteral("não pode ser aberto e vale vazio aqui. A chave de "
                              "proteção de senhas \"%1\" pode ser lida");
        QTest::newRow("protected by another user")
            << false << QStringLiteral("foi protegido por outro usuário ou outro computador");
    }
    // The remembered password reads as empty, so no login runs; the box says why.
    void unopenedPasswordSaidAtOpening() {
        QFETCH(bool, keyReadableByOthers);
        QFETCH(QString, words);
        // The key file of the protector that env.dao uses; the message of the first row must name
        // this path.
        const QString keyFile = env.dir.filePath(QStringLiteral("keys/secret.key"));
        env.dao->ini().write(QStringLiteral("LOGIN"), QStringLiteral("um"));
        QTemporaryDir otherKeys;
        if (keyReadableByOthers) {
            // Written first, while the key is still private; only then does the key become
            // readable by group and others (mode 644). The stored value itself is good, so the
            // key's permissions are the only reason for it not to open.
            env.dao->ini().writePassword(QStringLiteral("PASSWORDLOGIN"), QStringLiteral("senha1"));
            QVERIFY(QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ReadGroup | QFile::ReadOther));
        } else {
            // A second protector with its own key directory plays the other user. It writes into
            // the same INI file, so the program finds a value that its own key can't open.
            const auto other = makeSodiumProtector(otherKeys.filePath(QStringLiteral("keys")));
            ErpIni(env.iniPath(), *other)
                .writePassword(QStringLiteral("PASSWORDLOGIN"), QStringLiteral("senha1"));
        }

        NextAnswers answers;
        auto form = env.makeForm();
        form->show();
        // Back to owner only (mode 600) before the checks: a failing check returns from the
        // function at once and would leave the key readable.
        QVERIFY(QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner));

        QCOMPARE(answers.texts().size(), 1);
        const QString text = answers.texts().constFirst();
        QVERIFY2(text.startsWith(QStringLiteral("PASSWORDLOGIN no %1 ").arg(env.iniPath())),
                 qPrintable(text));
        // Only the first row's words have a "%1" for the key's path; arg() leaves the second row's
        // text unchanged.
        QVERIFY2(text.contains(words.arg(keyFile)), qPrintable(text));
        QCOMPARE(child<QLineEdit>(form.get(), "Edit2")->text(), QString());
        QCOMPARE(currentTab(*form), 0);
        // "senha1" is the right password of "um", so a 0 here shows that the unopened value was
        // not used for a login.
        QCOMPARE(env.dao->codigo_cliente, 0);
    }

    // An ERP.INI that others may change is said at the opening (the program no longer writes
    // it).
    void untrustedFileSaidAtOpening() {
        // Read and write for owner and group is mode 660, the number the message quotes.
        QVERIFY(QFile::setPermissions(env.iniPath(), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::WriteGroup | QFile::ReadGroup));
        NextAnswers answers;
        auto form = env.makeForm();
        form->show();
        // Set back before the checks, since a failing one would leave the function with the file
        // still open to the group.
        QVERIFY(QFile::setPermissions(env.iniPath(), QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY2(answers.texts().constFirst().startsWith(
                     QStringLiteral("O arquivo de configuração \"%1\" pode ser alterado por "
                                    "outros usuários deste computador (permissão 660)")
                         .arg(QFileInfo(env.iniPath()).absoluteFilePath())),
                 qPrintable(answers.texts().constFirst()));
    }

    // Login as one company, then a failed login, then another company: the failed one logs
    // out but keeps the phone, the chosen campaign and the remembered credentials. The Login
    // tab says each time who is logged in.
    void loginThenFailedLoginThenAnotherCompany() {
        NextAnswers answers;
        auto form = env.makeForm();
        form->show();
        auto* login = child<QPushButton>(form.get(), "Button3");
        const auto* empresa = child<QLabel>(form.get(), "lblCompany");
        QCOMPARE(empresa->text(), QStringLiteral("Nenhuma empresa logada."));

        typeLogin(*form, QStringLiteral("um"), QStringLiteral("senha1"));
        login->click();
        QVERIFY(answers.texts().isEmpty());
        QCOMPARE(currentTab(*form), 2);
        QCOMPARE(env.dao->codigo_cliente, 1);
        // The DAO holds the CNPJ as digits only; the label further down shows the same number as
        // 12.345.678/0001-90.
        QCOMPARE(env.dao->cnpj, QStringLiteral("12345678000190"));
        QCOMPARE(env.dao->nome, QStringLiteral("Loja Um"));
        QCOMPARE(env.dao->fone, QStringLiteral("(11) 91111-1111"));
        QCOMPARE(env.dao->qconfiguracao.asInteger(QStringLiteral("codigo")), 1);
        QCOMPARE(env.dao->ini().read(QStringLiteral("LOGIN")), QStringLiteral("um"));
        QCOMPARE(env.dao->ini().readPassword(QStringLiteral("PASSWORDLOGIN")),
                 QStringLiteral("senha1"));
        // The file is searched as raw bytes: readPassword() gives the password back, but its plain
        // text must not stand anywhere in the file.
        QVERIFY(!env.iniBytes().contains("senha1"));
        // Kept to compare after the failed login, which must leave these five rows in place.
        const int campanhas = env.dao->qcampanhas.recordCount();
        QCOMPARE(campanhas, 5);

        // Set by hand, as no campaign is chosen in this test; both later logins must leave the 9
        // alone.
        env.dao->disparo_atual = 9;
        // Comparing all the bytes shows that the failed login wrote nothing, neither the wrong
        // password nor any other key.
        const QByteArray iniBefore = env.iniBytes();
        child<QTabWidget>(form.get(), "PageControl")->setCurrentIndex(0);
        QCOMPARE(empresa->text(),
                 QStringLiteral("Empresa logada: Loja Um (CNPJ 12.345.678/0001-90)"));
        typeLogin(*form, QStringLiteral("um"), QStringLiteral("errada"));
        login->click();
        QCOMPARE(answers.texts(), QStringList{LoginFailed});
        QCOMPARE(empresa->text(), QStringLiteral("Nenhuma empresa logada."));
        QCOMPARE(currentTab(*form), 0);
        QCOMPARE(env.dao->codigo_cliente, 0);
        QCOMPARE(env.dao->cnpj, QString());
        QCOMPARE(env.dao->nome, QString());
        QCOMPARE(env.dao->fone, QStringLiteral("(11) 91111-1111"));
        QCOMPARE(env.dao->disparo_atual, 9);
        QCOMPARE(env.iniBytes(), iniBefore);
        QCOMPARE(child<QLineEdit>(form.get(), "Edit2")->text(), QStringLiteral("errada"));

        // The Campanhas tab now asks for a login and keeps the rows it held.
        answers.clear();
        child<QTabWidget>(form.get(), "PageControl")->setCurrentIndex(2);
        QCOMPARE(answers.texts(), QStringList{NeedLogin});
        QCOMPARE(env.dao->qcampanhas.recordCount(), campanhas);

        // Drops the request for a login recorded just above, so that the check for no messages
        // speaks of this login alone.
        answers.clear();
        child<QTabWidget>(form.get(), "PageControl")->setCurrentIndex(0);
        typeLogin(*form, QStringLiteral("dois"), QStringLiteral("senha2"));
        login->click();
        QVERIFY(answers.texts().isEmpty());
        QCOMPARE(env.dao->codigo_cliente, 2);
        QVERIFY2(empresa->text().startsWith(QStringLiteral("Empresa logada: ") + env.dao->nome +
                                            QStringLiteral(" (CNPJ ")),
                 qPrintable(empresa->text()));
        QCOMPARE(env.dao->fone, QStringLiteral("(21) 92222-2222"));
        QCOMPARE(env.dao->disparo_atual, 9);
        // Company 2 has no campaigns: the count going from 5 to 0 shows that the list was loaded
        // again and the old rows are gone.
        QCOMPARE(env.dao->qcampanhas.recordCount(), 0);
    }

    // In a QDialog, Enter in a line edit clicks the default button if there is one. Valid
    // credentials are typed, so a login set off this way would show as company 1, and a closing
    // button as a hidden form.
    void enterInTheBoxesDoesNotLogIn() {
        NextAnswers answers;
        auto form = env.makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        typeLogin(*form, QStringLiteral("um"), QStringLiteral("senha1"));
        for (const char* box : {"Edit1", "Edit2"}) {
            auto* edit = child<QLineEdit>(form.get(), box);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClick(edit, Qt::Key_Enter);
        }
        QCOMPARE(env.dao->codigo_cliente, 0);
        QVERIFY(form->isVisible());
        QVERIFY(answers.texts().isEmpty());
    }

    void escClosesFromEveryTab_data() {
        QTest::addColumn<int>("tab");
        // The widget that gets the key press. Esc reaches the dialog only if the focused widget
        // lets it through, so each tab is tried from a widget of its own, the grid included.
        QTest::addColumn<QByteArray>("focus");
        QTest::newRow("Login") << 0 << QByteArray("Edit2");
        QTest::newRow("Configurações") << 1 << QByteArray("host");
        QTest::newRow("Campanhas") << 2 << QByteArray("DBGrid2");
    }
    void escClosesFromEveryTab() {
        QFETCH(int, tab);
        QFETCH(QByteArray, focus);
        // Without a login, switching to tab 2 would bring up the request to log in.
        QVERIFY(env.dao->Login(QStringLiteral("um"), QStringLiteral("senha1")));
        NextAnswers answers;
        auto form = env.makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        child<QTabWidget>(form.get(), "PageControl")->setCurrentIndex(tab);
        auto* target = child<QWidget>(form.get(), focus.constData());
        target->setFocus();
        // Focus may arrive only after events have run, hence the retrying comparison instead of a
        // plain one.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Rejected));
    }

    // The server cannot be reached: the error's text is shown, nothing of the login happens,
    // and the window stays usable.
    void databaseErrorDuringLogin() {
        QFile ini(env.iniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[TORMEZA]\nHOST=127.0.0.1\nPORT=1\nDATABASE=x\nUSER=u\n");
        ini.close();
        // A new DAO, so that the settings just written are the ones in use. It must be replaced
        // before makeForm(), so that the form works with this one.
        env.dao = std::make_unique<TBotDAO>(env.iniPath(), *env.protector, [](const QString&) {});

        NextAnswers answers;
        auto form = env.makeForm();
        form->show();
        typeLogin(*form, QStringLiteral("um"), QStringLiteral("senha1"));
        child<QPushButton>(form.get(), "Button3")->click();
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY(!answers.texts()[0].isEmpty());
        // An unreachable server must not be reported as a wrong password.
        QVERIFY(answers.texts()[0] != LoginFailed);
        QVERIFY(!answers.texts()[0].contains(QStringLiteral("senha1")));
        QCOMPARE(currentTab(*form), 0);
        // The user name is remembered only after a login that worked, so the key is still absent.
        QVERIFY(env.dao->ini().read(QStringLiteral("LOGIN")).isEmpty());
        QVERIFY(form->isVisible());
        child<QPushButton>(form.get(), "Button5")->click();
        QVERIFY(!form->isVisible());
    }

    // The campaign list fails to load: the error is shown, yet the login completes.
    void listErrorDoesNotEndTheLogin() {
        // Only the campaigns' table disappears; the login itself reads other tables and still
        // succeeds.
        env.db->exec(QStringLiteral("rename table whatsap_disparo to whatsap_disparo_off"));
        // Renames the table back in its destructor, so this also happens when a failing check
        // leaves the function early. Otherwise the tests after it would find no campaigns' table.
        struct Restore {
            TestDb& db;
            ~Restore() {
                db.exec(QStringLiteral("rename table whatsap_disparo_off to whatsap_disparo"));
            }
        } restore{*env.db};

        NextAnswers answers;
        auto form = env.makeForm();
        form->show();
        typeLogin(*form, QStringLiteral("um"), QStringLiteral("senha1"));
        child<QPushButton>(form.get(), "Button3")->click();
        QCOMPARE(answers.texts().size(), 1);
        QVERIFY2(answers.texts()[0].contains(QStringLiteral("whatsap_disparo")),
                 qPrintable(answers.texts()[0]));
        // The window moves on to the Campanhas tab and the credentials are saved, although the
        // query of the list is not active.
        QCOMPARE(currentTab(*form), 2);
        QCOMPARE(env.dao->codigo_cliente, 1);
        QVERIFY(!env.dao->qcampanhas.isActive());
        QCOMPARE(env.dao->ini().read(QStringLiteral("LOGIN")), QStringLiteral("um"));
        QVERIFY(form->isVisible());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc is included below because
// the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TstSettingsLogin)
#include "tst_settings_login.moc"
