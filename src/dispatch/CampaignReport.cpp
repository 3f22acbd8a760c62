#include "CampaignReport.h"

#include "CampaignRecipients.h"
#include "DispatchStatements.h"
#include "JournalOutcomes.h"
#include "storage/uBotDAO.h"

#include <limits>

namespace campaignreport {

namespace {

// A query of its own on the data module's connection, bound to the campaign and its company.
void openFor(DbQuery& q, const CampaignRef& campaign, const QString& sql) {
    q.setSql(sql);
    q.setParam(QStringLiteral("campanha"), campaign.campanha);
    q.setParam(QStringLiteral("cliente"), campaign.empresa);
    q.open();
}

// The logged-in company's campaign.
void openFor(DbQuery& q, const TBotDAO& dao, qint32 campanha, const QString& sql) {
    openFor(q, CampaignRef{dao.codigo_cliente, campanha}, sql);
}

qint64 count(const DbQuery& q, const QString& name) {
    return q.value(name).toLongLong();
}

} // namespace

QString notOwned(qint32 campanha) {
    return QStringLiteral("A campanha %1 não existe para esta empresa.").arg(campanha);
}

QString noActiveMessage(qint32 campanha) {
    return QStringLiteral("A campanha %1 não tem mensagem ativa para enviar.").arg(campanha);
}

QSet<qint32> rows(TBotDAO& dao, const CampaignRef& campaign) {
    DbQuery q(QStringLiteral("qlinhas"), dao.con);
    openFor(q, campaign,
            QStringLiteral("select codigo from whatsap_disparo where campanha = :campanha and "
                           "empresa = :cliente"));
    QSet<qint32> result;
    for (q.first(); !q.eof(); q.next())
        result.insert(q.asInteger(QStringLiteral("codigo")));
    return result;
}

QStringList statuses(TBotDAO& dao, const CampaignRef& campaign) {
    DbQuery q(QStringLiteral("qstatus"), dao.con);
    openFor(q, campaign,
            QStringLiteral("select status from whatsap_disparo where campanha = :campanha and "
                           "empresa = :cliente order by codigo"));
    QStringList result;
    for (q.first(); !q.eof(); q.next())
        result << q.asString(QStringLiteral("status"));
    return result;
}

Counts counts(TBotDAO& dao, qint32 campanha) {
    DbQuery q(QStringLiteral("qcontagem"), dao.con);
    openFor(q, dao, campanha, dispatchsql::CampaignCounts);
    q.first();
    Counts result;
    result.enviados = count(q, QStringLiteral("enviados"));
    result.cancelados = count(q, QStringLiteral("cancelados"));
    result.pendentes = count(q, QStringLiteral("pendentes"));
    result.pendentesForaDoAlcance = count(q, QStringLiteral("fora"));
    result.inativados = count(q, QStringLiteral("inativados"));
    result.semWhatsApp = count(q, QStringLiteral("sem_whatsapp"));
    result.comErro = count(q, QStringLiteral("com_erro"));
    const RecipientTally tally = recipientTally(dao, campanha);
    result.invalidos = tally.invalid;
    result.comErro -= result.invalidos.total();
    result.duplicados = tally.duplicates.size();
    return result;
}

LinkPages::LinkPages(TBotDAO& dao, qint32 campanha, bool notSentOnly)
    : LinkPages(dao, CampaignRef{dao.codigo_cliente, campanha}, notSentOnly) {}

LinkPages::LinkPages(TBotDAO& dao, const CampaignRef& campaign, bool notSentOnly)
    : m_dao(dao), m_empresa(campaign.empresa), m_notSentOnly(notSentOnly),
      m_after(std::numeric_limits<qint32>::min()) {
    DbQuery q(QStringLiteral("qlinhas"), dao.con);
    openFor(q, campaign,
            QStringLiteral("select codigo from whatsap_disparo where campanha = :campanha and "
                           "empresa = :cliente order by codigo"));
    for (q.first(); !q.eof(); q.next())
        m_rows << q.asInteger(QStringLiteral("codigo"));
}

QList<Link> LinkPages::next(int limit) {
    using F = DbQuery::Field;
    using T = DbQuery::FieldType;
    limit = qMax(1, limit);
    QList<Link> page;
    DbQuery q(QStringLiteral("qligacoes"), m_dao.con);
    q.setFields({{QStringLiteral("disparo"), T::Integer, 0, true},
                 {QStringLiteral("contato"), T::Integer, 0, true},
                 F{QStringLiteral("nome"), T::Text, 100},
                 F{QStringLiteral("telefone"), T::Text, 16},
                 F{QStringLiteral("id_whatsap"), T::Text, 50},
                 F{QStringLiteral("ativo"), T::Text, 1},
                 F{QStringLiteral("enviado"), T::Text, 1},
                 F{QStringLiteral("data"), T::Date},
                 F{QStringLiteral("hora"), T::Time}});
    q.setSql(dispatchsql::linkPage(m_notSentOnly));
    while (page.size() < limit && !atEnd()) {
        const qsizetype wanted = limit - page.size();
        q.setParam(QStringLiteral("disparo"), m_rows.at(m_row));
        q.setParam(QStringLiteral("cliente"), m_empresa);
        q.setParam(QStringLiteral("depois"), m_after);
        q.setParam(QStringLiteral("quantos"), qint32(wanted));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            Link link;
            link.disparo = q.asInteger(QStringLiteral("disparo"));
            link.contato = q.asInteger(QStringLiteral("contato"));
            link.nome = q.asString(QStringLiteral("nome"));
            link.telefone = q.asString(QStringLiteral("telefone"));
            link.id_whatsap = q.asString(QStringLiteral("id_whatsap"));
            link.ativo = q.asString(QStringLiteral("ativo"));
            link.enviado = q.asString(QStringLiteral("enviado"));
            link.data = q.value(QStringLiteral("data")).toDate();
            link.hora = q.value(QStringLiteral("hora")).toTime();
            m_after = link.contato;
            page << link;
        }
        // A short page ends the message row.
        if (q.recordCount() < wanted) {
            ++m_row;
            m_after = std::numeric_limits<qint32>::min();
        }
        q.close();
    }
    return page;
}

void forEachLink(TBotDAO& dao, qint32 campanha, const std::function<void(const Link&)>& visit,
                 int pageSize) {
    forEachLink(dao, CampaignRef{dao.codigo_cliente, campanha}, visit, pageSize);
}

void forEachLink(TBotDAO& dao, const CampaignRef& campaign,
                 const std::function<void(const Link&)>& visit, int pageSize) {
    LinkPages pages(dao, campaign, false);
    while (!pages.atEnd())
        for (const Link& link : pages.next(pageSize))
            visit(link);
}

QString outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Enviado:
        return QStringLiteral("enviado");
    case Outcome::SemWhatsApp:
        return QStringLiteral("sem WhatsApp");
    case Outcome::ComErro:
        return QStringLiteral("com erro");
    case Outcome::Cancelado:
        return QStringLiteral("cancelado");
    case Outcome::Pendente:
        return QStringLiteral("pendente");
    case Outcome::EmDuvida:
        return QStringLiteral("em dúvida");
    case Outcome::Invalido:
        return QStringLiteral("inválido");
    }
    return {};
}

Doubts doubts(TBotDAO& dao, qint32 campanha) {
    Doubts result;
    for (const JournalEntry& entry : journaloutcomes::doubts(dao, campanha))
        result.insert({entry.disparo, entry.contato}, entry.momento);
    return result;
}

NotSent notSent(const Link& link, const Doubts& doubts) {
    NotSent row{link, Outcome::Pendente, {}};
    if (link.enviado == contactstatus::Closed) {
        row.outcome = link.ativo == QLatin1String("N")   ? Outcome::SemWhatsApp
                      : link.ativo == QLatin1String("S") ? Outcome::ComErro
                                                         : Outcome::Cancelado;
        if (const auto problem = invalidProblem(link)) {
            row.outcome = Outcome::Invalido;
            row.problem = *problem;
        }
        row.momento = QDateTime(link.data, link.hora);
    } else if (const auto doubt = doubts.constFind({link.disparo, link.contato});
               doubt != doubts.cend()) {
        row.outcome = Outcome::EmDuvida;
        row.momento = *doubt;
    }
    return row;
}

Summary summary(TBotDAO& dao, qint32 campanha) {
    Summary result;
    result.counts = counts(dao, campanha);
    result.doubts = doubts(dao, campanha);
    result.emDuvida = result.doubts.size();
    return result;
}

} // namespace campaignreport
