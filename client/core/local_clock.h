#pragma once
// The local date and time of the machine, as the windows and orufax-cli show and record
// them (send times, resend dates, log days). Callers that must be tested with another clock
// take a function returning this instead of calling it.
#include <chrono>

namespace orufax {

std::chrono::local_seconds LocalNow();

}  // namespace orufax
