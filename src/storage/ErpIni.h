#pragma once

#include "IniFile.h"
#include "SecretProtector.h"

#include <QString>

// ERP.INI, the program's configuration file beside the executable: section TORMEZA, plain
// keys and password keys.
//
// A password key never holds a password in clear text once the program has written it:
// an empty password is written empty; any other is protected for the current user and written
// as the marker "KSB1:" followed by Base64. Reading accepts a clear value as it is (it is
// protected at its next write); a protected value that cannot be opened (another user's or
// computer's) reads as empty, without a message.
class ErpIni {
public:
    static inline const QString Section = QStringLiteral("TORMEZA");
    static inline const QString ProtectedMarker = QStringLiteral("KSB1:");

    ErpIni(QString path, SecretProtector& protector);

    const QString& path() const { return m_file.path(); }

    [[nodiscard]] QString read(const QString& key, const QString& defaultValue = {}) const;
    void write(const QString& key, const QString& value);

    [[nodiscard]] QString readPassword(const QString& key) const;
    void writePassword(const QString& key, const QString& password);

    // Why the file at `path` cannot serve as ERP.INI, in a message that names it and says what
    // to do: a folder, a named pipe or device, a file that cannot be opened, or one that is not
    // text (UTF-16, binary). Empty when the file is usable or does not exist (then the
    // defaults hold). Never blocks: a pipe is not opened.
    [[nodiscard]] static QString fileProblem(const QString& path);

    // ERP.INI in the folder of the running executable.
    [[nodiscard]] static QString defaultPath();

private:
    IniFile m_file;
    SecretProtector& m_protector;
};
