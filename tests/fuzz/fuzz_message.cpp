// The message a contact receives and the number it goes to, from the database's text. The
// input is "NOME\0TITULO\0TEXTO\0TELEFONE". The message must be the fixed frame around the
// three texts, each with "<br>" (any case) taken out in one left-to-right pass; the number
// must be the phone's ASCII digits, less a 9 in third place unless written with 55 in 12 or
// 13 digits, and the rules must judge any phone without failing.

#include "FuzzSupport.h"
#include "common/funcoes.h"
#include "dispatch/MessageText.h"
#include "dispatch/RecipientRules.h"

using namespace Qt::StringLiterals;

namespace {

QString withoutBreaks(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (text.mid(i, 4).compare(u"<br>", Qt::CaseInsensitive) == 0) {
            i += 4;
        } else {
            out.append(text[i]);
            ++i;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArrayView> parts = fuzz::split(fuzz::bytes(data, size), 4);
    const QString nome = fuzz::text(parts[0]);
    const QString titulo = fuzz::text(parts[1]);
    const QString texto = fuzz::text(parts[2]);
    const QString telefone = fuzz::text(parts[3]);

    const QString expected = u"*Olá "_s + withoutBreaks(nome) + u"!*\n*"_s + withoutBreaks(titulo) +
                             u"*\n\n*"_s + withoutBreaks(texto) + u"*\n\n"_s;
    const QString message = composeMessage(nome, titulo, texto);
    FUZZ_CHECK(message == expected, message + u"\n---\n"_s + expected);

    QString digits;
    for (const QChar c : telefone)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    const bool withCountryCode =
        digits.startsWith(u"55"_s) && (digits.size() == 12 || digits.size() == 13);
    if (!withCountryCode && digits.size() >= 3 && digits[2] == u'9')
        digits.remove(2, 1);
    FUZZ_CHECK(recipientrules::recipientNumber(telefone) == digits, telefone);
    // Whatever the text, the rules decide without failing, and a valid recipient is digits only.
    const recipientrules::Recipient recipient = recipientrules::of(telefone);
    FUZZ_CHECK(recipient.numero == digits, telefone);
    FUZZ_CHECK(!recipient.valid() || (digits.size() >= recipientrules::MinDigits &&
                                      digits.size() <= recipientrules::MaxDigits),
               telefone);
    return 0;
}
