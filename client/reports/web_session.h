#pragma once
// The rules of the fax service's web interface: the three request addresses, when a
// login counts, the account number, the job number of a live report, the resend answer,
// and when the resend menu is offered. The transport (HTTP client, cookie store) is the
// caller's; texts are CP949 bytes.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/job_register.h"

namespace orufax::reports {

// The addresses carry the user's password or session values as the service demands:
// they are for the request only, never for a message or a log.
std::string LoginUrl(std::string_view host, std::string_view user, std::string_view password);
std::string LiveReportUrl(std::string_view host, std::string_view account, std::string_view job);
std::string ResendUrl(std::string_view host, std::string_view job);

// `cookies` are the store's cookies in order, each as the store renders it (name=value
// and its attributes). Logged in: two cookies or more, the second holding "uid=kr/" in
// any letter case.
bool IsLoggedIn(const std::vector<std::string>& cookies);
// The digits of the first cookie, in order.
std::string AccountNumber(const std::vector<std::string>& cookies);

// The job number from the submission host's name list for `base` (the submission name
// without ".csv", followed by ".xip."): the names joined by line breaks, every `base`
// removed, trimmed.
std::string LiveJobNumber(const std::vector<std::string>& names, std::string_view base);
// The name list's argument base for a submission file name: every ".csv" removed, ".xip." added.
std::string LiveReportBase(std::string_view submissionName);

struct ResendAnswer {
    enum class Outcome { None, Already, Limit };
    Outcome outcome = Outcome::None;  // the later of an "already" and a "limit" line
    std::string newJob;               // from the last "resubmitted as job " line
};
ResendAnswer ReadResendAnswer(std::string_view body);

// What a resend answer comes to: refused as already resent, refused as a resent job,
// accepted with a usable new job number (8 characters, safe as a file name), or failed.
enum class ResendVerdict { Accepted, Already, Limit, Failed };
ResendVerdict JudgeResend(const ResendAnswer& answer);

// The register line of an accepted resend: the new job, the send time, the resent job's
// failed count as its total, no counts yet, the resent job as origin, no type code.
RegisterLine ResendRegisterLine(const std::string& newJob, std::chrono::local_seconds now,
                                const std::string& failed, const std::string& originJob);

// The right-click rule: a failed count that is a whole number above 0, and a send time
// whose first ten characters read as a date no more than five days before `now` (local
// time; the date taken at 00:00).
bool ResendMenuOffered(std::string_view failedCount, std::string_view sendTime,
                       std::chrono::local_seconds now);

// "YYYY/MM/DD_hh:mm" of a local time, the register's send time form.
std::string SendTimeText(std::chrono::local_seconds t);

}  // namespace orufax::reports
