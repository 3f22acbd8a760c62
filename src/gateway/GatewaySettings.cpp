#include "GatewaySettings.h"

#include "common/AppError.h"
#include "storage/ErpIni.h"
#include "storage/IniKeys.h"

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
    settings.token = ini.readPassword(inikey::GatewayToken);
    if (settings.token.isEmpty())
        throw AppError(u"O token do gateway de mensagens não está configurado ou não pode ser "
                       u"lido. Informe-o na chave GATEWAY_TOKEN da seção TORMEZA do arquivo "
                       u"ERP.INI."_s);
    return settings;
}
