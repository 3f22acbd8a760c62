#pragma once

#include <QtGlobal>

// Waits `msec` milliseconds while the window stays alive: pending events are processed at
// least once (also for 0 ms) and then whenever they arrive, until the time is up. The wait
// sleeps between events instead of polling, so hours of pacing cost no processor time. The
// clock is the monotonic 64-bit one, which does not wrap. Nothing ends the wait early but the
// program quitting.
void Delay(quint32 msec);
