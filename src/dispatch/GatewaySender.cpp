#include "GatewaySender.h"

#include "gateway/GatewayClient.h"

namespace gatewaysender {

DispatchEngine::Sender of(GatewayClient& client) {
    return [&client](const QString& companyNumber, const QString& fone, const QString& texto,
                     const QString& img, const QString& tipo, const QString& idempotencyKey) {
        return client.send(companyNumber, fone, texto, img, tipo, idempotencyKey);
    };
}

DispatchEngine::ConnectionCheck connectionCheck(GatewayClient& client) {
    return [&client](const QString& cnpj) { return client.verificaConectado(cnpj); };
}

} // namespace gatewaysender
