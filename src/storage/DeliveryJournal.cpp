#include "DeliveryJournal.h"

#include "SqliteStatement.h"
#include "common/AppError.h"
#include "common/LogStamp.h"
#include "platform/PrivateFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// select() reads these by position, 0 for id up to 9 for momento, so a change of order here must
// be made there too.
const QString Columns =
    u"id, estado, campanha, disparo, contato, nome, telefone, enviado, desativar, momento"_s;

// A file name part that any file system takes: letters, digits, '.', '-' and '_' kept, the
// rest percent-encoded.
QString fileNamePart(const QString& text) {
    // A '+' in the text is itself encoded (as %2B), so turning '%' into '+' stays unambiguous: "a
    // b" becomes "a%20b", then "a+20b".
    return QString::fromLatin1(QUrl::toPercentEncoding(text.isEmpty() ? u"-"_s : text, "-_."))
        .replace(u'%', u'+');
}

// SQLITE_BUSY, plain or extended (the low byte is the primary code).
bool isBusy(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == 5;
}

} // namespace

DeliveryJournal::DeliveryJournal(const QString& path)
    : m_path(path), m_connectionName(u"kestrova-journal-%1"_s.arg(quintptr(this), 0, 16)) {
    const auto fail = [this](const QString& why) {
        return AppError(u"Não foi possível abrir o diário de envios \"%1\": %2. Verifique se a "
                        u"pasta existe e pode ser gravada por este usuário."_s.arg(m_path, why));
    };
    // Names and phone numbers: the folder and the files (the database, its -wal and -shm,
    // which SQLite makes with the database's mode) are the user's alone.
    if (const QString why = privatefiles::makeFolder(QFileInfo(path).absolutePath());
        !why.isEmpty())
        throw fail(u"a pasta não pode ser criada (%1)"_s.arg(why));
    if (const QString why = privatefiles::create(path); !why.isEmpty())
        throw fail(why);
    for (const QString& file : {path, path + u"-wal"_s, path + u"-shm"_s})
        (void)privatefiles::restrict(file); // one made under the umask is narrowed too
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    if (!db.isValid())
        throw fail(u"o driver SQLite do Qt (QSQLITE) não está instalado"_s);
    db.setDatabaseName(path);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
    if (!db.open())
        throw fail(db.lastError().text());
    for (const QString& sql :
         {u"PRAGMA journal_mode=WAL"_s, u"PRAGMA synchronous=NORMAL"_s,
          // What is deleted (a settled contact's name and phone) is overwritten, not left in
          // the file's free space.
          u"PRAGMA secure_delete=ON"_s,
          u"CREATE TABLE IF NOT EXISTS envio (id INTEGER PRIMARY KEY AUTOINCREMENT, estado TEXT "
          u"NOT NULL, campanha INTEGER NOT NULL, disparo INTEGER NOT NULL, contato INTEGER NOT "
          u"NULL, nome TEXT, telefone TEXT, enviado TEXT, desativar INTEGER NOT NULL DEFAULT 0, "
          u"momento TEXT NOT NULL)"_s}) {
        QSqlQuery q(db);
        // Two runs that open a new journal at once (the window's and kestrova-cli's) meet on
        // its first writes, where SQLite gives up at once instead of waiting: tried again for
        // up to 5 s, as the busy timeout does for the other statements.
        bool ok = q.exec(sql);
        for (QDeadlineTimer until(5000); !ok && isBusy(q.lastError()) && !until.hasExpired();
             ok = q.exec(sql))
            QThread::msleep(20);
        if (!ok)
            throw fail(q.lastError().text());
    }
    // The writes of every send go straight to the SQLite library behind Qt's driver.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
        !(m_sqlite = *static_cast<sqlite3* const*>(handle.data())))
        throw fail(u"o driver SQLite do Qt (QSQLITE) não deu acesso ao banco"_s);
    m_insert = statement("INSERT INTO envio (estado, campanha, disparo, contato, nome, telefone, "
                         "momento) VALUES ('enviando', ?, ?, ?, ?, ?, ?)");
    m_outcome = statement("UPDATE envio SET estado = 'resultado', enviado = ?, desativar = ?, "
                          "momento = ? WHERE id = ?");
    m_delete = statement("DELETE FROM envio WHERE id = ?");
    m_markApplied = statement("UPDATE envio SET estado = 'aplicado' WHERE id = ?");
    m_begin = statement("BEGIN");
    m_commit = statement("COMMIT");
    m_rollback = statement("ROLLBACK");
}

std::unique_ptr<SqliteStatement> DeliveryJournal::statement(const char* sql) {
    auto prepared = std::make_unique<SqliteStatement>(m_sqlite, sql);
    if (!prepared->isValid())
        throw AppError(u"Diário de envios \"%1\": %2"_s.arg(m_path, prepared->error()));
    return prepared;
}

// Runs a statement whose parameters are already bound. `what` names the operation in the message
// of the AppError thrown on failure.
void DeliveryJournal::write(SqliteStatement& statement, const char* what) {
    if (!statement.run())
        throw AppError(u"Não foi possível usar o diário de envios \"%1\" (%2): %3. Verifique "
                       u"o espaço em disco e as permissões da pasta."_s.arg(
                           m_path, QString::fromLatin1(what), statement.error()));
}

// The local time as the journal writes it (QDateTime's ISO form, without its cost).
QString DeliveryJournal::now() {
    return localTimeText("%Y-%m-%dT%H:%M:%S");
}

DeliveryJournal::~DeliveryJournal() {
    try {
        writeApplied();
    } catch (const std::exception&) {
        // Left in the file: applied once more, to the same values, at the next start.
    }
    m_insert.reset();
    m_outcome.reset();
    m_delete.reset();
    m_markApplied.reset();
    m_begin.reset();
    m_commit.reset();
    m_rollback.reset();
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// Host names ignore case, so the host is lowered and the database name is not: "DB.Local", 5432
// and "Vendas" give "envios-db.local-5432-Vendas.sqlite".
QString DeliveryJournal::pathFor(const QString& host, int port, const QString& database) {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + u"/.local/share"_s;
    return base + u"/kestrova/envios-"_s + fileNamePart(host.toLower()) + u'-' +
           QString::number(port) + u'-' + fileNamePart(database) + u".sqlite"_s;
}

std::unique_ptr<DeliveryJournal> DeliveryJournal::openExisting(const QString& path) {
    // The constructor would create a missing file, so existence is settled before it is called.
    if (!QFileInfo(path).isFile())
        return nullptr;
    return std::make_unique<DeliveryJournal>(path);
}

QSqlQuery DeliveryJournal::prepared(const QString& sql) {
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    if (!q.prepare(sql))
        throw AppError(u"Diário de envios \"%1\": %2"_s.arg(m_path, q.lastError().text()));
    return q;
}

void DeliveryJournal::check(bool ok, const QSqlQuery& query, const char* what) const {
    if (!ok)
        throw AppError(u"Não foi possível usar o diário de envios \"%1\" (%2): %3. Verifique "
                       u"o espaço em disco e as permissões da pasta."_s.arg(
                           m_path, QString::fromLatin1(what), query.lastError().text()));
}

qint64 DeliveryJournal::beginSend(qint32 campanha, qint32 disparo, qint32 contato,
                                  const QString& nome, const QString& telefone) {
    // The applied mark goes in the same transaction: one commit instead of two.
    const bool together = m_applied.has_value();
    if (together)
        write(*m_begin, "envio");
    auto rollback = qScopeGuard([&] {
        if (together)
            (void)m_rollback->run();
    });
    if (together)
        write(m_markApplied->bind(1, *m_applied), "conclusão");
    write(m_insert->bind(1, campanha)
              .bind(2, disparo)
              .bind(3, contato)
              .bind(4, nome)
              .bind(5, telefone)
              .bind(6, now()),
          "envio");
    const qint64 id = sqlite3_last_insert_rowid(m_sqlite);
    if (together) {
        write(*m_commit, "envio");
        rollback.dismiss();
        m_applied.reset();
    }
    return id;
}

void DeliveryJournal::writeApplied() {
    if (!m_applied)
        return;
    write(m_markApplied->bind(1, *m_applied), "conclusão");
    m_applied.reset();
}

void DeliveryJournal::recordOutcome(qint64 id, const QString& enviado, bool notOnWhatsApp) {
    write(m_outcome->bind(1, enviado)
              .bind(2, qint64(notOnWhatsApp ? 1 : 0))
              .bind(3, now())
              .bind(4, id),
          "resultado");
    if (m_outcomeCount)
        ++*m_outcomeCount;
}

// Leaves m_outcomeCount as it is, so it suits entries still in 'enviando', which that count does
// not include.
void DeliveryJournal::forget(qint64 id) {
    write(m_delete->bind(1, id), "conclusão");
}

void DeliveryJournal::markApplied(qint64 id) {
    writeApplied();
    m_applied = id;
    if (m_outcomeCount && *m_outcomeCount > 0)
        --*m_outcomeCount;
}

QList<JournalEntry> DeliveryJournal::select(QSqlQuery& query) {
    check(query.exec(), query, "leitura");
    QList<JournalEntry> entries;
    while (query.next()) {
        JournalEntry e;
        e.id = query.value(0).toLongLong();
        const QString state = query.value(1).toString();
        e.state = state == u"resultado"  ? JournalEntry::State::Outcome
                  : state == u"aplicado" ? JournalEntry::State::Applied
                                         : JournalEntry::State::Sending;
        e.campanha = query.value(2).toInt();
        e.disparo = query.value(3).toInt();
        e.contato = query.value(4).toInt();
        e.nome = query.value(5).toString();
        e.telefone = query.value(6).toString();
        e.enviado = query.value(7).toString();
        e.notOnWhatsApp = query.value(8).toInt() != 0;
        e.writtenAt = QDateTime::fromString(query.value(9).toString(), Qt::ISODate);
        entries << e;
    }
    query.finish();
    return entries;
}

QList<JournalEntry> DeliveryJournal::outcomes() {
    writeApplied();
    QSqlQuery q =
        prepared(u"SELECT "_s + Columns + u" FROM envio WHERE estado = 'resultado' ORDER BY id"_s);
    QList<JournalEntry> entries = select(q);
    m_outcomeCount = entries.size();
    return entries;
}

bool DeliveryJournal::hasOutcomes() {
    if (!m_outcomeCount) {
        writeApplied();
        QSqlQuery q = prepared(u"SELECT count(*) FROM envio WHERE estado = 'resultado'"_s);
        check(q.exec() && q.next(), q, "leitura");
        m_outcomeCount = q.value(0).toLongLong();
    }
    return *m_outcomeCount > 0;
}

QList<JournalEntry> DeliveryJournal::doubts() {
    writeApplied();
    QSqlQuery q =
        prepared(u"SELECT "_s + Columns + u" FROM envio WHERE estado = 'enviando' ORDER BY id"_s);
    return select(q);
}

QList<JournalEntry> DeliveryJournal::doubts(qint32 campanha) {
    writeApplied();
    QSqlQuery q = prepared(u"SELECT "_s + Columns +
                           u" FROM envio WHERE estado = 'enviando' AND campanha = ? ORDER BY id"_s);
    q.bindValue(0, campanha);
    return select(q);
}

QList<JournalEntry> DeliveryJournal::applied(qint32 campanha) {
    writeApplied();
    QSqlQuery q = prepared(u"SELECT "_s + Columns +
                           u" FROM envio WHERE estado = 'aplicado' AND campanha = ? ORDER BY id"_s);
    q.bindValue(0, campanha);
    return select(q);
}

QList<qint32> DeliveryJournal::appliedRows() {
    writeApplied();
    QSqlQuery q = prepared(u"SELECT DISTINCT disparo FROM envio WHERE estado = 'aplicado'"_s);
    check(q.exec(), q, "leitura");
    QList<qint32> rows;
    while (q.next())
        rows << q.value(0).toInt();
    return rows;
}

void DeliveryJournal::forgetApplied(qint32 disparo) {
    writeApplied();
    QSqlQuery q = prepared(u"DELETE FROM envio WHERE estado = 'aplicado' AND disparo = ?"_s);
    q.bindValue(0, disparo);
    check(q.exec(), q, "conclusão");
}
