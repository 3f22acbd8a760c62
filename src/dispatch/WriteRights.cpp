#include "WriteRights.h"

#include "DispatchStatements.h"
#include "storage/DbConnection.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace writerights {

namespace {

// What a refusal explains (the missing right and the GRANT to ask for), without the lead-in
// and the server's own text around it; the whole text when it explains nothing.
QString explained(const DbError& error) {
    QString text = error.message();
    const qsizetype server = text.lastIndexOf(dberrors::MysqlSays);
    const qsizetype colon = text.indexOf(u": "_s);
    if (server > 0 && colon > 0 && colon < server)
        text = text.mid(colon + 2, server - colon - 2);
    if (text.isEmpty())
        return error.message() + u'.';
    text[0] = text[0].toUpper();
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

} // namespace

QString refusal(DbConnection& con) {
    QStringList missing;
    for (const QString& probe : dispatchsql::WriteProbes) {
        try {
            (void)con.execute(probe, {}, true);
        } catch (const DbError& error) {
            if (error.kind() != DbError::Kind::Refused)
                throw;
            // A right missing on the whole table is named once, not once per column.
            if (const QString text = explained(error); !missing.contains(text))
                missing << text;
        }
    }
    if (missing.isEmpty())
        return {};
    return u"Nada foi enviado: o usuário do banco de dados não pode gravar o resultado dos "
           u"envios. "_s +
           missing.join(u' ');
}

} // namespace writerights
