// The resend, the live report and the SMS upload as one operation each, with the service
// scripted: what each outcome leaves in the register, the report files and the SMS folder,
// the texts shown on the way, and the read time-out the live report asks for.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "client/core/errors.h"
#include "client/core/job_register.h"
#include "client/reports/live_report.h"
#include "client/reports/resend.h"
#include "client/sms/sms_send.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::test;
namespace fs = std::filesystem;

namespace {

// Answers both requests with the same scripted body, or throws an Error carrying failure when it
// is set. Each call is logged before any throw, so a request that fails still shows up in calls.
struct ScriptedWeb final : reports::FaxWebService {
    bool loggedIn = true;
    std::string body;     // the answer of either request
    std::string failure;  // when not empty, the request throws this
    // Each entry names the request and its job. A live entry also carries the read time-out in
    // milliseconds, so the expected "live 12345678 30000" pins the time-out the live report asks
    // for.
    std::vector<std::string> calls;
    bool LoggedIn() const override { return loggedIn; }
    std::string Resend(const std::string& job) override {
        calls.push_back("resend " + job);
        if (!failure.empty()) throw Error(failure);
        return body;
    }
    std::string LiveReport(const std::string& job, std::chrono::milliseconds readTimeout) override {
        calls.push_back("live " + job + " " + std::to_string(readTimeout.count()));
        if (!failure.empty()) throw Error(failure);
        return body;
    }
};

// Builds a wall-clock time from date fields with no time zone involved. The resend cases use it as
// the clock, which is why the new register line reads 2015/10/16_15:07.
std::chrono::local_seconds At(int y, unsigned m, unsigned d, int hh, int mm) {
    using namespace std::chrono;
    return local_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm};
}

// One register line for job 12345678 ending in CR LF. The accepted case expects the new line
// appended after it, also ending in CR LF, and every other case expects these bytes unchanged.
const std::string kRegister = "12345678,2015/10/16_14:30,3,2,1,,WP\r\n";

TEST(ResendOperation, EveryAnswerAndWhatTheRegisterGets) {
    using Result = reports::ResendOutcome::Result;
    // A case scripts the login state, the answer body or failure, and whether a folder takes the
    // register's place. It then gives the outcome, the job read from the answer, the register
    // bytes afterwards (nullptr meaning unchanged) and the texts shown.
    struct Case {
        const char* what;
        bool loggedIn;
        const char* body;
        const char* failure;
        bool spoilRegister;
        Result result;
        bool answered;
        const char* newJob;
        const char* registerAfter;
        std::vector<std::string> shown;
    };
    // Both texts are expected in this order for every logged-in case, including a failed request
    // and an unwritable register; only the not-logged-in case shows nothing.
    const std::vector<std::string> bothTexts = {"재전송을 요청중입니다.", "요청결과를 회신중입니다."};
    // In the accepted case the number 12345679 is found amid tags, spaces and line breaks. The
    // expected line is 12345679, the clock time, 1,0,0 and the old job 12345678 last. A later
    // limit line wins over an earlier "already resent", and a seven-digit number is no job number,
    // so that answer is Failed.
    const Case cases[] = {
        {"accepted: the new line after the old", true,
         "<p>\n  Job 12345679: 1 failed destination(s) of job 12345678 resubmitted as job 12345679.  \n", "",
         false, Result::Accepted, true, "12345679",
         "12345678,2015/10/16_14:30,3,2,1,,WP\r\n12345679,2015/10/16_15:07,1,0,0,12345678\r\n", bothTexts},
        {"not logged in: nothing asked", false, "", "", false, Result::NotLoggedIn, false, "", nullptr, {}},
        {"already resent", true, "You have already resent job 12345678 as job 12345679.", "", false,
         Result::Already, true, "", nullptr, bothTexts},
        {"a later limit line decides", true, "You have already resent\nGeneration Limit reached", "", false,
         Result::Limit, true, "", nullptr, bothTexts},
        {"seven characters are no job number", true, "Job 1234567 resubmitted as job 1234567", "", false,
         Result::Failed, true, "", nullptr, bothTexts},
        {"a failed request counts as an empty answer, its cause kept", true, "",
         "HTTP GET web:80/xgi-bin failed: refused", false, Result::Failed, false, "", nullptr, bothTexts},
        {"accepted but the register cannot be written", true, "Job 12345679 resubmitted as job 12345679", "",
         true, Result::NotRecorded, true, "12345679", nullptr, bothTexts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case keeps one case's register from reaching the next.
        TempDir dir;
        const fs::path reg = dir / "Report/RPT_DEMO.ini";
        fs::create_directories(reg.parent_path());
        if (c.spoilRegister)
            fs::create_directories(
                reg);  // a folder where the register should be: it cannot be read or replaced
        else
            WriteBytes(reg, kRegister);
        ScriptedWeb web;
        web.loggedIn = c.loggedIn;
        web.body = c.body;
        web.failure = c.failure;
        std::vector<std::string> shown;
        int blocked = 0;
        // The input gives the old job, the count "1", the register path and a clock fixed at
        // 15:07. The last callback receives the blocking work; here it runs that work at once and
        // counts it.
        const auto out = reports::ResendFailedDestinations(
            web, {"12345678", "1", reg, [] { return At(2015, 10, 16, 15, 7); }},
            [&](const char* text) { shown.push_back(text); },
            [&](const std::function<void()>& call) {
                ++blocked;
                call();
            });
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.answered, c.answered);
        EXPECT_EQ(out.newJob, c.newJob);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(blocked, c.loggedIn ? 1 : 0);  // the request, and only it, waits in the caller's way
        // Comparing the two emptiness tests checks both directions: a scripted failure must leave
        // a failure text, and a clean run must leave none.
        EXPECT_EQ(out.failure.empty(), *c.failure == '\0') << out.failure;
        if (*c.failure) {
            EXPECT_NE(out.failure.find("refused"), std::string::npos) << out.failure;
        }
        // With a folder where the register should be, the outcome still carries the line that
        // would have been appended, and the folder stays as it was.
        if (c.spoilRegister) {
            ASSERT_TRUE(out.notWritten);
            EXPECT_EQ(out.line.ToText(), "12345679,2015/10/16_15:07,1,0,0,12345678");
            EXPECT_TRUE(fs::is_directory(reg));
        } else {
            EXPECT_FALSE(out.notWritten);
            // Exact bytes are compared, so the CR LF endings and the absence of any extra line are
            // checked too.
            EXPECT_EQ(ReadBytes(reg), c.registerAfter ? c.registerAfter : kRegister);
        }
    }
}

// Connect throws refuse when it is set, and NameList returns the scripted names whatever the
// pattern. Every call is logged, so the order connect, list, disconnect can be compared.
struct ScriptedSubmitHost final : reports::SubmissionNames {
    std::string refuse;              // Connect throws this, when not empty
    std::vector<std::string> names;  // what NLST gives
    std::vector<std::string> calls;
    void Connect() override {
        calls.push_back("connect");
        if (!refuse.empty()) throw Error(refuse);
    }
    std::vector<std::string> NameList(const std::string& pattern) override {
        calls.push_back("nlst " + pattern);
        return names;
    }
    void Disconnect() override { calls.push_back("disconnect"); }
};

TEST(LiveReportOperation, NumberRequestAndReportFile) {
    using Result = reports::LiveReportOutcome::Result;
    // A report stored earlier. The failing-request case writes it first and expects it untouched.
    const std::string older = "older report\r\n";
    struct Case {
        const char* what;
        const char* refuse;
        std::vector<std::string> names;
        const char* failure;
        Result result;
        const char* job;
        bool fresh;
        const char* reportAfter;  // of job 12345678; nullptr: none
        std::vector<std::string> webCalls;
    };
    // The job is the suffix after ".xip." in the listed name, so 12345678 leads to
    // Report/12345678.txt. A "../x" suffix is returned as the job but gives NoJobNumber with no
    // request. A timed-out request still gives Shown, with fresh false and the older file kept.
    const Case cases[] = {
        {"stored: the answer's lines with CR LF",
         "",
         {"WP_151016143025.xip.12345678"},
         "",
         Result::Shown,
         "12345678",
         true,
         "SOLVANE REPORT\r\nline 2\r\n",
         {"live 12345678 30000"}},
        {"the submission host refuses",
         "530 Login incorrect.",
         {},
         "",
         Result::NotConnected,
         "",
         false,
         nullptr,
         {}},
        {"no number yet", "", {}, "", Result::NoJobNumber, "", false, nullptr, {}},
        {"a number that cannot name a file",
         "",
         {"WP_151016143025.xip.../x"},
         "",
         Result::NoJobNumber,
         "../x",
         false,
         nullptr,
         {}},
        {"the request fails: the older report stays",
         "",
         {"WP_151016143025.xip.12345678"},
         "timed out",
         Result::Shown,
         "12345678",
         false,
         "older",
         {"live 12345678 30000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir / "Report");
        // A reportAfter of "older" also marks the cases that start with an existing report file.
        if (c.reportAfter && std::string(c.reportAfter) == "older")
            WriteBytes(dir / "Report/12345678.txt", older);
        ScriptedSubmitHost host;
        host.refuse = c.refuse;
        host.names = c.names;
        ScriptedWeb web;
        // The answer uses bare LF and has no final newline. The stored case expects every line to
        // end in CR LF, including the last.
        web.body = "SOLVANE REPORT\nline 2";
        web.failure = c.failure;
        std::vector<std::string> shown;
        // The listing pattern comes from the CSV name: WP_151016143025.csv gives
        // WP_151016143025.xip.*, as the expected host calls show.
        const auto out = reports::LookUpLiveReport(host, web, dir.path(), "WP_151016143025.csv",
                                                   [&](const char* text) { shown.push_back(text); });
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.job, c.job);
        EXPECT_EQ(out.fresh, c.fresh);
        EXPECT_EQ(web.calls, c.webCalls);
        // Only a refusing host is expected to pass its 530 reply into the failure text. Otherwise
        // the host is connected, listed once and disconnected, even when no name or an unusable
        // name comes back.
        if (*c.refuse) {
            EXPECT_NE(out.failure.find("530"), std::string::npos) << out.failure;
        } else {
            const std::vector<std::string> ftp = {"connect", "nlst WP_151016143025.xip.*", "disconnect"};
            EXPECT_EQ(host.calls, ftp);
        }
        EXPECT_EQ(shown.size(),
                  c.webCalls.size());  // "실시간 리포트를 확인중입니다." before the request only
        const fs::path report = dir / "Report/12345678.txt";
        // A nullptr means no report file for job 12345678 may exist afterwards, as after a
        // refusal, no number, or an unusable number.
        if (!c.reportAfter)
            EXPECT_FALSE(fs::exists(report));
        else
            EXPECT_EQ(ReadBytes(report), std::string(c.reportAfter) == "older" ? older : c.reportAfter);
    }
}

// Logs the part names and keeps the value of the last part, then throws failure when it is set or
// returns answer. The logging comes first, so a transport failure still shows what was sent.
struct ScriptedGateway final : sms::SmsGateway {
    std::string answer;
    std::string failure;
    std::vector<std::string> partNames;
    std::string uploaded;
    std::string Upload(const std::vector<sms::UploadPart>& parts) override {
        for (const auto& p : parts) partNames.push_back(p.name);
        // The last part is taken as the file content. The expected names end with DataFile, and
        // the test compares this value with the file bytes.
        uploaded = parts.back().value;
        if (!failure.empty()) throw Error(failure);
        return answer;
    }
};

TEST(SmsSendOperation, WhatEachAnswerLeaves) {
    using Result = sms::SmsSendOutcome::Result;
    struct Case {
        const char* what;
        bool fileThere;
        const char* answer;
        const char* failure;
        bool deleteSent;
        Result result;
        bool fileAfter;
    };
    // An answer carrying QorMobile:9, bare or inside tags, counts as Sent. Only a Sent answer with
    // deleteSent removes the file; a refused or failed upload keeps it whatever deleteSent says.
    const Case cases[] = {
        {"taken, deleted as the settings ask", true, "<html>QorMobile:9</html>", "", true, Result::Sent,
         false},
        {"taken, kept", true, "QorMobile:9", "", false, Result::Sent, true},
        {"an answer without the marker keeps the file", true, "<html>error</html>", "", true, Result::Refused,
         true},
        {"no answer keeps the file, the cause told", true, "", "HTTP POST gateway:80 failed: refused", true,
         Result::Transport, true},
        {"a file gone since the check sends nothing", false, "QorMobile:9", "", true, Result::Unreadable,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir / "sms.txt";
        const std::string bytes = K("홍길동\t010-123-0000\t안녕하세요\r\n");
        if (c.fileThere) WriteBytes(file, bytes);
        ScriptedGateway gateway;
        gateway.answer = c.answer;
        gateway.failure = c.failure;
        sms::UploadInput input;
        input.userId = "demo";
        input.userPw = "pw";
        input.callBack = "02-1234-5678";
        input.filePath = file.string();
        input.today = std::chrono::year_month_day{std::chrono::year{2015} / 10 / 16};
        const auto out = sms::SendSmsFile(gateway, input, c.deleteSent);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(fs::exists(file), c.fileAfter);
        // A missing file stops the operation before the gateway: no part is built, readError is
        // set, and the later checks do not apply.
        if (c.result == Result::Unreadable) {
            EXPECT_TRUE(out.readError);
            EXPECT_TRUE(gateway.partNames.empty());
            continue;
        }
        const std::vector<std::string> names = {"UserID",  "UserPW",    "CallBack",
                                                "Subject", "GroupName", "DataFile"};
        EXPECT_EQ(gateway.partNames, names);
        EXPECT_EQ(gateway.uploaded, bytes);
        if (*c.failure) {
            EXPECT_NE(out.failure.find("refused"), std::string::npos) << out.failure;
        }
    }
}

}  // namespace
