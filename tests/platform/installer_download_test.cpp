// The update installer's download against the sandbox's download server: a verified file
// gets its final name and execute bit; every fault leaves no file at all.
#include "platform/installer_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "tests/platform/net_test_env.h"
#include "tests/support/test_support.h"

namespace orufax::test {
namespace {

using net::Endpoint;
using net::NetError;
using net::NetErrorKind;
using std::chrono::milliseconds;

// The built-in trusted key: the sandbox does not hold its secret half.
constexpr const char* kBuiltInKey = "3700921157f116ebc887a5628bcf3ecbd99b38360f143bb8494f14de9c9d149f";

class InstallerDownload : public SandboxSuite {
protected:
    void SetUp() override {
        SandboxSuite::SetUp();
        Serve(Installer(200000));
    }
    void TearDown() override {
        // The next test signs afresh whatever it serves.
        std::filesystem::remove(ServedFile().string() + ".sig");
        SandboxSuite::TearDown();
    }

    static std::filesystem::path ServedFile() {
        return sandbox().state_dir() / "download" / "Download" / "OruFAX" / "OruFAX_Setup.exe";
    }
    static std::string Installer(std::size_t size) {
        std::string bytes = "#!/bin/sh\nexit 0\n";
        std::mt19937 random(7);
        while (bytes.size() < size) bytes += static_cast<char>(random() & 0xFF);
        return bytes;
    }
    // The sandbox signs the served installer when its signature is asked for next.
    void Serve(const std::string& bytes) {
        served_ = bytes;
        WriteBytes(ServedFile(), bytes);
        std::filesystem::remove(ServedFile().string() + ".sig");
    }
    net::InstallerSource Source(std::string key = {}) const {
        const std::string base = BaseUrl(Endpoint::DownloadHost);
        return {base + "/Download/OruFAX/OruFAX_Setup.exe", base + "/Download/OruFAX/OruFAX_Setup.exe.sig",
                key.empty() ? sandbox().Value("SandboxSigningKey") : key};
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
    std::filesystem::path target_ = dir_ / "OruFAX_Setup.exe";
    std::string served_;
    net::CancelFlag cancel_;
};

TEST_F(InstallerDownload, AVerifiedInstallerGetsItsNameAndExecuteBit) {
    std::uint64_t lastDone = 0, lastTotal = 0;
    net::DownloadVerifiedInstaller(
        Source(), target_, cancel_,
        [&](std::uint64_t done, std::uint64_t total) {
            lastDone = done;
            lastTotal = total;
            return true;
        },
        milliseconds(5000));
    EXPECT_EQ(Names(), std::vector<std::string>{"OruFAX_Setup.exe"});
    EXPECT_TRUE(ReadBytes(target_) == served_);
    struct stat st {};
    ASSERT_EQ(::stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(lastTotal, 200000u);
    EXPECT_EQ(lastDone, 200000u);
}

TEST_F(InstallerDownload, EveryFaultLeavesNoFile) {
    const std::string sig = ServedFile().string() + ".sig";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string key;
        std::filesystem::path target;
        const char* expected;  // "signature" or a NetErrorKind name
        NetErrorKind kind = NetErrorKind::Remote;
    };
    const std::vector<Case> cases = {
        {"signature of other bytes", [&] { WriteBytes(sig, std::string(64, 'x')); }, {}, {}, "signature"},
        {"signature cut short", [&] { WriteBytes(sig, std::string(63, 'x')); }, {}, {}, "signature"},
        {"a long file instead of a signature",
         [&] { WriteBytes(sig, std::string(5000, '0')); },
         {},
         {},
         "signature"},
        {"installer changed after signing",
         [&] {
             net::HttpClient().Get(BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Setup.exe.sig");
             WriteBytes(ServedFile(), served_ + "x");
         },
         {},
         {},
         "signature"},
        {"signed by a key that is not trusted", [] {}, kBuiltInKey, {}, "signature"},
        {"connection dropped half-way",
         [] { SetKnobs("drop_mid.download=1"); },
         {},
         {},
         "net",
         NetErrorKind::Remote},
        {"error status",
         [] { SetKnobs("http_status.download=404"); },
         {},
         {},
         "net",
         NetErrorKind::HttpStatus},
        {"redirect",
         [] { SetKnobs("redirect.download=http://127.0.0.1:9/x"); },
         {},
         {},
         "net",
         NetErrorKind::HttpStatus},
        {"stall past the read time-out",
         [] { SetKnobs("stall_mid.download=3"); },
         {},
         {},
         "net",
         NetErrorKind::Timeout},
        {"working folder cannot be written",
         [] {},
         {},
         "missing/OruFAX_Setup.exe",
         "net",
         NetErrorKind::LocalFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net::HttpClient().PostForm("http://" + sandbox().Value("SandboxControl") + "/knobs/reset", {});
        Serve(Installer(200000));
        c.arrange();
        const std::filesystem::path target = c.target.empty() ? target_ : dir_.path() / c.target;
        try {
            net::DownloadVerifiedInstaller(Source(c.key), target, cancel_, {}, milliseconds(1000));
            ADD_FAILURE() << "the download was taken";
        } catch (const net::SignatureError& e) {
            EXPECT_EQ(std::string(c.expected), "signature") << e.what();
        } catch (const NetError& e) {
            EXPECT_EQ(std::string(c.expected), "net") << e.what();
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
        EXPECT_EQ(Names(), std::vector<std::string>{}) << "nothing is left in the folder";
    }
}

TEST_F(InstallerDownload, CancelAtTheFirstProgressReportStopsTheTransfer) {
    Serve(Installer(400000));
    SetKnobs("rate.download=100000");
    std::uint64_t seen = 0;
    try {
        net::DownloadVerifiedInstaller(
            Source(), target_, cancel_,
            [&](std::uint64_t done, std::uint64_t) {
                if (done > 0 && seen == 0) {
                    seen = done;
                    cancel_.Cancel();  // as the cancel button does, from the window's thread
                }
                return true;
            },
            milliseconds(5000));
        ADD_FAILURE() << "the download was taken";
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::Cancelled) << e.what();
    }
    EXPECT_GT(seen, 0u);
    EXPECT_LT(seen, 400000u);
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

// The main window's client is shared, and a blocking call lets another window start a
// request meanwhile on a worker of its own: the second waits for the first.
TEST_F(InstallerDownload, TheSharedHttpClientTakesOneRequestAtATime) {
    SetKnobs("stall_before.download=1");
    const std::string url = BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini";
    net::HttpClient shared;
    std::string first, second;
    std::thread a([&] { first = shared.Get(url).body; });
    std::this_thread::sleep_for(milliseconds(200));
    std::thread b([&] { second = shared.Get(url).body; });
    a.join();
    b.join();
    EXPECT_EQ(first, "2015101601\r\n");
    EXPECT_EQ(second, "2015101601\r\n");
}

TEST_F(InstallerDownload, TheHttpClientReadsNoMoreThanItsLimit) {
    const std::string url = BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini";
    net::HttpClient http;
    EXPECT_EQ(http.Get(url, {}, 12).body, "2015101601\r\n");
    try {
        http.Get(url, {}, 11);
        ADD_FAILURE() << "a longer answer was taken";
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::TooLarge) << e.what();
    }
}

}  // namespace
}  // namespace orufax::test
