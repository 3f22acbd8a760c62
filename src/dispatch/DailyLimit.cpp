#include "DailyLimit.h"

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
    if (!ok || limit < 0 || limit > Max || value.startsWith(u'+'))
        throw AppError(u"%1 inválido: use um número inteiro de mensagens por dia, de 0 (sem "
                       u"limite) a %2, por exemplo 200."_s.arg(label)
                           .arg(Max));
    return limit;
}

// The day of a send is the one the dispatch writes beside its "S" (data).
int sentOn(TBotDAO& dao, const QDate& day) {
    DbQuery q(u"qenviados_dia"_s, dao.con);
    q.setSql(u"select count(*) as enviados from whatsap_disparo d "
             u"join whatsap_disparo_contatos dc on dc.disparo = d.codigo "
             u"where d.empresa = :cliente and dc.enviado = 'S' and dc.data = :dia"_s);
    q.setParam(u"cliente"_s, dao.codigo_cliente);
    q.setParam(u"dia"_s, day);
    q.open();
    q.first();
    return int(q.value(u"enviados"_s).toLongLong());
}

} // namespace dailylimit
