// Test support: the program's surroundings for a suite (database, ERP.INI, keys, simulator).
#include "ProgramFixture.h"

#include "dispatch/JournalOutcomes.h"
#include "storage/IniKeys.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

QString ProgramFixture::iniPath() const {
    return m_dir.filePath(u"ERP.INI"_s);
}

void ProgramFixture::setUpSuite(const QString& suite) {
    QVERIFY(m_dir.isValid());
    m_db = std::make_unique<TestDb>(suite);
    m_db->writeIni(iniPath());
    m_protector = makeSodiumProtector(m_dir.filePath(u"keys"_s));
}

void ProgramFixture::openDataModule() {
    m_dao = std::make_unique<TBotDAO>(iniPath(), *m_protector, TBotDAO::MessageFn{});
}

void ProgramFixture::startSim(const QStringList& arguments) {
    m_sim = std::make_unique<SimProcess>(arguments);
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
    m_dao->ini().write(inikey::GatewayUrl, m_sim->url());
    m_dao->ini().writePassword(inikey::GatewayToken, SimProcess::Token);
}

void ProgramFixture::forgetSends() const {
    for (const QString& suffix : {QString(), u"-wal"_s, u"-shm"_s})
        QFile::remove(journaloutcomes::pathFor(*m_dao) + suffix);
}
