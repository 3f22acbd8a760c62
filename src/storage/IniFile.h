#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// One INI file read and written the way the Windows private-profile functions do it, which
// is what ERP.INI files in the field were made with:
//  - section and key names compare without regard to case; the first matching section and
//    the first matching key in it win;
//  - every line the program does not write is kept byte for byte (comments, blank lines,
//    unknown keys, lines without "=", even bytes that are not text);
//  - a key present with an empty value reads as empty, not as the default;
//  - every write goes to disk at once and atomically (temporary file, rename, directory
//    synced), so a crash leaves either the old file or the new one.
// No state is cached: every call opens the file afresh.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    // The value of `key` in `section`, or `defaultValue` when the file, the section or the
    // key is missing. Surrounding blanks of the value are dropped, then one pair of matching
    // surrounding quotes (" or '). The bytes are read as UTF-8 when they are valid UTF-8,
    // otherwise as Windows-1252 (files written by Windows programs are ANSI).
    [[nodiscard]] QString readString(const QString& section, const QString& key,
                                     const QString& defaultValue = {}) const;

    // Sets `key` in `section`, adding the section and key when they are missing; the value is
    // written as UTF-8, quoted when it has surrounding blanks or quotes so that it reads back
    // unchanged. Throws AppError with a Portuguese message naming the file when the file cannot
    // be read or written, when the value holds a line break, or when a name could not be read
    // back (empty; a section with "[" or "]"; a key with "=" or starting with "[", ";" or "#").
    void writeString(const QString& section, const QString& key, const QString& value);
    // Sets several keys of `section` in one write of the file: all of them or, on an error,
    // none. Keys are set in order, as by writeString().
    void writeStrings(const QString& section, const QList<std::pair<QString, QString>>& values);
    // Writes the file as `data` (the bytes of another INI file) with `values` set in
    // `section`, in one write, as writeStrings() would on a file holding `data`.
    void writeFrom(QByteArray data, const QString& section,
                   const QList<std::pair<QString, QString>>& values);

private:
    QString m_path;
};
