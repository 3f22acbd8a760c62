/*
 * Turns a QSqlError into a failure kind and into the Portuguese text that describes it. Both start
 * from the native error number: connectionLost and kindOf sort it, while explanation picks a
 * sentence by it and, for some codes, reads names and rights out of the server's own text. An
 * empty explanation means there is nothing specific to say, and connectFailure and refused then
 * use general wording. The functions only build values and change no shared state, so they need no
 * order of calls.
 */
#include "DbConnectionError.h"

#include "IniKeys.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace dberrors {

namespace {

// Server errors by number.
constexpr int ServerShutdown = 1053;
constexpr int TooManyConnections = 1040;
constexpr int DatabaseDenied = 1044;
constexpr int UserDenied = 1045;
constexpr int UnknownDatabase = 1049;
constexpr int TableDenied = 1142;
constexpr int ColumnDenied = 1143;
constexpr int PrivilegeNeeded = 1227;
constexpr int MustChangePassword = 1820;
constexpr int PasswordExpired = 1862;
constexpr int ConnectionKilled = 1927;
constexpr int IdleDisconnect = 4031;
// Client errors by number.
constexpr int NoLocalServer = 2002;
constexpr int NoServer = 2003;
constexpr int UnknownHost = 2005;
constexpr int ServerGone = 2006;
constexpr int LostDuringQuery = 2013;
constexpr int LostReadingOrSending = 2055;

// The native code comes as text. One that is empty or not a number gives 0, which matches no
// constant above and so lands in the default branch of each switch.
int codeOf(const QSqlError& error) {
    return error.nativeErrorCode().toInt();
}

// A name as a backquoted identifier.
QString identifier(const QString& name) {
    // Works on a copy, as replace changes the string in place. Doubling an inner backquote keeps
    // it from ending the identifier: a`b becomes `a``b`.
    return u'`' + QString(name).replace(u'`', u"``"_s) + u'`';
}

// "`db`.`table`", "'table'", "'db.table'" (the forms servers write a table in) → db, table.
std::pair<QString, QString> tableOf(QString text, const QString& database) {
    // With the quotes gone first, one split at the dot serves all the forms: `loja`.`itens` gives
    // loja and itens, while 'itens' has no dot and takes the connection's database.
    text.remove(u'`').remove(u'\'');
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return {database, text};
    return {text.left(dot), text.mid(dot + 1)};
}

// Adds the closing full stop itself, so statements are passed without one. The statement is only
// text for the reader; nothing here runs it.
QString askFor(const QString& statement) {
    return u"peça ao administrador do banco: "_s + statement + u'.';
}

// "UPDATE command denied to user 'u'@'h' for table `db`.`t`" (and for column 'c' in table).
QString missingRight(const QString& text, const Account& who, bool column) {
    // Group 1 is the right and group 2 the table, still quoted. The account is matched but not
    // captured, because explanation has already settled who.account.
    static const QRegularExpression tablePattern(
        u"^(.+?) command denied to user '.*' for table (\\S+)$"_s);
    static const QRegularExpression columnPattern(
        u"^(.+?) command denied to user '.*' for column '([^']*)' in table (\\S+)$"_s);
    const QRegularExpressionMatch m = (column ? columnPattern : tablePattern).match(text);
    // A text worded otherwise gives an empty result, which connectFailure treats as no
    // explanation.
    if (!m.hasMatch())
        return {};
    const QString right = m.captured(1);
    const auto [database, table] = tableOf(m.captured(column ? 3 : 2), who.database);
    const QString target = identifier(database) + u'.' + identifier(table);
    // All values go into one arg call, which fills the markers in a single pass, so a name holding
    // %1 is not filled again. For UPDATE on column preco of loja.itens the request reads GRANT
    // UPDATE (`preco`) ON `loja`.`itens` TO 'u'@'h'.
    if (column)
        return u"falta ao usuário %1 o direito %2 na coluna %3 da tabela %4 (banco %5); "_s.arg(
                   who.account, right, m.captured(2), table, database) +
               askFor(u"GRANT %1 (%2) ON %3 TO %4"_s.arg(right, identifier(m.captured(2)), target,
                                                         who.account));
    return u"falta ao usuário %1 o direito %2 na tabela %3 (banco %4); "_s.arg(who.account, right,
                                                                               table, database) +
           askFor(u"GRANT %1 ON %2 TO %3"_s.arg(right, target, who.account));
}

// "Access denied; you need (at least one of) the SUPER, CONNECTION ADMIN privilege(s) for this
// operation": the last one named is the narrowest.
QString missingPrivilege(const QString& text, const Account& who) {
    static const QRegularExpression pattern(u"the (.+) privilege"_s);
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    // SUPER, CONNECTION ADMIN splits into two items and yields CONNECTION ADMIN. A single name is
    // its own last item, so constLast has something to return in both cases.
    const QString privilege = m.captured(1).split(u", "_s).constLast();
    return u"falta ao usuário %1 o direito %2 para esta operação; "_s.arg(who.account, privilege) +
           askFor(u"GRANT %1 ON *.* TO %2"_s.arg(privilege, who.account));
}

} // namespace

QString messageOf(const QSqlError& error) {
    const QString server = error.databaseText().trimmed();
    return server.isEmpty() ? error.driverText().trimmed() : server;
}

bool connectionLost(const QSqlError& error) {
    switch (codeOf(error)) {
    case ServerGone:
    case LostDuringQuery:
    case LostReadingOrSending:
    case IdleDisconnect:
    case ConnectionKilled:
    case ServerShutdown:
        return true;
    default:
        return false;
    }
}

DbError::Kind kindOf(const QSqlError& error) {
    // Asked first, so a code added to connectionLost becomes Unreachable here without a second
    // list to keep in step.
    if (connectionLost(error))
        return DbError::Kind::Unreachable;
    switch (codeOf(error)) {
    case NoLocalServer:
    case NoServer:
    case UnknownHost:
    case TooManyConnections: // the server cannot take one more now; it may later
        return DbError::Kind::Unreachable;
    case DatabaseDenied:
    case UserDenied:
    case TableDenied:
    case ColumnDenied:
    case PrivilegeNeeded:
    case MustChangePassword:
    case PasswordExpired:
        return DbError::Kind::Refused;
    default:
        return DbError::Kind::Other;
    }
}

QString noAnswerAdvice() {
    return u"confira a conexão de rede e se o servidor está no ar, e tente de novo."_s;
}

QString accountIn(const QString& serverText) {
    // Captures both halves with their quotes, ready for a GRANT. Without a match captured(1) is an
    // empty string.
    static const QRegularExpression pattern(u"user ('[^']*'@'[^']*')"_s);
    return pattern.match(serverText).captured(1);
}

QString explanation(const QSqlError& error, const Account& given) {
    const QString text = messageOf(error);
    Account who = given;
    // The account in the server's text wins over the one given, because a GRANT must name the
    // account as the server knows it, host part included.
    if (const QString named = accountIn(text); !named.isEmpty())
        who.account = named;
    // Last resort: any host. For user ana this gives 'ana'@'%'; the % before the quote is no
    // numbered marker, so arg leaves it.
    if (who.account.isEmpty())
        who.account = u"'%1'@'%'"_s.arg(who.user);
    switch (codeOf(error)) {
    case TableDenied:
        return missingRight(text, who, false);
    case ColumnDenied:
        return missingRight(text, who, true);
    case PrivilegeNeeded:
        return missingPrivilege(text, who);
    case DatabaseDenied:
        return u"o usuário %1 não tem acesso ao banco %2; "_s.arg(who.account, who.database) +
               askFor(u"GRANT SELECT, INSERT, UPDATE, DELETE ON %1.* TO %2"_s.arg(
                   identifier(who.database), who.account));
    case MustChangePassword:
    case PasswordExpired:
        return u"a senha do usuário \"%1\" expirou no servidor; peça ao administrador do banco "
               u"uma senha nova (ALTER USER … IDENTIFIED BY …) e grave-a na chave %2."_s.arg(
                   who.user, inikey::Password);
    case TooManyConnections:
        return u"o servidor está com todas as conexões ocupadas (max_connections); tente de "
               u"novo em alguns minutos ou peça ao administrador do banco para aumentar o "
               u"limite."_s;
    case LostDuringQuery:
        return u"o servidor não respondeu a tempo ou a conexão com ele caiu; "_s + noAnswerAdvice();
    case UnknownDatabase:
        return u"o banco \"%1\" não existe nesse servidor; confira a chave %2."_s.arg(
            who.database, inikey::Database);
    default:
        return {};
    }
}

QString serverAndPort(const DbSettings& settings) {
    const QString host = settings.host.value_or(QString());
    // An unset host and an empty one read the same, (padrão); a port is shown whenever it is set.
    return u"servidor %1, porta %2"_s.arg(host.isEmpty() ? u"(padrão)"_s : host,
                                          settings.port ? QString::number(*settings.port)
                                                        : u"(padrão)"_s);
}

QString connectFailure(const DbSettings& settings, const QSqlError& error) {
    // The encryption settings get the first say, and explanation is asked only when they return
    // nothing. The account is passed empty, for explanation to fill from the server's text or as
    // 'user'@'%'.
    QString explained = settings.tls.failureExplanation(codeOf(error));
    if (explained.isEmpty())
        explained = explanation(error, {settings.user.value_or(QString()), QString(),
                                        settings.database.value_or(QString())});
    return connectFailure(settings, explained, messageOf(error));
}

QString connectFailure(const DbSettings& settings, const QString& explained,
                       const QString& serverText) {
    QString text =
        u"Não foi possível conectar ao banco de dados MySQL no %1 (banco \"%2\", "
        u"usuário \"%3\")"_s.arg(serverAndPort(settings), settings.database.value_or(QString()),
                                 settings.user.value_or(QString()));
    text += explained.isEmpty() ? u"."_s : u": "_s + explained;
    if (!settings.settingsFile.isEmpty()) {
        const QFileInfo file(settings.settingsFile);
        // Without an explanation the reader is told which keys to check; with one, only where they
        // are. Both branches leave the sentence open for the full stop, or the note about a
        // missing file, that follows.
        if (explained.isEmpty())
            text +=
                u" Confira se o servidor está no ar e as chaves %1, %2, %3, %4 e %5 da seção "
                u"[TORMEZA] de %6"_s.arg(inikey::Host, inikey::Port, inikey::Database, inikey::User,
                                         inikey::Password, file.absoluteFilePath());
        else
            text += u" As chaves estão na seção [TORMEZA] de %1"_s.arg(file.absoluteFilePath());
        text += file.exists() ? u"."_s : u" (o arquivo não existe: valem os padrões)."_s;
    }
    if (!serverText.isEmpty())
        text += MysqlSays + serverText;
    return text;
}

// An accepted connection shows that the network reaches the server, so that text leaves the
// network out and points at the server itself.
QString noGreeting(bool accepted, int seconds) {
    if (accepted)
        return u"o servidor aceitou a conexão mas não respondeu em %1 segundos; confira se ele "
               u"está no ar e se responde a outros programas"_s.arg(seconds);
    return u"o servidor não respondeu em %1 segundos; confira se ele está no ar e se a rede "
           u"chega até ele"_s.arg(seconds);
}

QString notAnswered(const DbSettings& settings) {
    return u"O banco de dados MySQL no %1 não respondeu a tempo ou a conexão com ele caiu: %2"_s
        .arg(serverAndPort(settings), noAnswerAdvice());
}

QString refused(const QString& explained, const QString& serverText) {
    return u"O banco de dados recusou o acesso"_s +
           (explained.isEmpty() ? u"."_s : u": "_s + explained) + MysqlSays + serverText;
}

QString noDriver() {
    return u"O driver MySQL do Qt (QMYSQL) não está instalado."_s;
}

QString noClientHandle() {
    return u"O driver MySQL do Qt não deu acesso à conexão."_s;
}

QString sessionGone() {
    return u"A conexão com o banco de dados caiu antes do comando; ele não foi executado."_s;
}

} // namespace dberrors
