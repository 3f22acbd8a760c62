#include "DbTls.h"

#include "IniKeys.h"

#include <QFileInfo>
#include <QHostAddress>
#include <algorithm>
#include <array>
#include <mysql.h>
// The client library's TLS layer behind the connection. It is built with TLS (Debian's links
// OpenSSL); the header declares that layer only when told so.
#ifndef HAVE_TLS
#define HAVE_TLS
#endif
#include <ma_pvio.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

using namespace Qt::StringLiterals;

namespace {

struct ModeName {
    DbTls::Mode mode;
    const char* name;
};
// The one table behind modeFromName(), nameOf() and modeNames(); its order is the order in which
// the refusal message lists the modes. A new mode needs a row here, or nameOf() returns an empty
// text for it.
constexpr std::array<ModeName, 5> ModeNames{{
    {DbTls::Mode::Disabled, "DISABLED"},
    {DbTls::Mode::Preferred, "PREFERRED"},
    {DbTls::Mode::Required, "REQUIRED"},
    {DbTls::Mode::VerifyCa, "VERIFY_CA"},
    {DbTls::Mode::VerifyIdentity, "VERIFY_IDENTITY"},
}};

bool verifies(DbTls::Mode mode) {
    return mode == DbTls::Mode::VerifyCa || mode == DbTls::Mode::VerifyIdentity;
}

// A file named by `key` that the client library could not open, said before connecting.
QString unreadable(const QString& key, const QString& path) {
    const QFileInfo file(path);
    if (file.isFile() && file.isReadable())
        return {};
    return u"O arquivo \"%1\" da chave %2 (seção [TORMEZA] do ERP.INI) não existe ou não pode "
           u"ser lido; confira o caminho e a permissão do arquivo."_s.arg(path, key);
}

// The server's certificate on an open TLS session, owned by the caller; nullptr when none.
X509* peerCertificate(MYSQL* mysql) {
    // Each link is tested because a session without TLS has no TLS layer to follow.
    // SSL_get1_peer_certificate() adds a reference, which sessionProblem() gives back with
    // X509_free().
    const MARIADB_PVIO* pvio = mysql->net.pvio;
    if (!pvio || !pvio->ctls || !pvio->ctls->ssl)
        return nullptr;
    return SSL_get1_peer_certificate(static_cast<SSL*>(pvio->ctls->ssl));
}

// Whether `certificate` is valid for `host`: its IP address or host name entries (or, for a
// certificate without them, its common name), as the client library itself compares them.
bool namesHost(X509* certificate, const QString& host) {
    const QByteArray name = host.toUtf8();
    // A literal IP address is compared with the certificate's IP entries, other text with its host
    // names. Only a result of 1 is a match: 0 means no match and a negative one an error, and both
    // count as not named.
    if (!QHostAddress(host).isNull())
        return X509_check_ip_asc(certificate, name.constData(), 0) == 1;
    return X509_check_host(certificate, name.constData(), size_t(name.size()), 0, nullptr) == 1;
}

} // namespace

std::optional<DbTls::Mode> DbTls::modeFromName(const QString& name) {
    // Spaces around the name and its case do not matter: " verify_ca " gives VerifyCa.
    for (const ModeName& known : ModeNames)
        if (name.trimmed().compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0)
            return known.mode;
    return std::nullopt;
}

QString DbTls::nameOf(Mode mode) {
    for (const ModeName& known : ModeNames)
        if (known.mode == mode)
            return QLatin1String(known.name);
    return {};
}

QStringList DbTls::modeNames() {
    QStringList names;
    for (const ModeName& known : ModeNames)
        names << QLatin1String(known.name);
    return names;
}

QString DbTls::invalidModeMessage(const QString& value) {
    // The last name is split off to read as a sentence: the first four joined by commas, then "ou
    // VERIFY_IDENTITY".
    const QStringList names = modeNames();
    return u"O valor \"%1\" da chave %2 (seção [TORMEZA] do ERP.INI) não é um modo de conexão "
           u"válido. Use um destes: %3 ou %4."_s.arg(value, inikey::SslMode,
                                                     names.mid(0, names.size() - 1).join(u", "_s),
                                                     names.constLast());
}

void DbTls::setMode(const QString& text) {
    // Cleared first, so that a valid text lifts an earlier refusal. An unknown text leaves `mode`
    // as it was, and problem() must therefore look at invalidMode before it trusts the mode.
    invalidMode.clear();
    if (text.trimmed().isEmpty()) {
        mode = Mode::Preferred;
    } else if (const std::optional<Mode> known = modeFromName(text)) {
        mode = *known;
    } else {
        invalidMode = text;
    }
}

QString DbTls::problem() const {
    if (!invalidMode.isEmpty())
        return invalidModeMessage(invalidMode);
    // A CA or a client certificate says the server has TLS: turning it off beside them would
    // leave the link open to anyone in between, so the two together are refused.
    if (mode == Mode::Disabled && (!ca.isEmpty() || !cert.isEmpty()))
        return u"%1=DISABLED desliga a criptografia (TLS), mas a chave %2 (seção [TORMEZA] do "
               u"ERP.INI) diz que o servidor tem TLS. Use %1=PREFERRED, REQUIRED ou um dos "
               u"modos VERIFY_, ou apague %2 se o servidor não tem TLS."_s.arg(
                   inikey::SslMode, ca.isEmpty() ? inikey::SslCert : inikey::SslCa);
    if (mode == Mode::Disabled)
        return {};
    if (verifies(mode) && ca.isEmpty())
        return u"%1=%2 confere o certificado do servidor e precisa do arquivo PEM da CA que o "
               u"assinou na chave %3 (seção [TORMEZA] do ERP.INI). Indique-o, ou use %1=REQUIRED, "
               u"que só criptografa."_s.arg(inikey::SslMode, nameOf(mode), inikey::SslCa);
    if (cert.isEmpty() != key.isEmpty())
        return u"As chaves %1 e %2 (seção [TORMEZA] do ERP.INI) vão juntas: o certificado do "
               u"cliente e a sua chave privada. Indique as duas ou nenhuma."_s.arg(inikey::SslCert,
                                                                                   inikey::SslKey);
    const std::array<std::pair<QString, QString>, 3> files{
        {{inikey::SslCa, ca}, {inikey::SslCert, cert}, {inikey::SslKey, key}}};
    for (const auto& [name, path] : files) {
        // The driver's options are separated by ";": such a path would be cut short.
        if (path.contains(u';'))
            return u"O caminho \"%1\" da chave %2 (seção [TORMEZA] do ERP.INI) tem \";\", que "
                   u"a conexão não aceita; mova o arquivo para um caminho sem \";\"."_s.arg(path,
                                                                                            name);
        if (!path.isEmpty())
            if (QString why = unreadable(name, path); !why.isEmpty())
                return why;
    }
    return {};
}

// PREFERRED, REQUIRED and the VERIFY modes give the same text for the same files. With only the CA
// ca.pem set it is "SSL_CIPHER=;SSL_CA=ca.pem". Paths go in unquoted, which is why problem()
// refuses a ";" in them.
QString DbTls::connectOptions() const {
    if (mode == Mode::Disabled)
        return {};
    // Any of the driver's SSL options has the client library try TLS whenever the server offers
    // it; an empty cipher list is one that changes nothing else (the library's own ciphers).
    QString options = u"SSL_CIPHER="_s;
    // A CA given is always used: the server's chain is then checked in every mode.
    if (!ca.isEmpty())
        options += u";SSL_CA="_s + ca;
    if (!cert.isEmpty())
        options += u";SSL_CERT="_s + cert + u";SSL_KEY="_s + key;
    return options;
}

QString DbTls::failureExplanation(int code) const {
    constexpr int TlsFailed = 2026; // the client's CR_SSL_CONNECTION_ERROR
    constexpr int UserDenied = 1045;
    // The case with a CA comes first because it can name the file to check; the general TLS
    // message below would otherwise hide it.
    if (code == TlsFailed && !ca.isEmpty())
        return u"a conexão criptografada (TLS) falhou: o certificado do servidor não foi "
               u"confirmado pela CA do arquivo \"%1\" (chave %2), ou o certificado do cliente "
               u"não foi aceito. Confira se %2 é a CA que assinou o certificado do servidor, e "
               u"as chaves %3, %4 e %5."_s.arg(ca, inikey::SslCa, inikey::SslMode, inikey::SslCert,
                                               inikey::SslKey);
    if (code == TlsFailed)
        return u"a conexão criptografada (TLS) falhou. Confira as chaves %1, %2, %3 e %4."_s.arg(
            inikey::SslMode, inikey::SslCa, inikey::SslCert, inikey::SslKey);
    if (code == UserDenied && mode == Mode::Disabled)
        return u"o servidor recusou o usuário. Com %1=DISABLED a conexão vai sem criptografia: "
               u"se o usuário foi criado com REQUIRE SSL ou o servidor exige TLS "
               u"(require_secure_transport), use %1=PREFERRED ou REQUIRED; senão confira as "
               u"chaves %2 e %3."_s.arg(inikey::SslMode, inikey::User, inikey::Password);
    return {};
}

QString DbTls::clearLinkWarning(const QString& server) {
    return u"a conexão com o banco de dados (%1) não é criptografada (TLS): o login, as "
           u"campanhas e os contatos atravessam a rede sem proteção. Peça ao administrador do "
           u"banco para ativar o TLS no servidor e indique a CA dele na chave %2 (seção "
           u"[TORMEZA] do ERP.INI), que então o exige."_s.arg(server, inikey::SslCa);
}

// No session counts as not encrypted. The library returns a null cipher name for a connection
// without TLS.
bool DbTls::encrypted(MYSQL* mysql) {
    return mysql && mysql_get_ssl_cipher(mysql) != nullptr;
}

QString DbTls::sessionProblem(MYSQL* mysql, const QStringList& hosts) const {
    if (mode == Mode::Disabled)
        return {};
    // A CA or a client certificate says the server has TLS: a link without it is someone in
    // between who took the server's offer of TLS out of its greeting.
    if (mode == Mode::Preferred && (!ca.isEmpty() || !cert.isEmpty()) && !encrypted(mysql))
        return u"a conexão chegou sem criptografia (TLS), mas %1 está configurada (seção "
               u"[TORMEZA] do ERP.INI), o que diz que o servidor tem TLS: o servidor deixou de "
               u"oferecê-lo ou alguém no caminho o retirou. A conexão foi fechada antes de "
               u"qualquer comando. Peça ao administrador do banco para conferir o TLS do "
               u"servidor e a rede até ele."_s.arg(ca.isEmpty() ? inikey::SslCert : inikey::SslCa);
    if (mode == Mode::Preferred)
        return {};
    if (!encrypted(mysql))
        return u"o servidor não ofereceu conexão criptografada (TLS), e %1=%2 a exige; a conexão "
               u"foi fechada antes de qualquer comando. Peça ao administrador do banco para "
               u"ativar o TLS no servidor (ssl_cert, ssl_key) ou, só numa rede de confiança, use "
               u"%1=PREFERRED."_s.arg(inikey::SslMode, nameOf(mode));
    if (mode != Mode::VerifyIdentity)
        return {};
    X509* certificate = peerCertificate(mysql);
    const bool named =
        certificate && std::any_of(hosts.begin(), hosts.end(),
                                   [&](const QString& h) { return namesHost(certificate, h); });
    X509_free(certificate);
    if (named)
        return {};
    return u"o certificado do servidor não vale para o nome \"%1\", e %2=VERIFY_IDENTITY exige "
           u"que valha; a conexão foi fechada antes de qualquer comando. Use na chave HOST um "
           u"nome que esteja no certificado, peça ao administrador do banco um certificado com "
           u"esse nome ou use %2=VERIFY_CA, que só confere a CA."_s.arg(hosts.value(0),
                                                                        inikey::SslMode);
}
