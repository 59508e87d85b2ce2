/*
 * Local broken-down time via localtime_s, which takes the result first.
 */
#include "client/os/clock.h"

#include <time.h>

namespace orufax::os {

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

}  // namespace orufax::os
