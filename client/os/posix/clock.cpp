/*
 * Converts a time_t to local broken-down time with the reentrant localtime_r.
 */
#include "client/os/clock.h"

namespace orufax::os {

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace orufax::os
