#pragma once

#include "common/AppError.h"

#include <utility>

// A request that got no answer: the connection could not be made, broke, or a time limit ran
// out. The message is the text for the user ("REST request failed: ..." or a Portuguese
// refusal); it never carries the query of the address nor the token.
class HttpFailure : public AppError {
public:
    HttpFailure(const QString& message, bool mayHaveReached, bool tls = false)
        : AppError(message), m_mayHaveReached(mayHaveReached), m_tls(tls) {}

    // False when the request certainly never left this computer (the name did not resolve,
    // the connection was refused or timed out, the TLS handshake failed, the request was
    // refused before it went out); true when any byte of it may have been written, so the
    // gateway may have acted on it.
    [[nodiscard]] bool mayHaveReached() const { return m_mayHaveReached; }
    // The TLS handshake failed: most often a certificate this computer does not trust.
    [[nodiscard]] bool tls() const { return m_tls; }

private:
    bool m_mayHaveReached;
    bool m_tls;
};

// A redirect that was not followed: out of the request's origin (scheme, host, port), or one too
// many. The request was answered (by the redirect) and not processed.
class RedirectRefused : public HttpFailure {
public:
    RedirectRefused(const QString& message, int status, QString target)
        : HttpFailure(message, false), m_status(status), m_target(std::move(target)) {}

    // The redirect's HTTP status.
    [[nodiscard]] int status() const { return m_status; }
    // Where the redirect pointed, without user, query or fragment.
    [[nodiscard]] const QString& target() const { return m_target; }

private:
    int m_status;
    QString m_target;
};
