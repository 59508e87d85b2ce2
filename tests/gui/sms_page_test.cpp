// The SMS page, the reply-number window and the SMS report window against the running
// sandbox: the file choice and its preview, every box of a send, the exact request that
// reached the gateway, gateway faults, a second click during an upload, the reply-number
// list with each answer of the linkage host, the pick, and the two browser addresses.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include "client/core/codec.h"
#include "client/core/local_clock.h"
#include "client/core/textrules.h"
#include "client/sms/callback_window.h"
#include "client/sms/qt_sms_page.h"
#include "client/sms/sms_rules.h"
#include "platform/endpoints.h"
#include "platform/http_client.h"
#include "tests/gui/pixels.h"
#include "tests/gui/sandbox_control.h"
#include "tests/gui/shell_harness.h"
#include "tests/support/sandbox_process.h"

using namespace orufax;
using namespace orufax::test;

namespace {

// Three tab-separated lines. The first has an empty field between name and number. The third has a
// nine-digit number, which the preview tests expect to be left out. The first two numbers share
// the same digits, one written with dashes and one without.
const std::string kGood =
    K("홍길동\t\t010-123-0000\t안녕하세요\r\n"
      "방학동\t0101230000\t화창한 날씨입니다.\r\n"
      "짧은번호\t010123000\t미리보기에는 없음\r\n");

// Asked first on every send that passes the field checks; Cancel stops the send before anything is
// read or sent.
const MessageBox kConfirm{"전송확인", "문자 메세지를 발송하시겠습니까?", MsgIcon::Question,
                          MsgButtons::OkCancel};
// On a transport fault this box appears twice, after a detail box; on a refused login it appears
// once.
const MessageBox kSendFailed{"전송오류", "전송중 오류가 발생하였습니다.", MsgIcon::Warning, MsgButtons::Ok};
// Shown only after the gateway accepted the batch.
const MessageBox kSent{"전송성공", "전송되었습니다.", MsgIcon::None, MsgButtons::Ok};
// kGood: three recipients, three short messages.
const MessageBox kSummaryQuestion{"문자 발송 확인", "3명에게 보냅니다 (단문 3건, 장문 0건). 보내시겠습니까?",
                                  MsgIcon::Question, MsgButtons::YesNo};

// Fixture for every test: one sandbox process serves the whole suite, while each test gets a fresh
// shell harness, reply-number window and settings. Because the sandbox outlives single tests,
// tests count gateway batches before and after an action rather than expecting absolute numbers.
class SmsPageTest : public ::testing::Test {
protected:
    // Creating the sandbox process once keeps the suite from starting it per test.
    static void SetUpTestSuite() { sandbox = new SandboxProcess(); }
    static void TearDownTestSuite() {
        delete sandbox;
        sandbox = nullptr;
    }

    // Knobs are reset first so faults set by an earlier test cannot leak into this one. The
    // endpoints file is chosen before the harness is created.
    void SetUp() override {
        Control("/knobs/reset", "x=1");
        net::UseEndpointsFile(sandbox->endpoints_file());
        h.Create();
        callBack = std::make_unique<TOruFaxCallBackForm>(h.shell, h.main.get());
        page = &h.main->Sms();
        // The page is handed a getter rather than the window itself; the fixture keeps ownership
        // through callBack.
        page->SetCallBackForm([this] { return callBack.get(); });
        // A fixed date makes the Subject part of the upload predictable: the send test expects it
        // to begin with 2015-10-16.
        page->SetClock([] {
            using namespace std::chrono;
            return year_month_day{2015y / October / 16d};
        });
        // Both credential pairs hold the same values, so these tests do not tell which pair a
        // request carries.
        h.shell.settings.ID = "demo";
        h.shell.settings.PW = "demo1234";
        h.shell.settings.SMSID = "demo";
        h.shell.settings.SMSPW = "demo1234";
        // Expected back as the start folder of the file dialog.
        h.shell.settings.SMSFolder = K("/srv/문자");
        // With this on, a successful send removes the chosen file; every failure path keeps it.
        h.shell.settings.FaxFileDelete = true;
        // Entered with dashes; the upload's CallBack part carries the digits only, 0212345678.
        h.main->Sms().Edt_SMS_CallBack->setText("02-1234-5678");
        h.main->ShowPage(3);
        h.main->show();
    }

    // The reply-number window goes first (a child of the main window, which the harness
    // destroys with the settings window).
    void TearDown() override { callBack.reset(); }

    // Calls a control path of the sandbox and returns the reply body.
    std::string Control(const std::string& path, const std::string& form = {}) {
        return SandboxControl(*sandbox, path, form);
    }
    // A knob stays set until the next /knobs/reset, which SetUp and the fault loop issue.
    void Knob(const std::string& name, const std::string& value) { Control("/knobs", name + "=" + value); }
    // Counts raw occurrences of the quoted key in the listing rather than parsing it. For example,
    // a listing with two batch entries gives 2.
    std::size_t Batches() {
        const std::string list = Control("/sms");
        std::size_t n = 0;
        for (std::size_t at = list.find("\"batch\""); at != std::string::npos;
             at = list.find("\"batch\"", at + 1))
            ++n;
        return n;
    }

    // Writes an SMS file and chooses it on the page.
    std::filesystem::path Choose(const std::string& bytes, const std::string& name = "문자.txt") {
        // The answer is queued before the click, so the page's file dialog returns this path.
        auto path = h.dir / name;
        WriteBytes(path, bytes);
        h.dialogs.fileAnswers.push_back(path.string());
        page->Btn_SelectSMSFileClick();
        return path;
    }

    // Shows the reply-number window and waits for its fetch.
    void FetchCallbacks() {
        // Showing the window starts the fetch. The loop then polls for up to about 15 seconds
        // (1500 waits of 10 ms), and the assertion fails the test if the fetch never ends.
        callBack->show();
        QTest::qWait(20);
        for (int i = 0; i < 1500 && callBack->Fetching(); ++i) QTest::qWait(10);
        ASSERT_FALSE(callBack->Fetching());
    }
    // Reads column 0 of every row, so empty rows come back as empty strings.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (int r = 0; r < callBack->CallBack_List->rowCount(); ++r)
            out.push_back(callBack->CallBack_List->item(r, 0)->text().toStdString());
        return out;
    }
    // Uses the real local date, not the page's fixed clock. The name has a four-digit year and
    // two-digit month and day. A missing log reads as empty, so callers can take substrings by an
    // earlier length.
    std::string TodaysLog() {
        using namespace std::chrono;
        auto day = year_month_day{floor<days>(LocalNow())};
        char name[40];
        std::snprintf(name, sizeof name, "Logs/callback_%04d%02u%02u.txt", static_cast<int>(day.year()),
                      static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
        auto p = h.shell.workDir / name;
        return std::filesystem::exists(p) ? ReadBytes(p) : std::string();
    }

    static SandboxProcess* sandbox;
    ShellHarness h;
    std::unique_ptr<TOruFaxCallBackForm> callBack;
    SmsPage* page = nullptr;
};

SandboxProcess* SmsPageTest::sandbox = nullptr;

// The preview keeps only usable lines, joined with bare line feeds. The short-number third line of
// kGood is absent.
TEST_F(SmsPageTest, ChoosingAFitFileShowsItsUsableLines) {
    Choose(kGood);
    ASSERT_EQ(h.dialogs.filePicks.size(), 1u);
    EXPECT_EQ(h.dialogs.filePicks[0].startFolder, "/srv/문자");
    EXPECT_EQ(h.dialogs.filePicks[0].filterName, "문자전송파일");
    EXPECT_EQ(h.dialogs.filePicks[0].filterPattern, "*.txt");
    EXPECT_TRUE(h.dialogs.boxes.empty());
    EXPECT_EQ(h.main->Sms().Edt_SelectFileName->text().toStdString(), (h.dir / "문자.txt").string());
    EXPECT_EQ(h.main->Sms().Memo_PreView->toPlainText().toStdString(),
              "홍길동\t\t010-123-0000\t안녕하세요\n방학동\t0101230000\t화창한 날씨입니다.");
    // A cancelled dialog changes nothing.
    page->Btn_SelectSMSFileClick();
    EXPECT_EQ(h.main->Sms().Edt_SelectFileName->text().toStdString(), (h.dir / "문자.txt").string());
    EXPECT_FALSE(h.main->Sms().Memo_PreView->toPlainText().isEmpty());
    // Screenshots are taken only when the environment variable names a folder.
    if (const char* dir = std::getenv("ORUFAX_SCREENSHOT_DIR"))
        h.main->grab().save(QString::fromStdString(std::string(dir) + "/sms_page.png"));
    // A second choice replaces the first preview.
    Choose(K("김\t010-9999-8888\t두번째\r"), "second.txt");
    EXPECT_EQ(h.main->Sms().Memo_PreView->toPlainText().toStdString(), "김\t010-9999-8888\t두번째");
}

// kGood plus a blank line and a two-field line makes the file unfit.
TEST_F(SmsPageTest, AnUnfitFileIsRefusedWithTheExampleAndTheFieldsCleared) {
    const auto path = Choose(kGood + "\r\n" + K("이름\t01012345678\r\n"));
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0].title, "전송파일오류");
    EXPECT_EQ(h.dialogs.boxes[0].icon, MsgIcon::Information);
    // Checking the prefix in bytes first gives a narrower failure message if only the opening
    // differs.
    EXPECT_EQ(h.dialogs.boxes[0].text.substr(0, 43), "SMS 전송용 파일이 아닙니다.\r\nSMS ");
    EXPECT_EQ(h.dialogs.boxes[0].text,
              "SMS 전송용 파일이 아닙니다.\r\n"
              "SMS 전송용파일은 아래의 예제와 같이 탭으로 분리 작성되어야 합니다.\r\n\r\n\r\n"
              "예) 이름   <탭>   휴대폰번호   <탭>   보낼내용\r\n\r\n"
              "    홍길동          010-123-0000        안녕하세요\r\n"
              "    방학동          010-000-1234        화창한 날씨입니다.");
    // Both fields are emptied, but the file itself is left byte for byte.
    EXPECT_TRUE(h.main->Sms().Edt_SelectFileName->text().isEmpty());
    EXPECT_TRUE(h.main->Sms().Memo_PreView->toPlainText().isEmpty());
    EXPECT_EQ(ReadBytes(path), kGood + "\r\n" + K("이름\t01012345678\r\n"));
    // A folder in place of a file is unreadable at choice time: silent, the path stays.
    std::filesystem::create_directories(h.dir / "folder.txt");
    h.dialogs.fileAnswers.push_back((h.dir / "folder.txt").string());
    page->Btn_SelectSMSFileClick();
    EXPECT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.main->Sms().Edt_SelectFileName->text().toStdString(), (h.dir / "folder.txt").string());
    EXPECT_TRUE(h.main->Sms().Memo_PreView->toPlainText().isEmpty());
}

TEST_F(SmsPageTest, ASendDeliversTheSixPartsAsTheGatewayReadsThem) {
    // A name with a space and Korean text, so that both the GroupName part and the filename
    // attribute are checked with it.
    const auto path = Choose(kGood, "고객 명단.txt");
    const std::size_t before = Batches();
    page->Btn_SendSMSClick();
    EXPECT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{kConfirm, kSummaryQuestion, kSent}));
    EXPECT_FALSE(std::filesystem::exists(path));  // FaxFileDelete is on
    EXPECT_TRUE(h.main->Sms().Edt_SelectFileName->text().isEmpty());
    EXPECT_TRUE(h.main->Sms().Memo_PreView->toPlainText().isEmpty());
    // Exactly one new batch per accepted send.
    ASSERT_EQ(Batches(), before + 1);

    // Batch ids are S followed by six digits. With before equal to 41 the id is S000042, seven
    // characters plus the terminator, hence 8.
    char batch[8];
    std::snprintf(batch, sizeof batch, "S%06zu", before + 1);
    const std::string body = Control(std::string("/sms/") + batch + "/request.bin");
    const std::string meta = Control(std::string("/sms/") + batch);
    // The boundary is read from the stored metadata. It starts 9 characters after the match (the
    // length of boundary=) and runs to the next double quote.
    const auto at = meta.find("boundary=");
    ASSERT_NE(at, std::string::npos) << meta;
    const std::string boundary = meta.substr(at + 9, meta.find('"', at) - at - 9);
    // At least 16 characters and absent from the file's bytes, so the file content cannot end the
    // part early.
    ASSERT_GE(boundary.size(), 16u);
    EXPECT_EQ(kGood.find(boundary), std::string::npos);
    const std::string d = "--" + boundary + "\r\n";
    // Six parts in this order: UserID, UserPW, CallBack as digits only, Subject built from the
    // fixed date, GroupName as the bare file name, and DataFile with the full path and the file's
    // raw bytes.
    const std::string expected =
        d + "Content-Disposition: form-data; name=\"UserID\"\r\n\r\ndemo\r\n" + d +
        "Content-Disposition: form-data; name=\"UserPW\"\r\n\r\ndemo1234\r\n" + d +
        "Content-Disposition: form-data; name=\"CallBack\"\r\n\r\n0212345678\r\n" + d +
        "Content-Disposition: form-data; name=\"Subject\"\r\n\r\n" + K("2015-10-16 문자발송") + "\r\n" + d +
        "Content-Disposition: form-data; name=\"GroupName\"\r\n\r\n" + K("고객 명단.txt") + "\r\n" + d +
        "Content-Disposition: form-data; name=\"DataFile\"; filename=\"" + K(path.string()) +
        "\"\r\nContent-Type: text/plan\r\n\r\n" + kGood + "\r\n--" + boundary + "--\r\n";
    // Compared byte for byte, so any change in order, spacing or line ends fails here.
    EXPECT_EQ(body, expected);
}

TEST_F(SmsPageTest, ChecksBeforeTheQuestion) {
    const auto path = Choose(kGood);
    // Seven digits are refused as no reply number, while 02-1234 passes on to the file checks.
    h.main->Sms().Edt_SMS_CallBack->setText("02-123");
    page->Btn_SendSMSClick();
    h.main->Sms().Edt_SMS_CallBack->setText("02-1234");
    h.main->Sms().Edt_SelectFileName->setText(QString::fromStdString((h.dir / "gone.txt").string()));
    page->Btn_SendSMSClick();
    h.main->Sms().Edt_SelectFileName->setText(QString());
    page->Btn_SendSMSClick();
    h.main->Sms().Edt_SelectFileName->setText(QString::fromStdString(h.dir.path().string()));
    page->Btn_SendSMSClick();
    const MessageBox noCallBack{"회신번호 없음", "환경설정에서 회신번호를 입력해 주세요.",
                                MsgIcon::Information, MsgButtons::Ok};
    const MessageBox noFile{"전송파일 없음", "전송할 파일을 선택해주세요.", MsgIcon::Information,
                            MsgButtons::Ok};
    // A missing file, an empty field and a folder each give the same box. None of these cases
    // reaches the confirm question.
    EXPECT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{noCallBack, noFile, noFile, noFile}));

    // Cancel at the question: nothing sent, nothing cleared.
    h.dialogs.boxes.clear();
    h.main->Sms().Edt_SelectFileName->setText(QString::fromStdString(path.string()));
    const std::size_t before = Batches();
    // The queued Cancel answers the confirm question.
    h.dialogs.answers = {MsgResult::Cancel};
    page->Btn_SendSMSClick();
    EXPECT_EQ(h.dialogs.boxes, std::vector<MessageBox>{kConfirm});
    EXPECT_EQ(Batches(), before);
    EXPECT_FALSE(h.main->Sms().Edt_SelectFileName->text().isEmpty());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(SmsPageTest, GatewayFaultsKeepTheFile) {
    // The transport flag selects which box sequence a case must produce.
    struct Case {
        const char* what;
        std::string knob, value;
        bool transport;
    };
    for (const Case& c : {Case{"refused login: an answer without the marker", "refuse_login", "sms", false},
                          Case{"error status", "http_status.sms", "500", true},
                          Case{"dropped connection", "drop_after.sms", "5", true}}) {
        SCOPED_TRACE(c.what);
        // Each case resets knobs so that only its own fault is active.
        Control("/knobs/reset", "x=1");
        Knob(c.knob, c.value);
        h.dialogs.boxes.clear();
        // The file is chosen again every time because a failed send empties the file field.
        const auto path = Choose(kGood);
        page->Btn_SendSMSClick();
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(ReadBytes(path), kGood);
        EXPECT_TRUE(h.main->Sms().Edt_SelectFileName->text().isEmpty());
        if (c.transport) {
            // Transport faults give confirm, summary question, a detail box, then two failure
            // boxes.
            ASSERT_EQ(h.dialogs.boxes.size(), 5u);
            EXPECT_EQ(h.dialogs.boxes[1], kSummaryQuestion);
            EXPECT_EQ(h.dialogs.boxes[2].icon, MsgIcon::None);
            // The detail box names the gateway path but must not show the password.
            EXPECT_EQ(h.dialogs.boxes[2].text.find("demo1234"), std::string::npos) << h.dialogs.boxes[2].text;
            EXPECT_NE(h.dialogs.boxes[2].text.find("/Linkage/SMS/Send_SMS_DataFile.php"), std::string::npos);
            EXPECT_EQ(h.dialogs.boxes[3], kSendFailed);
            EXPECT_EQ(h.dialogs.boxes[4], kSendFailed);
        } else {
            EXPECT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{kConfirm, kSummaryQuestion, kSendFailed}));
        }
    }
}

// Only the confirm question comes before the failure. The file is read after confirmation but
// before the summary question, which counts the bytes being sent.
TEST_F(SmsPageTest, AFileUnreadableAtUploadSendsNoRequestAndKeepsThePage) {
    const auto path = Choose(kGood);
    const QString preview = h.main->Sms().Memo_PreView->toPlainText();
    // A file that exists but fails to read (as a locked one would): reading this one
    // gives an input/output error, even to root.
    std::filesystem::remove(path);
    // The symlink keeps the path existing, so the earlier existence check passes and only the read
    // fails.
    std::filesystem::create_symlink("/proc/self/mem", path);
    const std::size_t before = Batches();
    page->Btn_SendSMSClick();
    EXPECT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{kConfirm, kSendFailed}));
    // The error log names the unreadable path. Unlike gateway faults, both page fields survive
    // here.
    ASSERT_EQ(h.dialogs.errors.size(), 1u);
    EXPECT_NE(h.dialogs.errors[0].find(path.string()), std::string::npos) << h.dialogs.errors[0];
    EXPECT_EQ(Batches(), before);
    EXPECT_EQ(h.main->Sms().Edt_SelectFileName->text().toStdString(), path.string());
    EXPECT_EQ(h.main->Sms().Memo_PreView->toPlainText(), preview);
}

TEST_F(SmsPageTest, ASecondClickDuringTheUploadSendsNothing) {
    Choose(kGood);
    const std::size_t before = Batches();
    // The sandbox holds the request back, so the first click is still inside its send when the
    // timer fires.
    Knob("stall_before.sms", "1");
    int clicks = 0;
    // The timer can run because the send keeps the event loop turning during the upload. The
    // re-entrant click must add no box and no batch.
    QTimer::singleShot(300, h.main.get(), [&] {
        ++clicks;
        EXPECT_TRUE(page->Sending());
        page->Btn_SendSMSClick();
    });
    page->Btn_SendSMSClick();
    // Proves the timer fired before the first click returned.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{kConfirm, kSummaryQuestion, kSent}));
    EXPECT_EQ(Batches(), before + 1);
}

TEST_F(SmsPageTest, ReplyNumberWindowListsAndStoresThePick) {
    EXPECT_EQ(callBack->windowTitle(), "회신번호");
    EXPECT_EQ(callBack->CallBack_List->columnCount(), 1);
    EXPECT_EQ(callBack->CallBack_List->horizontalHeaderItem(0)->text(), "회신번호");
    Knob("linkage_answer", "ok");
    // Four body lines: dashless digits, an empty line, a spaced mobile number and a three-digit
    // value.
    Control("/knobs", "linkage_body=0212345678\r\n\r\n010 1234 5678\r\n123\r\n");
    FetchCallbacks();
    // Lines become rows in order. Phone numbers gain dashes, the empty line stays an empty row,
    // and 123 stays as written.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"02-1234-5678", "", "010-1234-5678", "123"}));
    EXPECT_TRUE(h.dialogs.boxes.empty());
    // The header row is there once the window is, and the rows start below it.
    const QHeaderView* header = callBack->CallBack_List->horizontalHeader();
    EXPECT_TRUE(header->isVisible());
    // The header must be taller than a text line and sit above the first row.
    EXPECT_GT(header->height(), callBack->CallBack_List->fontMetrics().height());
    EXPECT_GT(callBack->CallBack_List->viewport()->geometry().top(), header->geometry().bottom());
    if (const char* dir = std::getenv("ORUFAX_SCREENSHOT_DIR"))
        callBack->grab().save(QString::fromStdString(std::string(dir) + "/callback_window.png"));

    // Click rows count the header as row 0, so cell (3,0) below names the third entry,
    // 010-1234-5678.
    callBack->CallBack_ListClickCell(0, 0);  // the header row
    EXPECT_TRUE(h.dialogs.boxes.empty());
    // The first question gets No: the window stays and nothing is stored. The second question gets
    // no queued answer, and the pick goes through.
    h.dialogs.answers = {MsgResult::No};
    callBack->CallBack_ListClickCell(3, 0);
    EXPECT_TRUE(callBack->isVisible());
    EXPECT_EQ(h.shell.settings.SMSCallBack, "");
    callBack->CallBack_ListClickCell(3, 0);
    EXPECT_FALSE(callBack->isVisible());
    MessageBox question{"확인", "010-1234-5678 를 회신번호로 사용하시겠습니까?", MsgIcon::Information,
                        MsgButtons::YesNo};
    // Both questions are raised as topmost.
    question.topmost = true;
    EXPECT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{question, question}));
    EXPECT_EQ(h.shell.settings.SMSCallBack, "010-1234-5678");
    // The pick is also written to the settings store file.
    EXPECT_NE(ReadBytes(h.storePath).find("\"SOLVANE SMS CallBack\"=\"010-1234-5678\""), std::string::npos);

    // "불러오기": modal; the field follows the pick, or stays when the window is closed.
    Knob("linkage_answer", "");
    QTimer closer;
    closer.setInterval(20);
    // Every 20 ms, once the modal window is shown, done fetching and has two rows, row 1 (the
    // first entry) is picked. Btn_CallBack_ListClick blocks until that happens.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (callBack->isVisible() && !callBack->Fetching() && callBack->CallBack_List->rowCount() == 2)
            callBack->CallBack_ListClickCell(1, 0);
    });
    closer.start();
    page->Btn_CallBack_ListClick();
    closer.stop();
    EXPECT_EQ(h.main->Sms().Edt_SMS_CallBack->text(), "02-1234-5678");
    // Closing the window without a pick leaves the field as it was.
    QTimer::singleShot(300, callBack.get(), [&] { callBack->reject(); });
    page->Btn_CallBack_ListClick();
    EXPECT_EQ(h.main->Sms().Edt_SMS_CallBack->text(), "02-1234-5678");
}

TEST_F(SmsPageTest, ReplyNumberFailuresAreLoggedAndShown) {
    const MessageBox serviceError{"접속 오류", "회신번호 조회 중 오류가 발생하였습니다.", MsgIcon::None,
                                  MsgButtons::Ok};
    const MessageBox connectionError{"인터넷 연결 오류",
                                     "정보를 읽어오는 중 인터넷 연결에 문제가 발생하였습니다.", MsgIcon::None,
                                     MsgButtons::Ok};
    const std::string logBefore = TodaysLog();
    // An answer with no entries shows no rows and no box.
    Knob("linkage_answer", "none");
    FetchCallbacks();
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(h.dialogs.boxes.empty());
    callBack->hide();

    Knob("linkage_answer", "error");
    Knob("linkage_error", "account locked");
    FetchCallbacks();
    callBack->hide();
    Knob("linkage_answer", "bare");
    FetchCallbacks();
    callBack->hide();
    Knob("linkage_answer", "fail");
    FetchCallbacks();
    callBack->hide();
    EXPECT_TRUE(Rows().empty());
    // The error and bare answers each give the service box; a failed connection gives the
    // connection box.
    EXPECT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{serviceError, serviceError, connectionError}));

    // Skipping the earlier log's length keeps only lines written by this test.
    const std::string log = TodaysLog().substr(logBefore.size());
    const auto lines = SplitLines(log);
    ASSERT_EQ(lines.size(), 3u) << log;
    // The first 19 characters of each line are skipped. The error text follows the marker, and the
    // bare answer leaves it empty.
    EXPECT_EQ(lines[0].substr(19), " : Exception1 ==> account locked");
    EXPECT_EQ(lines[1].substr(19), " : Exception1 ==> ");
    // Only the marker is compared for the connection failure; the rest of that line is not
    // checked.
    EXPECT_EQ(lines[2].substr(19, 17), " : Exception2==> ");
    // Log lines end with a carriage return and line feed.
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

TEST_F(SmsPageTest, LoginCheckAndReportAddresses) {
    const std::string gw = sandbox->Value("SmsGatewayHost");
    page->Btn_CallBack_AuthClick();
    QWebEngineView* view = h.main->findChild<QWebEngineView*>("WebBrowser1");
    ASSERT_NE(view, nullptr);
    // The credentials travel as query parameters of the login-check address.
    EXPECT_EQ(view->url().toString().toStdString(),
              "http://" + gw + "/Web/Login_Check.php?Login_ID=demo&Login_PW=demo1234&ORU=ORU");
    // Outside the visible client area.
    EXPECT_FALSE(h.main->centralWidget()->rect().intersects(view->geometry()));
    EXPECT_TRUE(h.dialogs.boxes.empty());

    // The 700 by 650 window is centred in the given area. (1920-700)/2 is 610 and (1080-650)/2 is
    // 215. For 1025 by 769 the halves 162.5 and 59.5 are truncated to 162 and 59.
    EXPECT_EQ(SmsPage::ReportGeometry(QRect(0, 0, 1920, 1080)), QRect(610, 215, 700, 650));
    EXPECT_EQ(SmsPage::ReportGeometry(QRect(0, 0, 1025, 769)), QRect(162, 59, 700, 650));
    page->JvMM_SmsReportClick();
    auto* report = qobject_cast<QWebEngineView*>(page->LastReportWindow());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->size(), QSize(700, 650));
    // Equal minimum and maximum sizes mean the report window cannot be resized.
    EXPECT_EQ(report->minimumSize(), report->maximumSize());
    // The address carries the password, but the title must not.
    EXPECT_EQ(report->windowTitle().toStdString().find("demo1234"), std::string::npos);
    EXPECT_EQ(report->url().toString().toStdString(),
              "http://" + gw + "/Linkage/SMS/Report_DLL.php?UserID=demo&UserPW=demo1234");
    if (const char* dir = std::getenv("ORUFAX_SCREENSHOT_DIR")) {
        // Waits up to 15 seconds for the page to load so the screenshot shows content.
        QSignalSpy loaded(report, &QWebEngineView::loadFinished);
        loaded.wait(15000);
        QTest::qWait(1000);
        report->grab().save(QString::fromStdString(std::string(dir) + "/sms_report_window.png"));
    }
    report->close();
}

}  // namespace

namespace {

// A short message, a long one to a landline, and an over-long one to the first number again.
std::string MixedBatch() {
    // The summary counts the 91-byte message as long and marks the 2,001-byte one as cut past
    // 2,000 bytes.
    std::string longMessage, overLong;
    for (int i = 0; i < 45; ++i) longMessage += K("가");
    longMessage += "a";  // 91 bytes
    for (int i = 0; i < 1000; ++i) overLong += K("나");
    overLong += "b";  // 2,001 bytes
    // The third number has the first one's digits without dashes. The second is a landline, so it
    // is flagged as not a mobile number.
    return K("홍길동\t010-1234-5678\t안녕하세요\r\n") + K("김철수\t02-123-4567\t") + longMessage + "\r\n" +
           K("이영희\t01012345678\t") + overLong + "\r\n";
}

}  // namespace

TEST_F(SmsPageTest, TheSummaryStandsBesideThePreviewAndTellsWhatNeedsALook) {
    QLabel* summary = Find<QLabel>(h.main.get(), "Label_SmsSummary");
    QLabel* attention = Find<QLabel>(h.main.get(), "Label_SmsAttention");
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(attention, nullptr);
    // Joins both labels with a line feed, so two empty labels read as a single line feed.
    auto shown = [&] { return (summary->text() + "\n" + attention->text()).toStdString(); };
    EXPECT_EQ(shown(), "\n");
    Choose(MixedBatch());
    EXPECT_TRUE(h.dialogs.boxes.empty());
    EXPECT_EQ(shown(), "받는 사람 3명: 단문 1건, 장문 2건\n확인: 잘림 1건, 휴대폰 아님 1건, 중복 1건");
    // Only the attention line is painted red; the count line has no red pixels.
    EXPECT_GT(RedPixels(attention->grab().toImage()), 0) << "what needs a look stands out";
    EXPECT_EQ(RedPixels(summary->grab().toImage()), 0);
    // The tooltip names rows counted from 1 and lists both rows of the duplicated number.
    const std::string whole =
        "받는 사람 3명 (단문 1건, 장문 2건)\n"
        "2,000바이트를 넘어 잘리는 문자: 3행\n"
        "휴대폰 번호가 아닌 번호: 2행 02-123-4567\n"
        "두 번 이상 나오는 번호: 010-1234-5678 (1행, 3행)";
    EXPECT_EQ(summary->toolTip().toStdString(), whole);
    EXPECT_EQ(attention->toolTip().toStdString(), whole);
    if (const char* dir = std::getenv("ORUFAX_SCREENSHOT_DIR"))
        h.main->grab().save(QString::fromStdString(std::string(dir) + "/sms_summary.png"));
    QTest::mouseClick(attention, Qt::LeftButton);
    std::string boxText = whole;
    // Each line feed becomes a carriage return plus line feed. The next search starts two bytes
    // on, so the inserted pair is not matched again; for example, a\nb becomes a\r\nb after one
    // pass.
    for (std::size_t at = boxText.find('\n'); at != std::string::npos; at = boxText.find('\n', at + 2))
        boxText.replace(at, 1, "\r\n");
    EXPECT_EQ(h.dialogs.boxes,
              (std::vector<MessageBox>{{"문자 발송 요약", boxText, MsgIcon::Information, MsgButtons::Ok}}));

    // Nothing to tell: the second line says so.
    Choose(K("김\t010-9999-8888\t두번째\r\n이\t011-123-4567\t셋째\r\n"), "plain.txt");
    // Numbers starting with 011 count as mobile here, so the second line reports no problems.
    EXPECT_EQ(shown(), "받는 사람 2명: 단문 2건, 장문 0건\n잘림, 번호 문제, 중복 없음");
    EXPECT_EQ(RedPixels(attention->grab().toImage()), 0);
    // kGood has a number too short for a mobile one and one number twice.
    Choose(kGood, "good.txt");
    EXPECT_EQ(shown(), "받는 사람 3명: 단문 3건, 장문 0건\n확인: 휴대폰 아님 1건, 중복 1건");
    // An unfit file leaves no summary, and neither does a send.
    h.dialogs.boxes.clear();
    Choose(kGood + "\r\n" + K("이름\t01012345678\r\n"), "unfit.txt");
    // The unfit file's box is the only one left after the clear, which the click below must not
    // add to.
    EXPECT_EQ(shown(), "\n");
    QTest::mouseClick(summary, Qt::LeftButton);
    EXPECT_EQ(h.dialogs.boxes.size(), 1u) << "a click on no summary shows nothing";
    Choose(kGood, "good.txt");
    // A completed send clears the summary along with the fields.
    page->Btn_SendSMSClick();
    EXPECT_EQ(shown(), "\n");
}

TEST_F(SmsPageTest, TheSummaryQuestionIsAskedOnceOfTheBytesThatGoAndNoSendsNothing) {
    const auto path = Choose(kGood);
    QLabel* summary = Find<QLabel>(h.main.get(), "Label_SmsSummary");
    const QString shown = summary->text(), preview = h.main->Sms().Memo_PreView->toPlainText();
    ASSERT_FALSE(shown.isEmpty());
    // The file grows after it was chosen: what goes is what is counted.
    std::string longMessage;
    for (int i = 0; i < 46; ++i) longMessage += K("다");
    WriteBytes(path, kGood + K("추가\t010-5555-6666\t") + longMessage + "\r\n");
    const MessageBox question{"문자 발송 확인", "4명에게 보냅니다 (단문 3건, 장문 1건). 보내시겠습니까?",
                              MsgIcon::Question, MsgButtons::YesNo};
    const std::size_t before = Batches();
    // Ok passes the confirm question and No answers the summary question.
    h.dialogs.answers = {MsgResult::Ok, MsgResult::No};
    page->Btn_SendSMSClick();
    // The question counts four recipients and one long message, from the bytes read at send time
    // rather than from the choice.
    EXPECT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{kConfirm, question}));
    EXPECT_EQ(Batches(), before) << "No sends nothing";
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(h.main->Sms().Edt_SelectFileName->text().toStdString(), path.string());
    EXPECT_EQ(h.main->Sms().Memo_PreView->toPlainText(), preview);
    // Answering No leaves the page as it was, including the summary text counted at choice time.
    EXPECT_EQ(summary->text(), shown);

    h.dialogs.boxes.clear();
    // With no queued answers both questions go through and the grown file is sent.
    page->Btn_SendSMSClick();
    EXPECT_EQ(h.dialogs.boxes, (std::vector<MessageBox>{kConfirm, question, kSent}));
    EXPECT_EQ(Batches(), before + 1);
}

TEST_F(SmsPageTest, TheSummaryMovesNoControlOfThePage) {
    // The page's controls where the page has always put them.
    struct Place {
        const char* name;
        QRect at;
    };
    // Each control's fixed geometry on the page; the summary must overlap none of them.
    const Place places[] = {
        {"Edt_SMS_CallBack", {64, 52, 130, 21}},   {"Btn_CallBack_List", {198, 51, 80, 23}},
        {"Btn_CallBack_Auth", {282, 51, 105, 23}}, {"Edt_SelectFileName", {64, 80, 246, 21}},
        {"Btn_SelectSMSFile", {314, 79, 73, 23}},  {"Memo_PreView", {8, 108, 379, 202}},
        {"Btn_SendSMS", {212, 318, 85, 28}},       {"Btn_ExitSMS", {302, 318, 85, 28}},
        {"Label_SmsTitle", {0, 10, 395, 32}},      {"Image4", {6, 356, 151, 35}},
    };
    QWidget* smsPage = page->JvStandardPage_SMS;
    QLabel* summary = Find<QLabel>(smsPage, "Label_SmsSummary");
    QLabel* attention = Find<QLabel>(smsPage, "Label_SmsAttention");
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(attention, nullptr);
    const QRect both = summary->geometry().united(attention->geometry());
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const Place& p : places) {
            QWidget* w = Find<QWidget>(smsPage, p.name);
            ASSERT_NE(w, nullptr) << p.name;
            EXPECT_EQ(w->geometry(), p.at) << p.name;
            EXPECT_FALSE(w->geometry().intersects(both)) << p.name;
        }
        // Both labels together must also lie inside the page.
        EXPECT_TRUE(smsPage->rect().contains(both));
    };
    check("before a file is chosen");
    Choose(MixedBatch());
    check("with the summary shown");
    const QImage shown = smsPage->grab().toImage();
    summary->hide();
    attention->hide();
    const QImage without = smsPage->grab().toImage();
    summary->show();
    attention->show();
    // The summary paints in its own place only: elsewhere the page is the page without it.
    const qreal ratio = shown.devicePixelRatio();
    const QRect own(both.topLeft() * ratio, both.size() * ratio);
    EXPECT_EQ(DifferingPixelsOutside(shown, without, own), 0);
    // An empty rectangle excludes nothing, so this counts every difference and proves the summary
    // paints at all.
    EXPECT_GT(DifferingPixelsOutside(shown, without, QRect()), 0) << "the summary shows";
    if (const char* dir = std::getenv("ORUFAX_SCREENSHOT_DIR")) {
        shown.save(QString::fromStdString(std::string(dir) + "/sms_page_with_summary.png"));
        without.save(QString::fromStdString(std::string(dir) + "/sms_page_without_summary.png"));
    }
}
