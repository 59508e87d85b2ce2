// The HTTP client against the sandbox's real web servers, and through a real proxy.
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "client/core/atomic_file.h"
#include "platform/net_safety.h"
#include "tests/platform/net_test_env.h"
#include "tests/support/test_support.h"

namespace orufax::test {
namespace {

using net::CookieStore;
using net::Endpoint;
using net::HttpClient;
using net::NetError;
using net::NetErrorKind;
using std::chrono::milliseconds;

// Each test runs against a sandbox that the suite starts once with three accounts. tmp_ is a
// scratch directory for the files a test uploads and for the proxy log.
class HttpClientTest : public SandboxSuite {
protected:
    // The accounts are placed in sandbox_args before the base SetUpTestSuite runs, so the sandbox
    // that setup starts sees them.
    static void SetUpTestSuite() {
        // A Korean account, and one whose password holds a blank and a "#": both must
        // reach the web login as the same bytes.
        sandbox_args() = {"--account",         "demo:demo1234", "--account",
                          "한글상회:비밀번호", "--account",     "blank:pass word#1"};
        SandboxSuite::SetUpTestSuite();
    }

    // User and password are appended unescaped, so any encoding they get on the wire is done by
    // the client. The web host's authority goes into both the URL and the domain parameter.
    std::string LoginUrl(const std::string& user, const std::string& password) {
        const std::string host = endpoints().Host(Endpoint::FaxWebHost).Authority();
        return "http://" + host + "/xgi-bin/lumofax/login?success=./&failure=./&domain=domain=" + host +
               "&User=" + user + "&Password=" + password;
    }

    // Uploads a two-destination submission and returns its job number. The service lists a name
    // that starts with "WP_151016143025.xip.", and the job number is what follows that prefix. For
    // example, "WP_151016143025.xip.123" gives "123". names.at(0) throws std::out_of_range when
    // nothing is listed, instead of reading an empty list.
    std::string SubmitJob() {
        // A local TempDir, separate from tmp_, holds only the submission file.
        TempDir tmp;
        WriteBytes(tmp / "WP_151016143025.csv", SubmissionFile({"0212345670", "0311234566"}));
        net::FtpClient ftp(DemoFtp(Endpoint::FaxSubmitHost));
        ftp.Connect();
        ftp.Store(tmp / "WP_151016143025.csv", "WP_151016143025.csv");
        auto names = ftp.NameList("WP_151016143025.xip.*");
        return names.at(0).substr(std::string("WP_151016143025.xip.").size());
    }

    TempDir tmp_;
};

// The web login leaves two cookies in the window's store, which later requests carry.
TEST_F(HttpClientTest, LoginCookiesGoWithTheLiveReport) {
    // The job has to exist before the detail report is asked for it.
    const std::string job = SubmitJob();
    CookieStore cookies;
    HttpClient http;
    // The store is passed by address, and the login's cookies are read back from this same object.
    http.SetCookieStore(&cookies);
    auto login = http.Get(LoginUrl("demo", "demo1234"));
    EXPECT_EQ(login.status, 200);
    auto list = cookies.Cookies();
    // Exactly two cookies are expected: the first carries the account number, and the second holds
    // "uid=kr/" in its value.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "LFACCT");
    EXPECT_EQ(list[0].value, "1000001");
    EXPECT_NE(list[1].value.find("uid=kr/"), std::string::npos);

    http.SetReadTimeout(milliseconds(30000));
    auto report =
        http.Get(BaseUrl(Endpoint::FaxWebHost) +
                 "/xgi-bin/lumofax/user_report?notest=unit&rpt_type=DETAIL&uan=1000001&jobno=" + job);
    EXPECT_NE(report.body.find("SOLVANE"), std::string::npos);
    EXPECT_NE(report.body.find("Job Number     : " + job), std::string::npos);
    // Header lookup ignores case: "content-type" and "Content-Type" both find the same header.
    ASSERT_TRUE(report.Header("content-type"));
    EXPECT_NE(report.Header("Content-Type")->find("text/plain"), std::string::npos);

    // Without the store the session is unknown: an error status, reported as failure.
    http.SetCookieStore(nullptr);
    // The 403 must come back as a thrown NetError of kind HttpStatus, not as a returned response.
    try {
        http.Get(BaseUrl(Endpoint::FaxWebHost) +
                 "/xgi-bin/lumofax/user_report?notest=unit&rpt_type=DETAIL&uan=1000001&jobno=" + job);
        FAIL() << "403 taken as success";
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::HttpStatus);
        EXPECT_EQ(e.http_status(), 403);
    }

    // A second store is a second session: the first keeps its cookies.
    CookieStore other;
    // The wrong-password login leaves `other` empty while `cookies` still holds two, so each store
    // keeps its own session.
    http.SetCookieStore(&other);
    http.Get(LoginUrl("demo", "wrong"));
    EXPECT_TRUE(other.Cookies().empty());
    EXPECT_EQ(cookies.Cookies().size(), 2u);
    cookies.Clear();
    EXPECT_TRUE(cookies.Cookies().empty());
}

// User names and passwords travel as raw CP949 bytes; blanks and "#" are percent-encoded
// so that they neither break the request line nor get cut off as a fragment.
TEST_F(HttpClientTest, LoginValuesTravelAsTheirBytes) {
    // Each case uses a fresh client and store. logged_in says whether both login cookies must
    // appear afterwards.
    struct Case {
        std::string user, password;
        bool logged_in;
    } cases[] = {
        {K("한글상회"), K("비밀번호"), true},
        {"blank", "pass word#1", true},
        {"blank", "pass", false},
        {"demo", "demo1234\r\nX-Evil: 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(net::Printable(c.user + ":" + c.password));
        CookieStore cookies;
        HttpClient http;
        http.SetCookieStore(&cookies);
        http.Get(LoginUrl(c.user, c.password));
        // A refused login throws nothing here; it only leaves the store empty, so the cookie count
        // is the whole check.
        EXPECT_EQ(cookies.Cookies().size(), c.logged_in ? 2u : 0u);
    }
}

TEST_F(HttpClientTest, FormPostGivesHeadersAndBody) {
    HttpClient http;
    const std::string url = BaseUrl(Endpoint::FaxLinkageHost) + "/Linkage/LumoFax/Report_Fax_Block.php";
    // The server answers in headers and body: RESULT is OK, and the body lists one number per
    // CRLF-ended line.
    auto ok = http.PostForm(url, {{"UserID", "demo"}, {"Action", "ORU"}});
    EXPECT_EQ(ok.Header("RESULT"), "OK");
    EXPECT_EQ(ok.body, "0212345678\r\n01012345678\r\n");

    // The "&x=1" inside the value must not split it into a second field; the server still reports
    // the whole value as an unknown UserID.
    auto unknown = http.PostForm(url, {{"UserID", K("없는 계정&x=1")}, {"Action", "ORU"}});
    // Header returns an optional, so the comparison holds only when the header is present and
    // equal.
    EXPECT_EQ(unknown.Header("result"), "FAIL");
    ASSERT_TRUE(unknown.Header("ERROR"));
    EXPECT_NE(unknown.Header("ERROR")->find("unknown UserID"), std::string::npos);
}

// The SMS upload: parts in order, per-part content type, the file's bytes unchanged, and a
// file name with quotes and line breaks that cannot add a header of its own.
TEST_F(HttpClientTest, MultipartUploadCarriesPartsAndFileBytes) {
    // Tab-separated lines with CRLF ends; these exact bytes must arrive in the stored data file.
    const std::string data = K("홍길동\t010-123-0000\t안녕하세요") + "\r\n" +
                             K("방학동\t010-000-1234\t화창한 날씨입니다.") + "\r\n";
    WriteBytes(tmp_ / "sms.txt", data);
    struct Case {
        std::string filename;
    } cases[] = {
        {K("/home/user/문자/sms.txt")},
        {"evil\"\r\nContent-Type: text/html\r\nX-Injected: \"1.txt"},
    };
    // batch names the sandbox folder for each upload: %06d turns batch 1 into "S000001" and batch
    // 2 into "S000002".
    int batch = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(net::Printable(c.filename));
        HttpClient http;
        std::vector<net::MultipartPart> parts = {
            {"UserID", "demo", {}, {}, {}},
            {"UserPW", "demo1234", {}, {}, {}},
            {"CallBack", "0212345678", {}, {}, {}},
            {"Subject", "2015-10-16 " + K("문자발송"), {}, {}, {}},
            {"GroupName", "sms.txt", {}, {}, {}},
            {"DataFile", {}, tmp_ / "sms.txt", c.filename, std::string("text/plan")},
        };
        // The progress callback keeps the last byte count it was given, and returning true lets
        // the upload go on.
        std::uint64_t sent = 0;
        auto answer =
            http.PostMultipart(BaseUrl(Endpoint::SmsGatewayHost) + "/Linkage/SMS/Send_SMS_DataFile.php",
                               parts, [&](std::uint64_t done, std::uint64_t) {
                                   sent = done;
                                   return true;
                               });
        EXPECT_NE(answer.body.find("QorMobile:9"), std::string::npos) << answer.body;
        // No warnings: parts 1-5 carry no content type, the data file carries text/plan.
        EXPECT_EQ(answer.body.find("warning="), std::string::npos) << answer.body;
        // The count covers the whole request body, other parts included, so it must be larger than
        // the file alone.
        EXPECT_GT(sent, data.size());
        ++batch;
        char folder[16];
        std::snprintf(folder, sizeof folder, "S%06d", batch);
        EXPECT_EQ(ReadBytes(sandbox().state_dir() / "sms" / folder / "data.txt"), data);
        const std::string meta = ReadBytes(sandbox().state_dir() / "sms" / folder / "batch.json");
        // The whole name stayed inside its parameter, its quotes and line breaks escaped.
        if (c.filename.find('"') != std::string::npos) {
            // The escaped form from MultipartHeaderValue must appear whole between the quotes of
            // the recorded filename.
            EXPECT_NE(meta.find("\"filename\": \"" + net::MultipartHeaderValue(c.filename) + "\""),
                      std::string::npos)
                << meta;
        }
    }
}

// A data file that is gone at upload time: nothing is sent, and the message names it.
TEST_F(HttpClientTest, MultipartWithAMissingFileSendsNothing) {
    // Counts the sandbox's batch folders, returning 0 when the folder does not exist yet. This
    // lets the test show that no batch was added.
    const auto batches = [] {
        const auto folder = sandbox().state_dir() / "sms";
        if (!std::filesystem::exists(folder)) return 0L;
        return static_cast<long>(std::distance(std::filesystem::directory_iterator(folder), {}));
    };
    const long before = batches();
    HttpClient http;
    try {
        http.PostMultipart(
            BaseUrl(Endpoint::SmsGatewayHost) + "/Linkage/SMS/Send_SMS_DataFile.php",
            {{"UserID", "demo", {}, {}, {}}, {"DataFile", {}, tmp_ / "gone.txt", "gone.txt", {}}});
        // Reaching this line means the upload did not fail.
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::LocalFile) << e.what();
        EXPECT_NE(std::string(e.what()).find((tmp_ / "gone.txt").string()), std::string::npos) << e.what();
    }
    // An unchanged count means the missing file stopped the upload before the server stored any
    // batch.
    EXPECT_EQ(batches(), before);
}

// Each knob makes the download host answer with an error status or a redirect. A 302 must be
// reported as an HttpStatus failure, not followed, and every message must name the path.
TEST_F(HttpClientTest, ErrorStatusAndRedirectAreFailures) {
    struct Case {
        std::string knob;
        long status;
        std::string in_message;
    } cases[] = {
        {"http_status.download=500", 500, "500"},
        {"http_status.download=404", 404, "404"},
        // Followed, the redirect would end at a port where nothing listens.
        {"redirect.download=http://127.0.0.1:1/elsewhere", 302, "redirect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob);
        SetKnobs(c.knob);
        HttpClient http;
        try {
            http.Get(BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini");
            FAIL() << "taken as success";
        } catch (const NetError& e) {
            EXPECT_EQ(e.kind(), NetErrorKind::HttpStatus) << e.what();
            EXPECT_EQ(e.http_status(), c.status);
            EXPECT_NE(std::string(e.what()).find(c.in_message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("/Download/OruFAX/OruFAX_Version.ini"), std::string::npos);
        }
        // Both knobs are reset so that the next case, and the plain request after the loop, see
        // the normal answer.
        SetKnobs("http_status.download=0&redirect.download=");
    }
    // With the knobs off, the same URL returns the version body, so the failures above came from
    // the knobs.
    HttpClient http;
    EXPECT_EQ(http.Get(BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini").body,
              "2015101601\r\n");
}

// A failed request's message never shows the query, where the login puts the password.
TEST_F(HttpClientTest, MessagesLeaveTheQueryOut) {
    // The 503 makes the login request fail, so its URL ends up in the message.
    SetKnobs("http_status.web=503");
    HttpClient http;
    try {
        http.Get(LoginUrl("demo", "secret-pw"));
        FAIL();
    } catch (const NetError& e) {
        // The path must stay in the message while the query, which holds the password, is left
        // out.
        EXPECT_EQ(std::string(e.what()).find("secret-pw"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("/xgi-bin/lumofax/login"), std::string::npos) << e.what();
    }
}

// The read time-out is "no data for N ms", set once and kept for the next request.
TEST_F(HttpClientTest, ReadTimeoutFailsAStallAndStaysForTheNextUser) {
    const std::string url = BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini";
    HttpClient http;
    // A 1500 ms read time-out. Each case's stall must outlast it, one before any byte and one
    // after a few bytes, because both calls must fail with Timeout.
    http.SetReadTimeout(milliseconds(1500));
    struct Case {
        const char* knob;
    } cases[] = {{"stall_before.download=20"}, {"stall_mid.download=20&stall_at.download=4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob);
        SetKnobs(c.knob);
        const auto start = std::chrono::steady_clock::now();
        try {
            http.Get(url);
            FAIL() << "no time-out";
        } catch (const NetError& e) {
            EXPECT_EQ(e.kind(), NetErrorKind::Timeout) << e.what();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        // At least 1000 ms, a margin under the 1500 ms set, and far below 15 s.
        EXPECT_GE(took, milliseconds(1000));
        EXPECT_LT(took, std::chrono::seconds(15));
        SetKnobs("stall_before.download=0&stall_mid.download=0&stall_at.download=0");
    }
    // A short pause within the time-out is no failure.
    http.SetReadTimeout(milliseconds(5000));
    // This pause must fit inside the 5000 ms time-out, since the request has to succeed.
    SetKnobs("stall_before.download=1");
    EXPECT_EQ(http.Get(url).body, "2015101601\r\n");
    // read_timeout reports the last value set, and that value is kept across requests.
    EXPECT_EQ(http.read_timeout(), milliseconds(5000));
}

// The server drops the connection partway through the body. A short body must throw rather than
// return a truncated response.
TEST_F(HttpClientTest, DroppedBodyIsAFailure) {
    SetKnobs("drop_after.download=5");
    HttpClient http;
    EXPECT_THROW(http.Get(BaseUrl(Endpoint::DownloadHost) + "/Download/LumoFAX/Notice/notice.html"),
                 NetError);
}

// Nothing listens on port 1 of the loopback address, so the call fails to connect, and the message
// names the host and port.
TEST_F(HttpClientTest, NoServerIsAConnectError) {
    HttpClient http;
    try {
        http.Get("http://127.0.0.1:1/");
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::Connect) << e.what();
        EXPECT_NE(std::string(e.what()).find("127.0.0.1:1"), std::string::npos) << e.what();
    }
}

// Each setter throws NetError at once on CR or LF. Values without line breaks are accepted, and a
// request made with them then goes through.
TEST_F(HttpClientTest, HeaderSettingsRefuseLineBreaks) {
    HttpClient http;
    EXPECT_THROW(http.SetUserAgent("agent\r\nX-Evil: 1"), NetError);
    EXPECT_THROW(http.SetAccept("text/html\nX: 1"), NetError);
    EXPECT_THROW(http.SetFormContentType("a\r\n"), NetError);
    http.SetUserAgent("Mozilla/3.0 (compatible; Indy Library)");
    http.SetAccept("text/html, */*");
    EXPECT_NO_THROW(http.Get(BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini"));
}

// Through a real forward proxy that asks for basic authentication.
TEST_F(HttpClientTest, ProxyWithBasicAuthentication) {
    // The proxy script writes the request lines it sees into this log.
    const auto log = tmp_ / "proxy.log";
    const std::string script = std::string(ORUFAX_SOURCE_DIR) + "/tests/platform/basic_auth_proxy.py";
    ReadyProcess proxy(
        {"/usr/bin/python3", script, "--user", "office", "--password", "pa:ss word", "--log", log.string()},
        "ready");
    // The port is read from the ready line after its first six characters; for example, "ready
    // 8080" gives 8080.
    const unsigned port = static_cast<unsigned>(std::stoul(proxy.ready_line().substr(6)));

    CookieStore cookies;
    HttpClient http;
    http.SetCookieStore(&cookies);
    // The proxy credentials hold a colon and a blank, which basic authentication must carry
    // intact.
    http.SetProxy(net::HttpProxy{"127.0.0.1", port, "office", "pa:ss word"});
    http.Get(LoginUrl(K("한글상회"), K("비밀번호")));
    EXPECT_EQ(cookies.Cookies().size(), 2u);
    auto version = http.Get(BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini");
    EXPECT_EQ(version.body, "2015101601\r\n");
    // The log must show the absolute URL fetched through the proxy with status 200, and the
    // login's user name as its raw bytes.
    const std::string seen = ReadBytes(log);
    EXPECT_NE(seen.find("GET " + BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini 200"),
              std::string::npos)
        << seen;
    EXPECT_NE(seen.find(K("User=한글상회")), std::string::npos) << seen;

    // With a wrong proxy password, the proxy answers 407. The message must name the proxy but
    // never show the password.
    http.SetProxy(net::HttpProxy{"127.0.0.1", port, "office", "wrong"});
    try {
        http.Get(BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini");
        FAIL() << "proxy refusal taken as success";
    } catch (const NetError& e) {
        EXPECT_EQ(e.http_status(), 407) << e.what();
        EXPECT_NE(std::string(e.what()).find("proxy"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos) << e.what();
    }
    // nullopt removes the proxy, and the next request goes direct and succeeds.
    http.SetProxy(std::nullopt);
    EXPECT_EQ(http.Get(BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini").body,
              "2015101601\r\n");
}

}  // namespace
}  // namespace orufax::test
