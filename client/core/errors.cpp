/*
 * Turns a caught exception into the error box. Failures the user can act on show their own
 * message. Anything else is framed as a fault of the program and is also written to standard
 * error.
 */
#include "client/core/errors.h"

#include <cstdio>
#include <system_error>

#include "client/core/dialogs.h"

namespace orufax {

std::string InternalFaultText(const std::exception& e) {
    return std::string(
               "프로그램 내부 오류로 작업을 마치지 못했습니다. 프로그램을 다시 시작해 주십시오.\n"
               "internal fault: ") +
           e.what();
}

bool IsExpectedFailure(const std::exception& e) {
    return dynamic_cast<const Error*>(&e) != nullptr || dynamic_cast<const std::system_error*>(&e) != nullptr;
}

void ShowCaught(Dialogs& dialogs, const std::exception& e, const std::string& before) {
    if (IsExpectedFailure(e)) {
        dialogs.ShowError(before + e.what());
        return;
    }
    // Only internal faults reach standard error, since expected failures need no log entry.
    std::fprintf(stderr, "OruFax: internal fault: %s\n", e.what());
    dialogs.ShowError(before + InternalFaultText(e));
}

}  // namespace orufax
