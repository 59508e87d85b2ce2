#include "client/core/local_clock.h"

#include <ctime>

#include "client/os/clock.h"

namespace orufax {

std::chrono::local_seconds LocalNow() {
    const std::time_t t = std::time(nullptr);
    const std::tm tm = os::LocalTime(t);
    using namespace std::chrono;
    return local_days{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday} + hours{tm.tm_hour} +
           minutes{tm.tm_min} + seconds{tm.tm_sec};
}

}  // namespace orufax
