#pragma once

#include "DispatchEngine.h"

#include <QString>

struct PreviewMessage;

// A test send: a campaign's message, composed as a run composes it, sent to a number the user
// types rather than to the contact. Nothing of it is recorded: not in the campaign, not in the
// delivery journal, and so not toward the daily limit either.
namespace testsend {

// The number the test goes to, by the rules a run applies to a contact's phone. `typed` may hold
// digits, blanks, "(", ")", "-", "." and "+". Throws AppError saying what to type otherwise, or
// why the number cannot be a WhatsApp number.
[[nodiscard]] QString recipient(const QString& typed);

// Sends `message`'s text and media from the company's number `companyNumber` to `numero` (a
// recipient()) through `sender`. A sender that throws (settings missing or unusable) counts as
// a send that did not go out.
[[nodiscard]] SendOutcome send(const PreviewMessage& message, const QString& companyNumber,
                               const QString& numero, const DispatchEngine::Sender& sender);

// The log line of a test send: the number and what came of it.
[[nodiscard]] QString logText(const QString& numero, const SendOutcome& outcome);

} // namespace testsend
