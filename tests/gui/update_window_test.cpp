// The program update against the sandbox's download server: the version check at the main
// window's first activation, the signed manifest and the question, and the update window
// downloading the installer of that release with its progress bar, its cancel button and
// its failure box.
#include "client/update/update_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

#include "client/os/process.h"
#include "client/shell/qt_dialogs.h"
#include "platform/endpoints.h"
#include "platform/http_client.h"
#include "platform/installer_download.h"
#include "tests/gui/shell_harness.h"
#include "tests/support/sandbox_process.h"

using namespace orufax;
using namespace orufax::test;

namespace {

// The box that offers the update. Tests compare the recorded boxes with it by equality, so its
// title, text, icon and buttons must all match exactly.
const MessageBox kQuestion{"업데이트 확인", "업데이트가 발견되었습니다. 내려받으시겠습니까?",
                           MsgIcon::Question, MsgButtons::OkCancel};
// The box that ends a stopped download. The tests expect it both after a cancel and after every
// fault case.
const MessageBox kStopped{"업데이트 취소", "업데이트 파일전송이 중지되었습니다", MsgIcon::Question,
                          MsgButtons::Ok};

// Lists the entries directly in `dir`, hidden ones included (such as ".OruFAX_Setup.exe.Ab12Cd"),
// and sorts them so a comparison does not depend on the directory's order. An empty result means
// the folder is empty.
std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One sandbox process serves the whole suite. Each test gets a fresh harness and a fresh update
// form over it.
class Update : public ::testing::Test {
protected:
    // Runs once before any test. The seeded installer is read here, before any test replaces the
    // served file, so that SetUp and the fault cases can put the original bytes back.
    static void SetUpTestSuite() {
        sandbox = new SandboxProcess();
        files = new TempDir();
        seededInstaller = new std::string(ReadBytes(ServedFile("OruFAX_Setup.exe")));
        // The sandbox's own endpoints, and the same with its signing key trusted.
        trusted = new std::filesystem::path(*files / "trusted-endpoints");
        // The key line starts with a newline so that it stays a line of its own even if the
        // endpoints file does not end with one.
        WriteBytes(*trusted, ReadBytes(sandbox->endpoints_file()) +
                                 "\nUpdateSigningKey=" + sandbox->Value("SandboxSigningKey") + "\n");
    }
    // Frees the suite's objects in the reverse of the order they were made.
    static void TearDownTestSuite() {
        delete trusted;
        delete seededInstaller;
        delete files;
        delete sandbox;
    }

    // Knobs are reset and the trusted endpoints used before anything is fetched. The served
    // version 2015101601 is the number the check treats as the running one: the "equal" case below
    // does not ask.
    void SetUp() override {
        Control("/knobs/reset");
        net::UseEndpointsFile(*trusted);
        ServeVersion("2015101601\r\n");
        // The original installer is served again before the offer is fetched at the end of SetUp,
        // so the offer describes these bytes.
        ServeInstaller(*seededInstaller);
        h.Create();
        form = std::make_unique<TOruFaxUpdateForm>(h.shell, h.main.get());
        // The folder must exist before it is handed to the form.
        std::filesystem::create_directories(startFolder);
        form->SetStartFolder(startFolder);
        // This starter only records the path of the verified installer and runs nothing. The
        // accepted-update test replaces it with one that really starts the installer.
        form->SetStarter([this](const net::VerifiedInstaller& installer, const std::filesystem::path&) {
            started.push_back(installer.path());
            return std::string();
        });
        form->SetEndRequest([this] { ++endRequests; });
        // Tests that serve a different installer call SetOffer(Offer()) again, because the offer
        // has to describe the bytes served at that moment.
        form->SetOffer(Offer());
    }
    // The form goes first. The pinned or corrupted manifest files that some cases write are
    // removed so they cannot reach the next test.
    void TearDown() override {
        form.reset();
        std::filesystem::remove(ServedFile("OruFAX_Manifest.ini"));
        std::filesystem::remove(ServedFile("OruFAX_Manifest.ini.sig"));
    }

    // The release the sandbox signs for what it serves now, as the check hands it over.
    static update::UpdateManifest Offer() {
        const std::string base = "http://" + sandbox->Value("DownloadHost");
        // The flag is never set, so only the 5000 ms limit can cut the fetch short.
        net::CancelFlag never;
        return net::FetchVerifiedManifest(
            {base + "/Download/OruFAX/OruFAX_Manifest.ini", base + "/Download/OruFAX/OruFAX_Manifest.ini.sig",
             sandbox->Value("SandboxSigningKey")},
            never, std::chrono::milliseconds(5000));
    }
    // A manifest of the sandbox's own key, for `version` and the installer served now.
    static void PinManifest(std::int32_t version, const std::string& installer) {
        // Fetches the manifest currently served and replaces the digits after "Version=" up to the
        // next '\r'. For example, "Version=2015101602\r\n" pinned to 2015101603 becomes
        // "Version=2015101603\r\n"; every other line stays as served.
        const std::string base = "http://" + sandbox->Value("DownloadHost");
        std::string text = net::HttpClient().Get(base + "/Download/OruFAX/OruFAX_Manifest.ini").body;
        const auto at = text.find("Version=") + 8;
        text.replace(at, text.find('\r', at) - at, std::to_string(version));
        (void)installer;
        // The altered text takes the place of the served manifest. TearDown and the version-check
        // loop remove it again.
        WriteBytes(ServedFile("OruFAX_Manifest.ini"), text);
    }

    // The file tree under the sandbox's state folder mirrors the URL path, so
    // "/Download/OruFAX/name" is served from this file.
    static std::filesystem::path ServedFile(const std::string& name) {
        return sandbox->state_dir() / "download" / "Download" / "OruFAX" / name;
    }
    static void ServeVersion(const std::string& bytes) {
        WriteBytes(ServedFile("OruFAX_Version.ini"), bytes);
    }
    // The sandbox signs the served installer afresh when its signature is asked for.
    static void ServeInstaller(const std::string& bytes) {
        // Any signature made for earlier bytes is removed as well, so the next request for the
        // signature covers these bytes.
        WriteBytes(ServedFile("OruFAX_Setup.exe"), bytes);
        std::filesystem::remove(ServedFile("OruFAX_Setup.exe.sig"));
    }
    // The bytes start with a shell script that exits with 0 and are padded with '#' up to `size`.
    // LargeInstaller(150000) gives 150,000 bytes, and the padding after "exit 0" is never run.
    static std::string LargeInstaller(std::size_t size) {
        std::string bytes = "#!/bin/sh\nexit 0\n";
        bytes.resize(size, '#');
        return bytes;
    }
    // Posts to the sandbox's control host. A form such as "rate.download=200000" is split at its
    // first '=' into the field "rate.download" with the value "200000". An empty form posts no
    // fields, as "/knobs/reset" needs. The response is ignored.
    static void Control(const std::string& path, const std::string& form = {}) {
        net::HttpClient http;
        const std::string url = "http://" + sandbox->Value("SandboxControl") + path;
        auto eq = form.find('=');
        http.PostForm(url, form.empty()
                               ? std::vector<net::FormField>{}
                               : std::vector<net::FormField>{{form.substr(0, eq), form.substr(eq + 1)}});
    }
    static void Knob(const std::string& form) { Control("/knobs", form); }

    // Shows the update window modally as the check does; `whileOpen` runs at the first
    // progress report. Returns when the window has closed; a window still open after a
    // minute is cancelled and closed.
    void RunWindow(std::function<void()> atFirstProgress = {}) {
        // The first positive value triggers the action. It runs through a zero-delay timer, so it
        // happens in the event loop after the progress update has returned, not inside the bar's
        // signal.
        bool first = true;
        QObject::connect(form->ProgressBar, &QProgressBar::valueChanged, form.get(),
                         [&, atFirstProgress](int v) {
                             if (v > 0 && first) {
                                 first = false;
                                 if (atFirstProgress) QTimer::singleShot(0, form.get(), atFirstProgress);
                             }
                         });
        // Checks every 500 ms. Once 60 s have passed, it records a failure and cancels through the
        // form's own handler, so exec() can still return.
        QTimer watchdog;
        auto startedAt = std::chrono::steady_clock::now();
        QObject::connect(&watchdog, &QTimer::timeout, form.get(), [&] {
            if (std::chrono::steady_clock::now() - startedAt > std::chrono::seconds(60)) {
                ADD_FAILURE() << "the update window stayed open";
                form->Edt_CancelClick();
            }
        });
        watchdog.start(500);
        // Blocks in the window's own event loop until the window closes.
        form->exec();
    }

    // After the failure box, what the window showed; then the one click that closes it.
    void CloseAfterFailureBox() {
        // Hooks the harness's dialogs. The zero-delay timer lets the failure box's call return
        // first. The window's caption and visibility are then read as they are after the box, and
        // one click on the button closes the window.
        h.dialogs.onShow = [this](const MessageBox&) {
            QTimer::singleShot(0, form.get(), [this] {
                captionAfterBox = form->Edt_Cancel->text().toStdString();
                openAfterBox = form->isVisible();
                form->Edt_Cancel->click();
            });
        };
    }

    // Created in SetUpTestSuite and freed in TearDownTestSuite, so every test in the suite shares
    // them.
    static SandboxProcess* sandbox;
    static TempDir* files;
    static std::string* seededInstaller;
    static std::filesystem::path* trusted;

    ShellHarness h;
    // Declared after `h` because it is built from `h.dir`, and members are initialised in order of
    // declaration.
    std::filesystem::path startFolder = h.dir / "started-in";
    std::unique_ptr<TOruFaxUpdateForm> form;
    std::vector<std::filesystem::path> started;
    int endRequests = 0;
    std::string captionAfterBox;
    bool openAfterBox = false;
    // Used by the fault cases: a case may change the release, or drop it, before it is handed to
    // the form.
    update::UpdateManifest offer;
    bool noOffer = false;
};

SandboxProcess* Update::sandbox = nullptr;
TempDir* Update::files = nullptr;
std::string* Update::seededInstaller = nullptr;
std::filesystem::path* Update::trusted = nullptr;

TEST_F(Update, WindowLayout) {
    EXPECT_EQ(form->windowTitle(), "업데이트");
    // Equal minimum and maximum sizes pin the window at 244×74.
    EXPECT_EQ(form->minimumSize(), QSize(244, 74));
    EXPECT_EQ(form->maximumSize(), QSize(244, 74));
    EXPECT_TRUE(form->isModal());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->Label1->text(), "업데이트 된 파일을 내려받는 중입니다.");
    EXPECT_EQ(form->Label1->font().family(), "굴림");
    EXPECT_EQ(form->Label1->font().pixelSize(), 12);
    EXPECT_EQ(form->font().family(), "MS Sans Serif");
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->ProgressBar->size(), QSize(237, 16));
    EXPECT_EQ(form->Edt_Cancel->size(), QSize(106, 23));
    EXPECT_EQ(form->Edt_Cancel->text(), "업데이트 취소");
    // Every child's geometry must lie inside the fixed 244×74 client area.
    for (QWidget* w : {static_cast<QWidget*>(form->Label1), static_cast<QWidget*>(form->ProgressBar),
                       static_cast<QWidget*>(form->Edt_Cancel)})
        EXPECT_TRUE(QRect(0, 0, 244, 74).contains(w->geometry())) << w->objectName().toStdString();
    // The object names must resolve to the same members, because other lookups find these widgets
    // by name.
    EXPECT_EQ(form->findChild<QPushButton*>("Edt_Cancel"), form->Edt_Cancel);
    EXPECT_EQ(form->findChild<QProgressBar*>("ProgressBar"), form->ProgressBar);
    EXPECT_EQ(form->findChild<QLabel*>("Label1"), form->Label1);
}

// The question comes only for a higher number; every failure is silent. The shared client's
// read time-out is 5000 ms afterwards, and an old installer is gone either way.
TEST_F(Update, VersionCheckAsksOnlyForAHigherNumber) {
    // A null knob means the sandbox is left as it is. A knob starting with "manifest " is handled
    // by the test itself; any other knob is posted to the sandbox.
    struct Case {
        const char* name;
        std::string version;
        const char* knob;
        bool asks;
    };
    // The edge cases around 32 bits: 2147483647 is the largest signed 32-bit number and asks,
    // while 2147483648 is one more and does not. A valid number followed by 100000 blanks does not
    // ask either.
    const std::vector<Case> cases = {
        {"one higher", "2015101602", nullptr, true},
        {"blanks and a line break around", "  2015101602\r\n", nullptr, true},
        {"the highest number", "2147483647\r\n", nullptr, true},
        {"equal", "2015101601\r\n", nullptr, false},
        {"lower", "2015101600\r\n", nullptr, false},
        {"above 32 bits", "2147483648\r\n", nullptr, false},
        {"an HTML error page", "<html><body>Not here</body></html>\r\n", nullptr, false},
        {"an empty file", "", nullptr, false},
        {"a higher number followed by a large file of blanks", "2015101602" + std::string(100000, ' '),
         nullptr, false},
        {"an error status", "2015101602\r\n", "http_status.download=500", false},
        {"a redirect", "2015101602\r\n", "redirect.download=http://127.0.0.1:9/x", false},
        {"dropped half-way", "2015101602\r\n", "drop_mid.download=1", false},
        // The signed manifest must name the same higher version.
        {"a manifest for another version", "2015101602\r\n", "manifest 2015101603", false},
        {"a manifest for the running version", "2015101602\r\n", "manifest 2015101601", false},
        {"a manifest that is not signed by the key", "2015101602\r\n", "manifest badsig", false},
        {"a manifest for the same version", "2015101602\r\n", "manifest 2015101602", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Control("/knobs/reset");
        ServeVersion(c.version);
        // Any manifest pinned by an earlier case is removed, so each case starts from the manifest
        // the sandbox serves.
        std::filesystem::remove(ServedFile("OruFAX_Manifest.ini"));
        std::filesystem::remove(ServedFile("OruFAX_Manifest.ini.sig"));
        const std::string knob = c.knob ? c.knob : "";
        // "manifest badsig" serves 64 'x' bytes as the signature. For "manifest 2015101603", the
        // text after the nine characters of "manifest " is read as 2015101603 and pinned.
        if (knob == "manifest badsig")
            WriteBytes(ServedFile("OruFAX_Manifest.ini.sig"), std::string(64, 'x'));
        else if (knob.rfind("manifest ", 0) == 0)
            PinManifest(std::stoi(knob.substr(9)), *seededInstaller);
        else if (!knob.empty())
            Knob(knob);
        // An old installer and a hidden partial download are planted. Whether the check asks or
        // not, both must be gone afterwards.
        WriteBytes(h.shell.workDir / "OruFAX_Setup.exe", "an old installer");
        WriteBytes(h.shell.workDir / ".OruFAX_Setup.exe.Ab12Cd", "part of a download that was killed");
        h.dialogs.boxes.clear();
        // Cancel declines the question whenever it comes, so the update window never opens and
        // nothing is started.
        h.dialogs.answers = {MsgResult::Cancel};
        // Zero is set beforehand, so reading 5000 afterwards shows that the check set the time-out
        // itself.
        h.main->IdHTTP1().SetReadTimeout(std::chrono::milliseconds(0));
        RunUpdateCheck(*h.main, *form);
        EXPECT_EQ(h.dialogs.boxes, c.asks ? std::vector<MessageBox>{kQuestion} : std::vector<MessageBox>{});
        EXPECT_EQ(h.main->IdHTTP1().read_timeout(), std::chrono::milliseconds(5000));
        EXPECT_EQ(Names(h.shell.workDir), std::vector<std::string>{});
        EXPECT_FALSE(form->isVisible());
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(Update, VersionCheckGivesUpAfterFiveSecondsWithoutAnswer) {
    // The answer would offer an update, but it comes after eight seconds.
    ServeVersion("2015101602\r\n");
    // The sandbox waits 8 s before answering, longer than the check's 5 s.
    Knob("stall_before.download=8");
    RunUpdateCheck(*h.main, *form);
    EXPECT_EQ(h.dialogs.boxes, std::vector<MessageBox>{});
}

TEST_F(Update, CheckRunsOnceAtTheFirstActivation) {
    ServeVersion("2015101602\r\n");
    // Two answers are queued, so a second check would also get its answer and would show up as a
    // second recorded box.
    h.dialogs.answers = {MsgResult::Cancel, MsgResult::Cancel};
    InstallUpdateCheck(*h.main, *form);
    h.main->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.dialogs.boxes.empty(); }, 10000));
    // The focus goes elsewhere and comes back: no second check.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }, 5000));
    h.main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.main->isActiveWindow(); }, 5000));
    // Gives a second activation time to start a check before the boxes are compared.
    QTest::qWait(300);
    EXPECT_EQ(h.dialogs.boxes, std::vector<MessageBox>{kQuestion});
    EXPECT_FALSE(form->isVisible());
}

// OK opens the window; the installer arrives, is verified, started in the program's
// current directory without arguments, and the program is asked to end.
TEST_F(Update, AcceptedUpdateDownloadsVerifiesStartsAndEnds) {
    ServeVersion("2015101602\r\n");
    // The log may already hold lines from earlier runs. The content from before is kept, so only
    // what this test appends is examined.
    const auto runs = sandbox->state_dir() / "installer-runs.log";
    const std::string before = std::filesystem::exists(runs) ? ReadBytes(runs) : std::string();
    // This starter really starts the installer in the given folder, so the sandbox's installer can
    // note where it ran.
    form->SetStarter([this](const net::VerifiedInstaller& installer, const std::filesystem::path& folder) {
        started.push_back(installer.path());
        return installer.Start(folder);
    });
    h.dialogs.answers = {MsgResult::Ok};
    RunUpdateCheck(*h.main, *form);  // returns when the window has closed
    EXPECT_EQ(h.dialogs.boxes, std::vector<MessageBox>{kQuestion});
    EXPECT_FALSE(form->isVisible());
    const auto installer = h.shell.workDir / "OruFAX_Setup.exe";
    EXPECT_EQ(started, std::vector<std::filesystem::path>{installer});
    EXPECT_EQ(endRequests, 1);
    EXPECT_EQ(Names(h.shell.workDir), std::vector<std::string>{"OruFAX_Setup.exe"});
    EXPECT_TRUE(ReadBytes(installer) == *seededInstaller);
    struct stat st {};
    ASSERT_EQ(::stat(installer.c_str(), &st), 0);
    // 0111 holds all three execute bits: owner, group and others must all be able to run the file.
    EXPECT_EQ(st.st_mode & 0111, 0111u);
    // The sandbox's installer notes where it ran.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::filesystem::exists(runs) && ReadBytes(runs) != before; }, 10000));
    // Only the text appended since the test began. It must contain the start folder, preceded by a
    // blank and followed by a line end.
    const std::string mark = ReadBytes(runs).substr(before.size());
    EXPECT_NE(mark.find(" " + startFolder.string() + "\n"), std::string::npos) << mark;
    // The bar followed the bytes to the end.
    QCoreApplication::processEvents();
    // Both the maximum and the final value equal the installer's size in bytes.
    EXPECT_EQ(form->ProgressBar->maximum(), static_cast<int>(seededInstaller->size()));
    EXPECT_EQ(form->ProgressBar->value(), static_cast<int>(seededInstaller->size()));
}

TEST_F(Update, CancelAtTheFirstProgressReport) {
    // 2,000,000 bytes at 200,000 bytes a second gives the ten seconds noted below, long enough to
    // cancel part-way.
    const std::string big = LargeInstaller(2000000);
    ServeInstaller(big);
    form->SetOffer(Offer());
    Knob("rate.download=200000");  // ten seconds for the whole file
    CloseAfterFailureBox();
    int valueAtCancel = -1;
    bool openAtBox = false;
    // The hook set by CloseAfterFailureBox is copied before it is replaced, so the new hook can
    // record the visibility first and then call it.
    auto onShow = h.dialogs.onShow;
    h.dialogs.onShow = [&](const MessageBox& box) {
        openAtBox = form->isVisible();
        onShow(box);
    };
    RunWindow([&] {
        valueAtCancel = form->ProgressBar->value();
        form->Edt_Cancel->click();
    });
    EXPECT_EQ(h.dialogs.boxes, std::vector<MessageBox>{kStopped});
    EXPECT_TRUE(openAtBox) << "the cancel's close request does not outlive the download";
    EXPECT_TRUE(openAfterBox);
    EXPECT_EQ(captionAfterBox, "닫 기");
    EXPECT_FALSE(form->isVisible()) << "one more click closes";
    // The cancel came after some bytes and before all 2,000,000.
    EXPECT_GT(valueAtCancel, 0);
    EXPECT_LT(valueAtCancel, static_cast<int>(big.size()));
    EXPECT_EQ(Names(h.shell.workDir), std::vector<std::string>{}) << "the partial file is gone";
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(endRequests, 0);
}

// The close box during the download only asks: the download goes on, the installer is
// started and the program is asked to end.
TEST_F(Update, TheCloseBoxDuringTheDownloadOnlyAsks) {
    // 150,000 bytes at 100,000 bytes a second take about 1.5 s, so the close request arrives while
    // the download is still running.
    ServeInstaller(LargeInstaller(150000));
    form->SetOffer(Offer());
    Knob("rate.download=100000");
    bool openAfterClose = false;
    RunWindow([&] {
        form->close();
        openAfterClose = form->isVisible();
    });
    // The window was still open straight after close(), and no box was shown.
    EXPECT_TRUE(openAfterClose);
    EXPECT_EQ(h.dialogs.boxes, std::vector<MessageBox>{});
    EXPECT_EQ(started, std::vector<std::filesystem::path>{h.shell.workDir / "OruFAX_Setup.exe"});
    EXPECT_EQ(endRequests, 1);
}

// The failure box is a message box of the program like any other: it speaks in the box
// font that a box over the main window has, not in the update window's small font.
TEST_F(Update, TheFailureBoxTakesTheProgramsBoxFont) {
    QtDialogs real;
    // Polls every 20 ms for a modal message box, records the box's font and its label's font, and
    // accepts it so that `show` can return.
    auto boxFonts = [](std::function<void()> show) {
        std::pair<QFont, QFont> fonts;  // the box's, its text's
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                fonts = {box->font(), box->findChild<QLabel*>("qt_msgbox_label")->font()};
                box->accept();
            }
        });
        poll.start(20);
        show();
        return fonts;
    };
    // The reference box is shown by the real dialogs while the main window is shown, like any
    // ordinary box of the program.
    const auto reference = boxFonts([&] {
        h.main->show();
        real.Show(kStopped);
    });
    // The 404 makes the download fail. The real dialogs are swapped in so that the failure box is
    // a real QMessageBox whose fonts can be read. The harness's recording dialogs are put back
    // after the window closes.
    Knob("http_status.download=404");
    h.shell.dialogs = &real;
    std::pair<QFont, QFont> failure;
    bool closed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, form.get(), [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            failure = {box->font(), box->findChild<QLabel*>("qt_msgbox_label")->font()};
            box->accept();
            // The click is deferred until the box has closed, and `closed` records that a box did
            // appear.
            QTimer::singleShot(0, form.get(), [&] {
                closed = true;
                form->Edt_Cancel->click();
            });
        }
    });
    poll.start(20);
    RunWindow();
    h.shell.dialogs = &h.dialogs;
    EXPECT_TRUE(closed);
    EXPECT_EQ(failure.first, reference.first) << failure.first.toString().toStdString();
    EXPECT_EQ(failure.second, reference.second) << failure.second.toString().toStdString();
    EXPECT_NE(failure.second.family(), "MS Sans Serif");
    // The window itself keeps its font.
    EXPECT_EQ(form->font().family(), "MS Sans Serif");
    EXPECT_EQ(form->font().pixelSize(), 11);
}

// Every fault ends in the failure box with nothing left in the working folder and nothing
// started; the window then closes with one click.
TEST_F(Update, FaultsEndInTheFailureBoxAndLeaveNoFile) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // The offer is fetched before `arrange` runs, so cases that change the served bytes leave an
    // offer that still describes the seeded installer.
    const std::vector<Case> cases = {
        {"a wrong signature", [] { WriteBytes(ServedFile("OruFAX_Setup.exe.sig"), std::string(64, 'x')); }},
        {"an installer that is not what was signed",
         [] {
             // Asking for the signature first makes the sandbox sign the original bytes. The
             // installer is then overwritten without removing that signature.
             net::HttpClient().Get("http://" + sandbox->Value("DownloadHost") +
                                   "/Download/OruFAX/OruFAX_Setup.exe.sig");
             WriteBytes(ServedFile("OruFAX_Setup.exe"), *seededInstaller + "echo more\n");
         }},
        {"a signing key that is not trusted", [] { net::UseEndpointsFile(sandbox->endpoints_file()); }},
        {"dropped half-way", [] { Knob("drop_mid.download=1"); }},
        {"an error status", [] { Knob("http_status.download=404"); }},
        {"a redirect", [] { Knob("redirect.download=http://127.0.0.1:9/x"); }},
        {"a working folder that cannot be written", [this] { h.shell.workDir = h.dir / "missing"; }},
        {"an old signed installer served in place of the release's",
         [] { ServeInstaller(*seededInstaller + "# an older build\n"); }},
        {"a manifest whose hash does not match", [this] { offer.installerSha256[31] ^= 0x80; }},
        {"a manifest that names another size", [this] { offer.installerSize += 1; }},
        {"no release checked", [this] { noOffer = true; }},
        {"redirected to a bad installer",
         [] {
             // The mirror serves altered bytes, and the knob sends the installer request there.
             WriteBytes(sandbox->state_dir() / "download" / "Download" / "Mirror" / "OruFAX_Setup.exe",
                        *seededInstaller + "echo more\n");
             Knob("redirect_installer=http://" + sandbox->Value("DownloadHost") +
                  "/Download/Mirror/OruFAX_Setup.exe");
         }},
    };
    // One case points the working folder at a missing path, so the real folder is kept here and
    // restored on each pass. The files are always checked in the real folder.
    const auto workDir = h.shell.workDir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Control("/knobs/reset");
        net::UseEndpointsFile(*trusted);
        ServeInstaller(*seededInstaller);
        h.shell.workDir = workDir;
        h.dialogs.boxes.clear();
        captionAfterBox.clear();
        // A new form for each case, so nothing from the previous run carries over. Its starter and
        // end request are set again because they belong to the old form.
        form = std::make_unique<TOruFaxUpdateForm>(h.shell, h.main.get());
        form->SetStarter([this](const net::VerifiedInstaller& installer, const std::filesystem::path&) {
            started.push_back(installer.path());
            return std::string();
        });
        form->SetEndRequest([this] { ++endRequests; });
        offer = Offer();
        noOffer = false;
        c.arrange();
        if (noOffer)
            form->SetOffer(std::nullopt);
        else
            form->SetOffer(offer);
        CloseAfterFailureBox();
        RunWindow();
        EXPECT_EQ(h.dialogs.boxes, std::vector<MessageBox>{kStopped});
        EXPECT_EQ(captionAfterBox, "닫 기");
        EXPECT_TRUE(openAfterBox);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(Names(workDir), std::vector<std::string>{});
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(endRequests, 0);
    }
    // After every case, the modal update window has left the main window enabled.
    EXPECT_TRUE(h.main->isEnabled());
}

}  // namespace
