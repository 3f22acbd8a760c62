#include "JsonBody.h"

using namespace Qt::StringLiterals;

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
    for (const QChar c : text) {
        switch (c.unicode()) {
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
            if (c.unicode() < 0x20)
                out += u"\\u%1"_s.arg(int(c.unicode()), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}
