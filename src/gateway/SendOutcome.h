#pragma once

#include "storage/CampaignStatus.h"

#include <QString>

// What came of one send request.
struct SendOutcome {
    enum class Kind {
        Verdict,   // the body is JSON with a "status" member: `verdict` is Ok (200), NoWhatsApp
                   // (204) or Failed (any other status value), whatever the HTTP status
        NoVerdict, // an answer came that is not a verdict (empty body, not strict JSON such as
                   // a proxy's HTML page, JSON without "status") and whose HTTP status says
                   // the request was not taken up: a redirect, 4xx, 501, 503, 505, 511
        Refused,   // HTTP 401 or 403 (whatever the body): the gateway refused the program's token
        NotSent,   // transport failure; the request never left
        InDoubt,   // the request went out and may have been passed on, and no verdict came: the
                   // transport failed after it left, the reply was cut off (broken, or longer
                   // than the size limit), or an answer that is not a verdict came with a status
                   // that says the request may have been passed on (2xx, other 5xx such as 502)
    };
    Kind kind = Kind::NotSent;
    Verdict verdict = Verdict::Failed; // for Verdict only
    int httpStatus = 0; // when an answer came (an InDoubt without one is a transport failure)
    // For a NoVerdict of HTTP 429 with a Retry-After the program understands: the seconds the
    // gateway asks to wait before the same message is sent again (the request was not
    // processed); -1 otherwise.
    qint64 retryAfterSeconds = -1;
    QString detail; // Portuguese text for a log line when kind != Verdict: names the HTTP
                    // status or carries the transport's message; never the token

    // `detail` as a sentence of its own: with its closing stop (a detail has none, so a
    // caller may go on with it).
    [[nodiscard]] QString detailSentence() const {
        if (detail.isEmpty() || detail.endsWith(u'.') || detail.endsWith(u'!') ||
            detail.endsWith(u'?'))
            return detail;
        return detail + u'.';
    }

    // The verdict as the program shows and returns it; empty when no verdict came.
    [[nodiscard]] QString retorno() const {
        return kind == Kind::Verdict ? gatewayresult::textOf(verdict) : QString();
    }
};
