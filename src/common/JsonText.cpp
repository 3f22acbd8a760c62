/*
 * Works on raw JSON bytes without building a document tree. One scanner checks a whole text
 * against the grammar; the other relies on that check having passed and merely finds where tokens
 * and values begin and end. Both move a byte position over a view they do not own, so the caller's
 * buffer has to outlive them and the views handed back. A lookup therefore runs in order: strict
 * check, member search, then decoding of the value if it is a string. Compacting stands apart and
 * needs no earlier check.
 */
#include "JsonText.h"

#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <vector>

namespace jsontext {
namespace {

constexpr QByteArrayView Bom("\xEF\xBB\xBF");

// JSON's four whitespace characters and no others: std::isspace would also take form feed and
// vertical tab, which the grammar refuses between tokens.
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
    // The '\0' at the end matches no JSON delimiter, so callers can compare the result without
    // asking atEnd first.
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
            // Counts open brackets of both kinds together, which is enough for text already known
            // to be well formed. For {"a":[1]} the depth goes 1, 2, 1, 0 and the walk stops just
            // past the last brace. Strings are skipped whole, so a bracket inside one does not
            // count.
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

// Checks text against the JSON grammar of RFC 8259. Containers are tracked on a stack of
// their own rather than by recursion, so deep nesting cannot exhaust the call stack.
class StrictReader {
public:
    explicit StrictReader(QByteArrayView text) : m_text(text) {}

    // Alternates between two states: the outer loop reads a value, the inner one handles what may
    // follow it. For [1,{}] the bracket is pushed, 1 is read, the comma leads back to the outer
    // loop, {} is finished at once, and ] empties the stack.
    bool document() {
        std::vector<char> open; // '{' or '[' of every container not closed yet
        for (;;) {
            // A value is due.
            skipSpace();
            const char c = peek();
            if (c == '{' || c == '[') {
                next();
                skipSpace();
                // An empty container is a complete value and is not pushed. Closing is accepted
                // here or after a value, so [1,] fails: after the comma a value is due and ] is
                // not one.
                if (peek() == (c == '{' ? '}' : ']')) {
                    next();
                } else {
                    open.push_back(c);
                    if (c == '{' && !memberName())
                        return false;
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // After a value: close what ends here, then either the next element or the end.
            for (;;) {
                skipSpace();
                // With no container open the one top-level value is done, and just whitespace may
                // remain: "1 2" is refused here.
                if (open.empty())
                    return atEnd();
                if (peek() == ',') {
                    next();
                    if (open.back() == '{' && !memberName())
                        return false;
                    break;
                }
                if (peek() != (open.back() == '{' ? '}' : ']'))
                    return false;
                next();
                open.pop_back();
            }
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Unsigned, so that bytes from 0x80 up compare as 128 to 255 in the range tests instead of as
    // negative numbers where char is signed.
    unsigned char peek() const { return atEnd() ? 0 : static_cast<unsigned char>(m_text[m_pos]); }
    void next() { ++m_pos; }

    void skipSpace() {
        while (!atEnd() && isSpace(static_cast<char>(peek())))
            next();
    }

    bool accept(unsigned char lowest, unsigned char highest) {
        const unsigned char c = peek();
        if (atEnd() || c < lowest || c > highest)
            return false;
        next();
        return true;
    }

    bool digits() {
        if (!accept('0', '9'))
            return false;
        while (accept('0', '9')) {
        }
        return true;
    }

    // A name and its colon, after the opening brace or a comma.
    bool memberName() {
        skipSpace();
        if (peek() != '"' || !string())
            return false;
        skipSpace();
        if (peek() != ':')
            return false;
        next();
        return true;
    }

    bool scalar() {
        switch (peek()) {
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    // Matches a prefix only. In "nullx" the word is accepted and the x is then refused by
    // document(), which expects a comma, a closing bracket or the end.
    bool word(QByteArrayView w) {
        if (!m_text.sliced(m_pos).startsWith(w))
            return false;
        m_pos += w.size();
        return true;
    }

    // -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?
    bool number() {
        accept('-', '-');
        // A leading zero stands alone: "012" is read as 0, and document() then refuses the 1.
        // Because zero is taken first, digits() starts with 1 to 9 here.
        if (!accept('0', '0') && !digits())
            return false;
        if (accept('.', '.') && !digits())
            return false;
        if (accept('e', 'e') || accept('E', 'E')) {
            if (!accept('+', '+'))
                accept('-', '-');
            if (!digits())
                return false;
        }
        return true;
    }

    // From the opening quote to past the closing one.
    bool string() {
        next();
        for (;;) {
            if (atEnd())
                return false;
            const unsigned char c = peek();
            if (c == '"') {
                next();
                return true;
            }
            if (c < 0x20)
                return false; // control characters must be escaped
            if (c == '\\') {
                next();
                if (!escape())
                    return false;
            } else if (c < 0x80) {
                next();
            } else if (!utf8Sequence()) {
                return false;
            }
        }
    }

    // After a backslash: one of the grammar's escapes.
    bool escape() {
        const unsigned char c = peek();
        if (atEnd())
            return false;
        next();
        switch (c) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return true;
        case 'u':
            for (int i = 0; i < 4; ++i)
                if (!accept('0', '9') && !accept('a', 'f') && !accept('A', 'F'))
                    return false;
            return true;
        default:
            return false;
        }
    }

    // One multi-byte UTF-8 character: no overlong forms, no surrogates, nothing past U+10FFFF.
    bool utf8Sequence() {
        const unsigned char lead = peek();
        next();
        // The second byte carries the limits that the lead byte cannot express. After E0 it starts
        // at A0, since E0 9F BF would spell U+07FF, which fits in two bytes; after ED it ends at
        // 9F, since ED A0 80 would be the surrogate U+D800. F0 and F4 are bounded likewise, at
        // U+10000 and U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        int trailing = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailing = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailing = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (!accept(low, high))
            return false;
        // Starts at 1 because the first trailing byte was read above with its narrower range.
        for (int i = 1; i < trailing; ++i)
            if (!accept(0x80, 0xBF))
                return false;
        return true;
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

} // namespace

bool isStrictJson(QByteArrayView json) {
    if (json.startsWith(Bom))
        json = json.sliced(Bom.size());
    return StrictReader(json).document();
}

// The result is a view into `json` in its raw form, so a string keeps its quotes and escapes for
// decodeString. For {"a":1,"a":2} and the name a it is 1, because the search returns at the first
// match. Nested objects are stepped over as values, so their members are not considered.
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
        if (key.size() >= 2 && decodeString(key) == name)
            return cur.span(valueStart);
        cur.skipSpace();
        if (cur.peek() != ',')
            break;
        cur.next();
        cur.skipSpace();
    }
    return std::nullopt;
}

QString decodeString(QByteArrayView quoted) {
    if (quoted.size() < 2)
        return {};
    const QByteArrayView inner = quoted.sliced(1, quoted.size() - 2);
    // The text between escapes is UTF-8 of its own; a U+FEFF there is a character.
    const auto utf8 = [](QByteArrayView run) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        return QString(decoder(run));
    };
    QString out;
    // Start of the plain text not copied yet. In a\nb the escape at index 1 flushes "a" and moves
    // this to 3, and the last flush adds "b". Cutting at a backslash cannot split a character,
    // since every byte of a multi-byte UTF-8 sequence is 0x80 or above.
    qsizetype run = 0;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] != '\\')
            continue;
        out += utf8(inner.sliced(run, i - run));
        const char c = i + 1 < inner.size() ? inner[i + 1] : '\0';
        ++i;
        switch (c) {
        case 'b':
            out += u'\b';
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'u':
            // One UTF-16 unit; the two halves of a surrogate pair come as two escapes.
            if (i + 4 < inner.size()) {
                bool ok = false;
                const ushort unit = inner.sliced(i + 1, 4).toByteArray().toUShort(&ok, 16);
                if (ok)
                    out += QChar(unit);
                i += 4;
            }
            break;
        default: // '"', '\\' and '/' stand for themselves
            out += QLatin1Char(c);
        }
        run = i + 1;
    }
    // A lone backslash at the very end leaves `run` one past the size, and the minimum keeps the
    // slice in range.
    out += utf8(inner.sliced(std::min(run, inner.size())));
    return out;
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
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the string.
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
