/*
 * Derives from a stored phone the number to send to and decides whether it is acceptable. of()
 * normalizes through recipientNumber(), checks the first digit and the length, then the area code,
 * and stops at the first problem. The text functions turn that Problem into log lines, labels and
 * JSON keys, and ProblemCounts tallies it. Takers keeps the first contact served for each number,
 * so that duplicates can be found.
 */
#include "RecipientRules.h"

#include "common/funcoes.h"

#include <QStringList>
#include <numeric>

using namespace Qt::StringLiterals;

namespace recipientrules {

namespace {

// A number with the country code in front: 55 and an area code with 8 or 9 digits.
bool withCountryCode(const QString& digits) {
    // The length decides, because 55 is an area code too: with 10 or 11 digits the leading 55 is
    // the area, with 12 or 13 the country.
    return digits.startsWith(u"55"_s) && (digits.size() == 12 || digits.size() == 13);
}

} // namespace

QString recipientNumber(const QString& telefone) {
    QString id = SoNumero(telefone);
    if (withCountryCode(id))
        return id;
    // The size test keeps at(2) within the text. 11987654321 becomes 1187654321.
    if (id.size() >= 3 && id.at(2) == u'9')
        id.remove(2, 1);
    return id;
}

std::optional<quint64> numberKey(const QString& numero) {
    // A leading 0 would be lost in the integer, making 011 and 11 the same key.
    if (numero.isEmpty() || numero.size() > MaxDigits || numero.startsWith(u'0'))
        return std::nullopt;
    bool ok = false;
    const quint64 key = numero.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return key;
}

bool isBrazilianAreaCode(int ddd) {
    // By the first digit, the second digits in use.
    static const QString inUse[10] = {
        {},        u"123456789"_s, u"12478"_s,  u"1234578"_s,   u"123456789"_s,
        u"1345"_s, u"123456789"_s, u"134579"_s, u"123456789"_s, u"123456789"_s,
    };
    // Keeps ddd / 10 inside the table.
    if (ddd < 11 || ddd > 99)
        return false;
    return inUse[ddd / 10].contains(QChar(u'0' + ddd % 10));
}

Recipient of(const QString& telefone) {
    Recipient r;
    r.numero = recipientNumber(telefone);
    const QString& n = r.numero;
    // The 0 is tested before the length, so a number that starts with 0 is reported as TrunkPrefix
    // even when it is also too short or too long.
    if (n.isEmpty())
        r.problem = Problem::NoDigits;
    else if (n.startsWith(u'0'))
        r.problem = Problem::TrunkPrefix;
    else if (n.size() < MinDigits)
        r.problem = Problem::TooShort;
    else if (n.size() > MaxDigits)
        r.problem = Problem::TooLong;
    if (!r.valid())
        return r;
    const qsizetype at = withCountryCode(n) ? 2 : 0;
    r.ddd = n.mid(at, 2).toInt();
    if (!isBrazilianAreaCode(r.ddd)) {
        r.problem = Problem::AreaCode;
        return r;
    }
    // Told by the phone as stored: without its ninth digit a mobile looks like a landline.
    const QString digits = SoNumero(telefone);
    // 11937654321 is sent as 1137654321, whose last eight digits would pass for a landline; the
    // stored phone has nine local digits and does not.
    const QString local = digits.mid((withCountryCode(digits) ? 2 : 0) + 2);
    r.landline = local.size() == 8 && local.at(0) >= u'2' && local.at(0) <= u'5';
    return r;
}

QString reasonText(const Recipient& r) {
    switch (r.problem) {
    case Problem::None:
        break;
    case Problem::NoDigits:
        return u"o telefone não tem dígitos"_s;
    case Problem::TrunkPrefix:
        return u"o número começa com 0 (prefixo de longa distância no cadastro); grave-o só com "
               u"DDD e telefone"_s;
    case Problem::TooShort:
        return u"o número tem %1 dígitos, menos que os %2 de DDD e telefone"_s.arg(r.numero.size())
            .arg(MinDigits);
    case Problem::TooLong:
        return u"o número tem %1 dígitos, mais que os %2 de 55, DDD e telefone"_s
            .arg(r.numero.size())
            .arg(MaxDigits);
    case Problem::AreaCode:
        // Padded to two digits, as the area after a 55 can start with 0: 5505 and eight more
        // digits give ddd 5, shown as 05.
        return u"o DDD %1 não existe no Brasil"_s.arg(r.ddd, 2, 10, QChar(u'0'));
    }
    return {};
}

// Meant for a recipient with a problem: a valid one has an empty reason, and the text would start
// at the semicolon.
QString notSentText(const Recipient& recipient) {
    return reasonText(recipient) + u"; não enviado"_s;
}

QString problemLabel(Problem problem) {
    switch (problem) {
    case Problem::None:
        break;
    case Problem::NoDigits:
        return u"sem dígitos"_s;
    case Problem::TrunkPrefix:
        return u"começa com 0"_s;
    case Problem::TooShort:
        return u"curto demais"_s;
    case Problem::TooLong:
        return u"longo demais"_s;
    case Problem::AreaCode:
        return u"DDD inexistente"_s;
    }
    return {};
}

QString problemKey(Problem problem) {
    switch (problem) {
    case Problem::None:
        break;
    case Problem::NoDigits:
        return u"sem_digitos"_s;
    case Problem::TrunkPrefix:
        return u"comeca_com_0"_s;
    case Problem::TooShort:
        return u"curto_demais"_s;
    case Problem::TooLong:
        return u"longo_demais"_s;
    case Problem::AreaCode:
        return u"ddd_inexistente"_s;
    }
    return {};
}

qint64 ProblemCounts::total() const {
    return std::accumulate(byProblem.cbegin(), byProblem.cend(), qint64(0));
}

QString countsText(const ProblemCounts& counts) {
    QStringList parts;
    for (const Problem problem : Problems)
        if (const qint64 n = counts.of(problem))
            parts << u"%1 %2"_s.arg(n).arg(problemLabel(problem));
    const QString total = QString::number(counts.total());
    return parts.isEmpty() ? total : total + u" ("_s + parts.join(u", "_s) + u')';
}

std::optional<Takers::Taker> Takers::takenBy(const QString& numero) const {
    const auto it = m_takers.constFind(numero);
    if (it == m_takers.cend())
        return std::nullopt;
    return *it;
}

void Takers::take(const QString& numero, const QString& nome, qint32 contato) {
    // insert() replaces an existing value, so this test is what keeps the first taker. Numbers are
    // compared as text, so callers must pass them in the form recipientNumber() gives.
    if (!m_takers.contains(numero))
        m_takers.insert(numero, {nome, contato});
}

QString duplicateText(const Takers::Taker& taker) {
    return u"mesmo número de %1 (contato %2): não enviado de novo"_s.arg(taker.nome)
        .arg(taker.contato);
}

} // namespace recipientrules
