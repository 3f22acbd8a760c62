#include "GatewaySettings.h"

#include "common/AppError.h"
#include "storage/ErpIni.h"

using namespace Qt::StringLiterals;

GatewaySettings GatewaySettings::read(const ErpIni& ini) {
    GatewaySettings settings;
    settings.baseUrl = ini.read(UrlKey);
    while (settings.baseUrl.endsWith(u'/'))
        settings.baseUrl.chop(1);
    if (settings.baseUrl.isEmpty())
        throw AppError(u"O endereço do gateway de mensagens não está configurado. "
                       u"Informe-o na chave GATEWAY_URL da seção TORMEZA do arquivo ERP.INI."_s);
    settings.token = ini.readPassword(TokenKey);
    if (settings.token.isEmpty())
        throw AppError(u"O token do gateway de mensagens não está configurado ou não pode ser "
                       u"lido. Informe-o na chave GATEWAY_TOKEN da seção TORMEZA do arquivo "
                       u"ERP.INI."_s);
    return settings;
}
