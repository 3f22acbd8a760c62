#include "gateway/GatewayClient.h"
#include "gateway/NavegadorChrome.h"
#include "u_principal.h"

#include <QTimer>

// The window shows the gateway's pages: the company's authority is trusted there too.
void TfrmPrincipal::AcessarURL(const QString& Titulo, const QString& URL) {
    ::AcessarURL(Titulo, URL, this, m_gateway->companyAuthorities());
}

std::optional<int> TfrmPrincipal::visitConnectPageForTest() {
    const QString cnpj = qEnvironmentVariable("KESTROVA_TEST_CONNECT_PAGE");
    if (cnpj.isEmpty())
        return std::nullopt;
    bool loaded = false;
    // Runs inside AcessarURL's modal showing, before the browser exists.
    QTimer::singleShot(0, this, [&loaded] {
        TForm_NavegadorChrome* form = Form_NavegadorChrome;
        if (!form)
            return;
        connect(form, &TForm_NavegadorChrome::addressLoaded, form, [form, &loaded](bool ok) {
            loaded = ok;
            form->close();
        });
    });
    AcessarURL(QStringLiteral("Conectar..."), m_gateway->connectPageUrl(cnpj));
    return loaded ? 0 : 1;
}
