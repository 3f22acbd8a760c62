#include "GatewaySender.h"

#include "gateway/GatewayClient.h"

namespace gatewaysender {

DispatchEngine::Sender of(GatewayClient& client) {
    return [&client](const QString& foneEmpresa, const QString& fone, const QString& texto,
                     const QString& img, const QString& tipo, const QString& chave) {
        return client.enviar(foneEmpresa, fone, texto, img, tipo, chave);
    };
}

DispatchEngine::ConnectionCheck connectionCheck(GatewayClient& client) {
    return [&client](const QString& cnpj) { return client.verificaConectado(cnpj); };
}

} // namespace gatewaysender
