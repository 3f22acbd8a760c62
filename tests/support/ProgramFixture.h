// Test support: the program's surroundings for a suite (database, ERP.INI, keys, simulator).
#pragma once

#include "SimProcess.h"
#include "TestDb.h"
#include "storage/SecretProtector.h"
#include "storage/uBotDAO.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// What a suite that runs the program's own parts needs around them: a database of its own, an
// ERP.INI pointing at it in a folder of the suite's own with the user's keys beside it, a gateway
// simulator named in that ERP.INI, and the data module that reads it. The members are the
// suite's to use and to replace.
class ProgramFixture : public QObject {
protected:
    QTemporaryDir m_dir;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<SecretProtector> m_protector;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<TBotDAO> m_dao;

    [[nodiscard]] QString iniPath() const;

    // From initTestCase(): the database (db/schema.sql, named after `suite`), the ERP.INI that
    // points at it, and the keys folder.
    void setUpSuite(const QString& suite);
    // A fresh data module on the ERP.INI.
    void openDataModule();
    // A fresh simulator started with `arguments` and named in the data module's ERP.INI, its
    // address and its token (written protected, as the settings window writes it).
    void startSim(const QStringList& arguments = {});
    // The journal of the sends made from this computer to this database, removed: each case
    // starts without those an earlier one left.
    void forgetSends() const;
};
