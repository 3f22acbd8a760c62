/*
 * Reads a typed daily limit and finds how many messages a company has sent today. parse() works on
 * the text alone, while both forms of today() end in one database query, whose count and next
 * midnight come from the server.
 */
#include "DailyLimit.h"

#include "DispatchStatements.h"
#include "common/AppError.h"
#include "storage/uBotDAO.h"

using namespace Qt::StringLiterals;

namespace dailylimit {

int parse(const QString& text, const QString& label) {
    const QString value = text.trimmed();
    if (value.isEmpty())
        return 0;
    bool ok = false;
    const int limit = value.toInt(&ok, 10);
    // toInt() already refuses letters, fractions and overflow but accepts a leading plus, so that
    // is checked apart: " 200 " gives 200, while "+200", "2,5" and "1000001" throw.
    if (!ok || limit < 0 || limit > Max || value.startsWith(u'+'))
        throw AppError(u"%1 inválido: use um número inteiro de mensagens por dia, de 0 (sem "
                       u"limite) a %2, por exemplo 200."_s.arg(label)
                           .arg(Max));
    return limit;
}

// The day counted is the one the rows carry, whatever the time zone of this computer.
Day today(TBotDAO& dao, qint32 empresa) {
    return today(dao.con, empresa);
}

Day today(DbConnection& connection, qint32 empresa) {
    DbQuery q(u"qenviados_dia"_s, connection);
    q.setSql(dispatchsql::SentToday);
    q.setParam(u"cliente"_s, empresa);
    q.open();
    q.first();
    Day day;
    day.sent = int(q.value(u"enviados"_s).toLongLong());
    day.nextStart = QDateTime::fromSecsSinceEpoch(q.value(u"amanha"_s).toLongLong(), Qt::UTC);
    return day;
}

} // namespace dailylimit
