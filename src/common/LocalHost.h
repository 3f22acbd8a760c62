#pragma once

#include <QString>

// Whether `host` names this computer: "localhost" and its subdomains, and the loopback
// addresses (127.0.0.0/8, ::1, ::ffff:127.x.y.z). A name is not looked up: a name that merely
// resolves to a loopback address today is still taken as another computer. Traffic to this
// computer never crosses a network, so plain text there exposes nothing.
[[nodiscard]] bool isThisComputer(const QString& host);
