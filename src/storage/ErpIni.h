#pragma once

#include "IniFile.h"
#include "IniLocation.h"
#include "SecretProtector.h"

#include <QList>
#include <QString>
#include <utility>

// ERP.INI, the program's configuration file: section TORMEZA, plain keys and password keys.
// Read from the location's read path; the first write goes to its write path. When the two
// differ (the system-wide file is read), that write starts the user's file as a copy of the
// one read, so that the lines the program does not write are kept.
//
// A password key never holds a password in clear text once the program has written it:
// an empty password is written empty; any other is protected for the current user, bound to
// its key's name, and written as the marker "KSB2:" followed by Base64. Reading accepts a
// clear value as it is and the older form "KSB1:" (both are written in the current form at
// their next write); a protected value that cannot be opened (another user's or computer's,
// moved from another key, or this user's key is missing, unsafe or locked away) reads as
// empty; readSecret() says why.
class ErpIni {
public:
    static inline const QString Section = QStringLiteral("TORMEZA");
    static inline const QString ProtectedMarker = QStringLiteral("KSB2:");
    // The older form, bound to no key name: still read, never written.
    static inline const QString OlderMarker = QStringLiteral("KSB1:");

    // Whether `stored` is a protected value, of either form.
    [[nodiscard]] static bool isProtected(const QString& stored);

    ErpIni(QString path, SecretProtector& protector);
    ErpIni(IniLocation location, SecretProtector& protector);

    // The file read now.
    const QString& path() const { return m_file.path(); }
    const IniLocation& location() const { return m_location; }
    // What protects the password keys, for another reader of the same file.
    SecretProtector& protector() const { return m_protector; }

    [[nodiscard]] QString read(const QString& key, const QString& defaultValue = {}) const;
    void write(const QString& key, const QString& value);
    // Writes several keys as they are given, in one write of the file: all of them or none.
    void write(const QList<std::pair<QString, QString>>& values);

    [[nodiscard]] QString readPassword(const QString& key) const;
    void writePassword(const QString& key, const QString& password);
    // The value the password key `key` holds for `password`: empty, or protected (bound to
    // `key`) behind the marker. Throws AppError when no key can be had for this user.
    [[nodiscard]] QString sealed(const QString& key, const QString& password);

    // A password key as it is stored and as it reads.
    struct Secret {
        QString value;            // what readPassword() gives
        bool isProtected = false; // the stored value carries a marker
        bool older = false;       // protected in the older form
        bool opened = false;      // protected, and opened here
        QString keyProblem;       // protected, not opened, because of this user's key
    };
    [[nodiscard]] Secret readSecret(const QString& key) const;

    // Why the file at `path` cannot serve as ERP.INI, in a message that names it and says what
    // to do: a folder, a named pipe or device, a file that cannot be opened, or one that is not
    // text (UTF-16, binary). Empty when the file is usable or does not exist (then the
    // defaults hold). Never blocks: a pipe is not opened.
    [[nodiscard]] static QString fileProblem(const QString& path);

private:
    // Makes the write path's folder when it is missing, and switches to the write path.
    void prepareWrite();

    IniLocation m_location;
    IniFile m_file;
    SecretProtector& m_protector;
};
