// The FTP client against the sandbox's real FTP servers (pyftpdlib on 127.0.0.1).
#include "platform/ftp_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>

#include "client/core/settings.h"
#include "platform/ftp_fax_uploader.h"
#include "tests/platform/net_test_env.h"
#include "tests/support/test_support.h"

namespace orufax::test {
namespace {

using net::Endpoint;
using net::FtpClient;
using net::NetError;
using net::NetErrorKind;
using std::chrono::milliseconds;

class FtpClientTest : public SandboxSuite {
protected:
    // Uploads a submission and returns its job number, read from the name list.
    std::string Submit(const std::string& name, const std::vector<std::string>& faxes) {
        WriteBytes(tmp_ / name, SubmissionFile(faxes));
        FtpClient ftp(DemoFtp(Endpoint::FaxSubmitHost));
        ftp.Connect();
        ftp.Store(tmp_ / name, name);
        const std::string base = name.substr(0, name.size() - 4) + ".xip.";
        auto names = ftp.NameList(base + "*");
        ftp.Disconnect();
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? std::string() : names[0].substr(base.size());
    }

    // Waits until nothing in `folder` but `keep` remains (no temporary leftovers).
    static std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The mailbox entry of `job`: other tests of the suite leave reports of their own.
    static net::FtpListEntry EntryOf(const std::vector<net::FtpListEntry>& entries, const std::string& job) {
        for (const auto& entry : entries)
            if (entry.raw.find("J" + job) != std::string::npos) {
                // The DOS form puts the job after the name; the mailbox name is the ten
                // characters from "mbx", as the report fetch takes it.
                auto copy = entry;
                copy.name = entry.raw.substr(entry.raw.find("mbx"), 10);
                return copy;
            }
        ADD_FAILURE() << "no mailbox entry for job " << job;
        return {};
    }

    // Command and opening side ("client" or "server") of each data connection the
    // sandbox saw, oldest first, read from its control view.
    std::vector<std::pair<std::string, std::string>> DataConnections() {
        net::HttpClient http;
        const std::string body = http.Get("http://" + sandbox().Value("SandboxControl") + "/transfers").body;
        static const std::regex command(R"re("command": "([A-Z]+)")re");
        static const std::regex opened(R"re("opened_by": "?([a-z]+|null)"?)re");
        std::vector<std::pair<std::string, std::string>> out;
        std::size_t start = 0;
        while ((start = body.find('{', start)) != std::string::npos) {
            const std::size_t end = body.find('}', start);
            if (end == std::string::npos) break;
            const std::string object = body.substr(start, end - start);
            std::smatch c, o;
            if (std::regex_search(object, c, command) && std::regex_search(object, o, opened))
                out.emplace_back(c[1], o[1]);
            start = end;
        }
        return out;
    }

    TempDir tmp_;
};

// Submit, look the job up, list the mailbox, fetch and delete the report: every call
// after the login rides on the one connection.
TEST_F(FtpClientTest, SubmissionAndMailboxRoundTripOnOneConnectionEach) {
    const std::string name = "WP_151016143025.csv";
    const std::string bytes = SubmissionFile({"0212345670", "0311234566"});
    WriteBytes(tmp_ / name, bytes);

    FtpClient submit(DemoFtp(Endpoint::FaxSubmitHost));
    submit.Connect();
    std::uint64_t last_done = 0, last_total = 0;
    submit.Store(tmp_ / name, name, [&](std::uint64_t done, std::uint64_t total) {
        last_done = done;
        last_total = total;
        return true;
    });
    EXPECT_EQ(last_done, bytes.size());
    EXPECT_EQ(last_total, bytes.size());
    auto names = submit.NameList("WP_151016143025.xip.*");
    ASSERT_EQ(names.size(), 1u);
    const std::string job = names[0].substr(std::string("WP_151016143025.xip.").size());
    EXPECT_EQ(job.size(), 8u);
    // The stored bytes are the file's, unchanged.
    submit.Retrieve(name, tmp_ / "back.csv");
    EXPECT_EQ(ReadBytes(tmp_ / "back.csv"), bytes);
    EXPECT_EQ(submit.connections_opened(), 1);
    submit.Disconnect();
    EXPECT_FALSE(submit.IsConnected());

    FtpClient mailbox(DemoFtp(Endpoint::FaxReportHost));
    mailbox.Connect();
    const auto entry = EntryOf(mailbox.List("*"), job);
    EXPECT_EQ(entry.name.rfind("mbx", 0), 0u) << entry.raw;
    EXPECT_EQ(entry.name.size(), 10u);
    ASSERT_TRUE(entry.size && entry.date);
    EXPECT_EQ(*entry.date, net::LocalToday());

    const auto report = tmp_ / (job + ".txt");
    mailbox.Retrieve(entry.name, report);
    const std::string text = ReadBytes(report);
    EXPECT_EQ(text.size(), *entry.size);
    EXPECT_NE(text.find("SOLVANE"), std::string::npos);
    EXPECT_NE(text.find("User's Filename: WP_151016143025.xip"), std::string::npos);

    mailbox.Delete(entry.name);
    for (const auto& left : mailbox.NameList("*")) EXPECT_NE(left, entry.name);
    EXPECT_EQ(mailbox.connections_opened(), 1);
}

// Active mode makes the server connect back for each data transfer; passive mode makes the
// client connect. The sandbox records which side opened each data connection.
TEST_F(FtpClientTest, ActiveAndPassiveModesBothTransfer) {
    for (bool passive : {false, true}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        const std::string name = passive ? "JH_151016143026.csv" : "JH_151016143027.csv";
        WriteBytes(tmp_ / name, SubmissionFile({"0212345671"}));
        FtpClient ftp(DemoFtp(Endpoint::FaxSubmitHost, passive));
        ftp.Connect();
        ftp.Store(tmp_ / name, name);
        auto lines = ftp.ListLines(name);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(name), std::string::npos);
        ftp.Retrieve(name, tmp_ / "copy");
        EXPECT_EQ(ReadBytes(tmp_ / "copy"), ReadBytes(tmp_ / name));

        const char* opener = passive ? "client" : "server";
        const auto seen = DataConnections();
        ASSERT_GE(seen.size(), 3u);
        const std::vector<std::pair<std::string, std::string>> want = {
            {"STOR", opener}, {"LIST", opener}, {"RETR", opener}};
        EXPECT_EQ(std::vector(seen.end() - 3, seen.end()), want);
    }
}

// The DOS listing form, and dates moved back, as the mailbox age rule needs them.
TEST_F(FtpClientTest, ListParsesSizeAndDateInUnixAndDosForms) {
    const std::string job = Submit("GS_151016143028.csv", {"0212345672"});
    for (const char* dos : {"0", "1"}) {
        SCOPED_TRACE(std::string("dos_listing=") + dos);
        SetKnobs(std::string("dos_listing=") + dos + "&days_back=10");
        FtpClient ftp(DemoFtp(Endpoint::FaxReportHost));
        ftp.Connect();
        const auto entry = EntryOf(ftp.List("*"), job);
        ASSERT_TRUE(entry.size.has_value()) << entry.raw;
        ASSERT_TRUE(entry.date.has_value()) << entry.raw;
        EXPECT_EQ(std::chrono::sys_days(*entry.date),
                  std::chrono::sys_days(net::LocalToday()) - std::chrono::days(10));
        EXPECT_EQ(entry.name.rfind("mbx", 0), 0u);
        ftp.Retrieve(entry.name, tmp_ / "r.txt");
        EXPECT_EQ(ReadBytes(tmp_ / "r.txt").size(), *entry.size);
    }
}

TEST_F(FtpClientTest, RefusedLoginIsALoginErrorNamingTheHost) {
    struct Case {
        const char* knob;
        const char* password;
    } cases[] = {{"refuse_login=submit", "demo1234"}, {"refuse_login=", "wrong"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        SetKnobs(c.knob);
        auto options = DemoFtp(Endpoint::FaxSubmitHost);
        options.password = c.password;
        FtpClient ftp(options);
        try {
            ftp.Connect();
            FAIL() << "login accepted";
        } catch (const NetError& e) {
            EXPECT_EQ(e.kind(), NetErrorKind::Login) << e.what();
            EXPECT_NE(std::string(e.what()).find(options.host + ":" + std::to_string(options.port)),
                      std::string::npos)
                << e.what();
            EXPECT_EQ(std::string(e.what()).find(c.password), std::string::npos) << "password in message";
        }
        EXPECT_FALSE(ftp.IsConnected());
    }
}

TEST_F(FtpClientTest, NoServerIsAConnectError) {
    auto options = DemoFtp(Endpoint::FaxSubmitHost);
    options.port = 1;  // nothing listens on 127.0.0.1:1
    FtpClient ftp(options);
    try {
        ftp.Connect();
        FAIL() << "connected";
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::Connect) << e.what();
    }
}

// A server that stops answering fails the call after about the read time-out: not at
// once, not never, and not twice the time-out (the stalled connection is dropped without
// waiting once more for its goodbye). Stalls on a command's reply, in the middle of a
// download, and in the middle of an upload, in both modes.
TEST_F(FtpClientTest, StallLongerThanReadTimeoutFailsAfterTheTimeout) {
    Submit("CH_151016143029.csv", {"0212345673"});
    WriteBytes(tmp_ / "big.bin", std::string(200000, 'x'));
    enum class Call { Connect, Retrieve, Store };
    struct Case {
        const char* knob;
        Call call;
        bool passive;
    } cases[] = {
        {"stall_before.report=20", Call::Connect, true},
        {"stall_mid.report=20&stall_at.report=100", Call::Retrieve, true},
        {"stall_mid.report=20&stall_at.report=100", Call::Retrieve, false},
        {"stall_mid.submit=20&stall_at.submit=100", Call::Store, true},
        {"stall_mid.submit=20&stall_at.submit=100", Call::Store, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.knob) + (c.passive ? " passive" : " active"));
        auto options =
            DemoFtp(c.call == Call::Store ? Endpoint::FaxSubmitHost : Endpoint::FaxReportHost, c.passive);
        options.read_timeout = milliseconds(4000);
        FtpClient ftp(options);
        std::string mailbox_name;
        if (c.call != Call::Connect) ftp.Connect();
        if (c.call == Call::Retrieve) mailbox_name = ftp.List("*").at(0).name;
        WriteBytes(tmp_ / "old.txt", "old report");
        SetKnobs(c.knob);
        const auto start = std::chrono::steady_clock::now();
        try {
            if (c.call == Call::Retrieve)
                ftp.Retrieve(mailbox_name, tmp_ / "old.txt");
            else if (c.call == Call::Store)
                ftp.Store(tmp_ / "big.bin", "big.bin");
            else
                ftp.Connect();
            FAIL() << "no time-out";
        } catch (const NetError& e) {
            EXPECT_EQ(e.kind(), NetErrorKind::Timeout) << e.what();
            EXPECT_EQ(e.summary(), "서버에서 4000 ms 동안 응답이 없어 중단했습니다.") << e.what();
            EXPECT_NE(std::string(e.what()).find("4000 ms"), std::string::npos) << e.what();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, milliseconds(3500));
        EXPECT_LT(took, milliseconds(6500));
        EXPECT_FALSE(ftp.IsConnected());
        // The old file stays whole and no part file is left beside it.
        EXPECT_EQ(ReadBytes(tmp_ / "old.txt"), "old report");
        SetKnobs("stall_before.report=0&stall_mid.report=0&stall_mid.submit=0");
    }
}

// What the fax pages and orufax-cli use: the submission host with the 15000 ms read
// time-out. An upload that stalls half-way fails after those 15 s, not after 30.
TEST_F(FtpClientTest, SubmissionUploadThatStallsFailsAfterFifteenSeconds) {
    Settings settings;
    settings.ID = "demo";
    settings.PW = "demo1234";
    settings.PassiveSend = true;
    net::FtpFaxUploader uploader(endpoints(), settings);
    WriteBytes(tmp_ / "big.bin", std::string(200000, 'x'));
    uploader.Connect();
    SetKnobs("stall_mid.submit=35&stall_at.submit=100");
    const auto start = std::chrono::steady_clock::now();
    try {
        uploader.Upload(tmp_ / "big.bin", "big.bin", {});
        FAIL() << "upload reported as done";
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::Timeout) << e.what();
        EXPECT_EQ(e.summary(), "서버에서 15000 ms 동안 응답이 없어 중단했습니다.") << e.what();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(14));
    EXPECT_LT(took, std::chrono::seconds(25));
}

// "No data" counts the server's replies too: a server that answers every command after
// a pause shorter than the time-out is slow, not dead, even when the pauses add up to more.
TEST_F(FtpClientTest, RepliesWithinTheTimeoutKeepACallAlive) {
    auto options = DemoFtp(Endpoint::FaxSubmitHost);
    options.read_timeout = milliseconds(3000);
    FtpClient ftp(options);
    ftp.Connect();
    SetKnobs("stall_before.submit=1.5");
    // EPSV, TYPE and NLST: three replies of 1.5 s each, 4.5 s in all.
    EXPECT_NO_THROW(ftp.NameList("*"));
}

// A transfer that the server cuts half-way fails, and leaves neither a partial report
// nor a temporary file.
TEST_F(FtpClientTest, DroppedTransferFailsAndLeavesNoPartialFile) {
    Submit("CJ_151016143030.csv", {"0212345674"});
    FtpClient ftp(DemoFtp(Endpoint::FaxReportHost));
    ftp.Connect();
    const auto entry = ftp.List("*").at(0);
    SetKnobs("drop_after.report=100");
    TempDir target;
    WriteBytes(target / "20000001.txt", "older copy");
    EXPECT_THROW(ftp.Retrieve(entry.name, target / "20000001.txt"), NetError);
    EXPECT_EQ(ReadBytes(target / "20000001.txt"), "older copy");
    EXPECT_THROW(ftp.Retrieve(entry.name, target / "new.txt"), NetError);
    EXPECT_EQ(FilesIn(target.path()), std::vector<std::string>{"20000001.txt"});

    // After the fault, a new connection works again.
    SetKnobs("drop_after.report=0");
    ftp.Connect();
    ftp.Retrieve(entry.name, target / "new.txt");
    EXPECT_EQ(ReadBytes(target / "new.txt").size(), *entry.size);
}

TEST_F(FtpClientTest, DroppedUploadFails) {
    SetKnobs("drop_after.submit=1000");
    std::string big(200000, 'x');
    WriteBytes(tmp_ / "big.bin", big);
    FtpClient ftp(DemoFtp(Endpoint::FaxSubmitHost));
    ftp.Connect();
    try {
        ftp.Store(tmp_ / "big.bin", "big.bin");
        FAIL() << "upload reported as done";
    } catch (const NetError& e) {
        EXPECT_NE(std::string(e.what()).find("big.bin"), std::string::npos) << e.what();
    }
}

TEST_F(FtpClientTest, ProgressCallbackCancelsAnUpload) {
    WriteBytes(tmp_ / "big.bin", std::string(8 * 1024 * 1024, 'x'));
    FtpClient ftp(DemoFtp(Endpoint::FaxSubmitHost));
    ftp.Connect();
    net::CancelFlag flag;
    std::uint64_t seen = 0;
    auto progress = net::CancellableProgress(flag, [&](std::uint64_t done, std::uint64_t) {
        seen = done;
        if (done > 0) flag.Cancel();
        return true;
    });
    try {
        ftp.Store(tmp_ / "big.bin", "big.bin", progress);
        FAIL() << "not cancelled";
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::Cancelled) << e.what();
    }
    EXPECT_GT(seen, 0u);
    EXPECT_LT(seen, 8u * 1024 * 1024);
    // A fresh login works after a cancel.
    ftp.Connect();
    EXPECT_NO_THROW(ftp.NameList("*"));

    // An exception from the callback cannot cross libcurl; it stops the transfer and
    // arrives here as it was thrown.
    EXPECT_THROW(
        ftp.Store(tmp_ / "big.bin", "big.bin",
                  [](std::uint64_t, std::uint64_t) -> bool { throw std::length_error("from callback"); }),
        std::length_error);
}

TEST_F(FtpClientTest, MissingFilesAreClearErrors) {
    FtpClient ftp(DemoFtp(Endpoint::FaxSubmitHost));
    EXPECT_THROW(ftp.NameList("*"), NetError);  // not connected yet
    ftp.Connect();
    try {
        ftp.Store(tmp_ / "absent.csv", "absent.csv");
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::LocalFile);
        EXPECT_NE(std::string(e.what()).find((tmp_ / "absent.csv").string()), std::string::npos);
    }
    try {
        ftp.Retrieve("nothing-here.csv", tmp_ / "x");
        FAIL();
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::Remote) << e.what();
        EXPECT_NE(std::string(e.what()).find("nothing-here.csv"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "x"));
    EXPECT_EQ(FilesIn(tmp_.path()).size(), 0u);
    // The connection survives a refused command.
    EXPECT_NO_THROW(ftp.NameList("*"));
    EXPECT_EQ(ftp.connections_opened(), 1);
}

// What a person reads: a Korean sentence, then on its own line the technical detail of
// this failure, in either mode. libcurl notes something harmless on every active-mode
// transfer; that note must not stand in for the real failure.
TEST_F(FtpClientTest, FailureMessagesSayTheCurrentFailureKoreanFirst) {
    for (bool passive : {false, true}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        FtpClient ftp(DemoFtp(Endpoint::FaxSubmitHost, passive));
        ftp.Connect();
        ftp.NameList("*");  // a transfer that goes well first
        try {
            ftp.Retrieve("nothing-here.csv", tmp_ / "x");
            FAIL() << "a missing file was retrieved";
        } catch (const NetError& e) {
            const std::string text = e.what();
            const auto newline = text.find('\n');
            ASSERT_NE(newline, std::string::npos) << text;
            EXPECT_EQ(text.substr(0, newline), "서버가 요청을 처리하지 못했습니다.");
            const std::string detail = text.substr(newline + 1);
            EXPECT_EQ(detail.find('\n'), std::string::npos) << text;
            EXPECT_NE(detail.find("nothing-here.csv"), std::string::npos) << text;
            EXPECT_NE(detail.find("550"), std::string::npos) << text;
            EXPECT_EQ(detail.find("inet_ntop"), std::string::npos) << text;
            EXPECT_EQ(detail.find("errno"), std::string::npos) << text;
        }

        auto options = DemoFtp(Endpoint::FaxSubmitHost, passive);
        options.password = "wrong-secret";
        FtpClient refused(options);
        try {
            refused.Connect();
            FAIL() << "login accepted";
        } catch (const NetError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.substr(0, text.find('\n')),
                      "서버가 사용자ID 또는 비밀번호를 받아들이지 않았습니다.");
            EXPECT_NE(text.find("530"), std::string::npos) << text;
            EXPECT_EQ(text.find("wrong-secret"), std::string::npos) << text;
        }
    }
}

// A name with a line break would end the FTP command and start another one.
TEST_F(FtpClientTest, NamesWithLineBreaksAreNotSent) {
    WriteBytes(tmp_ / "a.csv", "x");
    WriteBytes(tmp_ / "keep.csv", "x");
    FtpClient ftp(DemoFtp(Endpoint::FaxSubmitHost));
    ftp.Connect();
    ftp.Store(tmp_ / "keep.csv", "keep.csv");
    for (const std::string& bad :
         {std::string("a.csv\r\nDELE keep.csv"), std::string("a\0b", 3), std::string("a\nb")}) {
        EXPECT_THROW(ftp.Store(tmp_ / "a.csv", bad), NetError);
        EXPECT_THROW(ftp.Delete(bad), NetError);
        EXPECT_THROW(ftp.NameList(bad), NetError);
        EXPECT_THROW(ftp.ListLines(bad), NetError);
        EXPECT_THROW(ftp.Retrieve(bad, tmp_ / "b"), NetError);
    }
    EXPECT_EQ(ftp.NameList("keep.csv"), std::vector<std::string>{"keep.csv"});
}

// With a folder below the login folder, every operation (DELE included) happens in it.
TEST_F(FtpClientTest, FolderOptionChangesIntoTheFolderFirst) {
    const auto folder = sandbox().state_dir() / "submit" / "demo" / "Report";
    WriteBytes(folder / "20000099.txt", "in the folder");
    WriteBytes(sandbox().state_dir() / "submit" / "demo" / "20000099.txt", "in the login folder");
    auto options = DemoFtp(Endpoint::FaxSubmitHost);
    options.folder = "Report";
    FtpClient ftp(options);
    ftp.Connect();
    EXPECT_EQ(ftp.NameList("*"), std::vector<std::string>{"20000099.txt"});
    ftp.Retrieve("20000099.txt", tmp_ / "r.txt");
    EXPECT_EQ(ReadBytes(tmp_ / "r.txt"), "in the folder");
    ftp.Delete("20000099.txt");
    EXPECT_FALSE(std::filesystem::exists(folder / "20000099.txt"));
    EXPECT_TRUE(std::filesystem::exists(sandbox().state_dir() / "submit" / "demo" / "20000099.txt"));
    EXPECT_EQ(ftp.connections_opened(), 1);
}

// Korean (CP949) remote names travel as their bytes.
TEST_F(FtpClientTest, Cp949RemoteNamesKeepTheirBytes) {
    const std::string name = K("한글 파일.txt");
    WriteBytes(tmp_ / "local.txt", "data");
    FtpClient ftp(DemoFtp(Endpoint::FaxSubmitHost));
    ftp.Connect();
    ftp.Store(tmp_ / "local.txt", name);
    auto names = ftp.NameList("*");
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    ftp.Retrieve(name, tmp_ / "back.txt");
    EXPECT_EQ(ReadBytes(tmp_ / "back.txt"), "data");
    ftp.Delete(name);
    names = ftp.NameList("*");
    EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end());
}

}  // namespace
}  // namespace orufax::test
