#pragma once

#include "common/AppError.h"

// A request that got no answer: the connection could not be made, broke, or a time limit ran
// out. The message is the text for the user ("REST request failed: ..." or a Portuguese
// refusal); it never carries the query of the address nor the token.
class HttpFailure : public AppError {
public:
    HttpFailure(const QString& message, bool mayHaveReached)
        : AppError(message), m_mayHaveReached(mayHaveReached) {}

    // False when the request certainly never left this computer (the name did not resolve,
    // the connection was refused or timed out, the TLS handshake failed, the request was
    // refused before it went out); true when any byte of it may have been written, so the
    // gateway may have acted on it.
    [[nodiscard]] bool mayHaveReached() const { return m_mayHaveReached; }

private:
    bool m_mayHaveReached;
};
