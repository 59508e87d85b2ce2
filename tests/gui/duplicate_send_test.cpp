// The same slip sent twice from the real fax pages and the folder page, against the running
// sandbox: the question before the page's own one, its exact text with the earlier send's
// time and name, No as the answer Enter gives, No sending nothing, and a batch that passes
// over the repeated file only while the rest go on.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <ctime>

#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/submit/qt_batch_page.h"
#include "client/submit/qt_fax_page.h"
#include "platform/endpoints.h"
#include "tests/gui/sandbox_control.h"
#include "tests/gui/shell_harness.h"
#include "tests/support/sandbox_process.h"

using namespace orufax;
using namespace orufax::test;
using namespace std::chrono;

namespace {

// Each test takes a sandbox account of its own, so one test's sends never show in another's
// Submitted list or register. Three tests use three of the six accounts.
constexpr int kAccounts = 6;

std::string AccountName(int n) { return "dup0" + std::to_string(n); }

// 2015-10-16 14:30:25 in Seoul.
const sys_seconds kFirstSend = sys_days{2015y / October / 16} + 5h + 30min + 25s;

const MessageBox kSent{"전송 완료", "전송이 완료되었습니다.", MsgIcon::None, MsgButtons::Ok};
const MessageBox kConfirmBatch{"전송확인", "선택한 데이터를 전송하시겠습니까?", MsgIcon::Question,
                               MsgButtons::OkCancel};
const MessageBox kConfirmService{"전송확인",
                                 "판매원표 발송 데이터를 전송하시겠습니까?\r\n\r\n 총 수신처 : 2 곳",
                                 MsgIcon::Question, MsgButtons::OkCancel};

// The box the page must show for a repeated document: the file name in the title, and the earlier
// send's hh:mm and submitted name in the text. secondIsDefault makes No the default, and the sends
// below with no answer queued take that default.
MessageBox AskDuplicate(const std::string& document, const char* hhmm, const std::string& earlierName) {
    MessageBox box{"중복 전송 확인 - " + document,
                   std::string("같은 내용의 팩스를 ") + hhmm + "에 이미 보냈습니다(" + earlierName +
                       "). 다시 보내시겠습니까?",
                   MsgIcon::Question, MsgButtons::YesNo};
    box.secondIsDefault = true;
    return box;
}

// Two form_jonghap blocks to two different numbers, which is why kConfirmService counts two
// destinations.
const std::string kServiceDoc =
    "form_jonghap,0212345670,ABC\r\n\"x\",\"1,000\"\r\n<nnnn>\r\n"
    "form_jonghap,0311234566,DEF\r\n\"y\",\"2,000\"\r\n<nnnn>\r\n";

class DuplicateSend : public ::testing::Test {
protected:
    // One sandbox serves the whole suite, started with every account and the same password.
    // TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        std::vector<std::string> args;
        for (int n = 1; n <= kAccounts; ++n)
            args.insert(args.end(), {"--account", AccountName(n) + ":demo1234"});
        sandbox = new SandboxProcess(args);
    }
    static void TearDownTestSuite() {
        delete sandbox;
        sandbox = nullptr;
    }

    void SetUp() override {
        ASSERT_LT(lastAccount, kAccounts) << "more tests than sandbox accounts";
        // The ASSERT above ends SetUp before an account name past the sandbox's list is made.
        account = AccountName(++lastAccount);
        // The question tells the hour in the machine's time: Seoul's here.
        if (const char* tz = std::getenv("TZ")) savedTz = tz;
        ::setenv("TZ", "KST-9", 1);
        ::tzset();
        net::UseEndpointsFile(sandbox->endpoints_file());
        h.Create();
        // The page reads time from the fixture's now, so a test moves the clock by assigning now.
        // Each test starts again at kFirstSend because the fixture is built anew.
        h.main->Sending().SetDuplicateClock([this] { return now; });
        Settings& s = h.shell.settings;
        s.ID = account;
        s.PW = "demo1234";
        s.FaxFileEXT = "*.txt";
        std::filesystem::create_directories(h.shell.workDir / "Temp");
        std::filesystem::create_directories(h.shell.workDir / "Report");
        // Writing DestInfo.ini empty leaves the destination directory of every test empty at its
        // start.
        WriteBytes(h.shell.workDir / "Report" / "DestInfo.ini", "");
    }
    void TearDown() override {
        // Restoring the earlier TZ, or removing it if there was none, keeps the KST-9 setting from
        // reaching later tests.
        if (savedTz)
            ::setenv("TZ", savedTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    // The names of this account's files that the sandbox took, in order.
    std::vector<std::string> Submitted() {
        std::vector<std::string> names;
        // The sandbox lists every account's submissions, so only this account's file names are
        // kept, in the sandbox's order.
        for (const auto& e :
             QJsonDocument::fromJson(QByteArray::fromStdString(SandboxControl(*sandbox, "/submissions")))
                 .array())
            if (e.toObject()["account"].toString().toStdString() == account)
                names.push_back(e.toObject()["file"].toString().toStdString());
        return names;
    }
    std::vector<std::string> Register() {
        auto path = RegisterPath(h.shell.workDir, account);
        // Before the first send no register file exists, which counts as no lines.
        return std::filesystem::exists(path) ? ReadLineFile(path) : std::vector<std::string>{};
    }
    std::vector<std::string> TempFiles() {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(h.shell.workDir / "Temp"))
            names.push_back(e.path().filename().string());
        return names;
    }
    std::string TextJob(const char* fax) {
        // fax + 1 drops the leading 0, so "0212345670" becomes "TO:FAX/82212345670".
        return JoinLines({".START", "SERVICE:FAX", std::string("TO:FAX/82") + (fax + 1),
                          "TEXT:", K("안녕하세요"), ".END"});
    }

    static SandboxProcess* sandbox;
    static int lastAccount;
    std::string account;
    std::optional<std::string> savedTz;
    sys_seconds now = kFirstSend;
    ShellHarness h;
};

SandboxProcess* DuplicateSend::sandbox = nullptr;
int DuplicateSend::lastAccount = 0;

}  // namespace

TEST_F(DuplicateSend, TheFaxPageAsksBeforeItsOwnQuestionAndNoSendsNothing) {
    const auto source = h.dir / "docs" / "service.txt";
    WriteBytes(source, kServiceDoc);
    h.main->ShowPage(2);
    auto pick = [&] {
        h.main->Fax().Edt_File2->setText(QString::fromStdString(source.string()));
        h.main->Fax().Memo2->setPlainText("preview");
    };
    pick();
    h.main->Fax().Btn_SendFax2->click();
    ASSERT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{kConfirmService, kSent}))
        << (h.dialogs.errors.empty() ? "" : h.dialogs.errors[0]);
    ASSERT_EQ(Submitted().size(), 1u);
    // The sandbox's name for the first submission is the one the duplicate question must cite.
    const std::string first = Submitted()[0];

    // Ten minutes later the same document again: asked first, and Enter (No) sends nothing.
    now = kFirstSend + 10min;
    pick();
    h.dialogs.boxes.clear();
    h.main->Fax().Btn_SendFax2->click();
    // The question gives 14:30, the earlier send's time, not now's 14:40.
    EXPECT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{AskDuplicate("service.txt", "14:30", first)}));
    EXPECT_EQ(Submitted().size(), 1u);
    EXPECT_EQ(Register().size(), 1u);
    EXPECT_TRUE(TempFiles().empty()) << "the submission file of the refused send is removed";
    EXPECT_EQ(h.main->Fax().Edt_File2->text().toStdString(), source.string()) << "the page is left as it was";
    EXPECT_EQ(h.main->Fax().Memo2->toPlainText(), "preview");
    EXPECT_TRUE(h.main->Fax().Btn_SendFax2->isEnabled());

    // Yes goes on to the page's own question and sends.
    h.dialogs.boxes.clear();
    // Only the first box gets the queued Yes; the page's own question and the completion box
    // follow as in the first send.
    h.dialogs.answers = {MsgResult::Yes};
    h.main->Fax().Btn_SendFax2->click();
    EXPECT_EQ(h.dialogs.boxes,
              (std::vector<MessageBox>{AskDuplicate("service.txt", "14:30", first), kConfirmService, kSent}));
    ASSERT_EQ(Submitted().size(), 2u);
    EXPECT_EQ(Register().size(), 2u);

    // A day and a second after the last send nothing is asked.
    now = kFirstSend + 10min + 24h + 1s;
    pick();
    h.dialogs.boxes.clear();
    h.main->Fax().Btn_SendFax2->click();
    EXPECT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{kConfirmService, kSent}));
    EXPECT_EQ(Submitted().size(), 3u);
}

TEST_F(DuplicateSend, ABatchPassesOverTheRepeatedFileOnlyAndTheRestGoOn) {
    // FaxFileDelete makes a sent document disappear from the folder, which is how the checks below
    // tell sent files from passed-over ones.
    h.shell.settings.FaxFileType = 1;
    h.shell.settings.FaxFileDelete = true;
    const auto folder = h.dir / "docs";
    WriteBytes(folder / "a.txt", TextJob("0212345670"));
    WriteBytes(folder / "b.txt", TextJob("0212345671"));
    WriteBytes(folder / "c.txt", TextJob("0212345672"));
    h.shell.settings.Folder = folder.string();
    h.main->ShowPage(1);
    BatchPage& page = h.main->Batch();
    page.Edt_Dir->setText(QString::fromStdString(folder.string()));
    page.GetFileList();
    ASSERT_EQ(page.ListBox->count(), 3);
    page.ListBox->item(0)->setSelected(true);  // a.txt alone
    page.Btn_SendFax1->click();
    ASSERT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{kConfirmBatch, kSent}))
        << (h.dialogs.errors.empty() ? "" : h.dialogs.errors[0]);
    ASSERT_EQ(Submitted().size(), 1u);
    const std::string first = Submitted()[0];
    EXPECT_FALSE(std::filesystem::exists(folder / "a.txt"));

    // The business program writes the same slip again; all three go in one batch, at 16:05.
    now = kFirstSend + 1h + 35min;
    WriteBytes(folder / "a.txt", TextJob("0212345670"));
    page.GetFileList();
    page.ListBox->selectAll();
    h.dialogs.boxes.clear();
    page.Btn_SendFax1->click();
    EXPECT_EQ(h.dialogs.boxes,
              (std::vector<MessageBox>{AskDuplicate("a.txt", "14:30", first), kConfirmBatch, kSent}));
    const auto submitted = Submitted();
    // Three in all: the first a.txt, then b.txt and c.txt. The repeated a.txt added none.
    ASSERT_EQ(submitted.size(), 3u) << "b and c went, a did not";
    EXPECT_EQ(Register().size(), 3u);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "a.txt")) << "passed over: its document stays, not sent";
    EXPECT_FALSE(std::filesystem::exists(folder / "b.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "c.txt"));
    // b.txt and c.txt were deleted after sending, so a refreshed list holds only the passed-over
    // a.txt.
    ASSERT_EQ(page.ListBox->count(), 1);
    EXPECT_EQ(page.ListBox->item(0)->text(), "a.txt");

    // A batch of nothing but a repeated slip: the question, then nothing at all.
    page.ListBox->selectAll();
    h.dialogs.boxes.clear();
    page.Btn_SendFax1->click();
    // With a.txt refused, nothing is left to send, so the batch's own confirmation is never shown.
    EXPECT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{AskDuplicate("a.txt", "14:30", first)}));
    EXPECT_EQ(Submitted().size(), 3u);
    EXPECT_TRUE(TempFiles().empty());
    // After a refused batch the button and list stay enabled and the progress panel stays hidden,
    // so the page can be used again.
    EXPECT_TRUE(page.Btn_SendFax1->isEnabled());
    EXPECT_TRUE(page.ListBox->isEnabled());
    EXPECT_TRUE(h.main->Progress().Panel_Progress->isHidden());
}

TEST_F(DuplicateSend, ARecordThatCannotBeReadIsToldAndTheSendGoesOn) {
    // A folder where the record file should be: it can be neither read nor written.
    std::filesystem::create_directories(SentDigestsPath(h.shell.workDir));
    const auto source = h.dir / "docs" / "service.txt";
    WriteBytes(source, kServiceDoc);
    h.main->ShowPage(2);
    h.main->Fax().Edt_File2->setText(QString::fromStdString(source.string()));
    h.main->Fax().Btn_SendFax2->click();
    // The warning comes first, then the page's own confirmation and the completion box: a record
    // that cannot be read does not stop the send.
    ASSERT_EQ(h.dialogs.boxes.size(), 3u);
    const MessageBox& told = h.dialogs.boxes[0];
    EXPECT_EQ(told.title, "중복 전송 확인");
    EXPECT_EQ(told.icon, MsgIcon::Warning);
    EXPECT_EQ(told.buttons, MsgButtons::Ok);
    const std::string sentence =
        "같은 내용의 팩스를 이미 보냈는지 확인하지 못했습니다. 확인 없이 계속합니다.\r\n";
    // Only the opening sentence is compared exactly; the rest of the text must name the record
    // file.
    EXPECT_EQ(told.text.substr(0, sentence.size()), sentence);
    EXPECT_NE(told.text.find("SentDigests.lst"), std::string::npos) << told.text;
    EXPECT_EQ(h.dialogs.boxes[1], kConfirmService);
    EXPECT_EQ(h.dialogs.boxes[2], kSent);
    EXPECT_EQ(Submitted().size(), 1u);
    EXPECT_EQ(Register().size(), 1u);
    EXPECT_TRUE(TempFiles().empty());
}
