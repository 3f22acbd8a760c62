// ERP.INI read and written: sections, keys and odd files kept as they are, a missing file, an
// atomic replace, every call reading the file anew, and a failed write naming the file.

#include "common/AppError.h"
#include "storage/IniFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. That is enough
// here, since the callers compare with contents that are not empty, or look for the row's own
// bytes at the start.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Replaces the whole content in place, without going through IniFile. A failed check returns only
// from this helper, though the test is still marked as failed.
void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

} // namespace

// Tests IniFile from outside: writeAll puts exact bytes on disk, readString or writeString works
// on them, and readAll shows which bytes are there afterwards. Working on bytes rather than text
// lets the tests see line breaks, byte order marks and encodings. Tests with a _data twin run once
// for each of its rows, and init gives each run an empty folder.
class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Runs before each test and each data row. Replacing the object deletes the previous
        // folder with its files, so nothing carries over.
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(u"ERP.INI"_s);
    }

    void read_data();
    void read();
    void write_data();
    void write();
    void missingFileReadsDefaultAndIsCreatedByWrite();
    void writeReplacesFileAtomically();
    void everyCallReadsTheFile();
    void failedWriteThrowsAndNamesTheFile_data();
    void failedWriteThrowsAndNamesTheFile();
    void oddFilesSurviveReadAndWrite_data();
    void oddFilesSurviveReadAndWrite();

private:
    std::optional<QTemporaryDir> m_dir; // a fresh folder for every test
    QString m_path;
};

void TestIniFile::read_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // the default is "<default>"

    const QByteArray std = "[TORMEZA]\nHOST=srv\n";
    QTest::newRow("plain") << std << u"TORMEZA"_s << u"HOST"_s << u"srv"_s;
    QTest::newRow("names ignore case") << std << u"tormeza"_s << u"hOsT"_s << u"srv"_s;
    QTest::newRow("names ignore blanks") << QByteArray("  [ tormeza ]  \n\t host \t= srv\n")
                                         << u" TORMEZA"_s << u"HOST "_s << u"srv"_s;
    // The lookup stops at the first section whose name matches. The next row shows the other side
    // of this rule: a key found only in a later section of the same name counts as missing.
    QTest::newRow("first section wins")
        << QByteArray("[A]\nK=1\n[a]\nK=2\n") << u"A"_s << u"K"_s << u"1"_s;
    QTest::newRow("key only in a later duplicate section")
        << QByteArray("[A]\nX=1\n[A]\nK=2\n") << u"A"_s << u"K"_s << u"<default>"_s;
    QTest::newRow("first key wins") << QByteArray("[A]\nK=1\nk=2\n") << u"A"_s << u"K"_s << u"1"_s;
    QTest::newRow("key of another section")
        << QByteArray("[B]\nK=1\n[A]\nX=2\n") << u"A"_s << u"K"_s << u"<default>"_s;
    QTest::newRow("key before any section")
        << QByteArray("K=1\n[A]\nX=2\n") << u"A"_s << u"K"_s << u"<default>"_s;
    // A key that is present with nothing after the equals sign gives an empty string; the default
    // is for missing keys only.
    QTest::newRow("empty value is not the default")
        << QByteArray("[A]\nK=\n") << u"A"_s << u"K"_s << QString();
    QTest::newRow("blank value is empty")
        << QByteArray("[A]\nK=   \n") << u"A"_s << u"K"_s << QString();
    QTest::newRow("missing key") << QByteArray("[A]\nKEY=1\n") << u"A"_s << u"K"_s
                                 << u"<default>"_s;
    QTest::newRow("missing section") << std << u"OTHER"_s << u"HOST"_s << u"<default>"_s;
    QTest::newRow("empty file") << QByteArray() << u"A"_s << u"K"_s << u"<default>"_s;
    QTest::newRow("value trimmed, inner blanks kept")
        << QByteArray("[A]\nK =  a  b \t\n") << u"A"_s << u"K"_s << u"a  b"_s;
    QTest::newRow("equals sign inside value")
        << QByteArray("[A]\nK=a=b\n") << u"A"_s << u"K"_s << u"a=b"_s;
    // The blanks around the quotes go first, then the quotes, and the blanks inside stay. This is
    // how a value can begin or end with a blank.
    QTest::newRow("double quotes stripped")
        << QByteArray("[A]\nK= \" a \" \n") << u"A"_s << u"K"_s << u" a "_s;
    QTest::newRow("single quotes stripped")
        << QByteArray("[A]\nK='a'\n") << u"A"_s << u"K"_s << u"a"_s;
    // Only the outer pair is taken off, so ""a"" reads as "a" with its quotes. The next two rows
    // show what is no pair: two different quote characters, and a single one.
    QTest::newRow("one pair of quotes only")
        << QByteArray("[A]\nK=\"\"a\"\"\n") << u"A"_s << u"K"_s << u"\"a\""_s;
    QTest::newRow("unmatched quotes kept")
        << QByteArray("[A]\nK=\"a'\n") << u"A"_s << u"K"_s << u"\"a'"_s;
    QTest::newRow("lone quote kept") << QByteArray("[A]\nK=\"\n") << u"A"_s << u"K"_s << u"\""_s;
    QTest::newRow("line without equals sign is not a key")
        << QByteArray("[A]\nK\n") << u"A"_s << u"K"_s << u"<default>"_s;
    QTest::newRow("comments are not keys")
        << QByteArray("[A]\n;K=1\n#K=2\nK=3\n") << u"A"_s << u"K"_s << u"3"_s;
    QTest::newRow("CRLF") << QByteArray("[A]\r\nK=v\r\n") << u"A"_s << u"K"_s << u"v"_s;
    QTest::newRow("last line without line break")
        << QByteArray("[A]\nK=v") << u"A"_s << u"K"_s << u"v"_s;
    // The mark must be skipped at the start of the file, or the first line would not be seen as
    // the header of section A.
    QTest::newRow("UTF-8 byte order mark")
        << QByteArray("\xEF\xBB\xBF[A]\nK=v\n") << u"A"_s << u"K"_s << u"v"_s;
    QTest::newRow("UTF-8 value") << QByteArray("[A]\nK=Jo\xC3\xA3o\n") << u"A"_s << u"K"_s
                                 << u"João"_s;
    // The byte E3 followed by "o" is not valid UTF-8, so the value is read as Windows-1252, in
    // which E3, 80 and 96 are "ã", "€" and "–".
    QTest::newRow("ANSI value") << QByteArray("[A]\nK=Jo\xE3o \x80\x96\n") << u"A"_s << u"K"_s
                                << u"João €–"_s;
    // The same three bytes are a byte order mark only at the start of the file. Inside a value
    // they are a character and are kept.
    QTest::newRow("value beginning with U+FEFF")
        << QByteArray("[A]\nK=\xEF\xBB\xBFv\n") << u"A"_s << u"K"_s << u"\uFEFFv"_s;
    // C3 opens a two-byte UTF-8 character, but the line ends there. The value is then read as ANSI
    // and keeps the byte as U+00C3, rather than losing it.
    QTest::newRow("truncated UTF-8 is ANSI")
        << QByteArray("[A]\nK=caf\xC3\n") << u"A"_s << u"K"_s << u"caf\u00C3"_s;
}

void TestIniFile::read() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    writeAll(m_path, file);
    // The default is a text no row has as its value, so that a missing key can be told from an
    // empty one.
    QCOMPARE(IniFile(m_path).readString(section, key, u"<default>"_s), expected);
}

void TestIniFile::write_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Text after a semicolon within the line belongs to the value and is replaced with it. The
    // spelling of the key, the blanks around the equals sign and the CRLF line breaks stay.
    QTest::newRow("replace keeps spelling, blanks and other lines")
        << QByteArray("; ERP\r\n[tormeza]\r\n  Host = old ; x\r\nno equals\r\n#k=1\r\n")
        << u"TORMEZA"_s << u"HOST"_s << u"new"_s
        << QByteArray("; ERP\r\n[tormeza]\r\n  Host = new\r\nno equals\r\n#k=1\r\n");
    QTest::newRow("replace first key of first section only")
        << QByteArray("[A]\nK=1\nK=2\n[A]\nK=3\n") << u"A"_s << u"k"_s << u"9"_s
        << QByteArray("[A]\nK=9\nK=2\n[A]\nK=3\n");
    QTest::newRow("replace on last line without line break")
        << QByteArray("[A]\nK=1") << u"A"_s << u"K"_s << u"2"_s << QByteArray("[A]\nK=2");
    QTest::newRow("replace with empty value")
        << QByteArray("[A]\nK=1\n") << u"A"_s << u"K"_s << QString() << QByteArray("[A]\nK=\n");
    // The new key goes below the comment and above the two blank lines, which go on separating the
    // section from the next one.
    QTest::newRow("key appended after the section's last non-blank line")
        << QByteArray("[A]\nX=1\n; c\n\n\n[B]\nK=2\n") << u"A"_s << u"K"_s << u"v"_s
        << QByteArray("[A]\nX=1\n; c\nK=v\n\n\n[B]\nK=2\n");
    QTest::newRow("key appended in CRLF file")
        << QByteArray("[B]\r\nY=2\r\n[A]\r\nX=1\r\n") << u"A"_s << u"K"_s << u"v"_s
        << QByteArray("[B]\r\nY=2\r\n[A]\r\nX=1\r\nK=v\r\n");
    // The last line must first get a line break, or the new key would run on from "X=1". It is
    // CRLF, as on the line before.
    QTest::newRow("key appended to last line without line break")
        << QByteArray("[A]\r\nX=1") << u"A"_s << u"K"_s << u"v"_s
        << QByteArray("[A]\r\nX=1\r\nK=v\r\n");
    QTest::newRow("key appended to an empty section")
        << QByteArray("[A]\n[B]\n") << u"A"_s << u"K"_s << u"v"_s << QByteArray("[A]\nK=v\n[B]\n");
    // A blank line is put before the new section. When the file already ends in one, as two rows
    // below, no second is added.
    QTest::newRow("section appended") << QByteArray("[B]\nY=2\n") << u"TORMEZA"_s << u"HOST"_s
                                      << u"h"_s << QByteArray("[B]\nY=2\n\n[TORMEZA]\nHOST=h\n");
    QTest::newRow("section appended in CRLF file without final line break")
        << QByteArray("[B]\r\nY=2") << u"A"_s << u"K"_s << u"v"_s
        << QByteArray("[B]\r\nY=2\r\n\r\n[A]\r\nK=v\r\n");
    QTest::newRow("section appended after a blank last line")
        << QByteArray("[B]\n\n") << u"A"_s << u"K"_s << u"v"_s << QByteArray("[B]\n\n[A]\nK=v\n");
    QTest::newRow("section appended to an empty file")
        << QByteArray() << u"A"_s << u"K"_s << u"v"_s << QByteArray("[A]\nK=v\n");
    QTest::newRow("key outside the first matching section is not touched")
        << QByteArray("K=0\n[B]\nK=1\n[A]\nX=1\n") << u"A"_s << u"K"_s << u"v"_s
        << QByteArray("K=0\n[B]\nK=1\n[A]\nX=1\nK=v\n");
    // QByteArrayLiteral keeps the whole length, where a plain string would end at the NUL. Only
    // the written line becomes UTF-8: N keeps its single byte E3, while K gets C3 A3 for the same
    // letter.
    QTest::newRow("binary lines and ANSI values kept")
        << QByteArrayLiteral("[A]\n\x00\xFF\xFE junk\nN=Jo\xE3o\nK=1\n") << u"A"_s << u"K"_s
        << u"João"_s << QByteArrayLiteral("[A]\n\x00\xFF\xFE junk\nN=Jo\xE3o\nK=Jo\xC3\xA3o\n");
    QTest::newRow("lines without equals sign kept")
        << QByteArray("[TORMEZA]\nHOST\nPORT\n\n[X]\nY\n") << u"TORMEZA"_s << u"HOST"_s << u"db"_s
        << QByteArray("[TORMEZA]\nHOST\nPORT\nHOST=db\n\n[X]\nY\n");
    // Without the quotes the blanks would be trimmed on reading. The value 'v' in the last row is
    // quoted for a like reason: reading would take off its own quotes.
    QTest::newRow("surrounding blanks quoted") << QByteArray("[A]\nK=1\n") << u"A"_s << u"K"_s
                                               << u" v "_s << QByteArray("[A]\nK=\" v \"\n");
    QTest::newRow("value beginning with U+FEFF")
        << QByteArray("\xEF\xBB\xBF[A]\nK=1\n") << u"A"_s << u"K"_s << u"\uFEFFv"_s
        << QByteArray("\xEF\xBB\xBF[A]\nK=\xEF\xBB\xBFv\n");
    // These characters have a meaning only at the start of a line, so a key may hold them further
    // in. Keys that begin with them are refused, as the tests for failed writes show.
    QTest::newRow("comment and section characters inside a key")
        << QByteArray("[A]\n") << u"A"_s << u"K;#[x]"_s << u"v"_s << QByteArray("[A]\nK;#[x]=v\n");
    QTest::newRow("surrounding quotes quoted") << QByteArray("[A]\nK=1\n") << u"A"_s << u"K"_s
                                               << u"'v'"_s << QByteArray("[A]\nK=\"'v'\"\n");
}

void TestIniFile::write() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    writeAll(m_path, before);
    IniFile ini(m_path);
    ini.writeString(section, key, value);
    QCOMPARE(readAll(m_path), after);
    // Whatever form the value took on disk, reading must give back exactly what was written.
    QCOMPARE(ini.readString(section, key, u"<default>"_s), value);
}

void TestIniFile::missingFileReadsDefaultAndIsCreatedByWrite() {
    IniFile ini(m_path);
    QCOMPARE(ini.readString(u"TORMEZA"_s, u"HOST"_s, u"LOCALHOST"_s), u"LOCALHOST"_s);
    QVERIFY(!QFile::exists(m_path)); // reading never creates the file

    ini.writeString(u"TORMEZA"_s, u"HOST"_s, u"db"_s);
    QCOMPARE(readAll(m_path), QByteArray("[TORMEZA]\nHOST=db\n"));
}

void TestIniFile::writeReplacesFileAtomically() {
    writeAll(m_path, "[TORMEZA]\nHOST=old\n");
    // Set explicitly, so that the check below shows the old file's permissions carried over to its
    // replacement, not some default.
    QVERIFY(::chmod(QFile::encodeName(m_path).constData(), 0640) == 0);
    struct stat before {};
    QVERIFY(::stat(QFile::encodeName(m_path).constData(), &before) == 0);

    IniFile(m_path).writeString(u"TORMEZA"_s, u"HOST"_s, u"new"_s);

    struct stat after {};
    QVERIFY(::stat(QFile::encodeName(m_path).constData(), &after) == 0);
    // A new file was renamed into place rather than the old one rewritten.
    QVERIFY(after.st_ino != before.st_ino);
    // The mask leaves out the file type and compares only the permission bits.
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(readAll(m_path), QByteArray("[TORMEZA]\nHOST=new\n"));
    // Hidden files are listed too, so a temporary file left behind by the replacement would show
    // up here.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{u"ERP.INI"_s});
}

void TestIniFile::everyCallReadsTheFile() {
    IniFile ini(m_path);
    writeAll(m_path, "[A]\nK=1\n");
    QCOMPARE(ini.readString(u"A"_s, u"K"_s), u"1"_s);
    // Changes the file behind the object's back. A copy kept from the first read would still give
    // 1.
    writeAll(m_path, "[A]\nK=2\nX=0\n");
    QCOMPARE(ini.readString(u"A"_s, u"K"_s), u"2"_s);
    ini.writeString(u"A"_s, u"Y"_s, u"3"_s); // must not write back what it read before
    QCOMPARE(readAll(m_path), QByteArray("[A]\nK=2\nX=0\nY=3\n"));
}

void TestIniFile::failedWriteThrowsAndNamesTheFile_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("folder missing") << u"missing/ERP.INI"_s << u"K"_s << u"v"_s;
    QTest::newRow("target is a folder") << u"folder"_s << u"K"_s << u"v"_s;
    // Written as it is, this value would end the line after "a" and add a key B of its own to the
    // file.
    QTest::newRow("value with a line break") << u"ERP.INI"_s << u"K"_s << u"a\nB=1"_s;
    // The line "K=B=v" would read back as key K with the value "B=v", because the first equals
    // sign ends the key.
    QTest::newRow("key with an equals sign") << u"ERP.INI"_s << u"K=B"_s << u"v"_s;
    // Such a key line would read as a section header or a comment, never as the key.
    QTest::newRow("key starting like a section") << u"ERP.INI"_s << u"[B]x"_s << u"v"_s;
    QTest::newRow("key starting like a section after blanks") << u"ERP.INI"_s << u" [B"_s << u"v"_s;
    QTest::newRow("key starting like a ; comment") << u"ERP.INI"_s << u";K"_s << u"v"_s;
    QTest::newRow("key starting like a # comment") << u"ERP.INI"_s << u"#K"_s << u"v"_s;
    QTest::newRow("blank key") << u"ERP.INI"_s << u" \t"_s << u"v"_s;
}

void TestIniFile::failedWriteThrowsAndNamesTheFile() {
    QFETCH(QString, relativePath);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // The folder is made for every row, though only "target is a folder" writes to it. The file
    // below is there in every row as well, so that the end of the test can show it unchanged.
    QVERIFY(QDir(m_dir->path()).mkpath(u"folder"_s));
    writeAll(m_path, "[A]\nK=1\n");
    const QString path = m_dir->filePath(relativePath);
    try {
        IniFile(path).writeString(u"A"_s, key, value);
        QFAIL("no error");
    } catch (const AppError& e) {
        QVERIFY2(e.message().startsWith(u"Não foi possível gravar o arquivo de configuração"_s),
                 qPrintable(e.message()));
        // The full path must be in the message, so that the user knows which file could not be
        // written.
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    // A refused write must leave the old content whole, and a folder standing at the target path
    // must still be a folder.
    QCOMPARE(readAll(m_path), QByteArray("[A]\nK=1\n"));
    QVERIFY(QFileInfo(m_dir->filePath(u"folder"_s)).isDir());
}

void TestIniFile::oddFilesSurviveReadAndWrite_data() {
    QTest::addColumn<QByteArray>("file");

    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(20240501);
    QByteArray garbage(256 * 1024, Qt::Uninitialized);
    // The array starts uninitialised and is filled completely: 262144 bytes are 65536 numbers of
    // four bytes each.
    random.fillRange(reinterpret_cast<quint32*>(garbage.data()), garbage.size() / 4);
    QTest::newRow("random bytes") << garbage;
    QTest::newRow("NULs only") << QByteArray(4096, '\0');
    // Without its closing bracket the line is no header, so HOST=x belongs to no section. Reading
    // must give the default, and writing must add a proper section at the end.
    QTest::newRow("unclosed section header") << QByteArray("[TORMEZA\nHOST=x\n");
    QTest::newRow("one huge line") << QByteArray(24 * 1024 * 1024, 'x');
    QByteArray manyLines;
    manyLines.reserve(40 * 1024 * 1024);
    while (manyLines.size() < 32 * 1024 * 1024)
        manyLines.append("[S] \r\nKEY=value\r\n\x01\x02 no key\r\n");
    QTest::newRow("many short lines, tens of MB") << manyLines;
}

void TestIniFile::oddFilesSurviveReadAndWrite() {
    QFETCH(QByteArray, file);
    writeAll(m_path, file);
    IniFile ini(m_path);
    QCOMPARE(ini.readString(u"TORMEZA"_s, u"HOST"_s, u"<default>"_s), u"<default>"_s);
    ini.writeString(u"TORMEZA"_s, u"HOST"_s, u"db"_s);
    const QByteArray after = readAll(m_path);
    // Holds because no row has a [TORMEZA] section: the write may only add to the end and must not
    // tidy line breaks, NULs or bytes that are not valid text.
    QVERIFY(after.startsWith(file)); // every byte there before is still there
    // At most a line break, a blank line, the header and the key are added. With CRLF that is 2 +
    // 2 + 11 + 9 = 24 bytes, so the limit of 32 leaves little room for anything else.
    QVERIFY(after.size() - file.size() < 32);
    QCOMPARE(ini.readString(u"TORMEZA"_s, u"HOST"_s), u"db"_s);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
