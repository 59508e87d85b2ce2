// The web host's answer to a resend request, any bytes: the new job number, the outcome
// and what the answer comes to, against the rule read plainly - line by line, each line
// trimmed of blanks; a line holding "resubmitted as job " gives characters 5 to 12 of the
// trimmed line, trimmed; "You have already resent" and "Generation Limit" each set the
// outcome, the later line deciding; accepted only with no such outcome and a number of
// exactly 8 characters that can name a file and be one register field. "Contains" is a byte search.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/reports/web_session.h"
#include "tests/fuzz/fuzz_body.h"

using orufax::fuzz::Check;
namespace reports = orufax::reports;
namespace ref = orufax::fuzz::ref;

namespace {

bool HasBytes(const std::string& text, std::string_view part) {
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < part.size() && same; ++k) same = text[i + k] == part[k];
        if (same) return true;
    }
    return false;
}

// Characters `from` (1-based) to `to` of a text, as many of them as there are.
std::string Characters(const std::string& text, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t p = from; p <= to && p <= text.size(); ++p) out.push_back(text[p - 1]);
    return out;
}

// A job number that may become a report file name, go into a request and stand as one
// field of a register line (no blank, comma or double quote).
bool NamesAFile(const std::string& job) {
    if (job.empty() || job == "." || HasBytes(job, "..")) return false;
    for (char c : job) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '/' || c == '\\' || c == ',' || c == '"') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    std::string job;
    int outcome = 0;  // 0 none, 1 already, 2 limit
    for (const std::string& raw : ref::Lines(body)) {
        const std::string line = ref::Trim(raw);
        if (HasBytes(line, "resubmitted as job ")) job = ref::Trim(Characters(line, 5, 12));
        if (HasBytes(line, "You have already resent")) outcome = 1;
        if (HasBytes(line, "Generation Limit")) outcome = 2;
    }

    const reports::ResendAnswer answer = reports::ReadResendAnswer(body);
    Check(answer.newJob == job, "the new job number: characters 5 to 12 of the last job line, trimmed");
    Check(static_cast<int>(answer.outcome) ==
              static_cast<int>(outcome == 0   ? reports::ResendAnswer::Outcome::None
                               : outcome == 1 ? reports::ResendAnswer::Outcome::Already
                                              : reports::ResendAnswer::Outcome::Limit),
          "the outcome: the later of an already line and a limit line");

    const reports::ResendVerdict verdict = reports::JudgeResend(answer);
    const reports::ResendVerdict expected = outcome == 1   ? reports::ResendVerdict::Already
                                            : outcome == 2 ? reports::ResendVerdict::Limit
                                            : job.size() == 8 && NamesAFile(job)
                                                ? reports::ResendVerdict::Accepted
                                                : reports::ResendVerdict::Failed;
    Check(verdict == expected, "accepted only without a refusal and with 8 usable characters");

    if (verdict == reports::ResendVerdict::Accepted) {
        using namespace std::chrono;
        const local_seconds at = local_days{year{2026} / 12 / 16} + hours{17} + minutes{45} + seconds{9};
        const auto line = reports::ResendRegisterLine(answer.newJob, at, "3", "20000001");
        // A number the register cannot hold as a field (a blank, comma or quote inside) is
        // refused there: the service took the resend, and the user is told it is not recorded.
        bool fits = true;
        for (char c : job) fits = fits && c != ' ' && c != ',' && c != '"';
        std::string text;
        bool refused = false;
        try {
            text = line.ToText();
        } catch (const orufax::RegisterError&) {
            refused = true;
        }
        Check(refused == !fits, "the register refuses exactly a number with a blank, comma or quote");
        Check(refused || text == job + ",2026/12/16_17:45,3,0,0,20000001",
              "the register line: new job, send time, failed count, 0, 0, resent job");
    }
    return 0;
}
