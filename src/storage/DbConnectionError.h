#pragma once

#include "DbSettings.h"
#include "common/AppError.h"

#include <QSqlError>
#include <QString>

// A connection or statement that failed, and what kind of failure it was: a dispatch waits
// for a server out of reach, and names a refusal for what it is instead of calling it
// silence.
class DbError : public AppError {
public:
    enum class Kind {
        Unreachable, // the server could not be reached, or the connection broke
        Refused,     // the server refused the user: a missing right, an expired password
        Other,       // any other error the server or the client reported
    };

    DbError(Kind kind, const QString& message, QString serverText)
        : AppError(message), m_kind(kind), m_serverText(std::move(serverText)) {}

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // The server's or the client's own text, without the explanation around it.
    [[nodiscard]] const QString& serverText() const noexcept { return m_serverText; }

private:
    Kind m_kind;
    QString m_serverText;
};

// How the errors of the MySQL/MariaDB client and server read, and the texts of a connection's
// failures.
namespace dberrors {

// Before the server's or client library's own text in an error's message.
inline const QString MysqlSays = QStringLiteral(" Mensagem do MySQL: ");

// A call cut short: DbConnection::interrupt(), or a signal that stops the process.
inline const QString Interrupted = QStringLiteral("Operação no banco de dados interrompida.");

// "servidor X, porta Y", as the settings have them ("(padrão)" for what is unset).
[[nodiscard]] QString serverAndPort(const DbSettings& settings);

// A failed connect: where it went, what `error` means when the server or the link's
// encryption explains it (else the ERP.INI keys to check), where the settings come from,
// then the server's or client's own text. The password is never part of it.
[[nodiscard]] QString connectFailure(const DbSettings& settings, const QSqlError& error);
// The same with `explained` (what it means and what to do; empty: the keys to check) and
// `serverText` (empty: none) given.
[[nodiscard]] QString connectFailure(const DbSettings& settings, const QString& explained,
                                     const QString& serverText);

// A server that did not greet a new connection within `seconds`; `accepted`: it took the TCP
// connection.
[[nodiscard]] QString noGreeting(bool accepted, int seconds);

// A statement's connection broke or the server did not answer within the time limits: where,
// and what to do.
[[nodiscard]] QString notAnswered(const DbSettings& settings);

// The server refused the statement: `explained` (what was refused and what to ask for; may be
// empty), then the server's text.
[[nodiscard]] QString refused(const QString& explained, const QString& serverText);

// The Qt MySQL driver is missing, or does not give the client library's handle.
[[nodiscard]] QString noDriver();
[[nodiscard]] QString noClientHandle();

// A statement meant for one session only found its connection replaced or closed.
[[nodiscard]] QString sessionGone();

// The server's text when there is one, the client's otherwise.
[[nodiscard]] QString messageOf(const QSqlError& error);

// The connection broke: the server restarted, killed it or stopped answering in time.
[[nodiscard]] bool connectionLost(const QSqlError& error);

[[nodiscard]] DbError::Kind kindOf(const QSqlError& error);

// Whom the server refused, as it names accounts ('user'@'host'), and where.
struct Account {
    QString user;     // as set for the connection
    QString account;  // 'user'@'host' as the server knows the user; empty when unknown
    QString database; // the connection's database
};

// What a refusal or a failed connection means and what to do about it, as one Portuguese
// sentence (or two): the missing right and the GRANT to ask the database's administrator for,
// an expired password, a server with all its connections taken, a database that does not
// exist. Empty for the other errors (a refused password: any of the settings may be wrong).
[[nodiscard]] QString explanation(const QSqlError& error, const Account& who);

// What to do when the server did not answer within the time limits or the connection broke.
[[nodiscard]] QString noAnswerAdvice();

// The account a server's refusal names ("... to user 'u'@'h' ..."), as 'u'@'h'; empty when
// it names none.
[[nodiscard]] QString accountIn(const QString& serverText);

} // namespace dberrors
