/*
 * Turns a system-clock moment into the machine's local date and time through os::LocalTime,
 * rebuilding the value from the calendar fields of the returned tm.
 */
#include "client/core/local_clock.h"

#include <ctime>

#include "client/os/clock.h"

namespace orufax {

std::chrono::local_seconds ToLocal(std::chrono::sys_seconds moment) {
    const std::time_t t = static_cast<std::time_t>(moment.time_since_epoch().count());
    const std::tm tm = os::LocalTime(t);
    using namespace std::chrono;
    return local_days{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday} + hours{tm.tm_hour} +
           minutes{tm.tm_min} + seconds{tm.tm_sec};
}

std::chrono::local_seconds LocalNow() {
    // Floored to whole seconds first.
    return ToLocal(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

}  // namespace orufax
