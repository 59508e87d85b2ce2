// The send buttons of the fax pages and the folder page, against the running sandbox. One
// sandbox serves the suite: its knobs are reset before each test, and each test sends
// under an account of its own, so that no test meets another's jobs, names or rejections.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <set>

#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/submit/qt_batch_page.h"
#include "client/submit/qt_fax_page.h"
#include "client/submit/submit_rules.h"
#include "platform/endpoints.h"
#include "platform/http_client.h"
#include "tests/gui/sandbox_control.h"
#include "tests/gui/shell_harness.h"
#include "tests/support/sandbox_process.h"

using namespace orufax;
using namespace orufax::test;

namespace {

constexpr int kAccounts = 40;

// Formats the account name with two digits, so 1 gives "send01" and 40 gives "send40". That is
// always well inside the 16-byte buffer.
std::string AccountName(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "send%02d", n);
    return name;
}

class SendPages : public ::testing::Test {
protected:
    // Runs once before the suite. It starts a single sandbox and registers every account on it as
    // "--account sendNN:demo1234" pairs, so each test can later take its own account without a
    // restart.
    static void SetUpTestSuite() {
        std::vector<std::string> args;
        for (int n = 1; n <= kAccounts; ++n)
            args.insert(args.end(), {"--account", AccountName(n) + ":demo1234"});
        sandbox = new SandboxProcess(args);
    }
    static void TearDownTestSuite() {
        // Deleting the process object ends the sandbox. The null reset keeps a later suite run
        // from seeing a dangling pointer.
        delete sandbox;
        sandbox = nullptr;
    }

    void SetUp() override {
        // The counter is static and never resets, so once the sandbox's accounts are used up the
        // assertion stops SetUp for every later test.
        ASSERT_LT(lastAccount, kAccounts) << "more tests than sandbox accounts";
        // The pre-increment gives the first test "send01", matching the first account created in
        // SetUpTestSuite.
        account = AccountName(++lastAccount);
        // SandboxControl only POSTs when a form field is given, so a placeholder field turns this
        // into the reset POST. It clears knobs such as drop_after that an earlier test left set.
        Control("/knobs/reset", "x=1");
        // Points the client at the sandbox again before the window is created. A test that
        // switches to another endpoints file affects only that test, because the next SetUp
        // restores this one.
        net::UseEndpointsFile(sandbox->endpoints_file());
        h.Create();
        Settings& s = h.shell.settings;
        // The credentials must match the account and password given to the sandbox in
        // SetUpTestSuite.
        s.ID = account;
        s.PW = "demo1234";
        // The folder page lists only files matching this filter. Later tests show it ignores case
        // ("x.TXT" is listed) and excludes "z.csv" and "noext".
        s.FaxFileEXT = "*.txt";
        // Temp receives the converted files before upload. Most tests check it is empty again
        // after a successful send.
        std::filesystem::create_directories(h.shell.workDir / "Temp");
        std::filesystem::create_directories(h.shell.workDir / "Report");
        WriteBytes(h.shell.workDir / "Report" / "DestInfo.ini", "");
    }

    // GETs a view when no form is given, otherwise POSTs the single "name=value" field.
    std::string Control(const std::string& path, const std::string& form = {}) {
        return SandboxControl(*sandbox, path, form);
    }

    // The entries of a sandbox log ("/submissions", "/rejections") of this test's account.
    QJsonArray Log(const std::string& path) {
        // The sandbox's logs cover every account it serves, so only entries whose "account"
        // matches this test's account are kept.
        QJsonArray mine;
        for (const auto& entry : QJsonDocument::fromJson(QByteArray::fromStdString(Control(path))).array())
            if (entry.toObject()["account"].toString().toStdString() == account) mine.append(entry);
        return mine;
    }
    // This account's rejections as the sandbox wrote them; empty when there are none.
    std::string Rejections() {
        QJsonArray mine = Log("/rejections");
        // Returning the JSON text rather than a count lets EXPECT_EQ(Rejections(), "") print what
        // was rejected when it fails.
        return mine.isEmpty() ? std::string() : QJsonDocument(mine).toJson().toStdString();
    }

    std::vector<std::string> TempFiles() {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(h.shell.workDir / "Temp"))
            names.push_back(e.path().filename().string());
        // Sorted, so the result can be compared with a sorted list of uploaded names.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> Register() {
        // The register is written per account. Before this account's first successful send the
        // file does not exist, and the result is empty.
        auto path = RegisterPath(h.shell.workDir, account);
        return std::filesystem::exists(path) ? ReadLineFile(path) : std::vector<std::string>{};
    }

    // A text-form job file with one text job per fax number (and a subject line, when given).
    std::string TextJobs(std::initializer_list<const char*> faxes, int extraLines = 0,
                         const char* subject = nullptr) {
        std::vector<std::string> lines;
        for (const char* f : faxes) {
            lines.push_back(".START");
            // The subject line, when given, comes right after ".START" and before the service and
            // destination lines.
            if (subject) lines.push_back(K(std::string("SUBJECT:") + subject));
            lines.insert(lines.end(),
                         {"SERVICE:FAX", std::string("TO:FAX/82") + (f + 1), "TEXT:", K("안녕하세요")});
            // Extra lines only make the file larger. The broken-connection test uses 400 of them
            // to push later files past the sandbox's drop threshold.
            for (int i = 0; i < extraLines; ++i) lines.push_back(K("거래 내역 줄 ") + std::to_string(i));
            lines.push_back(".END");
        }
        return JoinLines(lines);
    }

    static SandboxProcess* sandbox;
    // This is shared by all tests of the process and is advanced in SetUp.
    static int lastAccount;
    std::string account;
    // The harness is rebuilt for each test, while the sandbox stays the same.
    ShellHarness h;
};

// The message boxes written out word for word: what the program shows is compared with these.
SandboxProcess* SendPages::sandbox = nullptr;
int SendPages::lastAccount = 0;

const MessageBox kConfirmBatch{"전송확인", "선택한 데이터를 전송하시겠습니까?", MsgIcon::Question,
                               MsgButtons::OkCancel};
const MessageBox kSent{"전송 완료", "전송이 완료되었습니다.", MsgIcon::None, MsgButtons::Ok};
const MessageBox kNoSourceFile{"전송파일 선택 오류", "전송파일이 존재하지 않습니다.", MsgIcon::Information,
                               MsgButtons::Ok};
const MessageBox kNoCurrentItem{"파일선택 에러", "선택된 파일이 없습니다", MsgIcon::Information,
                                MsgButtons::Ok};
const MessageBox kNothingConverted{
    "파일선택 에러", "선택한 데이터가 없습니다.\r\n\r\n## 선택하셨을경우 올바른 데이터인지 확인바랍니다.",
    MsgIcon::Information, MsgButtons::Ok};
const MessageBox kFolderMissing{"경로설정오류", "경로가 존재하지 않습니다.", MsgIcon::Information,
                                MsgButtons::Ok};
const MessageBox kNothingToDelete{"파일선택 오류", "삭제할 파일을 선택해 주세요.", MsgIcon::Error,
                                  MsgButtons::Ok};
const MessageBox kSaved{"환경설정", "저장되었습니다.", MsgIcon::None, MsgButtons::Ok};
// This is the label text the progress panel must show while the folder page's first conversion is
// waiting.
const char* const kConvertingText = "데이터 변환중이니 잠시 기다려 주세요.";

// Each record ends in "<nnnn>", so this document holds two destinations, and the service page's
// confirmation must say 2. Its byte size is also the expected maximum of the progress bar.
const std::string kServiceDoc =
    "form_jonghap,0212345670,ABC\r\n\"x\",\"1,000\"\r\n<nnnn>\r\n"
    "form_jonghap,0311234566,DEF\r\n\"y\",\"2,000\"\r\n<nnnn>\r\n";

}  // namespace

TEST_F(SendPages, ServicePageSendsAsksWithTheCountAndRegisters) {
    auto source = h.dir / "docs" / "service.txt";
    WriteBytes(source, kServiceDoc);
    h.main->ShowPage(2);
    h.main->Fax().Edt_File2->setText(QString::fromStdString(source.string()));
    h.main->Fax().Memo2->setPlainText("preview");
    bool panelShownDuringQuestion = true;
    struct State {
        bool panel = false, sendEnabled = true, exitEnabled = true;
        QString label;
        int maximum = -1, value = -1;
    } atDone;
    // The hook runs while each box is up, which is the only moment the window's intermediate state
    // can be read during the modal send.
    h.dialogs.onShow = [&](const MessageBox& b) {
        // During the confirmation question the panel must still be hidden. The progress display
        // only starts once the user has agreed.
        if (b.title == "전송확인") panelShownDuringQuestion = !h.main->Progress().Panel_Progress->isHidden();
        if (b.title == "전송 완료") {
            // The transfer thread's progress updates arrive as queued events. Without this, the
            // bar could be sampled before its final value lands.
            QCoreApplication::processEvents();  // the transfer thread's last progress value
            atDone = State{
                !h.main->Progress().Panel_Progress->isHidden(), h.main->Fax().Btn_SendFax2->isEnabled(),
                h.main->Fax().Btn_ExitFax2->isEnabled(),        h.main->Progress().Label_Progress->text(),
                h.main->Progress().JvXPProgressBar->maximum(),  h.main->Progress().JvXPProgressBar->value()};
        }
    };
    QTest::mouseClick(h.main->Fax().Btn_SendFax2, Qt::LeftButton);

    // Exactly two boxes are expected: the question and the completion notice. On failure, the
    // first recorded dialog error is printed.
    ASSERT_EQ(h.dialogs.boxes.size(), 2u) << (h.dialogs.errors.empty() ? "" : h.dialogs.errors[0]);
    EXPECT_EQ(h.dialogs.boxes[0],
              (MessageBox{"전송확인", "판매원표 발송 데이터를 전송하시겠습니까?\r\n\r\n 총 수신처 : 2 곳",
                          MsgIcon::Question, MsgButtons::OkCancel}));
    EXPECT_FALSE(panelShownDuringQuestion);
    EXPECT_EQ(h.dialogs.boxes[1],
              (MessageBox{"전송 완료", "전송이 완료되었습니다.", MsgIcon::None, MsgButtons::Ok}));
    // While the box is up the upload is over: the panel says so, the bar is full and the
    // page's two buttons are still disabled.
    EXPECT_TRUE(atDone.panel);
    EXPECT_EQ(atDone.label, "전송완료");
    // Progress is counted in bytes of the uploaded file, so both maximum and value equal the
    // document's size when the upload is complete.
    EXPECT_EQ(atDone.maximum, static_cast<int>(kServiceDoc.size()));
    EXPECT_EQ(atDone.value, static_cast<int>(kServiceDoc.size()));
    EXPECT_FALSE(atDone.sendEnabled);
    EXPECT_FALSE(atDone.exitEnabled);
    auto reg = Register();
    ASSERT_EQ(reg.size(), 1u);
    // The submission name is the register line's first field, before the first comma.
    std::string name = reg[0].substr(0, reg[0].find(','));
    EXPECT_EQ(name.substr(0, 3), "NO_");
    // The send time is derived from the name, 2 is the destination count, and the line ends with
    // the same code that prefixes the name.
    EXPECT_EQ(reg[0], name + "," + SubmissionSendTime(name) + ",2,0,0,,NO");
    // After a registered send the converted copy is removed from Temp.
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_TRUE(std::filesystem::exists(source));  // FaxFileDelete is off
    // After success the page is reset: both fields are emptied, the panel is hidden and the
    // buttons are enabled again.
    EXPECT_EQ(h.main->Fax().Edt_File2->text(), "");
    EXPECT_EQ(h.main->Fax().Memo2->toPlainText(), "");
    EXPECT_TRUE(h.main->Progress().Panel_Progress->isHidden());
    EXPECT_TRUE(h.main->Fax().Btn_SendFax2->isEnabled());
    // Sending from page 2 leaves the saved file type set to that page.
    EXPECT_EQ(h.shell.settings.FaxFileType, 2);
    // The service took the file byte for byte.
    QJsonArray submitted = Log("/submissions");
    // Only this account's submissions are counted. On failure the whole log is printed.
    ASSERT_EQ(submitted.size(), 1) << Control("/submissions");
    EXPECT_EQ(submitted[0].toObject()["file"].toString().toStdString(), name);
    const std::string job = submitted[0].toObject()["job"].toString().toStdString();
    // The sandbox stores each accepted job under state_dir/jobs/<job>.csv. Comparing that file
    // with the source proves nothing was altered in conversion or transfer.
    std::string accepted = ReadBytes(sandbox->state_dir() / "jobs" / (job + ".csv"));
    EXPECT_EQ(accepted, kServiceDoc);
}

TEST_F(SendPages, SalesSlipPageAsksWithThreeDestinations) {
    auto samples = h.dir / "samples";
    // The sample generator writes its files under the test's own directory. The test needs python3
    // at this path and stops if the script exits non-zero.
    std::string cmd = std::string("/usr/bin/python3 ") + ORUFAX_SOURCE_DIR + "/scripts/make-samples '" +
                      samples.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    h.shell.settings.FaxFileType = 0;
    h.shell.settings.FaxFileDelete = true;
    h.main->ShowPage(0);
    auto source = samples / "association" / "판매원표.txt";
    auto other = samples / "service" / "솔베인양식.txt";
    h.main->Fax().Edt_File->setText(QString::fromStdString(source.string()));
    // A file is also set on the other page's field so the test can check that FaxFileDelete only
    // removes the sending page's file.
    h.main->Fax().Edt_File2->setText(QString::fromStdString(other.string()));
    h.main->Fax().Btn_SendFax->click();
    ASSERT_EQ(h.dialogs.boxes.size(), 2u) << (h.dialogs.errors.empty() ? "" : h.dialogs.errors[0]);
    EXPECT_EQ(h.dialogs.boxes[0].text, "판매원표 발송 데이터를 전송하시겠습니까?\r\n\r\n 총 수신처 : 3 곳");
    EXPECT_EQ(h.dialogs.boxes[1], kSent);
    auto reg = Register();
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0].substr(0, 3), "WP_");
    // Only the tail is compared: the search starts past the name's comma, so the suffix begins at
    // the comma after the send time, with 3 destinations and the "WP" code.
    EXPECT_EQ(reg[0].substr(reg[0].find(',', 20)), ",3,0,0,,WP");
    EXPECT_FALSE(std::filesystem::exists(source)) << "FaxFileDelete removes the sent page's file";
    EXPECT_TRUE(std::filesystem::exists(other)) << "never the other page's file";
    EXPECT_EQ(Rejections(), "");
}

TEST_F(SendPages, CancelAtTheQuestionLeavesNothing) {
    auto source = h.dir / "docs" / "service.txt";
    WriteBytes(source, kServiceDoc);
    h.main->ShowPage(2);
    h.main->Fax().Edt_File2->setText(QString::fromStdString(source.string()));
    // Answers are consumed in order: the first box, the question, gets Cancel.
    h.dialogs.answers = {MsgResult::Cancel};
    h.main->Fax().Btn_SendFax2->click();
    // After Cancel no further box appears, nothing is converted into Temp, nothing is registered,
    // and the chosen file stays in the field.
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_TRUE(Register().empty());
    EXPECT_EQ(h.main->Fax().Edt_File2->text().toStdString(), source.string());
}

TEST_F(SendPages, MissingSourceAndIncompleteSettings) {
    h.main->ShowPage(2);
    // With no file chosen, the source check fires first and stops the send with a single box.
    h.main->Fax().Btn_SendFax2->click();
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0], kNoSourceFile);

    h.dialogs.boxes.clear();
    // A two-character ID counts as incomplete settings. The program opens the settings form, which
    // the test rejects, so the send ends with the settings message.
    h.shell.settings.ID = "ab";
    h.OnConfigShown([](TOruFaxConfigForm& f) { f.reject(); });
    h.main->Fax().Btn_SendFax2->click();
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0].text, "환경설정이 되어있지 않습니다.");
}

TEST_F(SendPages, UnreachableHostKeepsTheConvertedFile) {
    auto ep = h.dir / "unreachable.endpoints";
    // Port 1 on the loopback address refuses connections, so the connect step fails. This override
    // lasts only for this test, because SetUp points at the sandbox again.
    WriteBytes(ep, "FaxSubmitHost=127.0.0.1:1\n");
    net::UseEndpointsFile(ep);
    auto source = h.dir / "docs" / "service.txt";
    WriteBytes(source, kServiceDoc);
    h.main->ShowPage(2);
    h.main->Fax().Edt_File2->setText(QString::fromStdString(source.string()));
    h.main->Fax().Btn_SendFax2->click();
    ASSERT_EQ(h.dialogs.boxes.size(), 2u);
    EXPECT_EQ(h.dialogs.boxes[1],
              (MessageBox{"접속 에러", "서버에 접속하지 못했습니다.", MsgIcon::Error, MsgButtons::Ok}));
    EXPECT_TRUE(h.main->Progress().Panel_Progress->isHidden());
    EXPECT_TRUE(h.main->Fax().Btn_SendFax2->isEnabled());
    EXPECT_TRUE(h.main->Fax().Btn_ExitFax2->isEnabled());
    // The conversion happened before the failed connection, and its file stays in Temp while
    // nothing is registered.
    EXPECT_EQ(TempFiles().size(), 1u);
    EXPECT_TRUE(Register().empty());
    EXPECT_EQ(h.main->Fax().Edt_File2->text().toStdString(), source.string());
}

TEST_F(SendPages, BatchSendsEachFileWithItsOwnCountAndDeletesSentSources) {
    // File type 1 selects the folder page for the batch send.
    h.shell.settings.FaxFileType = 1;
    h.shell.settings.FaxFileDelete = true;
    auto folder = h.dir / "docs";
    WriteBytes(folder / "a.txt", TextJobs({"0212345670"}));
    WriteBytes(folder / "b.txt", TextJobs({"0212345671", "0212345672"}));
    WriteBytes(folder / "c.txt", TextJobs({"0212345673", "0212345674", "0212345675"}));
    // "d.txt" has no job block, and "noext" fails the "*.txt" filter. That is why four files are
    // listed and only three lines get registered.
    WriteBytes(folder / "d.txt", K("작업 없는 문서\r\n"));  // yields no job
    WriteBytes(folder / "noext", "x");
    h.shell.settings.Folder = folder.string();
    h.main->Batch().Edt_Dir->setText(QString::fromStdString(folder.string()));
    h.main->Batch().GetFileList();
    ASSERT_EQ(h.main->Batch().ListBox->count(), 4);
    h.main->Batch().ListBox->selectAll();
    // What the panel says while the first file's conversion waits.
    struct {
        bool panel = false;
        QString label;
    } converting;
    // A zero-delay timer runs as soon as the send's wait lets the event loop spin, that is, during
    // the wait after the first file's conversion.
    QTimer::singleShot(0, h.main.get(), [&] {
        converting = {!h.main->Progress().Panel_Progress->isHidden(),
                      h.main->Progress().Label_Progress->text()};
    });
    h.main->Batch().Btn_SendFax1->click();

    EXPECT_TRUE(converting.panel);
    EXPECT_EQ(converting.label, kConvertingText);
    // The file without jobs adds no box of its own: only the batch question and the completion
    // notice appear.
    ASSERT_EQ(h.dialogs.boxes.size(), 2u)
        << h.dialogs.boxes[0].text << (h.dialogs.errors.empty() ? "" : h.dialogs.errors[0]);
    EXPECT_EQ(h.dialogs.boxes[0], kConfirmBatch);
    EXPECT_EQ(h.dialogs.boxes[1], kSent);
    auto reg = Register();
    ASSERT_EQ(reg.size(), 3u);
    std::vector<std::string> counts;
    std::set<std::string> names;
    for (const auto& line : reg) {
        auto f = Split(line, ',');
        // Each register line has seven comma-separated fields: name, send time, destination count,
        // two zeros, an empty field and the type code.
        ASSERT_EQ(f.size(), 7u) << line;
        counts.push_back(f[2]);
        names.insert(f[0]);
        EXPECT_EQ(f[1], SubmissionSendTime(f[0]));
    }
    // Sorting makes the check independent of register order. Only that counts 1, 2 and 3 each
    // appear once is checked here.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(names.size(), 3u) << "names one second apart";
    EXPECT_EQ(Rejections(), "");
    EXPECT_TRUE(TempFiles().empty());
    // With FaxFileDelete on, sent sources are removed.
    EXPECT_FALSE(std::filesystem::exists(folder / "a.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "c.txt"));
    // A file that yielded no job is deselected, not sent, and so keeps its source.
    EXPECT_TRUE(std::filesystem::exists(folder / "d.txt")) << "deselected: kept";
    // After the batch the list is refilled from the folder, and only the unsent file is left.
    ASSERT_EQ(h.main->Batch().ListBox->count(), 1);
    EXPECT_EQ(h.main->Batch().ListBox->item(0)->text(), "d.txt");
    EXPECT_TRUE(h.main->Batch().Btn_SendFax1->isEnabled());
    EXPECT_TRUE(h.main->Progress().Panel_Progress->isHidden());
}

TEST_F(SendPages, BatchBrokenOnTheSecondFileRegistersWhatWasSent) {
    h.shell.settings.FaxFileType = 1;
    auto folder = h.dir / "docs";
    WriteBytes(folder / "a.txt", TextJobs({"0212345670"}));
    WriteBytes(folder / "b.txt", TextJobs({"0212345671"}, 400));
    WriteBytes(folder / "c.txt", TextJobs({"0212345673"}, 400));
    h.main->Batch().Edt_Dir->setText(QString::fromStdString(folder.string()));
    h.main->Batch().GetFileList();
    h.main->Batch().ListBox->selectAll();
    // "b.txt" and "c.txt" are padded with 400 lines so this drop knob breaks the connection during
    // the second file, while the short first file gets through.
    Control("/knobs", "drop_after.submit=2000");
    h.main->Batch().Btn_SendFax1->click();

    ASSERT_EQ(h.dialogs.boxes.size(), 2u);
    const auto& broke = h.dialogs.boxes[1];
    EXPECT_EQ(broke.title, "접속 에러");
    EXPECT_EQ(broke.icon, MsgIcon::Error);
    // rfind with position 0 is a prefix test. The message continues with the registered file's
    // name, which is checked below.
    EXPECT_EQ(broke.text.rfind("서버에 접속하지 못했습니다.", 0), 0u) << broke.text;
    auto reg = Register();
    ASSERT_EQ(reg.size(), 1u) << "the file that reached the service keeps its line";
    std::string first = reg[0].substr(0, reg[0].find(','));
    EXPECT_NE(broke.text.find(first), std::string::npos) << broke.text;
    auto temp = TempFiles();
    // The two files converted after the one that got through stay in Temp. The registered file's
    // converted copy is gone from it.
    EXPECT_EQ(temp.size(), 2u);
    EXPECT_EQ(std::count(temp.begin(), temp.end(), first), 0);
    // FaxFileDelete is not set in this test, so even the sent source remains.
    EXPECT_TRUE(std::filesystem::exists(folder / "a.txt"));
    EXPECT_TRUE(h.main->Progress().Panel_Progress->isHidden());
    EXPECT_TRUE(h.main->Batch().Btn_SendFax1->isEnabled());
}

TEST_F(SendPages, FolderListTabsAndDelete) {
    h.shell.settings.FaxFileType = 1;
    auto folder = h.dir / "docs";
    WriteBytes(folder / "판매원표" / "x.TXT", "x");
    WriteBytes(folder / "판매원표" / "y.txt", "y");
    WriteBytes(folder / "판매원표" / "z.csv", "z");
    h.shell.settings.Folder = K(folder.string());
    // Choosing tab 1 sets the folder field to the settings folder plus the tab's subfolder and
    // lists it. "x.TXT" and "y.txt" pass the filter and "z.csv" does not, giving 2.
    h.main->Batch().JvTabBar->setCurrentIndex(1);
    EXPECT_EQ(h.main->Batch().Edt_Dir->text().toStdString(), (folder / "판매원표").string());
    ASSERT_EQ(h.main->Batch().ListBox->count(), 2);

    // Tab 4's subfolder was never created, so the folder error box appears and the list is
    // emptied.
    h.main->Batch().JvTabBar->setCurrentIndex(4);  // 출하장려금 does not exist
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0], kFolderMissing);
    EXPECT_EQ(h.main->Batch().ListBox->count(), 0);

    h.main->Batch().JvTabBar->setCurrentIndex(1);
    // Deleting with nothing selected only shows a box. Selecting row 1, "y.txt" in list order,
    // then deletes that file from disk and from the list.
    h.main->Batch().JvPM_DeleteFileClick();
    EXPECT_EQ(h.dialogs.boxes.back(), kNothingToDelete);
    h.main->Batch().ListBox->item(1)->setSelected(true);
    h.main->Batch().JvPM_DeleteFileClick();
    EXPECT_FALSE(std::filesystem::exists(folder / "판매원표" / "y.txt"));
    ASSERT_EQ(h.main->Batch().ListBox->count(), 1);
    EXPECT_EQ(h.main->Batch().ListBox->item(0)->text(), "x.TXT");

    // With nothing selected, the folder page's send stops at the "no selected file" box before any
    // question.
    h.main->Batch().ListBox->clearSelection();
    h.dialogs.boxes.clear();
    h.main->Batch().Btn_SendFax1->click();
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0], kNoCurrentItem);
}

TEST_F(SendPages, BatchOfFilesWithoutJobsSaysNothingWasConverted) {
    h.shell.settings.FaxFileType = 1;
    auto folder = h.dir / "docs";
    WriteBytes(folder / "d.txt", K("작업 없는 문서\r\n"));
    h.main->Batch().Edt_Dir->setText(QString::fromStdString(folder.string()));
    h.main->Batch().GetFileList();
    h.main->Batch().ListBox->selectAll();
    h.main->Batch().Btn_SendFax1->click();
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    // When every selected file yields no job there is no question at all, just this box. The
    // jobless item is deselected and Temp stays empty.
    EXPECT_EQ(h.dialogs.boxes[0], kNothingConverted);
    EXPECT_FALSE(h.main->Batch().ListBox->item(0)->isSelected());
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_TRUE(h.main->Progress().Panel_Progress->isHidden());
}

// The list shows the program's own line order (punctuation, digits, letters without
// regard to case, then Korean), and the batch converts in that order.
TEST_F(SendPages, FolderListKeepsTheProgramsOrderAndTheBatchFollowsIt) {
    h.shell.settings.FaxFileType = 1;
    auto folder = h.dir / "docs";
    WriteBytes(folder / "B.txt", TextJobs({"0212345671", "0212345672", "0212345673"}));
    WriteBytes(folder / "a.txt", TextJobs({"0212345674", "0212345675"}));
    WriteBytes(folder / "_x.txt", TextJobs({"0212345676"}));
    // These three files hold no job. They only fill the list so its order can be checked and are
    // left unselected for the send.
    for (const char* other : {"1.txt", "Ab.txt", "가.txt"}) WriteBytes(folder / other, "x");
    h.main->Batch().Edt_Dir->setText(QString::fromStdString(folder.string()));
    h.main->Batch().GetFileList();
    std::vector<std::string> shown;
    QListWidget* list = h.main->Batch().ListBox;
    for (int row = 0; row < list->count(); ++row) shown.push_back(list->item(row)->text().toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"_x.txt", "1.txt", "a.txt", "Ab.txt", "B.txt", "가.txt"}));

    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        // Only the three files with jobs are selected: "_x.txt" has 1 job, "a.txt" 2 and "B.txt"
        // 3. The register's counts therefore reveal the order of conversion.
        item->setSelected(item->text() == "_x.txt" || item->text() == "a.txt" || item->text() == "B.txt");
    }
    h.main->Batch().Btn_SendFax1->click();
    ASSERT_EQ(h.dialogs.boxes.size(), 2u) << (h.dialogs.errors.empty() ? "" : h.dialogs.errors[0]);
    EXPECT_EQ(h.dialogs.boxes[1], kSent);
    // Submission names carry the second of conversion, and the register is sorted by
    // them: its lines come in the order the files were converted.
    std::vector<std::string> counts;
    // at(2) throws on a line with fewer than three fields, rather than reading past the end.
    for (const auto& line : Register()) counts.push_back(Split(line, ',').at(2));
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "2", "3"})) << "converted as _x.txt, a.txt, B.txt";
}

// While a batch waits (one second after each conversion, and during the upload) the window
// takes clicks. Whatever they do to the list, the batch sends the files that were
// selected when it started, from the folder listed then, and nothing is asked twice.
TEST_F(SendPages, BatchKeepsItsFilesWhileTheListIsRefilledOrSendIsClickedAgain) {
    h.shell.settings.FaxFileType = 1;
    h.shell.settings.FaxFileDelete = true;
    struct Case {
        const char* what;
        // Each case runs its action either at the start of the batch's first wait or once the
        // batch question has appeared and the upload is under way.
        bool atUpload;  // else in the wait after the first file's conversion
        std::function<void()> act;
    } cases[] = {
        {"refresh button", false, [&] { h.main->Batch().Btn_FolderRefresh->click(); }},
        {"another tab", false, [&] { h.main->Batch().JvTabBar->setCurrentIndex(1); }},
        {"settings saved from the menu", false,
         [&] {
             // The settings form is driven by its own Save button, which also shows the "saved"
             // box filtered out below.
             h.OnConfigShown([](TOruFaxConfigForm& f) {
                 QTest::mouseClick(Find<QPushButton>(&f, "Btn_Save"), Qt::LeftButton);
             });
             Find<QAction>(h.main.get(), "JvMM_Config")->trigger();
         }},
        {"send clicked again", false, [&] { h.main->Batch().Btn_SendFax1->click(); }},
        {"settings saved from the menu during the upload", true,
         [&] {
             h.OnConfigShown([](TOruFaxConfigForm& f) {
                 QTest::mouseClick(Find<QPushButton>(&f, "Btn_Save"), Qt::LeftButton);
             });
             Find<QAction>(h.main.get(), "JvMM_Config")->trigger();
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first file in list order yields no job: its item is the one in use when the
        // first wait ends.
        auto folder = h.dir / ("docs" + std::to_string(++n));
        WriteBytes(folder / "a.txt", K("작업 없는 문서\r\n"));
        // With a subject that names no document, the tab decides the type code: "NO" on
        // "기본", "WP" on "판매원표".
        WriteBytes(folder / "b.txt", TextJobs({"0212345670"}, 0, "안내"));
        WriteBytes(folder / "c.txt", TextJobs({"0212345671", "0212345672"}, 0, "안내"));
        // "w.txt" sits in tab 1's subfolder. The batch reads the top folder, so it never sends
        // this file.
        WriteBytes(folder / "판매원표" / "w.txt", TextJobs({"0212345673"}, 0, "안내"));
        h.shell.settings.Folder = K(folder.string());
        // The "another tab" case leaves tab 1 selected, so each case first returns to tab 0.
        h.main->Batch().JvTabBar->setCurrentIndex(0);
        h.main->Batch().Edt_Dir->setText(QString::fromStdString(folder.string()));
        h.main->Batch().GetFileList();
        ASSERT_EQ(h.main->Batch().ListBox->count(), 3);
        h.main->Batch().ListBox->selectAll();
        // The register and the sent digests are removed because every case sends the same jobs
        // again. Otherwise later cases would see them as already sent.
        std::filesystem::remove(RegisterPath(h.shell.workDir, account));
        std::filesystem::remove(SentDigestsPath(h.shell.workDir));  // each case's slips are new to it
        h.dialogs.boxes.clear();
        h.dialogs.errors.clear();
        // Clearing the hook first keeps the previous case's hook, with its references to that
        // case's entry, from running here.
        h.dialogs.onShow = nullptr;
        if (c.atUpload) {
            h.dialogs.onShow = [&](const MessageBox& b) {
                // Scheduling from the question's hook makes the action run after the question is
                // answered, during the upload.
                if (b.title == "전송확인") QTimer::singleShot(0, h.main.get(), c.act);
            };
        } else {
            QTimer::singleShot(0, h.main.get(), c.act);
        }
        h.main->Batch().Btn_SendFax1->click();
        // The hook captures this iteration's case by reference, so it is dropped before the loop
        // moves on.
        h.dialogs.onShow = nullptr;

        std::vector<MessageBox> boxes;
        for (const auto& b : h.dialogs.boxes)
            if (!(b == kSaved)) boxes.push_back(b);
        EXPECT_EQ(boxes, (std::vector<MessageBox>{kConfirmBatch, kSent}));
        EXPECT_EQ(h.dialogs.errors, std::vector<std::string>{});
        EXPECT_EQ(h.main->Fax().Label_Type->text(), "안내")
            << "a text job's subject is the document type's name on the fax page";
        std::vector<std::string> counts;
        for (const auto& line : Register()) {
            counts.push_back(Split(line, ',').at(2));
            // Every line ends in ",NO" because tab 0 was selected when the batch started, even
            // where the action switched tabs meanwhile.
            EXPECT_EQ(line.substr(line.size() - 3), ",NO")
                << "the tab of the start chooses the code: " << line;
        }
        // Counts 1 and 2 are "b.txt" and "c.txt" in conversion order. The jobless "a.txt" adds no
        // line, and no case sends a file twice or adds "w.txt".
        EXPECT_EQ(counts, (std::vector<std::string>{"1", "2"}));
        EXPECT_TRUE(TempFiles().empty());
        EXPECT_TRUE(std::filesystem::exists(folder / "a.txt")) << "yielded no job: kept";
        EXPECT_FALSE(std::filesystem::exists(folder / "b.txt")) << "sent: deleted";
        EXPECT_FALSE(std::filesystem::exists(folder / "c.txt")) << "sent: deleted";
        EXPECT_TRUE(std::filesystem::exists(folder / "판매원표" / "w.txt"));
        EXPECT_TRUE(h.main->Progress().Panel_Progress->isHidden());
        EXPECT_TRUE(h.main->Batch().Btn_SendFax1->isEnabled());
    }
    // Rejections are checked once after all cases, since they all share this test's account.
    EXPECT_EQ(Rejections(), "");
}

// A send on one single-file page waits for its upload; a send started meanwhile from
// another page (reached through the settings, say) is refused without a box.
TEST_F(SendPages, NoSecondSendWhileASingleFileUploads) {
    auto samples = h.dir / "samples";
    std::string cmd = std::string("/usr/bin/python3 ") + ORUFAX_SOURCE_DIR + "/scripts/make-samples '" +
                      samples.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto other = h.dir / "docs" / "service.txt";
    WriteBytes(other, kServiceDoc);
    // This one-job folder gives the second case something the folder page could send. Its survival
    // proves that send was refused.
    WriteBytes(h.dir / "docs" / "batch" / "b.txt", TextJobs({"0212345670"}));
    struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"the service page's send button",
         [&] {
             h.main->ShowPage(2);
             h.main->Fax().Edt_File2->setText(QString::fromStdString(other.string()));
             h.main->Fax().Btn_SendFax2->click();
         }},
        {"the folder page's send button",
         [&] {
             h.shell.settings.FaxFileType = 1;
             h.main->ShowPage(1);
             h.main->Batch().Edt_Dir->setText(QString::fromStdString((h.dir / "docs" / "batch").string()));
             h.main->Batch().GetFileList();
             h.main->Batch().ListBox->selectAll();
             h.main->Batch().Btn_SendFax1->click();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = h.dir / "copy.txt";
        // Each case starts from a fresh copy of the sample in its own spot, overwriting the
        // previous case's file.
        std::filesystem::copy_file(samples / "association" / "판매원표.txt", source,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(RegisterPath(h.shell.workDir, account));
        std::filesystem::remove(SentDigestsPath(h.shell.workDir));  // the same slip again is no repeat here
        // Page 0 with file type 0 is the single-file page whose send is held open while the other
        // send is attempted.
        h.shell.settings.FaxFileType = 0;
        h.main->ShowPage(0);
        h.main->Fax().Edt_File->setText(QString::fromStdString(source.string()));
        h.main->Fax().Edt_File2->clear();
        h.dialogs.boxes.clear();
        h.dialogs.onShow = [&](const MessageBox& b) {
            // Only the first question triggers the action. If the second send wrongly asked its
            // own question, that box would be recorded without starting the action again.
            if (b.title == "전송확인" && h.dialogs.boxes.size() == 1)
                QTimer::singleShot(0, h.main.get(), c.act);
        };
        h.main->Fax().Btn_SendFax->click();
        h.dialogs.onShow = nullptr;

        // Exactly these two boxes: the refused send shows nothing of its own, neither a question
        // nor an error.
        EXPECT_EQ(h.dialogs.boxes,
                  (std::vector<MessageBox>{
                      {"전송확인", "판매원표 발송 데이터를 전송하시겠습니까?\r\n\r\n 총 수신처 : 3 곳",
                       MsgIcon::Question, MsgButtons::OkCancel},
                      kSent}));
        EXPECT_EQ(h.dialogs.errors, std::vector<std::string>{});
        auto reg = Register();
        EXPECT_EQ(reg.size(), 1u);
        // The guard keeps substr off an empty register when the size check above has already
        // failed.
        if (!reg.empty()) {
            EXPECT_EQ(reg[0].substr(reg[0].size() - 3), ",WP");
        }
        EXPECT_TRUE(TempFiles().empty());
        // Only the page that sent is reset. The attempt from the other page left no trace in the
        // register, in Temp or on disk.
        EXPECT_EQ(h.main->Fax().Edt_File->text(), "") << "the page that sent is cleared";
        EXPECT_TRUE(h.main->Fax().Btn_SendFax->isEnabled());
        EXPECT_TRUE(std::filesystem::exists(h.dir / "docs" / "batch" / "b.txt"));
    }
}
