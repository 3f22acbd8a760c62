#pragma once

#include "gateway/SendOutcome.h"

#include <QString>
#include <deque>

// What a run watches to keep the company's number out of trouble: sends the gateway refuses
// one after another (the number may have been logged out or restricted), and many recipients
// in a row without WhatsApp (WhatsApp restricts numbers that message many of them). One per
// run: a new run starts counting anew.
class NumberHealth {
public:
    // Sends in a row refused with an error after which the run asks whether the number is
    // still connected.
    static constexpr int ErrorsBeforeCheck = 3;
    // The run pauses when this many of the last `Window` verdicts are "NUMERO NAO WHATSAP".
    static constexpr int NoWhatsAppLimit = 5;
    static constexpr int Window = 10;
    // A contact the gateway asks to send later (429 with Retry-After) is sent again at most
    // this many times; each wait lasts at most MaxRetryWaitSeconds.
    static constexpr int MaxRetries = 3;
    static constexpr qint64 MaxRetryWaitSeconds = 15 * 60;

    // Counts what came of one send.
    void record(const SendOutcome& outcome);
    // Whether the run should ask the gateway now whether the number is connected.
    [[nodiscard]] bool checkDue() const { return m_errorsInARow >= ErrorsBeforeCheck; }
    // The number was checked and is connected: the errors count anew.
    void checked() { m_errorsInARow = 0; }
    // Whether too many of the last verdicts said the recipient has no WhatsApp.
    [[nodiscard]] bool tooManyWithoutWhatsApp() const;

    // Why the run paused when the number is no longer connected, and what to do.
    [[nodiscard]] static QString disconnectedText();
    // Why the run paused after many recipients without WhatsApp.
    [[nodiscard]] static QString noWhatsAppText();
    // The line of a contact the gateway asked to send again later.
    [[nodiscard]] static QString retryText(qint64 seconds, int attempt);

private:
    int m_errorsInARow = 0;
    std::deque<bool> m_lastVerdicts; // true: no WhatsApp
};
