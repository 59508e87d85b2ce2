// The update's downloads against the sandbox's download server: the signed manifest of a
// release, and the installer checked against it and its own signature. A verified file
// gets its final name and execute bit, and its start runs the checked bytes; every fault
// leaves no file at all.
#include "platform/installer_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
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

// Drives the installer download and the manifest fetch against the sandbox's download host. SetUp
// serves a fresh 200000-byte installer, and Serve writes bytes into the sandbox's served folder,
// keeping a copy in served_ for later comparison. Source assembles the installer URL, its
// signature URL, a key and a manifest: the one a test pinned in manifest_, else one fetched at
// that moment. A test that pins manifest_ before changing the served files therefore checks later
// bytes against the earlier release. Names lists the temp target folder, so each test can assert
// that a fault leaves it empty.
class InstallerDownload : public SandboxSuite {
protected:
    void SetUp() override {
        SandboxSuite::SetUp();
        // Every test starts from the same installer, whose 200000 bytes the first test expects in
        // its progress totals.
        Serve(Installer(200000));
    }
    void TearDown() override {
        // The next test signs afresh whatever it serves.
        std::filesystem::remove(ServedFile().string() + ".sig");
        std::filesystem::remove(Served("OruFAX_Manifest.ini"));
        std::filesystem::remove(Served("OruFAX_Manifest.ini.sig"));
        // The mirror folder sits beside OruFAX under Download and is written only by the redirect
        // test.
        std::filesystem::remove_all(Served("../Mirror"));
        // An empty value clears the redirect knob before the base class posts its own knob reset.
        SetKnobs("redirect_installer=");
        SandboxSuite::TearDown();
    }

    // The tests rely on a file here being what Url("/Download/OruFAX/" + name) answers with.
    static std::filesystem::path Served(const std::string& name) {
        return sandbox().state_dir() / "download" / "Download" / "OruFAX" / name;
    }
    static std::filesystem::path ServedFile() { return Served("OruFAX_Setup.exe"); }
    static std::string Url(const std::string& path) { return BaseUrl(Endpoint::DownloadHost) + path; }
    // The release manifest the sandbox signs for what it serves now.
    static update::UpdateManifest Manifest(std::string key = {}) {
        // This flag is never cancelled, so only the 5 s time-out or a fault can end the fetch.
        net::CancelFlag never;
        // An empty key means the sandbox's own signing key; a test passes kBuiltInKey to make a
        // valid sandbox signature fail.
        return net::FetchVerifiedManifest(
            {Url("/Download/OruFAX/OruFAX_Manifest.ini"), Url("/Download/OruFAX/OruFAX_Manifest.ini.sig"),
             key.empty() ? sandbox().Value("SandboxSigningKey") : key},
            never, milliseconds(5000));
    }
    static std::string Installer(std::size_t size) {
        // A runnable shell script leads, so the installer can be started; the random bytes after
        // it are filler.
        std::string bytes = "#!/bin/sh\nexit 0\n";
        // The fixed seed makes equal sizes give equal bytes, and a smaller size gives a prefix:
        // Installer(150000) is the first 150000 bytes of Installer(200000).
        std::mt19937 random(7);
        while (bytes.size() < size) bytes += static_cast<char>(random() & 0xFF);
        return bytes;
    }
    // The sandbox signs the served installer when its signature is asked for next.
    void Serve(const std::string& bytes) {
        served_ = bytes;
        WriteBytes(ServedFile(), bytes);
        // Without this, the signature of the previous bytes would still be served, and a correct
        // download would fail its check.
        std::filesystem::remove(ServedFile().string() + ".sig");
    }
    net::InstallerSource Source(std::string key = {}) const {
        const std::string base = BaseUrl(Endpoint::DownloadHost);
        return {base + "/Download/OruFAX/OruFAX_Setup.exe", base + "/Download/OruFAX/OruFAX_Setup.exe.sig",
                key.empty() ? sandbox().Value("SandboxSigningKey") : key,
                manifest_ ? *manifest_ : Manifest()};
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // Only the top level of the target folder is listed; it is sorted so the comparison does
        // not depend on directory order.
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
    // The default target lies directly in dir_, so Names sees whatever the download leaves in that
    // folder.
    std::filesystem::path target_ = dir_ / "OruFAX_Setup.exe";
    std::string served_;
    std::optional<update::UpdateManifest> manifest_;  // when a test fixes it
    // Only the cancel test ever cancels this flag.
    net::CancelFlag cancel_;
};

TEST_F(InstallerDownload, AVerifiedInstallerGetsItsNameAndExecuteBit) {
    // The callback keeps the last report, and returning true lets the transfer go on.
    std::uint64_t lastDone = 0, lastTotal = 0;
    const net::VerifiedInstaller installer = net::DownloadVerifiedInstaller(
        Source(), target_, cancel_,
        [&](std::uint64_t done, std::uint64_t total) {
            lastDone = done;
            lastTotal = total;
            return true;
        },
        milliseconds(5000));
    // Afterwards only the final name exists, with no partial or side file beside it.
    EXPECT_EQ(Names(), std::vector<std::string>{"OruFAX_Setup.exe"});
    EXPECT_TRUE(ReadBytes(target_) == served_);
    struct stat st {};
    ASSERT_EQ(::stat(target_.c_str(), &st), 0);
    // Masking with 07777 drops the file-type bits so that only the permissions are compared:
    // rwxr-xr-x.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // The last report has both done and total equal to the served size, 200000.
    EXPECT_EQ(lastTotal, 200000u);
    EXPECT_EQ(lastDone, 200000u);
    EXPECT_EQ(installer.path(), target_);
}

TEST_F(InstallerDownload, EveryFaultLeavesNoFile) {
    const std::string sig = ServedFile().string() + ".sig";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string key;
        std::filesystem::path target;
        const char* expected;  // "signature" or a NetErrorKind name
        // The kind is read only when expected is "net".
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
        // The manifest names the changed bytes; only the installer's own signature is old.
        {"installer changed after signing",
         [&] {
             // Asking for the signature now makes the sandbox sign the original bytes before they
             // are changed.
             net::HttpClient().Get(BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Setup.exe.sig");
             std::string changed = served_;
             // Flipping the low bit of the last byte changes exactly one byte and keeps the size.
             changed.back() ^= 1;
             WriteBytes(ServedFile(), changed);
             // The manifest is pinned again after the change, replacing the one the loop pinned
             // before arrange.
             manifest_ = Manifest();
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
        {"redirected to where nothing listens",
         [] { SetKnobs("redirect.download=http://127.0.0.1:9/x"); },
         {},
         {},
         "net",
         NetErrorKind::Connect},
        {"redirected in a loop",
         [] { SetKnobs("redirect_installer=" + Url("/Download/OruFAX/OruFAX_Setup.exe")); },
         {},
         {},
         "net",
         NetErrorKind::Remote},
        // The copy there is the signed installer itself: only the scheme refuses it.
        {"redirected to a local file",
         [&] {
             // The copy lies one level above the temp folder, so it never shows up in Names.
             WriteBytes(dir_.path() / "../local-copy", served_);
             SetKnobs("redirect_installer=file://" +
                      std::filesystem::weakly_canonical(dir_.path() / "../local-copy").string());
         },
         {},
         {},
         "net",
         NetErrorKind::Remote},
        {"redirected to another protocol",
         [] { SetKnobs("redirect_installer=ftp://127.0.0.1:9/OruFAX_Setup.exe"); },
         {},
         {},
         "net",
         NetErrorKind::Remote},
        {"an older signed installer served in place of the release's",
         [&] { Serve(Installer(150000)); },
         {},
         {},
         "signature"},
        {"more bytes than the manifest names",
         [&] { Serve(served_ + std::string(1000, 'x')); },
         {},
         {},
         "net",
         NetErrorKind::Remote},
        {"fewer bytes than the manifest names", [&] { Serve(served_.substr(0, 1000)); }, {}, {}, "signature"},
        {"a manifest whose hash is another installer's",
         [&] {
             // The manifest the loop pinned is copied, and only the first element of its hash is
             // altered.
             auto other = *manifest_;
             other.installerSha256[0] ^= 1;
             // The manifest is re-pinned so that Source hands the altered hash to the download.
             manifest_ = other;
         },
         {},
         {},
         "signature"},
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
        // Knobs are reset at the start of each case, because the previous case's arrange may have
        // set some.
        net::HttpClient().PostForm("http://" + sandbox().Value("SandboxControl") + "/knobs/reset", {});
        // Re-serving also deletes any signature an earlier case wrote or had signed.
        Serve(Installer(200000));
        manifest_ = Manifest();  // the release as signed before anything is changed
        c.arrange();
        // An empty target means the default; "missing/OruFAX_Setup.exe" names a folder that does
        // not exist in dir_.
        const std::filesystem::path target = c.target.empty() ? target_ : dir_.path() / c.target;
        try {
            (void)net::DownloadVerifiedInstaller(Source(c.key), target, cancel_, {}, milliseconds(1000));
            // This is reached only when no exception was thrown.
            ADD_FAILURE() << "the download was taken";
        } catch (const net::SignatureError& e) {
            EXPECT_EQ(std::string(c.expected), "signature") << e.what();
        } catch (const NetError& e) {
            EXPECT_EQ(std::string(c.expected), "net") << e.what();
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
        // The check runs after every case, so any fault that leaves a file behind fails here.
        EXPECT_EQ(Names(), std::vector<std::string>{}) << "nothing is left in the folder";
    }
}

TEST_F(InstallerDownload, CancelAtTheFirstProgressReportStopsTheTransfer) {
    // At the rate the deadline test reckons as 100000 bytes a second, 400000 bytes take about four
    // seconds, which leaves room to cancel mid-way.
    Serve(Installer(400000));
    SetKnobs("rate.download=100000");
    std::uint64_t seen = 0;
    try {
        (void)net::DownloadVerifiedInstaller(
            Source(), target_, cancel_,
            [&](std::uint64_t done, std::uint64_t) {
                // The flag is cancelled only on the first report that has data, and how much had
                // arrived by then is remembered.
                if (done > 0 && seen == 0) {
                    seen = done;
                    cancel_.Cancel();  // as the cancel button does, from the window's thread
                }
                // Returning true shows that the stop comes from the flag, not from the callback's
                // return value.
                return true;
            },
            milliseconds(5000));
        ADD_FAILURE() << "the download was taken";
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::Cancelled) << e.what();
    }
    EXPECT_GT(seen, 0u);
    // A value below 400000 proves the first report came before the whole file had arrived.
    EXPECT_LT(seen, 400000u);
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

// A provider that moved its folder: the installer's redirect is followed, and what comes
// from there is checked as any installer is.
TEST_F(InstallerDownload, ARedirectedInstallerIsFollowedAndChecked) {
    const auto mirror = sandbox().state_dir() / "download" / "Download" / "Mirror" / "OruFAX_Setup.exe";
    // The manifest is pinned before the redirect, so both cases are checked against the installer
    // served in SetUp.
    manifest_ = Manifest();
    SetKnobs("redirect_installer=" + Url("/Download/Mirror/OruFAX_Setup.exe"));
    struct Case {
        const char* name;
        std::string mirrored;
        bool taken;
    };
    const std::vector<Case> cases = {{"the signed installer", served_, true},
                                     {"other bytes", Installer(200000).replace(20, 1, "!"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(mirror, c.mirrored);
        try {
            const auto installer =
                net::DownloadVerifiedInstaller(Source(), target_, cancel_, {}, milliseconds(5000));
            // Reaching this line means the mirrored bytes were accepted.
            EXPECT_TRUE(c.taken) << "the redirected bad installer was taken";
            EXPECT_TRUE(ReadBytes(target_) == served_);
        } catch (const net::SignatureError& e) {
            EXPECT_FALSE(c.taken) << e.what();
            EXPECT_EQ(Names(), std::vector<std::string>{});
        }
        // Removing the accepted file lets the second case start from an empty folder.
        std::filesystem::remove(target_);
    }
}

TEST_F(InstallerDownload, TheWholeDownloadEndsAtItsDeadlineThoughDataKeepsComing) {
    Serve(Installer(800000));
    SetKnobs("rate.download=100000");  // eight seconds, never a pause near the read time-out
    const auto before = std::chrono::steady_clock::now();
    try {
        (void)net::DownloadVerifiedInstaller(Source(), target_, cancel_, {}, milliseconds(5000),
                                             milliseconds(2000));
        ADD_FAILURE() << "the download was taken";
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::Timeout) << e.what();
        // The message has to name the 2 s deadline.
        EXPECT_NE(std::string(e.what()).find("not done within 2 s"), std::string::npos) << e.what();
    }
    // Finishing in under 5 s shows the deadline stopped it, well before the eight seconds a full
    // transfer takes.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

// What is started is the file that was checked, even when another file has been put under
// its name since: the sandbox's installer notes its run, the planted one would leave a mark.
TEST_F(InstallerDownload, TheStartRunsTheCheckedBytesEvenAfterTheFileWasSwapped) {
    TempDir marks;
    const auto ran = marks / "ran";
    const auto planted = marks / "planted";
    // The served installer writes its working directory into ran.
    Serve("#!/bin/sh\npwd > '" + ran.string() + "'\nexit 0\n");
    const auto installer = net::DownloadVerifiedInstaller(Source(), target_, cancel_, {}, milliseconds(5000));
    // The replacement script only touches planted.
    WriteBytes(dir_ / "swap", "#!/bin/sh\ntouch '" + planted.string() + "'\n");
    std::filesystem::permissions(dir_ / "swap", std::filesystem::perms(0755));
    // The rename puts the other file under target_'s name after the download has returned.
    std::filesystem::rename(dir_ / "swap", target_);
    TempDir folder;
    EXPECT_EQ(installer.Start(folder.path()), "");
    // The loop polls up to 100 times every 50 ms, about 5 s in all, until either script leaves its
    // mark.
    for (int i = 0; i < 100 && !std::filesystem::exists(ran) && !std::filesystem::exists(planted); ++i)
        std::this_thread::sleep_for(milliseconds(50));
    // The extra 100 ms gives a planted run that came second time to leave its mark too.
    std::this_thread::sleep_for(milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(ran)) << "the checked installer did not run";
    // pwd's output ends in a newline, and it must be the folder that was passed to Start.
    EXPECT_EQ(ReadBytes(ran), folder.path().string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(planted)) << "the file put in its place ran";
}

// The manifest is taken only with the key's signature over exactly its bytes, and only in
// its form.
TEST_F(InstallerDownload, TheManifestIsTakenOnlySignedAndWellFormed) {
    const auto good = Manifest();
    EXPECT_EQ(good.installerSize, 200000u);
    // The raw text is kept for the changed-after-signing case.
    const std::string goodText = net::HttpClient().Get(Url("/Download/OruFAX/OruFAX_Manifest.ini")).body;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string key;
        bool signatureFault;  // else a transfer fault
    };
    const std::vector<Case> cases = {
        {"signed by a key that is not trusted", [] {}, kBuiltInKey, true},
        {"a signature of other bytes",
         [] { WriteBytes(Served("OruFAX_Manifest.ini.sig"), std::string(64, 'x')); },
         {},
         true},
        {"changed after signing",
         [&] {
             // The signature of the original text is fetched and written in place, and then the
             // text under it is changed.
             WriteBytes(Served("OruFAX_Manifest.ini.sig"),
                        net::HttpClient().Get(Url("/Download/OruFAX/OruFAX_Manifest.ini.sig")).body);
             std::string changed = goodText;
             // The 8 skips the characters of "Version=", so the first character of the value
             // becomes '3'.
             changed.replace(changed.find("Version=") + 8, 1, "3");
             WriteBytes(Served("OruFAX_Manifest.ini"), changed);
         },
         {},
         true},
        {"signed, but not a manifest",
         [] { WriteBytes(Served("OruFAX_Manifest.ini"), "2015101602\r\n"); },
         {},
         true},
        {"a long answer",
         [] { WriteBytes(Served("OruFAX_Manifest.ini"), std::string(100000, 'x')); },
         {},
         false},
        {"none served", [] { WriteBytes(Served("OruFAX_Version.ini"), "<html>"); }, {}, false},
    };
    // One case overwrites the version file, so it is saved here and restored after every case.
    const std::string version = ReadBytes(Served("OruFAX_Version.ini"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        try {
            (void)Manifest(c.key);
            ADD_FAILURE() << "the manifest was taken";
        } catch (const net::SignatureError& e) {
            EXPECT_TRUE(c.signatureFault) << e.what();
        } catch (const NetError& e) {
            EXPECT_FALSE(c.signatureFault) << e.what();
        }
        // The final check still expects the good manifest to be served after these removals.
        std::filesystem::remove(Served("OruFAX_Manifest.ini"));
        std::filesystem::remove(Served("OruFAX_Manifest.ini.sig"));
        WriteBytes(Served("OruFAX_Version.ini"), version);
    }
    EXPECT_EQ(Manifest(), good);
}

// The main window's client is shared, and a blocking call lets another window start a
// request meanwhile on a worker of its own: the second waits for the first.
TEST_F(InstallerDownload, TheSharedHttpClientTakesOneRequestAtATime) {
    // The knob holds back the download host's answer, and thread a starts 200 ms before b, so b's
    // call overlaps a's.
    SetKnobs("stall_before.download=1");
    const std::string url = BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini";
    net::HttpClient shared;
    std::string first, second;
    std::thread a([&] { first = shared.Get(url).body; });
    std::this_thread::sleep_for(milliseconds(200));
    std::thread b([&] { second = shared.Get(url).body; });
    a.join();
    b.join();
    // Both threads get the full answer, so neither request lost or mixed up the other's.
    EXPECT_EQ(first, "2015101601\r\n");
    EXPECT_EQ(second, "2015101601\r\n");
}

TEST_F(InstallerDownload, TheHttpClientReadsNoMoreThanItsLimit) {
    const std::string url = BaseUrl(Endpoint::DownloadHost) + "/Download/OruFAX/OruFAX_Version.ini";
    net::HttpClient http;
    // The third argument is a byte limit: the 12-byte answer passes with 12.
    EXPECT_EQ(http.Get(url, {}, 12).body, "2015101601\r\n");
    try {
        // With 11, one byte short, the read fails as TooLarge.
        http.Get(url, {}, 11);
        ADD_FAILURE() << "a longer answer was taken";
    } catch (const NetError& e) {
        EXPECT_EQ(e.kind(), NetErrorKind::TooLarge) << e.what();
    }
}

}  // namespace
}  // namespace orufax::test
