#include "IniFile.h"

#include "common/AppError.h"
#include "common/LegacyText.h"
#include "platform/FileSync.h"
#include "platform/PrivateFiles.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// One line of the file: [begin, contentEnd) is its text, [contentEnd, end) its line break
// ("\n", "\r\n" or nothing on a last line without one).
struct Line {
    qsizetype begin = 0;
    qsizetype contentEnd = 0;
    qsizetype end = 0;
};

// Walks the lines of `data`; only "\n" ends a line, a "\r" before it belongs to the break.
class LineReader {
public:
    explicit LineReader(QByteArrayView data) : m_data(data) {}

    bool next(Line& line) {
        if (m_pos >= m_data.size())
            return false;
        line.begin = m_pos;
        const qsizetype lf = m_data.indexOf('\n', m_pos);
        if (lf < 0) {
            line.contentEnd = line.end = m_data.size();
        } else {
            line.end = lf + 1;
            line.contentEnd = (lf > m_pos && m_data[lf - 1] == '\r') ? lf - 1 : lf;
        }
        m_pos = line.end;
        return true;
    }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

enum class Kind { Other, Section, Key };

// What one line says. For a key line, `valueBegin` is the offset (in the line's text) where
// the value starts, after "=" and the blanks that follow it.
struct Parsed {
    Kind kind = Kind::Other;
    QByteArrayView name;
    QByteArrayView value;
    qsizetype valueBegin = 0;
};

constexpr QByteArrayView Utf8Bom = "\xEF\xBB\xBF";

Parsed parseLine(QByteArrayView text) {
    Parsed p;
    const QByteArrayView t = text.trimmed();
    if (t.isEmpty() || t.front() == ';' || t.front() == '#')
        return p;
    if (t.front() == '[') {
        const qsizetype close = t.lastIndexOf(']');
        if (close > 0) {
            p.kind = Kind::Section;
            p.name = t.sliced(1, close - 1).trimmed();
        }
        return p;
    }
    const qsizetype eq = text.indexOf('=');
    if (eq < 0)
        return p;
    p.kind = Kind::Key;
    p.name = text.first(eq).trimmed();
    p.valueBegin = eq + 1;
    while (p.valueBegin < text.size() && (text[p.valueBegin] == ' ' || text[p.valueBegin] == '\t'))
        ++p.valueBegin;
    p.value = text.sliced(eq + 1).trimmed();
    return p;
}

bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where `key` of `section` is, or where it would go.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    Line keyLine;
    Parsed key;
    // Just after the last non-blank line of the section (its header at least).
    Line lastFilled;
};

Location locate(QByteArrayView data, QByteArrayView section, QByteArrayView key) {
    Location loc;
    LineReader reader(data);
    Line line;
    bool inSection = false;
    while (reader.next(line)) {
        QByteArrayView text = data.sliced(line.begin, line.contentEnd - line.begin);
        if (line.begin == 0 && text.startsWith(Utf8Bom))
            text = text.sliced(Utf8Bom.size());
        const Parsed p = parseLine(text);
        if (p.kind == Kind::Section) {
            if (inSection)
                break; // only the first matching section counts
            inSection = sameName(p.name, section);
            if (inSection) {
                loc.sectionFound = true;
                loc.lastFilled = line;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (p.kind == Kind::Key && sameName(p.name, key)) {
            loc.keyFound = true;
            loc.keyLine = line;
            loc.key = p;
            loc.key.valueBegin += text.data() - (data.data() + line.begin);
            return loc;
        }
        if (!text.trimmed().isEmpty())
            loc.lastFilled = line;
    }
    return loc;
}

// A value as the reader takes it: surrounding blanks dropped, then one pair of matching quotes.
QByteArrayView unquote(QByteArrayView value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

QString writeError(const QString& path, const QString& reason) {
    return u"Não foi possível gravar o arquivo de configuração \"%1\": %2"_s.arg(path, reason);
}

// The value as it goes into the file, quoted when the reader would otherwise lose its
// surrounding blanks or quotes.
QByteArray encodeValue(const QString& path, const QString& value) {
    QByteArray bytes = value.toUtf8();
    if (bytes.contains('\n') || bytes.contains('\r'))
        throw AppError(writeError(path, u"o valor não pode ter quebras de linha."_s));
    if (!bytes.isEmpty() &&
        (isBlank(bytes.front()) || isBlank(bytes.back()) || unquote(bytes).size() != bytes.size()))
        bytes = '"' + bytes + '"';
    return bytes;
}

// A name as it goes into the file. Refused when the reader could not find it again: empty,
// with a line break or a `forbidden` character, or (a key) starting like a section header or
// a comment line, which would also hide the lines after it.
QByteArray encodeName(const QString& path, const QString& name, QByteArrayView forbidden,
                      QByteArrayView forbiddenFirst = {}) {
    QByteArray bytes = name.toUtf8().trimmed();
    bool ok = !bytes.isEmpty() && !bytes.contains('\n') && !bytes.contains('\r') &&
              !forbiddenFirst.contains(bytes.front());
    for (const char c : forbidden)
        ok = ok && !bytes.contains(c);
    if (!ok)
        throw AppError(writeError(path, u"nome de seção ou chave inválido: \"%1\"."_s.arg(name)));
    return bytes;
}

QByteArray lineBreakOf(QByteArrayView data) {
    const qsizetype lf = data.indexOf('\n');
    return (lf > 0 && data[lf - 1] == '\r') ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

// A new section is set off by a blank line, unless the file is empty or ends with one.
bool needsSeparator(QByteArrayView data) {
    if (data.trimmed().isEmpty())
        return false;
    if (data.endsWith('\n'))
        data.chop(1);
    if (data.endsWith('\r'))
        data.chop(1);
    return !data.endsWith('\n');
}

// `data` with `keyName` of `sectionName` set to `encoded`, every other line as it was.
QByteArray withValue(const QByteArray& data, const QByteArray& sectionName,
                     const QByteArray& keyName, const QByteArray& encoded) {
    const QByteArray eol = lineBreakOf(data);
    const Location loc = locate(data, sectionName, keyName);
    QByteArray out;
    out.reserve(data.size() + sectionName.size() + keyName.size() + encoded.size() + 16);
    if (loc.keyFound) {
        // Keep the line as it is up to the value: indentation, spelling of the key, blanks.
        const qsizetype valueAt = loc.keyLine.begin + loc.key.valueBegin;
        out.append(data.first(valueAt)).append(encoded).append(data.sliced(loc.keyLine.contentEnd));
    } else if (loc.sectionFound) {
        const Line& after = loc.lastFilled;
        out.append(data.first(after.end));
        if (after.contentEnd == after.end)
            out.append(eol); // the section's last line ended the file without a line break
        out.append(keyName).append('=').append(encoded).append(eol);
        out.append(data.sliced(after.end));
    } else {
        out.append(data);
        if (!data.isEmpty() && !data.endsWith('\n'))
            out.append(eol);
        if (needsSeparator(data))
            out.append(eol);
        out.append('[').append(sectionName).append(']').append(eol);
        out.append(keyName).append('=').append(encoded).append(eol);
    }
    return out;
}

void saveAtomically(const QString& path, const QByteArray& content) {
    // A file made here is the user's alone (it holds the database password, protected, and
    // the login); one that exists keeps its mode, which QSaveFile carries over.
    const bool made = !QFileInfo::exists(path);
    QSaveFile file(path); // temporary file beside the target, renamed over it on commit
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(writeError(path, file.errorString()));
    const bool ok = (!made || privatefiles::restrictOpen(file)) &&
                    file.write(content) == content.size() && file.flush() && filesync::toDisk(file);
    if (!ok) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw AppError(writeError(path, reason));
    }
    if (!file.commit())
        throw AppError(writeError(path, file.errorString()));
    // The renamed file's entry too; the new content is in place whether or not this holds.
    filesync::folderToDisk(QFileInfo(QFileInfo(path).canonicalFilePath()).absolutePath());
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    // Only a regular file is read: opening a named pipe or a device would block or never end.
    if (QFileInfo(m_path).exists() && !QFileInfo(m_path).isFile())
        return defaultValue;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue;
    const QByteArray data = file.readAll();
    const Location loc = locate(data, section.toUtf8().trimmed(), key.toUtf8().trimmed());
    return loc.keyFound ? decodeUtf8OrCp1252(unquote(loc.key.value)) : defaultValue;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    writeStrings(section, {{key, value}});
}

void IniFile::writeStrings(const QString& section,
                           const QList<std::pair<QString, QString>>& values) {
    // The file is rewritten from what is read here, so a file that cannot be read in full
    // must stop the write rather than lose its other lines.
    QByteArray data;
    if (QFileInfo(m_path).exists() && !QFileInfo(m_path).isFile())
        throw AppError(writeError(m_path, QStringLiteral("não é um arquivo comum.")));
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    if (file.error() != QFileDevice::NoError && file.exists())
        throw AppError(writeError(m_path, file.errorString()));
    file.close();
    writeFrom(data, section, values);
}

void IniFile::writeFrom(QByteArray data, const QString& section,
                        const QList<std::pair<QString, QString>>& values) {
    const QByteArray sectionName = encodeName(m_path, section, "[]");
    QList<std::pair<QByteArray, QByteArray>> encodedValues;
    for (const auto& [key, value] : values)
        encodedValues.append({encodeName(m_path, key, "=", "[;#"), encodeValue(m_path, value)});
    for (const auto& [keyName, encoded] : std::as_const(encodedValues))
        data = withValue(data, sectionName, keyName, encoded);
    saveAtomically(m_path, data);
}
