/*
 * Verifies a server's chain with OpenSSL against a store filled from the given authorities alone.
 * Qt certificates are converted through DER; the chain's first is the one checked, the rest only
 * help to build the path and lend no trust. A failed conversion, or an empty chain, authority list
 * or host, gives false.
 */
#include "CompanyAuthority.h"

#include <QHostAddress>
#include <memory>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace {

struct FreeX509 {
    void operator()(X509* x) const { X509_free(x); }
};
struct FreeStore {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct FreeContext {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct FreeStack {
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using X509Ptr = std::unique_ptr<X509, FreeX509>;

X509Ptr toX509(const QSslCertificate& certificate) {
    const QByteArray der = certificate.toDer();
    // d2i_X509 advances the pointer it is given, hence a local one; bytes it cannot parse give
    // null.
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &data, der.size()));
}

} // namespace

bool vouchedForByCompany(const QList<QSslCertificate>& chain, const QByteArray& authoritiesPem,
                         const QString& host) {
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(authoritiesPem, QSsl::Pem);
    if (chain.isEmpty() || authorities.isEmpty() || host.isEmpty())
        return false;
    const std::unique_ptr<X509_STORE, FreeStore> store(X509_STORE_new());
    if (!store)
        return false;
    for (const QSslCertificate& authority : authorities) {
        // The store takes its own reference, so x can drop its one here.
        const X509Ptr x = toX509(authority);
        if (!x || X509_STORE_add_cert(store.get(), x.get()) != 1)
            return false;
    }
    const X509Ptr server = toX509(chain.first());
    const std::unique_ptr<STACK_OF(X509), FreeStack> intermediates(sk_X509_new_null());
    if (!server || !intermediates)
        return false;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        X509Ptr x = toX509(chain[i]);
        // The push adds no reference: x must stay owner until it succeeds, or a failure would leak
        // the certificate.
        if (!x || sk_X509_push(intermediates.get(), x.get()) == 0)
            return false;
        (void)x.release(); // the stack owns it now
    }

    // Declared last to be freed first, since it refers to the store, server and stack.
    const std::unique_ptr<X509_STORE_CTX, FreeContext> context(X509_STORE_CTX_new());
    if (!context ||
        X509_STORE_CTX_init(context.get(), store.get(), server.get(), intermediates.get()) != 1)
        return false;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    const QByteArray name = host.toUtf8();
    const bool named = QHostAddress(host).isNull()
                           ? X509_VERIFY_PARAM_set1_host(param, name.constData(), name.size()) == 1
                           : X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) == 1;
    return named && X509_verify_cert(context.get()) == 1;
}
