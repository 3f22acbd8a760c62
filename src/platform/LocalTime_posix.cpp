/*
 * Converts through localtime_r, which fills the caller's struct instead of shared storage.
 */
#include "LocalTime.h"

#include <time.h>

namespace localclock {

std::tm calendarAt(std::time_t at) {
    std::tm local{};
    localtime_r(&at, &local);
    return local;
}

} // namespace localclock
