#pragma once

#include "DispatchEngine.h"

class GatewayClient;

// The engine's sends and connection checks through the program's gateway client: what the
// window, kestrova-cli and the tests all run with. The client must outlive what is made here.
namespace gatewaysender {

[[nodiscard]] DispatchEngine::Sender of(GatewayClient& client);
[[nodiscard]] DispatchEngine::ConnectionCheck connectionCheck(GatewayClient& client);

} // namespace gatewaysender
