// ERP.INI read and written. The input is "SECTION\0KEY\0VALUE\0OTHER\0" followed by the
// file's bytes. Nothing may crash, and a write
//  - either refuses (AppError) and leaves the file as it was,
//  - or changes one place only: every other line stays byte for byte, the value written
//    reads back equal, and another key of the section reads as it did.
// The files live in a temporary folder; point TMPDIR at a RAM disk (/dev/shm) for speed.

#include "FuzzSupport.h"
#include "common/AppError.h"
#include "storage/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

void save(const QString& path, QByteArrayView content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content.data(), content.size()) != content.size())
        fuzz::fail("file written", path, __FILE__, __LINE__);
}

QByteArray load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fuzz::fail("file read", path, __FILE__, __LINE__);
    return file.readAll();
}

// The bytes that differ between `before` and `after`, once their common start and end are
// set aside.
struct Change {
    QByteArrayView removed;
    QByteArrayView added;
};

Change difference(QByteArrayView before, QByteArrayView after) {
    qsizetype start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start])
        ++start;
    qsizetype end = 0;
    while (end < before.size() - start && end < after.size() - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end])
        ++end;
    return {before.sliced(start, before.size() - start - end),
            after.sliced(start, after.size() - start - end)};
}

QString show(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toPercentEncoding(" =[];#\"'"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QTemporaryDir dir;
    static const QString path = dir.filePath(u"ERP.INI"_s);
    const QList<QByteArrayView> parts = fuzz::split(fuzz::bytes(data, size), 5);
    const QString section = fuzz::text(parts[0]);
    const QString key = fuzz::text(parts[1]);
    const QString value = fuzz::text(parts[2]);
    const QString other = fuzz::text(parts[3]);
    const QByteArrayView before = parts[4];

    save(path, before);
    IniFile ini(path);
    const QString Missing = u"\x01missing"_s;
    (void)ini.readString(section, key, Missing);
    const QString otherBefore = ini.readString(section, other, Missing);

    const QString detail = u"[%1] %2=%3 in %4"_s.arg(section, key, value, show(before));
    try {
        ini.writeString(section, key, value);
    } catch (const AppError&) {
        FUZZ_CHECK(load(path) == before, detail);
        return 0;
    }
    const QByteArray after = load(path);
    const Change change = difference(before, after);
    // At most the rest of one line (the old value) went. What came is the value, or new lines:
    // the break the last line lacked, a blank line, the section header and the key.
    FUZZ_CHECK(!change.removed.contains('\n'), detail + u" -> "_s + show(after));
    FUZZ_CHECK(change.added.count('\n') <= 4, detail + u" -> "_s + show(after));
    FUZZ_CHECK(ini.readString(section, key, Missing) == value, detail + u" -> "_s + show(after));
    const bool sameKey =
        other.toUtf8().trimmed().compare(key.toUtf8().trimmed(), Qt::CaseInsensitive) == 0;
    if (!sameKey)
        FUZZ_CHECK(ini.readString(section, other, Missing) == otherBefore,
                   detail + u" -> "_s + show(after));
    return 0;
}
