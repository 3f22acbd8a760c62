#pragma once

#include "DailyLimit.h"

#include <QDateTime>

class Clock;
struct Pacing;
struct SendingRules;

// When a run that starts now would end: its sends laid out one after another under the
// pacing (the wait after each message, the pause after each batch), held back outside the
// sending hours and days and once the day's limit is reached, as SendingGate holds a run.
// Each send is taken to go out at once and to count toward the limit; the wait's variation
// is left out, since on average it waits the company's wait. The run ends after the waits that
// follow its last send, as the engine's does.
namespace endestimate {

// The end of a run of `sends` messages starting at clock.now(), in the clock's zone. `today`
// is the server's day (dailylimit::today()); it is read only when the rules set a limit.
// Null when nothing would be sent, or when the rules leave no moment to send in.
[[nodiscard]] QDateTime estimate(int sends, const Pacing& pacing, const SendingRules& rules,
                                 const dailylimit::Day& today, const Clock& clock);

} // namespace endestimate
