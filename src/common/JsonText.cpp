#include "JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

namespace jsontext {
namespace {

constexpr QByteArrayView Bom("\xEF\xBB\xBF");

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks valid JSON text; every step stops at the end of the text rather than past it.
class Cursor {
public:
    explicit Cursor(QByteArrayView text) : m_text(text) {
        if (m_text.startsWith(Bom))
            m_pos = Bom.size();
    }

    qsizetype pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    void next() { ++m_pos; }

    void skipSpace() {
        while (!atEnd() && isSpace(peek()))
            next();
    }

    // From an opening quote to just past the closing one.
    void skipString() {
        next();
        while (!atEnd() && peek() != '"') {
            if (peek() == '\\')
                next();
            next();
        }
        next();
    }

    // One value of any kind: a string, a nested object or array, or a bare literal.
    void skipValue() {
        const char c = peek();
        if (c == '"') {
            skipString();
        } else if (c == '{' || c == '[') {
            int depth = 0;
            do {
                const char d = peek();
                if (d == '"') {
                    skipString();
                    continue;
                }
                if (d == '{' || d == '[')
                    ++depth;
                else if (d == '}' || d == ']')
                    --depth;
                next();
            } while (depth > 0 && !atEnd());
        } else {
            while (!atEnd() && !isSpace(peek()) && peek() != ',' && peek() != '}' && peek() != ']')
                next();
        }
    }

    QByteArrayView span(qsizetype from) const { return m_text.sliced(from, m_pos - from); }

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

// A quoted member name, its escapes resolved.
QString decodeKey(QByteArrayView quoted) {
    const QByteArrayView inner = quoted.sliced(1, quoted.size() - 2);
    if (!inner.contains('\\'))
        return QString::fromUtf8(inner);
    const QByteArray wrapped = '[' + quoted.toByteArray() + ']';
    return QJsonDocument::fromJson(wrapped).array().at(0).toString();
}

} // namespace

std::optional<QByteArrayView> firstMember(QByteArrayView json, QStringView name) {
    Cursor cur(json);
    cur.skipSpace();
    if (cur.peek() != '{')
        return std::nullopt;
    cur.next();
    cur.skipSpace();
    while (cur.peek() == '"') {
        const qsizetype keyStart = cur.pos();
        cur.skipString();
        const QByteArrayView key = cur.span(keyStart);
        cur.skipSpace();
        if (cur.peek() != ':')
            return std::nullopt;
        cur.next();
        cur.skipSpace();
        const qsizetype valueStart = cur.pos();
        cur.skipValue();
        if (key.size() >= 2 && decodeKey(key) == name)
            return cur.span(valueStart);
        cur.skipSpace();
        if (cur.peek() != ',')
            break;
        cur.next();
        cur.skipSpace();
    }
    return std::nullopt;
}

QByteArray compact(QByteArrayView json) {
    if (json.startsWith(Bom))
        json = json.sliced(Bom.size());
    QByteArray out;
    out.reserve(json.size());
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            out.append(c);
            if (c == '\\' && i + 1 < json.size())
                out.append(json[++i]);
            else if (c == '"')
                inString = false;
        } else if (!isSpace(c)) {
            out.append(c);
            inString = c == '"';
        }
    }
    return out;
}

} // namespace jsontext
