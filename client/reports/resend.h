#pragma once
// The resend of a job's failed destinations, for the report window and orufax-cli alike:
// ask the web host, read its answer, and record the new job in the job register. The
// service takes the resend before the register is written, so an outcome of its own says
// "accepted, not recorded": the user must learn the new job number even then, because a
// second request is refused as already resent.
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "client/core/job_register.h"
#include "client/reports/web_service.h"

namespace orufax::reports {

struct ResendRequest {
    std::string job;     // the job to resend (the list's column 0)
    std::string failed;  // its failed count (column 4): the new job's total
    std::filesystem::path registerPath;
    // Read once the service has accepted, for the new line's send time.
    std::function<std::chrono::local_seconds()> now;
};

struct ResendOutcome {
    enum class Result {
        NotLoggedIn,  // nothing was asked
        Already,      // "You have already resent"
        Limit,        // "Generation Limit"
        Failed,       // no usable new job number (or no answer: `answered` is false)
        Accepted,     // the new job's line is in the register
        NotRecorded,  // accepted by the service, but its line could not be written
    };
    Result result = Result::Failed;
    bool answered = false;  // the request got an answer; when not, `failure` says why
    std::string failure;
    std::string newJob;             // Accepted, NotRecorded
    RegisterLine line;              // the line added (Accepted) or meant to be (NotRecorded)
    std::exception_ptr notWritten;  // NotRecorded: why the register was not written
};

// The first line of what the user reads when the outcome is NotRecorded; the reason
// follows on its own line.
inline std::string ResendNotRecordedText(const std::string& newJob) {
    return "재전송은 접수되었으나(접수번호 " + newJob + ") 전송 목록에 기록하지 못했습니다.\n";
}

// The texts shown while the request runs, in order (the loading panel, the terminal).
using ResendStatus = std::function<void(const char* text)>;

// The steps after the user's confirmation: the login check, the request (a failed one
// counts as an empty answer), the answer's verdict, and on acceptance the register line
// (under the register's lock).
ResendOutcome ResendFailedDestinations(FaxWebService& web, const ResendRequest& request,
                                       const ResendStatus& status = {}, const WebBlocking& block = {});

}  // namespace orufax::reports
