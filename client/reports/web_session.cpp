/*
 * Builds the service's request addresses and reads its answers. Login state and account number
 * come from the cookie list, and a live report's job number comes from the submission host's name
 * list. A resend answer is read into a ResendAnswer and then judged into a ResendVerdict, and an
 * accepted resend gets a register line whose send time is in SendTimeText's form.
 * ResendMenuOffered decides from a register line's failed count and send time whether a resend is
 * offered at all.
 */
#include "client/reports/web_session.h"

#include <cstdio>
#include <optional>

#include "client/core/codec.h"
#include "client/core/textrules.h"
#include "client/reports/report_fetch.h"

namespace orufax::reports {

namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

std::string LoginUrl(std::string_view host, std::string_view user, std::string_view password) {
    std::string url = "http://";
    // Values go in as given, with the host both in the path and in the domain parameter.
    url.append(host).append("/xgi-bin/lumofax/login?success=./&failure=./&domain=domain=").append(host);
    url.append("&User=").append(user).append("&Password=").append(password);
    return url;
}

std::string LiveReportUrl(std::string_view host, std::string_view account, std::string_view job) {
    std::string url = "http://";
    url.append(host).append("/xgi-bin/lumofax/user_report?notest=unit&rpt_type=DETAIL&uan=").append(account);
    url.append("&jobno=").append(job);
    return url;
}

std::string ResendUrl(std::string_view host, std::string_view job) {
    // Converted once, because the service expects this word as CP949 bytes.
    static const std::string resend = Utf8ToCp949("재전송");
    std::string url = "http://";
    url.append(host).append(
        "/xgi-bin/lumofax/optional_action?serviceclass=express&timezone=GMT&task=resubmit&submit1=");
    url.append(resend).append("&jobno=").append(job);
    return url;
}

bool IsLoggedIn(const std::vector<std::string>& cookies) {
    if (cookies.size() < 2) return false;
    std::string second = cookies[1];
    // Only ASCII letters are folded, which is enough for the ASCII marker looked for.
    for (char& c : second)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return Contains(second, "uid=kr/");
}

std::string AccountNumber(const std::vector<std::string>& cookies) {
    // An empty cookie list gives an empty account.
    return cookies.empty() ? std::string() : DigitsOnly(cookies[0]);
}

std::string LiveReportBase(std::string_view submissionName) {
    return RemoveEvery(submissionName, ".csv") + ".xip.";
}

std::string LiveJobNumber(const std::vector<std::string>& names, std::string_view base) {
    std::string joined;
    for (const auto& n : names) joined.append(n).append("\r\n");
    // Example: names {"a.xip.12345678"} with base "a.xip." give "12345678". With several names,
    // what is left stays joined by line breaks, and only the ends are trimmed.
    return Trim(RemoveEvery(joined, base));
}

ResendAnswer ReadResendAnswer(std::string_view body) {
    ResendAnswer a;
    for (std::string_view raw : SplitLineViews(body)) {
        const std::string line = Trim(raw);
        // Each test runs on every line, so the last matching line wins, and within one line a
        // limit text overrides an already text.
        if (Contains(line, "resubmitted as job ")) a.newJob = Trim(Mid(line, 5, 8));
        if (Contains(line, "You have already resent")) a.outcome = ResendAnswer::Outcome::Already;
        if (Contains(line, "Generation Limit")) a.outcome = ResendAnswer::Outcome::Limit;
    }
    return a;
}

ResendVerdict JudgeResend(const ResendAnswer& answer) {
    if (answer.outcome == ResendAnswer::Outcome::Already) return ResendVerdict::Already;
    if (answer.outcome == ResendAnswer::Outcome::Limit) return ResendVerdict::Limit;
    // A refusal outcome wins even when a new job number was read.
    if (answer.newJob.size() != 8 || !IsUsableJobNumber(answer.newJob)) return ResendVerdict::Failed;
    return ResendVerdict::Accepted;
}

RegisterLine ResendRegisterLine(const std::string& newJob, std::chrono::local_seconds now,
                                const std::string& failed, const std::string& originJob) {
    RegisterLine line;
    line.JobKey = newJob;
    line.SendTime = SendTimeText(now);
    line.Total = failed;
    line.Succeeded = "0";
    line.Failed = "0";
    line.Origin = originJob;
    line.hasTypeCode = false;
    return line;
}

bool ResendMenuOffered(std::string_view failedCount, std::string_view sendTime,
                       std::chrono::local_seconds now) {
    using namespace std::chrono;
    const auto failed = ParseDecimal(TrimView(failedCount), INT32_MIN, INT32_MAX);
    // A count that does not parse, is 0 or is negative ends the check.
    if (!failed || *failed <= 0) return false;
    // "YYYY/MM/DD": digits where digits belong, slashes between.
    const std::string day = Mid(sendTime, 1, 10);
    if (day.size() != 10 || day[4] != '/' || day[7] != '/') return false;
    auto number = [&](std::size_t from, std::size_t length) -> std::optional<unsigned> {
        const auto v =
            ParseDecimal(std::string_view(day).substr(from, length), 0, 9999, DecimalSign::Refused);
        if (!v) return std::nullopt;
        return static_cast<unsigned>(*v);
    };
    const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (!y || !m || !d) return false;
    const year_month_day date{year{static_cast<int>(*y)}, month{*m}, std::chrono::day{*d}};
    // A month of 13, or day 31 of a 30-day month, fails ok() and ends the check.
    if (!date.ok()) return false;
    const local_seconds start{local_days{date}};
    // The check counts from 00:00 of the send day, so a job sent at any hour of day D is offered
    // until exactly D+5 at 00:00.
    return now - start <= days{5};
}

std::string SendTimeText(std::chrono::local_seconds t) {
    using namespace std::chrono;
    // Seconds are dropped: 9 hours and 5 minutes into the day print as 09:05 after the date.
    const auto dayStart = floor<days>(t);
    const year_month_day ymd{dayStart};
    const hh_mm_ss hms{t - dayStart};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u_%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()));
    return buf;
}

}  // namespace orufax::reports
