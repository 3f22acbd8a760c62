#pragma once

#include <ctime>

// The calendar in the computer's time zone.
namespace localclock {

// `at` as the local date and time (thread-safe, unlike std::localtime).
[[nodiscard]] std::tm calendarAt(std::time_t at);

} // namespace localclock
