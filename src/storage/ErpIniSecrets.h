#pragma once

#include "ErpIni.h"

#include <QString>
#include <QStringList>

// What the secrets of an ERP.INI need from the people who keep it: messages for protected
// values that cannot be opened here and for secrets left in clear text where others can read
// them.
namespace erpsecrets {

// Why protected values of `keys` read as empty here: one message per cause (this user's key
// missing or unsafe, each in its own words; or values protected by another user or
// computer), naming the keys and the file and saying what to do. Empty when all open.
[[nodiscard]] QStringList unopened(const ErpIni& ini, const QStringList& keys);

// The keys of `keys` whose value is a secret in clear text (not empty, not protected).
[[nodiscard]] QStringList inClearText(const ErpIni& ini, const QStringList& keys);

// When some of `keys` hold a secret in clear text and group or others may read the file: a
// warning naming the file, the keys and chmod 600, and how to protect them. Empty otherwise.
[[nodiscard]] QString exposedWarning(const ErpIni& ini, const QStringList& keys);

// Why the ERP.INI at `path` cannot be trusted, as the end of a sentence that starts with the
// file ("… é um link simbólico (para …)", "… pode ser alterado por outros usuários …"): a
// symbolic link, which a write would follow to wherever it points, or a file that group or
// others may write, who could send the passwords and the token to a server of their own.
// Empty when the file is neither (or does not exist).
[[nodiscard]] QString untrusted(const QString& path);

// The warning for a reader of such a file, naming it and saying what to do; empty when the
// file can be trusted.
[[nodiscard]] QString untrustedWarning(const QString& path);

// Whether `path` is the system-wide ERP.INI, read by every user of the computer.
[[nodiscard]] bool isSystemFile(const QString& path);

// "A", "A e B", "A, B e C".
[[nodiscard]] QString listed(const QStringList& items);

} // namespace erpsecrets
