// The FTP and HTTP clients against a server that misbehaves on purpose (the sandbox's
// endless, claim_size and rate knobs): every call ends within its deadline or at its size
// limit with a message naming the limit, and nothing of a refused answer is kept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "client/core/settings.h"
#include "notice/notice_fetch.h"
#include "platform/ftp_client.h"
#include "platform/ftp_report_mailbox.h"
#include "platform/http_client.h"
#include "tests/platform/net_test_env.h"
#include "tests/support/test_support.h"

namespace orufax::test {
namespace {

using net::Endpoint;
using net::FtpClient;
using net::NetError;
using net::NetErrorKind;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr const char* kTooLarge16MiB = "서버가 보낸 응답이 한도(16777216바이트)보다 커서 받지 않았습니다.";
constexpr const char* kDeadline2s = "서버와의 전송이 2초 안에 끝나지 않아 중단했습니다.";
const std::string kAllOff =
    "endless.all=0&claim_size.all=0&rate.all=0&endless.report=0&claim_size.report=0&rate.report=0&"
    "endless.web=0&claim_size.web=0&rate.web=0&endless.download=0&claim_size.download=0&rate.download=0&"
    "endless.linkage=0&endless.sms=0";

class HostileServer : public SandboxSuite {
protected:
    void TearDown() override {
        SetKnobs(kAllOff);
        SandboxSuite::TearDown();
    }

    // Uploads a one-destination submission: its report lands in the mailbox at once.
    // Every call a new submission name: the service refuses one it has seen.
    std::string MailboxName() {
        static int serial = 0;
        const std::string file = "WP_1510161440" + std::to_string(10 + serial++) + ".csv";
        WriteBytes(tmp_ / file, SubmissionFile({"0212345670"}));
        FtpClient submit(DemoFtp(Endpoint::FaxSubmitHost));
        submit.Connect();
        submit.Store(tmp_ / file, file);
        FtpClient mailbox(DemoFtp(Endpoint::FaxReportHost));
        mailbox.Connect();
        const auto names = mailbox.NameList("*");
        EXPECT_FALSE(names.empty());
        return names.empty() ? std::string() : names.front();
    }

    // Runs `call`, which must fail with `kind` and `summary`; the technical line must name
    // `detail`. Returns how long it took.
    static Clock::duration ExpectFailure(const std::function<void()>& call, NetErrorKind kind,
                                         const std::string& summary, const std::string& detail) {
        const auto start = Clock::now();
        try {
            call();
            ADD_FAILURE() << "the call succeeded";
        } catch (const NetError& e) {
            EXPECT_EQ(e.kind(), kind) << e.what();
            EXPECT_EQ(e.summary(), summary) << e.what();
            const std::string what = e.what();
            EXPECT_NE(what.find("\n"), std::string::npos) << what;
            EXPECT_NE(what.find(detail), std::string::npos) << what;
        }
        return Clock::now() - start;
    }

    TempDir tmp_;
};

// Listings that never end, at full speed: refused at the listing limit, long before memory
// runs out, on the report mailbox (LIST, NLST) in both modes.
TEST_F(HostileServer, EndlessListingsStopAtTheListingLimit) {
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        FtpClient ftp(DemoFtp(Endpoint::FaxReportHost, passive));
        ftp.Connect();
        SetKnobs("endless.report=1");
        ExpectFailure([&] { ftp.ListLines("*"); }, NetErrorKind::TooLarge, kTooLarge16MiB,
                      "listing of \"*\" on " + endpoints().Host(Endpoint::FaxReportHost).Authority());
        ftp.Connect();
        ExpectFailure([&] { ftp.NameList("*"); }, NetErrorKind::TooLarge, kTooLarge16MiB,
                      "limit of 16777216 bytes for listings");
        SetKnobs("endless.report=0");
    }
}

// A listing that trickles two bytes a second never trips the read time-out; the deadline
// ends it. So does a report download that trickles.
TEST_F(HostileServer, TricklingTransfersEndAtTheirDeadline) {
    const std::string name = MailboxName();
    auto options = DemoFtp(Endpoint::FaxReportHost);
    options.deadline = milliseconds(2000);
    FtpClient ftp(options);
    ftp.Connect();
    SetKnobs("rate.report=2&endless.report=1");
    auto took =
        ExpectFailure([&] { ftp.List("*"); }, NetErrorKind::Timeout, kDeadline2s, "deadline of 2000 ms");
    // At the deadline itself, not at libcurl's own later limit.
    EXPECT_GE(took, milliseconds(1900));
    EXPECT_LT(took, milliseconds(3500));
    ftp.Connect();
    WriteBytes(tmp_ / "old.txt", "old report");
    took = ExpectFailure([&] { ftp.Retrieve(name, tmp_ / "old.txt"); }, NetErrorKind::Timeout, kDeadline2s,
                         "download of \"" + name + "\"");
    EXPECT_LT(took, milliseconds(3500));
    EXPECT_EQ(ReadBytes(tmp_ / "old.txt"), "old report");
}

// A report bigger than the file limit is refused and nothing of it is stored: neither
// when the server says its size beforehand (4 GiB) nor when it only keeps sending.
TEST_F(HostileServer, OversizedReportsAreRefusedWithoutStoringThem) {
    const std::string name = MailboxName();
    for (const char* knob : {"claim_size.report=4294967296", "endless.report=1"}) {
        SCOPED_TRACE(knob);
        FtpClient ftp(DemoFtp(Endpoint::FaxReportHost));
        ftp.Connect();
        SetKnobs(knob);
        std::filesystem::create_directories(tmp_ / "Report");
        ExpectFailure([&] { ftp.Retrieve(name, tmp_ / "Report" / "20000001.txt"); }, NetErrorKind::TooLarge,
                      kTooLarge16MiB, "limit of 16777216 bytes for downloaded files");
        EXPECT_TRUE(std::filesystem::is_empty(tmp_ / "Report"));
        SetKnobs(kAllOff);
    }
}

// Every kind of HTTP request reads its answer up to the answer limit: an endless body, a
// Content-Length of 4 GiB with its bytes following, the login, a form post and an upload.
TEST_F(HostileServer, HttpAnswersStopAtTheAnswerLimit) {
    const std::string web =
        BaseUrl(Endpoint::FaxWebHost) + "/xgi-bin/lumofax/login?User=demo&Password=demo1234";
    const std::string linkage = BaseUrl(Endpoint::FaxLinkageHost) + "/Linkage/LumoFax/Report_Fax_Block.php";
    const std::string sms = BaseUrl(Endpoint::SmsGatewayHost) + "/Linkage/SMS/Send_SMS_DataFile.php";
    WriteBytes(tmp_ / "data.txt", "name\t01012345678\thello\r\n");
    net::HttpClient http;
    struct Case {
        const char* knob;
        std::function<void()> call;
        std::string url;
    } cases[] = {
        {"endless.web=1", [&] { http.Get(web); }, "/xgi-bin/lumofax/login"},
        {"claim_size.web=4294967296", [&] { http.Get(web); }, "/xgi-bin/lumofax/login"},
        {"endless.linkage=1",
         [&] {
             http.PostForm(linkage, {{"UserID", "demo"}, {"Action", "ORU"}});
         },
         "/Linkage/LumoFax/Report_Fax_Block.php"},
        {"endless.sms=1",
         [&] {
             net::MultipartPart user{"UserID", "demo", {}, std::nullopt, std::nullopt};
             net::MultipartPart file{"DataFile", {}, tmp_ / "data.txt", "data.txt", std::nullopt};
             http.PostMultipart(sms, {user, file});
         },
         "/Linkage/SMS/Send_SMS_DataFile.php"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob);
        SetKnobs(c.knob);
        ExpectFailure(c.call, NetErrorKind::TooLarge, kTooLarge16MiB, "limit of 16777216 bytes");
        SetKnobs(kAllOff);
    }
    // The query (with the password) stays out of the message also here.
    SetKnobs("endless.web=1");
    try {
        http.Get(web);
    } catch (const NetError& e) {
        EXPECT_EQ(std::string(e.what()).find("demo1234"), std::string::npos) << e.what();
    }
}

TEST_F(HostileServer, TricklingHttpAnswerEndsAtItsDeadline) {
    net::HttpClient http;
    http.SetReadTimeout(milliseconds(30000));
    http.SetDeadline(milliseconds(2000));
    SetKnobs("rate.web=2&endless.web=1");
    const auto took = ExpectFailure(
        [&] { http.Get(BaseUrl(Endpoint::FaxWebHost) + "/xgi-bin/lumofax/login?User=demo&Password=x"); },
        NetErrorKind::Timeout, kDeadline2s, "deadline of 2000 ms");
    EXPECT_GE(took, milliseconds(1900));
    EXPECT_LT(took, milliseconds(3500));
}

// Notice's description: a 4 GiB Content-Length or an endless body gives no notice, quietly
// and at once; a description that trickles gives none within the notice's deadline.
TEST_F(HostileServer, NoticeGivesUpQuietly) {
    const std::string url = BaseUrl(Endpoint::DownloadHost) + "/Download/LumoFAX/Notice/NoticeInfo.ini";
    const notice::ProxyChoice direct{};
    ASSERT_EQ(notice::FetchDescription(url, direct), std::optional<std::string>("Y|notice.html|560|400\r\n"));
    for (const char* knob :
         {"claim_size.download=4294967296", "endless.download=1", "rate.download=2&endless.download=1"}) {
        SCOPED_TRACE(knob);
        SetKnobs(knob);
        const auto start = Clock::now();
        EXPECT_EQ(notice::FetchDescription(url, direct), std::nullopt);
        EXPECT_LT(Clock::now() - start, milliseconds(20000));
        SetKnobs(kAllOff);
    }
}

// Two fetches at once: a mailbox file that the other run removed first is no failure of
// this one. Its delete succeeds; its download says that it is gone.
TEST_F(HostileServer, AFileAnotherFetchRemovedIsNotAFailure) {
    const std::string name = MailboxName();
    Settings settings;
    settings.ID = "demo";
    settings.PW = "demo1234";
    settings.PassiveReport = true;
    net::FtpReportMailbox first(endpoints(), settings, net::LocalToday());
    net::FtpReportMailbox second(endpoints(), settings, net::LocalToday());
    first.Connect();
    second.Connect();
    first.Delete(name);
    EXPECT_NO_THROW(second.Delete(name));
    EXPECT_THROW(second.Retrieve(name, tmp_ / "gone.txt"), reports::MailboxFileGone);
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "gone.txt"));
}

}  // namespace
}  // namespace orufax::test
