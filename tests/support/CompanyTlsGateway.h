// Test support: the gateway simulator behind TLS with a company's certificate authority.
#pragma once

#include "NginxProcess.h"
#include "SimProcess.h"
#include "TestCertificate.h"

#include <QTemporaryDir>
#include <memory>

// The gateway simulator behind a TLS nginx, with a company's certificate authority made at
// test time: the proxy's certificate is signed by that authority or, for the refusals, by
// another one.
class CompanyTlsGateway {
public:
    explicit CompanyTlsGateway(bool signedByTheCompany);

    // Makes the authorities and starts both servers; "" when they run, otherwise what failed.
    [[nodiscard]] QString start();

    // The company authority's certificate (PEM file), for GATEWAY_CA.
    [[nodiscard]] QString companyCa() const { return m_company.ca; }
    // The proxy's https address, for GATEWAY_URL.
    [[nodiscard]] QString url() const { return m_proxy ? m_proxy->url() : QString(); }
    [[nodiscard]] const SimProcess& sim() const { return m_sim; }

private:
    const bool m_signedByTheCompany;
    QTemporaryDir m_dir;
    TestAuthority m_company;
    SimProcess m_sim;
    std::unique_ptr<NginxProcess> m_proxy;
};
