#pragma once
// The machine's local time: the one clock reading that needs the system's time zone.
#include <ctime>

namespace orufax::os {

// The local date and time of `t` (seconds since 1970 UTC) in the system's time zone.
std::tm LocalTime(std::time_t t);

}  // namespace orufax::os
