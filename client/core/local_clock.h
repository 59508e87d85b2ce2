#pragma once
// The local date and time of the machine, as the windows and orufax-cli show and record
// them (send times, resend dates, log days). Callers that must be tested with another clock
// take a function returning this instead of calling it.
#include <chrono>

namespace orufax {

std::chrono::local_seconds LocalNow();
// A moment as the machine's local date and time (its time zone at that moment).
std::chrono::local_seconds ToLocal(std::chrono::sys_seconds moment);

}  // namespace orufax
