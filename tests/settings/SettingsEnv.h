// The settings-window suites' fixture: the test database and a data module per test case.
#pragma once

// What the settings-window tests share: the test database with the fixture, a fresh data
// module per test case on its own ERP.INI, and small widget look-ups.
#include "TestDb.h"
#include "TestDirs.h"
#include "settings/Configuracao.h"
#include "storage/SecretProtector.h"
#include "storage/uBotDAO.h"
#include "ui/WindowCalls.h"

#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

class SettingsEnv {
public:
    QTemporaryDir dir;
    std::unique_ptr<TestDb> db;
    std::unique_ptr<SecretProtector> protector;
    std::unique_ptr<TBotDAO> dao;

    QString iniPath() const { return dir.filePath(QStringLiteral("ERP.INI")); }

    void start(const QString& suite) {
        db = std::make_unique<TestDb>(suite);
        db->loadFile(testdirs::sourceDir() +
                     QStringLiteral("/tests/settings/settings_fixture.sql"));
        protector = makeSodiumProtector(dir.filePath(QStringLiteral("keys")));
    }

    // A data module as at program start (nobody logged in, no campaign), on an ERP.INI that
    // points at the test database; the companies' settings rows as the fixture has them.
    void freshStart() {
        dao.reset();
        db->exec(
            QStringLiteral("update cliente set disparos_quebra = 5, disparos_tempo_quebra = 10, "
                           "disparos_tempo = 30, diretorio_imagem = '/img/' where codigo = 1"));
        db->writeIni(iniPath());
        dao = std::make_unique<TBotDAO>(iniPath(), *protector, [](const QString&) {});
        // As the program's window has it: statements beside the window.
        windowcalls::runBeside(dao->con);
    }

    std::unique_ptr<TForm_configuracao> makeForm() const {
        return std::make_unique<TForm_configuracao>(*dao, nullptr);
    }

    QByteArray iniBytes() const {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A column of company `codigo`'s row in table cliente.
    QString companyColumn(const QString& column, int codigo = 1) const {
        return db->scalar(
            QStringLiteral("select %1 from cliente where codigo = %2").arg(column).arg(codigo));
    }
};

// The named child of `form`; fails the test case when it is missing.
template <typename T> T* child(const QWidget* form, const char* name) {
    T* found = form->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Types a login and password into the Login tab's boxes.
inline void typeLogin(const QWidget& form, const QString& usuario, const QString& senha) {
    child<QLineEdit>(&form, "Edit1")->setText(usuario);
    child<QLineEdit>(&form, "Edit2")->setText(senha);
}

// The settings window's tab on show.
inline int currentTab(const QWidget& form) {
    return child<QTabWidget>(&form, "PageControl")->currentIndex();
}
