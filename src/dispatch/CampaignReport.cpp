/*
 * Turns a campaign's stored message rows and links into totals and a per-link outcome. counts()
 * starts from one aggregate query, then moves sends in doubt out of the pending links and unusable
 * numbers out of the errors. LinkOutcomes applies the same distinctions to a single link, with the
 * journal's doubts and the mensagemAtiva flag that counts() found, so counts() has to run first. A
 * change to the rules in one of them needs the matching change in the other. LinkPages supplies
 * the links page by page, and forEachLink() drains it.
 */
#include "CampaignReport.h"

#include "CampaignRecipients.h"
#include "DispatchStatements.h"
#include "JournalOutcomes.h"
#include "storage/uBotDAO.h"

#include <QSqlQuery>
#include <algorithm>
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

// SQL's sum() over no rows is null, which reads as 0 here.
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

// Keeps repeated values, so the list has one entry for each message row, in code order.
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

Counts counts(TBotDAO& dao, const CampaignRef& campaign) {
    DbQuery q(QStringLiteral("qcontagem"), dao.con);
    openFor(q, campaign, dispatchsql::CampaignCounts);
    q.first();
    Counts result;
    OutcomeCounts& o = result.outcomes;
    o.enviados = count(q, QStringLiteral("enviados"));
    o.semWhatsApp = count(q, QStringLiteral("sem_whatsapp"));
    o.comErro = count(q, QStringLiteral("com_erro"));
    result.inativados = count(q, QStringLiteral("inativados"));
    result.mensagemAtiva = count(q, QStringLiteral("ativas")) > 0;
    const qint64 links = count(q, QStringLiteral("ligacoes"));
    // Without a message row to send, no pending link is reached.
    qint64 reached = result.mensagemAtiva ? count(q, QStringLiteral("alcancaveis")) : 0;
    // A send in doubt is told apart from the pending links it is among.
    for (const JournalEntry& doubt : journaloutcomes::doubts(dao, campaign.campanha)) {
        QSqlQuery link = dao.con.execute(dispatchsql::LinkReached,
                                         {{QStringLiteral("disparo"), doubt.disparo},
                                          {QStringLiteral("contato"), doubt.contato},
                                          {QStringLiteral("cliente"), campaign.empresa}},
                                         true);
        // A journal entry whose link this query does not find for the company is left out of the
        // totals.
        if (!link.next())
            continue;
        ++o.emDuvida;
        // Only a doubt that was among the reachable links is taken from them: with 10 reachable
        // and 2 such doubts, 8 stay pending. A doubt on an unreachable link was never in that
        // figure, so it lowers foraDoDisparo below instead. The journal and the counts are read at
        // different moments, hence the stop at zero.
        if (result.mensagemAtiva && link.value(0).toBool() && reached > 0)
            --reached;
    }
    o.pendentes = reached;
    // Of the links given up while their contact stays active, those for a number that cannot
    // be a WhatsApp number; of the sent, those recorded for a recipient that had it.
    const RecipientTally tally = recipientTally(dao, campaign.campanha);
    result.invalidos = tally.invalid;
    // The tally comes from a later read than comErro and could be larger; the cap keeps comErro
    // from going negative. With 5 errors of which 2 are bad numbers, invalidos is 2 and comErro 3,
    // so their sum is still the 5 given-up links.
    o.invalidos = std::min(o.comErro, tally.invalid.total());
    o.comErro -= o.invalidos;
    // Duplicates remain part of enviados, which is why the remainder below does not subtract them
    // again.
    o.duplicados = tally.duplicates.size();
    // Whatever no other outcome claims: of 100 links with 60 sent, 5 without WhatsApp, 2 invalid,
    // 3 errors, 1 in doubt and 20 pending, 9 are left. Links may change between the statements, so
    // the result is held at zero or more.
    o.foraDoDisparo = std::max<qint64>(0, links - o.enviados - o.semWhatsApp - o.invalidos -
                                              o.comErro - o.emDuvida - o.pendentes);
    return result;
}

Counts counts(TBotDAO& dao, qint32 campanha) {
    return counts(dao, CampaignRef{dao.codigo_cliente, campanha});
}

LinkPages::LinkPages(TBotDAO& dao, qint32 campanha, bool notSentOnly)
    : LinkPages(dao, CampaignRef{dao.codigo_cliente, campanha}, notSentOnly) {}

// The message rows are listed once, here; a row added to the campaign later is not visited by this
// object.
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
    // A limit of zero would return an empty page without advancing, and a loop on atEnd() would
    // never finish.
    limit = qMax(1, limit);
    QList<Link> page;
    DbQuery q(QStringLiteral("qligacoes"), m_dao.con);
    q.setFields({{QStringLiteral("disparo"), T::Integer, 0, true},
                 {QStringLiteral("contato"), T::Integer, 0, true},
                 F{QStringLiteral("nome"), T::Text, 100},
                 F{QStringLiteral("telefone"), T::Text, 16},
                 F{QStringLiteral("id_whatsap"), T::Text, 50},
                 F{QStringLiteral("ativo"), T::Text, 1},
                 F{QStringLiteral("whatsapp"), T::Text, 1},
                 F{QStringLiteral("enviado"), T::Text, 1},
                 F{QStringLiteral("data"), T::Date},
                 F{QStringLiteral("hora"), T::Time}});
    q.setSql(dispatchsql::linkPage(m_notSentOnly));
    while (page.size() < limit && !atEnd()) {
        // One page may span several message rows. With a limit of 1000 and 300 links left in the
        // first row, the next row is asked for 700; if it fills them, m_row stays there and the
        // following call resumes after the last contact read.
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
            link.whatsapp = q.asString(QStringLiteral("whatsapp"));
            link.enviado = q.asString(QStringLiteral("enviado"));
            link.data = q.value(QStringLiteral("data")).toDate();
            link.hora = q.value(QStringLiteral("hora")).toTime();
            m_after = link.contato;
            page << link;
        }
        // A short page ends the message row.
        if (q.recordCount() < wanted) {
            // A row with exactly `wanted` links left looks full, so it is only passed after one
            // more, empty read. The last page can therefore be empty although atEnd() was false
            // before it.
            ++m_row;
            // Contact codes start over in the next row; keeping the old position would skip its
            // lower ones.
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

Doubts doubts(TBotDAO& dao, qint32 campanha) {
    Doubts result;
    for (const JournalEntry& entry : journaloutcomes::doubts(dao, campanha))
        result.insert({entry.disparo, entry.contato}, entry.writtenAt);
    return result;
}

LinkOutcomes::LinkOutcomes(TBotDAO& dao, qint32 campanha, const Counts& counts)
    : LinkOutcomes(doubts(dao, campanha), counts.mensagemAtiva) {}

// The recorded outcome is checked before the journal, so a leftover doubt cannot hide an "S" or
// "C". The doubt in turn comes before the reachability test: a send in doubt stays EmDuvida even
// if its contact has since been made inactive.
Outcome LinkOutcomes::of(const Link& link) const {
    if (link.enviado == contactstatus::Sent)
        return Outcome::Enviado;
    if (link.enviado == contactstatus::Closed) {
        if (link.ativo == QLatin1String("N"))
            return Outcome::SemWhatsApp;
        // Also reached when the contact row is gone, since ativo is then empty and not "N".
        return invalidProblem(link) ? Outcome::Invalido : Outcome::ComErro;
    }
    if (link.enviado != contactstatus::Pending)
        return Outcome::ForaDoDisparo;
    if (m_doubts.contains({link.disparo, link.contato}))
        return Outcome::EmDuvida;
    const bool reached =
        m_mensagemAtiva && link.whatsapp == QLatin1String("S") && link.ativo == QLatin1String("S");
    return reached ? Outcome::Pendente : Outcome::ForaDoDisparo;
}

QDateTime LinkOutcomes::when(const Link& link) const {
    if (link.enviado == contactstatus::Sent || link.enviado == contactstatus::Closed)
        return QDateTime(link.data, link.hora);
    // A link without a doubt gets the hash's default, a null date and time.
    return m_doubts.value({link.disparo, link.contato});
}

NotSent notSent(const Link& link, const LinkOutcomes& outcomes) {
    NotSent row{link, outcomes.of(link), outcomes.when(link)};
    // of() returns only the outcome, so the number's problem is worked out again for the row.
    if (row.outcome == Outcome::Invalido)
        row.problem = invalidProblem(link).value_or(recipientrules::Problem::None);
    return row;
}

Summary summary(TBotDAO& dao, qint32 campanha) {
    Summary result;
    result.counts = counts(dao, campanha);
    // Takes the active-message flag from the counts just read, but reads the doubts again; a send
    // settled in between can be in doubt in the totals and not in the links.
    result.outcomes = LinkOutcomes(dao, campanha, result.counts);
    return result;
}

} // namespace campaignreport
