#include "GatewaySettings.h"

#include "common/AppError.h"
#include "common/LocalHost.h"
#include "storage/ErpIni.h"
#include "storage/IniKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QUrl>

using namespace Qt::StringLiterals;

GatewaySettings GatewaySettings::read(const ErpIni& ini) {
    GatewaySettings settings;
    settings.baseUrl = ini.read(inikey::GatewayUrl);
    while (settings.baseUrl.endsWith(u'/'))
        settings.baseUrl.chop(1);
    if (settings.baseUrl.isEmpty())
        throw AppError(u"O endereço do gateway de mensagens não está configurado. "
                       u"Informe-o na chave GATEWAY_URL da seção TORMEZA do arquivo ERP.INI."_s);
    const QUrl url(settings.baseUrl, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") ||
        url.host().isEmpty())
        throw AppError(u"O endereço do gateway de mensagens na chave GATEWAY_URL da seção TORMEZA "
                       u"do arquivo ERP.INI não é válido. Informe-o no formato "
                       u"https://servidor."_s);
    if (const QString refusal = plainHttpRefusal(settings.baseUrl); !refusal.isEmpty())
        throw AppError(refusal);
    settings.token = ini.readPassword(inikey::GatewayToken);
    if (settings.token.isEmpty())
        throw AppError(u"O token do gateway de mensagens não está configurado ou não pode ser "
                       u"lido. Informe-o na chave GATEWAY_TOKEN da seção TORMEZA do arquivo "
                       u"ERP.INI."_s);
    const QString ca = ini.read(inikey::GatewayCa).trimmed();
    if (!ca.isEmpty()) {
        settings.caFile = QFileInfo(QFileInfo(ini.path()).absoluteDir(), ca).absoluteFilePath();
        settings.authorities = readAuthorities(ca, ini.path());
    }
    return settings;
}

// A relative path starts from the folder of ERP.INI, not the working directory; an absolute one is
// kept as it is.
QByteArray GatewaySettings::readAuthorities(const QString& path, const QString& iniPath) {
    const QString file = QFileInfo(QFileInfo(iniPath).absoluteDir(), path).absoluteFilePath();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(u"O certificado da autoridade da empresa (chave GATEWAY_CA da seção TORMEZA "
                       u"de %1) não pode ser lido em %2: %3. Confira o caminho do arquivo ou "
                       u"deixe a chave vazia."_s.arg(iniPath, file, in.errorString()));
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(in.readAll(), QSsl::Pem);
    if (certificates.isEmpty())
        throw AppError(u"O arquivo %1 (chave GATEWAY_CA da seção TORMEZA de %2) não contém um "
                       u"certificado no formato PEM (-----BEGIN CERTIFICATE-----). Informe o "
                       u"certificado da autoridade da empresa nesse formato."_s.arg(file, iniPath));
    // Encoding the parsed certificates again keeps a bundle of several but drops whatever else the
    // file holds, such as notes between the blocks.
    QByteArray pem;
    for (const QSslCertificate& certificate : certificates)
        pem += certificate.toPem();
    return pem;
}

QString plainHttpRefusal(const QString& gatewayUrl) {
    const QUrl url(gatewayUrl.trimmed());
    if (url.scheme().compare(u"http", Qt::CaseInsensitive) != 0 || url.host().isEmpty() ||
        isThisComputer(url.host()))
        return {};
    return u"O gateway de mensagens em %1 usa http sem TLS: o token do programa e as mensagens "
           u"atravessariam a rede sem criptografia, e o programa não fala com ele assim. Informe "
           u"um endereço https na chave GATEWAY_URL da seção TORMEZA do arquivo ERP.INI; http só "
           u"vale para este computador (localhost, 127.0.0.1, ::1)."_s.arg(url.toDisplayString(
               QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment));
}
