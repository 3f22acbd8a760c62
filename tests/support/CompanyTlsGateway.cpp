// Test support: the gateway simulator behind TLS with a company's certificate authority.

#include "CompanyTlsGateway.h"

CompanyTlsGateway::CompanyTlsGateway(bool signedByTheCompany)
    : m_signedByTheCompany(signedByTheCompany) {}

QString CompanyTlsGateway::start() {
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder for the certificates: %1")
            .arg(m_dir.errorString());
    m_company = makeAuthority(m_dir.path(), QStringLiteral("empresa"));
    const TestAuthority other = makeAuthority(m_dir.path(), QStringLiteral("outra"));
    if (m_company.ca.isEmpty() || other.ca.isEmpty())
        return QStringLiteral("openssl could not make the test authorities");
    if (!m_sim.start())
        return m_sim.errorString();
    m_proxy = std::make_unique<NginxProcess>(NginxProcess::proxyTo(m_sim.url()));
    const TestAuthority& server = m_signedByTheCompany ? m_company : other;
    m_proxy->setTls(server.cert, server.key);
    if (!m_proxy->start())
        return m_proxy->errorString();
    return {};
}
