// The report mailbox and the web session against the sandbox: a fetch with both listing
// forms and dated entries, the live job number of names with Korean text and blanks, and
// the web login's failures.
#include <gtest/gtest.h>

#include <chrono>

#include "client/core/codec.h"
#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "client/reports/report_fetch.h"
#include "platform/fax_web_session.h"
#include "platform/ftp_client.h"
#include "platform/ftp_list.h"
#include "platform/ftp_report_mailbox.h"
#include "tests/platform/net_test_env.h"
#include "tests/support/test_support.h"

namespace orufax::test {
namespace {

using net::Endpoint;

class ReportMailboxTest : public SandboxSuite {
protected:
    void Submit(const std::string& name, const std::vector<std::string>& faxes) {
        WriteBytes(tmp_.path() / "up.csv", SubmissionFile(faxes));
        net::FtpClient ftp(DemoFtp(Endpoint::FaxSubmitHost));
        ftp.Connect();
        ftp.Store(tmp_.path() / "up.csv", name);
        ftp.Disconnect();
    }
    Settings Demo() {
        Settings s;
        s.ID = "demo";
        s.PW = "demo1234";
        s.PassiveReport = true;
        s.PassiveSend = true;
        return s;
    }
    TempDir tmp_;
};

TEST_F(ReportMailboxTest, FetchMergesInBothListingFormsAndDeletesOldReports) {
    Submit("WP_261216090000.csv", {"0212345670", "0311234566"});
    Submit("JS_261216090100.csv", {"0511111111"});
    for (const char* listing : {"dos_listing=0", "dos_listing=1"}) {
        SCOPED_TRACE(listing);
        SetKnobs(listing);
        TempDir work;
        const auto reg = work / "Report/RPT_DEMO.ini";
        WriteBytes(reg, "WP_261216090000.csv,2026/12/16_09:00,2,0,0,,WP\r\n");
        net::FtpReportMailbox mailbox(endpoints(), Demo(), net::LocalToday());
        auto out = reports::ReportUpdate(mailbox, work.path(), reg, net::LocalToday());
        EXPECT_TRUE(out.failure.empty()) << out.failure;
        EXPECT_EQ(out.merged.size(), 2u);
        EXPECT_TRUE(out.deleted.empty());
        const auto lines = ReadLineFile(reg);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find(",2026/12/16_09:00,2,1,1,,WP"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find(",2026/12/16_09:01,1,1,0,,JS"), std::string::npos) << lines[1];
    }
    // Ten days old: merged, then deleted from the mailbox.
    SetKnobs("dos_listing=0&days_back=10");
    TempDir work;
    net::FtpReportMailbox mailbox(endpoints(), Demo(), net::LocalToday());
    auto out = reports::ReportUpdate(mailbox, work.path(), work / "Report/RPT_DEMO.ini", net::LocalToday());
    EXPECT_EQ(out.deleted.size(), 2u);
    EXPECT_EQ(ReadLineFile(work / "Report/RPT_DEMO.ini").size(), 2u);
    net::FtpClient check(DemoFtp(Endpoint::FaxReportHost));
    check.Connect();
    EXPECT_TRUE(check.ListLines("*").empty());
}

TEST_F(ReportMailboxTest, LiveJobNumberOfKoreanNamesWithBlanks) {
    const std::string name = Utf8ToCp949("가 나_261216091500.csv");
    Submit(name, {"0212345670"});
    net::FtpClient ftp(DemoFtp(Endpoint::FaxSubmitHost));
    const std::string job = net::FindLiveJobNumber(ftp, name);
    EXPECT_EQ(job.size(), 8u) << job;
    // The exact name, no pattern: as a real server answers it.
    ftp.Connect();
    EXPECT_EQ(ftp.NameList(name), std::vector<std::string>{name});
    ftp.Disconnect();
    EXPECT_EQ(net::FindLiveJobNumber(ftp, "NO_000000000000.csv"), "");
}

TEST_F(ReportMailboxTest, WebLoginAndItsFailures) {
    net::HttpClient http;
    const std::string host = endpoints().Host(Endpoint::FaxWebHost).Authority();
    {
        net::FaxWebSession s(http);
        ASSERT_TRUE(s.Login(host, "demo", "demo1234"));
        EXPECT_TRUE(s.LoggedIn());
        EXPECT_EQ(net::FaxWebSession::AccountNumber(), "1000001");
    }
    for (const char* knob : {"refuse_login=web", "http_status.web=500", "redirect.web=http://127.0.0.1:9/"}) {
        SCOPED_TRACE(knob);
        SetKnobs(knob);
        net::FaxWebSession s(http);
        EXPECT_FALSE(s.Login(host, "demo", "demo1234"));
        EXPECT_FALSE(s.LoggedIn());
        EXPECT_EQ(net::FaxWebSession::AccountNumber(), "1000001");  // a failed login keeps it
        SetKnobs("refuse_login=&http_status.web=0&redirect.web=");
    }
    net::FaxWebSession wrong(http);
    EXPECT_FALSE(wrong.Login(host, "demo", "wrong"));
}

// The window's session ends with the window; the main window's client goes on without its
// cookie store (the next user of the client would otherwise reach a store that is gone).
TEST_F(ReportMailboxTest, SessionGivesTheSharedClientItsStoreBack) {
    net::HttpClient http;
    {
        net::FaxWebSession s(http);
        ASSERT_TRUE(s.Login(endpoints().Host(Endpoint::FaxWebHost).Authority(), "demo", "demo1234"));
        EXPECT_EQ(http.cookie_store(), &s.cookies());
    }
    EXPECT_EQ(http.cookie_store(), nullptr);
    EXPECT_NO_THROW(http.Get(BaseUrl(Endpoint::FaxWebHost) + "/home"));
}

}  // namespace
}  // namespace orufax::test

namespace orufax::test {
namespace {

// A transfer that drops half-way ends the fetch quietly, with nothing half-written and the
// register untouched by the report that broke; the next fetch takes it.
TEST_F(ReportMailboxTest, DroppedTransferEndsTheFetchWithNothingHalfWritten) {
    Submit("WP_261216093000.csv", {"0212345670"});
    Submit("WP_261216093100.csv", {"0212345671", "0212345672", "0212345673"});
    TempDir work;
    const auto reg = work / "Report/RPT_DEMO.ini";
    WriteBytes(reg, "WP_261216093000.csv,2026/12/16_09:30,1,0,0,,WP\r\n");
    // A listing of a few lines passes; every report (600 bytes and more) is cut.
    SetKnobs("drop_after.report=500");
    {
        net::FtpReportMailbox mailbox(endpoints(), Demo(), net::LocalToday());
        auto out = reports::ReportUpdate(mailbox, work.path(), reg, net::LocalToday());
        EXPECT_FALSE(out.failure.empty());
        EXPECT_TRUE(out.merged.empty());
        EXPECT_EQ(ReadBytes(reg), "WP_261216093000.csv,2026/12/16_09:30,1,0,0,,WP\r\n");
        for (const auto& e : std::filesystem::directory_iterator(work / "Report"))
            EXPECT_EQ(e.path().extension(), ".ini") << "left behind: " << e.path();
    }
    SetKnobs("drop_after.report=0");
    net::FtpReportMailbox mailbox(endpoints(), Demo(), net::LocalToday());
    auto out = reports::ReportUpdate(mailbox, work.path(), reg, net::LocalToday());
    EXPECT_TRUE(out.failure.empty()) << out.failure;
    const auto lines = ReadLineFile(reg);
    EXPECT_EQ(lines.size(), out.merged.size());
    for (const auto& l : lines) EXPECT_EQ(l.find(".csv"), std::string::npos) << l;
}

}  // namespace
}  // namespace orufax::test
