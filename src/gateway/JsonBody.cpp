/*
 * Collects the members as already escaped text and adds the braces only when the bytes are
 * requested, so more members can follow a toUtf8 call.
 */
#include "JsonBody.h"

using namespace Qt::StringLiterals;

// A key added twice is written twice, since nothing looks for duplicates.
JsonBody& JsonBody::add(const QString& key, const QString& value) {
    if (!m_members.isEmpty())
        m_members += u',';
    m_members += quoted(key) + u':' + quoted(value);
    return *this;
}

QByteArray JsonBody::toUtf8() const {
    return (u'{' + m_members + u'}').toUtf8();
}

QString JsonBody::quoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    // Runs of characters that need no escape are copied whole.
    const QChar* const chars = text.constData();
    // Start of the text not yet copied. For a"b the quote at i = 1 copies a, writes its escape and
    // moves this to 2; the append after the loop copies b.
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out.append(chars + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
        case u'"':
            out += u"\\\""_s;
            break;
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        default:
            out += u"\\u%1"_s.arg(int(c), 4, 16, QChar(u'0'));
        }
    }
    out.append(chars + plainFrom, text.size() - plainFrom);
    out += u'"';
    return out;
}
