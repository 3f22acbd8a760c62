/*
 * Turns the state of an ERP.INI's secrets and of the file itself into messages for the user. One
 * group of functions looks at the values through ErpIni: those that stay closed, and those in
 * clear text in a file others can read. The other looks at the path alone, for links and loose
 * permissions; its untrusted() also decides whether ErpIni agrees to write. An empty result means
 * there is nothing to report.
 */
#include "ErpIniSecrets.h"

#include "IniLocation.h"
#include "platform/PrivateFiles.h"

#include <QFileInfo>
#include <QMap>

using namespace Qt::StringLiterals;

namespace erpsecrets {

// For "A", "B", "C" the first two are joined as "A, B" and the last follows " e ", giving "A, B e
// C". An empty list gives an empty string, because value(0) tolerates a missing index.
QString listed(const QStringList& items) {
    if (items.size() < 2)
        return items.value(0);
    return QStringList(items.first(items.size() - 1)).join(u", "_s) + u" e "_s + items.last();
}

// Keys are grouped by cause so that one missing key file, say, gives one message naming all the
// passwords it keeps closed. The map is sorted, so the group without a key problem comes first.
QStringList unopened(const ErpIni& ini, const QStringList& keys) {
    // Keys by the key problem that keeps them closed; "" for values the key does not open.
    QMap<QString, QStringList> byProblem;
    for (const QString& key : keys) {
        const ErpIni::Secret secret = ini.readSecret(key);
        // Empty and clear values are skipped, since they read as they are; what remains has a
        // marker but did not open.
        if (secret.isProtected && !secret.opened)
            byProblem[secret.keyProblem].append(key);
    }
    const QString file = QFileInfo(ini.path()).absoluteFilePath();
    QStringList messages;
    for (auto it = byProblem.cbegin(); it != byProblem.cend(); ++it) {
        const bool one = it.value().size() == 1;
        const QString names = listed(it.value());
        // No key problem means the value itself is at fault, so the advice is to enter it again.
        // Otherwise the key problem's own text ends the message.
        if (it.key().isEmpty())
            messages << (one ? u"%1 no %2 foi protegido por outro usuário ou outro computador, "
                               "ou para outro campo (ou está danificado), e vale vazio aqui. "
                               "Grave-o de novo como "
                               "%3: pela janela do programa (Menu → Configuração) ou em claro "
                               "no ERP.INI, seguido de \"kestrova-cli protect\"."_s
                             : u"%1 no %2 foram protegidos por outro usuário ou outro "
                               "computador, ou para outro campo (ou estão danificados), e valem "
                               "vazios aqui. "
                               "Grave-os de novo como %3: pela janela do programa (Menu → "
                               "Configuração) ou em claro no ERP.INI, seguido de "
                               "\"kestrova-cli protect\"."_s)
                            .arg(names, file, userName());
        else
            messages << (one ? u"%1 no %2 não pode ser aberto e vale vazio aqui. %3"_s
                             : u"%1 no %2 não podem ser abertos e valem vazios aqui. %3"_s)
                            .arg(names, file, it.key());
    }
    return messages;
}

// Looks at the stored text with read() rather than readSecret(), so nothing is decrypted to find
// out.
QStringList inClearText(const ErpIni& ini, const QStringList& keys) {
    QStringList clear;
    for (const QString& key : keys) {
        const QString stored = ini.read(key);
        if (!stored.isEmpty() && !ErpIni::isProtected(stored))
            clear << key;
    }
    return clear;
}

QString exposedWarning(const ErpIni& ini, const QStringList& keys) {
    const std::optional<unsigned> mode = privatefiles::permissions(ini.path());
    // When the permissions cannot be had there is no warning, and the keys are not looked at
    // unless others can read the file.
    if (!mode || (*mode & privatefiles::ReadableByOthers) == 0)
        return {};
    const QStringList clear = inClearText(ini, keys);
    if (clear.isEmpty())
        return {};
    const QString file = QFileInfo(ini.path()).absoluteFilePath();
    // The mode is shown in octal, as chmod takes it: 420 decimal appears as 644.
    QString text = (clear.size() == 1 ? u"%1 está em claro no %2, que outros usuários deste "
                                        "computador podem ler (permissão %3). "_s
                                      : u"%1 estão em claro no %2, que outros usuários deste "
                                        "computador podem ler (permissão %3). "_s)
                       .arg(listed(clear), file, QString::number(*mode, 8));
    // Once restricted, the system-wide file is closed to other users, so here the advice also
    // moves the passwords into each user's own file.
    if (isSystemFile(ini.path()))
        text += u"Restrinja o acesso a ele (chmod 600 \"%1\") e passe as senhas para o "
                "ERP.INI de cada usuário que roda o Kestrova ($XDG_CONFIG_HOME/kestrova/"
                "ERP.INI), protegendo-as lá com \"kestrova-cli protect\"."_s.arg(file);
    else
        text += u"Restrinja o acesso a ele (chmod 600 \"%1\") ou, melhor, proteja as senhas "
                "com \"kestrova-cli protect\"."_s.arg(file);
    return text;
}

// The link test comes first and looks at the link itself, so a link is reported whatever the mode
// of its target, even when that target is missing. A path with no file gives an empty answer,
// which lets ErpIni create it.
QString untrusted(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink())
        return u"é um link simbólico (para \"%1\")"_s.arg(info.symLinkTarget());
    const std::optional<unsigned> mode = privatefiles::permissions(path);
    if (mode && (*mode & privatefiles::WritableByOthers) != 0)
        return u"pode ser alterado por outros usuários deste computador (permissão %1)"_s.arg(
            QString::number(*mode, 8));
    return {};
}

// untrusted() returns the end of a sentence, which is set in here right after the file's name;
// changing its wording must keep both this text and ErpIni's refusal readable.
QString untrustedWarning(const QString& path) {
    const QString why = untrusted(path);
    if (why.isEmpty())
        return {};
    const QString file = QFileInfo(path).absoluteFilePath();
    return u"O arquivo de configuração \"%1\" %2: quem pode mudá-lo pode trocar o servidor ou "
           "o gateway para onde vão as senhas e o token. O programa não grava nele. Confira o "
           "conteúdo e ponha no lugar um arquivo comum só do seu usuário (chmod 600 \"%1\")."_s.arg(
               file, why);
}

// Canonical paths resolve links, so a link to the system file counts as that file. A missing file
// has an empty canonical path; without the isEmpty() test, two missing files would compare as
// equal.
bool isSystemFile(const QString& path) {
    const QString system = QFileInfo(IniLocation::systemPath()).canonicalFilePath();
    return !system.isEmpty() && QFileInfo(path).canonicalFilePath() == system;
}

} // namespace erpsecrets
