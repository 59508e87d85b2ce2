/*
 * These tests drive the main window and the settings window built by `ShellHarness` on a temporary
 * work folder and store file, with every message box, error report and folder answer captured in
 * `RecordingDialogs` instead of shown. A typical test seeds the store with `WriteStore`, calls
 * `Create`, registers `OnConfigShown` to answer the modal settings window, then calls `FormShow`
 * to run the start-up path. It checks the page chosen, the boxes recorded, the values in
 * `shell.settings`, the store file's text and the files in the work folder. The application test
 * requires the running `QCoreApplication` to be a `GuardedApplication`; otherwise it fails at
 * once.
 */
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <optional>
#include <stdexcept>

#include "client/core/codec.h"
#include "client/shell/messages.h"
#include "client/shell/qt_application.h"
#include "tests/gui/shell_harness.h"

using namespace orufax;
using namespace orufax::test;

namespace {

// A real mouse click through QTest, so the button's connected slot runs as it would for a user.
void Click(TOruFaxConfigForm& form, const char* button) {
    QTest::mouseClick(Find<QPushButton>(&form, button), Qt::LeftButton);
}

// Sets the text directly without key events; nothing is checked until the form's save handler
// reads it.
void Type(TOruFaxConfigForm& form, const char* field, const QString& text) {
    auto* e = Find<QLineEdit>(&form, field);
    e->setText(text);
}

}  // namespace

TEST(MainWindow, FirstStartWithEmptyStoreAsksForSettings) {
    ShellHarness h;
    h.Create();
    bool dialogSeen = false;
    // Registered before `FormShow` because the polling timer has to be running when the settings
    // window opens modally. Closing it lets `FormShow` go on.
    h.OnConfigShown([&](TOruFaxConfigForm& form) {
        dialogSeen = true;
        Click(form, "Btn_Close");
    });
    h.main->FormShow();

    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0], msg::FaxAccountMissing());
    EXPECT_EQ(h.dialogs.boxes[0].text, "환경설정이 되어있지 않습니다.");
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(h.main->CurrentPage(), Page::Fax);
    EXPECT_FALSE(h.main->SmsMenuVisible());
    // The start with an empty store fills in defaults and writes them back: the `*.txt` pattern,
    // form type 0 in the store, a `Temp` folder and an empty `DestInfo.ini` in the work folder.
    EXPECT_EQ(h.shell.settings.FaxFileEXT, "*.txt");
    EXPECT_NE(ReadBytes(h.storePath).find("\"SOLVANE FaxFileType\"=dword:00000000"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(h.shell.workDir / "Temp"));
    EXPECT_EQ(ReadBytes(h.shell.workDir / "Report" / "DestInfo.ini"), "");
    EXPECT_TRUE(h.main->Fax().ChkBox_Wonpyo->isChecked());
    EXPECT_TRUE(h.main->Fax().ChkBox_Wonpyo->font().bold());
    EXPECT_EQ(h.main->Fax().Label_Type->text(), "판매원표 발송");
}

TEST(MainWindow, FrameAndControls) {
    ShellHarness h;
    h.Create();
    auto& w = *h.main;
    EXPECT_EQ(w.windowTitle(), "OruFax 2015.10.16.01");
    EXPECT_EQ(w.centralWidget()->size(), QSize(395, 396));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.Progress().Panel_Progress->isHidden());
    // The stack holds the four pages plus an empty page.
    EXPECT_EQ(w.PageList()->count(), 5);  // four pages and the empty one
    // The pages that are not on the screen at start are made when they are first shown.
    for (Page page : {Page::Batch, Page::Service, Page::Sms}) w.ShowPage(page);
    for (const char* name : {"Btn_ExitFax0", "Btn_ExitFax1", "Btn_ExitFax2", "Btn_ExitSMS"})
        EXPECT_EQ(Find<QPushButton>(&w, name)->text(), "  종  료") << name;
    for (const char* name : {"Image1", "Image2", "Image3", "Image4"}) {
        auto* img = Find<QLabel>(&w, name);
        ASSERT_NE(img, nullptr) << name;
        EXPECT_EQ(img->size(), QSize(151, 35));
        // The message adds whether the logo resource exists, to tell a missing resource apart from
        // a wrong scaling.
        EXPECT_EQ(img->pixmap().size(), QSize(150, 27)) << QFile::exists(":/logo.png");
        EXPECT_EQ(img->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(Find<QLabel>(&w, "Label_SupportPhone")->text(), "주간 : 02-123-4567");
    struct Item {
        const char* name;
        const char* caption;
    } items[] = {{"JvMM_FaxSend", "팩스보내기"}, {"JvMM_FaxReport", "결과리포트보기"},
                 {"JvMM_SmsSend", "문자보내기"}, {"JvMM_SmsReport", "결과리포트보기"},
                 {"JvMM_Config", "환경설정"},    {"JvMM_HomePage", "홈페이지"},
                 {"JvMM_AS", "원격A/S지원"},     {"JvMM_Program", "이 프로그램은..."}};
    for (const auto& item : items) {
        auto* a = w.findChild<QAction*>(item.name);
        ASSERT_NE(a, nullptr) << item.name;
        EXPECT_EQ(a->text(), item.caption);
    }
    EXPECT_EQ(Find<QMenu>(&w, "JvMM_Fax")->title(), "팩스발송");
    EXPECT_EQ(Find<QMenu>(&w, "JvMM_SMS")->title(), "문자발송");
    EXPECT_EQ(Find<QMenu>(&w, "Help")->title(), "도움말");
}

TEST(MainWindow, PageAndSmsMenuFollowTheStore) {
    struct Case {
        std::string values;
        Page page;
        bool smsMenu;
        std::vector<std::string> boxes;  // title | text
    } cases[] = {
        // The folder page lists the document folder when the window is first shown: none is set.
        {"\"SOLVANE FaxFileType\"=dword:00000001\n",
         Page::Batch,
         false,
         {"경로설정오류|경로가 존재하지 않습니다."}},
        {"\"SOLVANE FaxFileType\"=dword:00000003\n", Page::Sms, false, {}},
        {"\"SOLVANE FaxFileType\"=dword:00000007\n", Page::None, false, {}},
        {"\"SOLVANE FaxFileType\"=dword:ffffffff\n", Page::None, false, {}},
        {"\"SOLVANE FaxFileType\"=dword:0000000a\n", Page::Fax, false, {}},
        {"\"SOLVANE FaxFileType\"=dword:00000002\n\"SOLVANE FaxFileEXT\"=\"*.csv\"\n\"SOLVANE "
         "FaxFileDelete\"=dword:0\n"
         "\"SOLVANE SMS Use\"=\"Yes\"\n\"SOLVANE SMS ID\"=\"sms\"\n\"SOLVANE SMS PW\"=\"x\"\n",
         Page::Service,
         true,
         {}},
        {"\"SOLVANE FaxFileType\"=dword:00000000\n\"SOLVANE FaxFileEXT\"=\"*.csv\"\n\"SOLVANE "
         "FaxFileDelete\"=dword:0\n"
         "\"SOLVANE SMS Use\"=\"yes\"\n\"SOLVANE SMS ID\"=\"sms\"\n\"SOLVANE SMS PW\"=\"x\"\n",
         Page::Fax,
         false,
         {}},
        // SMS switched on without an account: its box, then the settings window.
        {"\"SOLVANE FaxFileType\"=dword:00000000\n\"SOLVANE FaxFileEXT\"=\"*.csv\"\n\"SOLVANE "
         "FaxFileDelete\"=dword:0\n"
         "\"SOLVANE SMS Use\"=\"Yes\"\n\"SOLVANE SMS ID\"=\" ab \"\n\"SOLVANE SMS PW\"=\"x\"\n",
         Page::Fax,
         false,
         {"SMS 환경설정 오류|SMS 설정을 올바르게 입력해 주세요."}},
    };
    // Each case gets a fresh harness so no store, window or recorded box carries over. The stored
    // ID is only spaces in every case, and the cases show which start-up boxes follow. Types 1, 3
    // and 2 give Batch, SMS and Service; 0 and 10 give Fax; 7 and 0xffffffff give no page. The SMS
    // menu appears only for "Yes" with an account, and lower-case "yes" leaves it hidden.
    for (const auto& c : cases) {
        ShellHarness h;
        h.WriteStore("\"SOLVANE ID\"=\"   \"\n\"SOLVANE PW\"=\"pw\"\n" + c.values);
        h.Create();
        // Rejects the settings window whenever it opens, so `FormShow` returns. In cases where the
        // window never opens, the timer just keeps polling.
        h.OnConfigShown([](TOruFaxConfigForm& f) { f.reject(); });
        h.main->FormShow();
        EXPECT_EQ(h.main->CurrentPage(), c.page) << c.values;
        EXPECT_EQ(h.main->SmsMenuVisible(), c.smsMenu) << c.values;
        std::vector<std::string> boxes;
        for (const auto& b : h.dialogs.boxes) boxes.push_back(b.title + "|" + b.text);
        EXPECT_EQ(boxes, c.boxes) << c.values;
    }
}

// What the first showing puts on the folder and SMS pages (the stored folder, the stored
// reply number) is there when a page is first shown later, from the menu or from a
// settings save; the folder page shown first is on its first tab.
TEST(MainWindow, PagesShownLaterShowWhatTheFirstShowingGaveThem) {
    ShellHarness h;
    h.WriteStore(
        "\"SOLVANE ID\"=\"demo\"\n\"SOLVANE PW\"=\"pw\"\n\"SOLVANE FaxFileType\"=dword:00000000\n"
        "\"SOLVANE Folder\"=\"/data/docs\"\n\"SOLVANE FaxFileEXT\"=\"*.txt\"\n\"SOLVANE "
        "FaxFileDelete\"=dword:0\n"
        "\"SOLVANE SMS Use\"=\"No\"\n\"SOLVANE SMS ID\"=\"\"\n\"SOLVANE SMS PW\"=\"\"\n"
        "\"SOLVANE SMS CallBack\"=\"0212345678\"\n");
    h.Create();
    h.main->FormShow();
    ASSERT_EQ(h.main->CurrentPage(), Page::Fax);
    // The SMS page is first built here from the menu, after `FormShow`, and must still show the
    // reply number read at start.
    h.main->JvMM_SmsSendClick();
    EXPECT_EQ(h.main->CurrentPage(), Page::Sms);
    EXPECT_EQ(Find<QLineEdit>(h.main.get(), "Edt_SMS_CallBack")->text(), "0212345678");
    // The conversion tab stays at 0 even though the folder page has not been shown yet.
    EXPECT_EQ(h.main->FolderTab(), 0);  // what a conversion files under
    h.main->ShowPage(static_cast<int>(Page::Batch));
    EXPECT_EQ(Find<QLineEdit>(h.main.get(), "Edt_Dir")->text(), "/data/docs");
    EXPECT_EQ(Find<QTabBar>(h.main.get(), "JvTabBar")->currentIndex(), 0);
}

TEST(MainWindow, StoredFormMarkerTenIsWrittenBackAsZero) {
    ShellHarness h;
    // A stored type of 10 opens the fax page (see the previous test). Here the start must rewrite
    // it as 0 and leave the ID untouched.
    h.WriteStore("\"SOLVANE ID\"=\"abc\"\n\"SOLVANE FaxFileType\"=dword:0000000a\n");
    h.Create();
    h.main->FormShow();
    std::string text = ReadBytes(h.storePath);
    EXPECT_NE(text.find("\"SOLVANE FaxFileType\"=dword:00000000"), std::string::npos) << text;
    EXPECT_NE(text.find("\"SOLVANE ID\"=\"abc\""), std::string::npos);
}

TEST(MainWindow, OldRegisterMovesToTheUsersName) {
    ShellHarness h;
    h.WriteStore("\"SOLVANE ID\"=\"kr/abc\"\n\"SOLVANE FaxFileType\"=dword:0\n");
    WriteBytes(h.shell.workDir / "Report" / "Report.ini", "old\r\n");
    // From the ID `kr/abc`, the old register is renamed after the part after the slash,
    // upper-cased: `RPT_ABC.ini`.
    h.Create();
    h.main->FormShow();
    EXPECT_FALSE(std::filesystem::exists(h.shell.workDir / "Report" / "Report.ini"));
    EXPECT_EQ(ReadBytes(h.shell.workDir / "Report" / "RPT_ABC.ini"), "old\r\n");

    // With both present the old file stays, and so does the user's register.
    WriteBytes(h.shell.workDir / "Report" / "Report.ini", "older\r\n");
    // The same harness is started again with both files present: neither is overwritten nor
    // removed.
    h.Create();
    h.main->FormShow();
    EXPECT_EQ(ReadBytes(h.shell.workDir / "Report" / "Report.ini"), "older\r\n");
    EXPECT_EQ(ReadBytes(h.shell.workDir / "Report" / "RPT_ABC.ini"), "old\r\n");
}

TEST(MainWindow, DamagedStoreIsReportedAndLeftAlone) {
    ShellHarness h;
    std::string damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Solvane Systems\\ORU]\n"
        "\"SOLVANE ID\"=\"abc\n";
    WriteBytes(h.storePath, damaged);
    h.Create();
    h.OnConfigShown([](TOruFaxConfigForm& f) { f.reject(); });
    h.main->FormShow();
    ASSERT_GE(h.dialogs.boxes.size(), 1u);
    EXPECT_NE(h.dialogs.boxes[0].text.find("line 4"), std::string::npos) << h.dialogs.boxes[0].text;
    EXPECT_EQ(ReadBytes(h.storePath), damaged);
    EXPECT_EQ(h.main->CurrentPage(), Page::Fax);
}

TEST(MainWindow, AboutBox) {
    ShellHarness h;
    h.Create();
    h.main->JvMM_ProgramClick();
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    const auto& b = h.dialogs.boxes[0];
    EXPECT_EQ(b.title, "이 프로그램은...");
    EXPECT_EQ(b.icon, MsgIcon::Question);
    EXPECT_EQ(b.buttons, MsgButtons::Ok);
    // The text uses CR LF line breaks, with blank lines kept as empty CR LF pairs.
    EXPECT_EQ(
        b.text,
        "\r\n\r\n팩스/SMS 전송 프로그램입니다.\r\n\r\n궁금한 사항이 솔베인 고객지원부(02-123-4567)로\r\n\r\n"
        "연락주시기 바랍니다.\r\n\r\n\r\n\r\n고객지원시간 : 09:00 ~ 20:00");
}

TEST(SettingsWindow, ShowsSettingsAndGreysSmsFields) {
    ShellHarness h;
    h.Create();
    h.shell.settings.ID = "user";
    // A type of 7 matches no entry, so the combo box shows no selection (index -1).
    h.shell.settings.FaxFileType = 7;
    h.shell.settings.SMSUse = "No";
    h.shell.settings.SMSID = "smsid";
    h.shell.settings.Folder = K("/문서");
    auto& f = *h.config;
    f.FormShow();
    EXPECT_EQ(f.windowTitle(), "환경설정");
    EXPECT_EQ(Find<QLineEdit>(&f, "Edt_ID")->text(), "user");
    EXPECT_EQ(Find<QLineEdit>(&f, "Edt_FaxDir")->text(), "/문서");
    EXPECT_EQ(Find<QComboBox>(&f, "CB_FaxFileType")->currentIndex(), -1);
    EXPECT_EQ(Find<QLineEdit>(&f, "Edt_PW")->echoMode(), QLineEdit::Password);
    auto* smsId = Find<QLineEdit>(&f, "Edt_SMSID");
    EXPECT_FALSE(smsId->isEnabled());
    EXPECT_EQ(smsId->text(), "smsid");
    // SMS set to "No" disables the SMS fields and paints their background grey; checking the box
    // must enable them and turn the background white.
    EXPECT_EQ(smsId->palette().color(QPalette::Base), QColor(128, 128, 128));
    QTest::mouseClick(Find<QCheckBox>(&f, "ChkBox_SMSUse"), Qt::LeftButton);
    EXPECT_TRUE(smsId->isEnabled());
    EXPECT_EQ(smsId->palette().color(QPalette::Base), QColor(Qt::white));

    // Edits abandoned with Close are gone at the next showing.
    Type(f, "Edt_ID", "changed");
    // Close discards the edit, and the next `FormShow` reloads the fields from `shell.settings`.
    Click(f, "Btn_Close");
    f.FormShow();
    EXPECT_EQ(Find<QLineEdit>(&f, "Edt_ID")->text(), "user");
}

TEST(SettingsWindow, SaveValidatesBeforeStoring) {
    struct Case {
        QString id, pw;
        bool sms;
        QString smsId, smsPw;
        MessageBox box;
    } cases[] = {
        {"  ab", "pw", false, "", "", msg::FaxFormInvalid()},
        {"abc", " \t", false, "", "", msg::FaxFormInvalid()},
        {"abc", "pw", true, "abc", " ", msg::SmsFormInvalid()},
        {"abc", "pw", true, " ab ", "x", msg::SmsFormInvalid()},
    };
    for (const auto& c : cases) {
        ShellHarness h;
        h.Create();
        auto& f = *h.config;
        f.FormShow();
        Type(f, "Edt_ID", c.id);
        Type(f, "Edt_PW", c.pw);
        Find<QCheckBox>(&f, "ChkBox_SMSUse")->setChecked(c.sms);
        Type(f, "Edt_SMSID", c.smsId);
        Type(f, "Edt_SMSPW", c.smsPw);
        f.Btn_SaveClick();
        ASSERT_EQ(h.dialogs.boxes.size(), 1u) << c.id.toStdString();
        EXPECT_EQ(h.dialogs.boxes[0], c.box);
        EXPECT_FALSE(std::filesystem::exists(h.storePath));
    }
}

TEST(SettingsWindow, SaveStoresTwelveValuesProtectsPasswordsAndUpdatesTheMainWindow) {
    ShellHarness h;
    h.Create();
    auto& f = *h.config;
    h.main->Fax().Edt_File->setText("x.txt");
    h.main->Fax().Memo->setPlainText("preview");
    f.FormShow();
    Type(f, "Edt_ID", " kr/demo ");
    Type(f, "Edt_PW", "secret-pw");
    Type(f, "Edt_FaxDir", "/home/문서");
    Type(f, "Edt_FaxFileEXT", "");
    // Index 1 of the type combo is stored as type 1, the value that later puts the main window on
    // the Batch page.
    Find<QComboBox>(&f, "CB_FaxFileType")->setCurrentIndex(1);
    Find<QCheckBox>(&f, "ChkBox_SentDelete")->setChecked(true);
    Find<QCheckBox>(&f, "ChkBox_SMSUse")->setChecked(false);
    Type(f, "Edt_SMSID", "smsuser");
    Type(f, "Edt_SMSPW", "sms-secret");
    f.Btn_SaveClick();

    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0], msg::Saved());
    std::string text = ReadBytes(h.storePath);
    const char* order[] = {"\"SOLVANE ID\"=\" kr/demo \"",
                           "\"SOLVANE PW\"=\"orufax-protected:1:",
                           "\"SOLVANE Folder\"=\"/home/문서\"",
                           "\"SOLVANE FaxFileType\"=dword:00000001",
                           "\"SOLVANE FaxFileEXT\"=\"\"",
                           "\"SOLVANE FaxFileDelete\"=dword:00000001",
                           "\"SOLVANE PassiveSend\"=dword:00000000",
                           "\"SOLVANE PassiveReport\"=dword:00000000",
                           "\"SOLVANE SMS Use\"=\"No\"",
                           "\"SOLVANE SMS ID\"=\"smsuser\"",
                           "\"SOLVANE SMS PW\"=\"orufax-protected:1:",
                           "\"SOLVANE SMS Folder\"=\"\""};
    // Each value is searched for from where the previous one was found, so the twelve must appear
    // in this order. Both passwords must appear only in protected form, with a protected prefix
    // instead of the plain text.
    std::size_t at = 0;
    for (const char* want : order) {
        std::size_t found = text.find(want, at);
        ASSERT_NE(found, std::string::npos) << want << "\n" << text;
        at = found;
    }
    EXPECT_EQ(text.find("secret-pw"), std::string::npos);
    EXPECT_EQ(text.find("sms-secret"), std::string::npos);
    // The reply number is not among the twelve values and must not be written.
    EXPECT_EQ(text.find("SMS CallBack"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(h.storePath.c_str(), &st), 0);
    // The store file must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The ID is stored and kept with its spaces, untrimmed.
    EXPECT_EQ(h.shell.settings.ID, " kr/demo ");
    EXPECT_EQ(h.shell.settings.FaxFileEXT, "");  // no pattern default until the next start
    // Saving moves the main window to the page of the new type, clears the fax page's file and
    // preview, and puts the new folder on the folder page.
    EXPECT_EQ(h.main->CurrentPage(), Page::Batch);
    EXPECT_EQ(h.main->Fax().Edt_File->text(), "");
    EXPECT_EQ(h.main->Fax().Memo->toPlainText(), "");
    EXPECT_EQ(h.main->Batch().Edt_Dir->text(), "/home/문서");
    EXPECT_FALSE(h.main->SmsMenuVisible());

    // The next start reads the passwords back.
    auto loaded = LoadSettings(h.store, h.secrets);
    EXPECT_EQ(loaded.settings.PW, "secret-pw");
    EXPECT_EQ(loaded.settings.SMSPW, "sms-secret");
}

TEST(SettingsWindow, SaveThatCannotBeStoredSaysSoAndStaysOpen) {
    ShellHarness h;
    // A folder where the store file should be: nothing can be written there.
    std::filesystem::create_directories(h.storePath);
    h.Create();
    auto& f = *h.config;
    f.show();
    Type(f, "Edt_ID", "abc");
    Type(f, "Edt_PW", "pw");
    f.Btn_SaveClick();
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0].title, "환경설정");
    EXPECT_NE(h.dialogs.boxes[0].text.find("저장하지 못했습니다"), std::string::npos);
    EXPECT_NE(h.dialogs.boxes[0].text, "저장되었습니다.");
    EXPECT_TRUE(f.isVisible());
    // The save still updates the in-memory settings, so the typed ID holds for the rest of this
    // run.
    EXPECT_EQ(h.shell.settings.ID, "abc");  // the values still hold for this run
}

// A fault of the program met while saving (here: the password protection breaking its own
// contract) is not the user's problem: it is shown as an internal fault, never as the
// ordinary "could not save" message or as "saved", and the window stays open.
TEST(SettingsWindow, FaultWhileSavingIsShownAsAnInternalFault) {
    // `Protect` always throws `std::logic_error`, a program fault rather than a storage failure;
    // `Reveal` just returns its input.
    struct BrokenSecrets : SecretProtector {
        std::string Protect(std::string_view) override { throw std::logic_error("protect called twice"); }
        std::string Reveal(std::string_view stored) override { return std::string(stored); }
    } broken;
    ShellHarness h;
    h.Create();
    // Swapped in after `Create`, so the fault is met only when saving reaches the shell's secret
    // protector.
    h.shell.secrets = &broken;
    auto& f = *h.config;
    f.show();
    Type(f, "Edt_ID", "abc");
    Type(f, "Edt_PW", "pw");
    f.Btn_SaveClick();
    // The fault goes to the error report, not to a message box, and its text ends with the
    // exception's message after the "internal fault:" prefix.
    ASSERT_EQ(h.dialogs.errors.size(), 1u);
    EXPECT_EQ(h.dialogs.errors[0],
              "프로그램 내부 오류로 작업을 마치지 못했습니다. 프로그램을 다시 시작해 주십시오.\n"
              "internal fault: protect called twice");
    EXPECT_TRUE(h.dialogs.boxes.empty());
    EXPECT_TRUE(f.isVisible());
}

// A handler that throws past its own catches does not take the program down: the
// application object ends that handler and shows the fault, then events go on.
// Allocations made while one lives are not reported as leaks (a no-op without the sanitizer).
#if defined(__SANITIZE_ADDRESS__)
using NoLeakCheck = __lsan::ScopedDisabler;
#else
// Without the sanitizer, an empty type, so the `std::optional` below compiles and does nothing.
struct NoLeakCheck {};
#endif

TEST(Application, FaultLeavingAHandlerIsShownAndTheProgramGoesOn) {
    RecordingDialogs dialogs;
    // The running application must be a `GuardedApplication`, because that object catches what
    // leaves a handler and reports it to the dialogs set here.
    auto* app = dynamic_cast<GuardedApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    app->SetDialogs(&dialogs);
    // Qt's own frames are not exception-safe: what they held while the fault unwound
    // through them (the event's point, the button's guard) stays allocated. That is the
    // price of going on after a fault, not a leak of ours.
    std::optional<NoLeakCheck> qtFramesUnwound(std::in_place);
    QPushButton button("x");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        // Only the first click throws; the second returns normally, so `clicks == 2` shows that
        // events kept being handled after the fault.
        if (++clicks == 1) throw std::logic_error("index past the end");
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    qtFramesUnwound.reset();
    QTest::mouseClick(&button, Qt::LeftButton);
    // Detached before `dialogs` goes out of scope, so the application holds no pointer to it
    // afterwards.
    app->SetDialogs(nullptr);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0],
              "프로그램 내부 오류로 작업을 마치지 못했습니다. 프로그램을 다시 시작해 주십시오.\n"
              "internal fault: index past the end");
}

TEST(SettingsWindow, TextThatCp949CannotHoldIsRefusedByName) {
    ShellHarness h;
    h.Create();
    auto& f = *h.config;
    f.FormShow();
    // U+2603 has no CP949 code. The refusal must name both the field's label and the character's
    // code point, and write nothing.
    Type(f, "Edt_ID", "abc☃");
    Type(f, "Edt_PW", "pw");
    f.Btn_SaveClick();
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_NE(h.dialogs.boxes[0].text.find("사용자ID"), std::string::npos);
    EXPECT_NE(h.dialogs.boxes[0].text.find("U+2603"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(h.storePath));
}

TEST(SettingsWindow, FolderPickerFillsOnlyOnConfirm) {
    ShellHarness h;
    h.Create();
    auto& f = *h.config;
    f.FormShow();
    // Answers are consumed in order: the first pick confirms a folder, and the second (`nullopt`)
    // is a cancel that must leave the field as it was.
    h.dialogs.folderAnswers = {std::string("/data/docs"), std::nullopt};
    f.Edt_FaxDirClick();
    EXPECT_EQ(Find<QLineEdit>(&f, "Edt_FaxDir")->text(), "/data/docs");
    f.Edt_FaxDirClick();
    EXPECT_EQ(Find<QLineEdit>(&f, "Edt_FaxDir")->text(), "/data/docs");
}

// Each page shows its own controls, and they are painted: every one of them is visible,
// lies inside the window and has more than one colour in the window's picture; each page's
// picture differs from the others'; the settings window likewise. With
// ORUFAX_SCREENSHOT_DIR set, the pictures are kept there to be looked at.
TEST(MainWindow, EveryPageAndTheSettingsWindowRender) {
    ShellHarness h;
    h.Create();
    h.shell.settings.ID = "demo";
    h.shell.settings.SMSUse = "Yes";
    h.main->SetSmsMenuVisible(true);
    h.main->show();
    QByteArray dir = qgetenv("ORUFAX_SCREENSHOT_DIR");
    // The picture of `window`, checked for the named controls.
    auto check = [&](QWidget* window, const QString& name, const std::vector<const char*>& controls) {
        QImage img = window->grab().toImage();
        EXPECT_FALSE(img.isNull()) << name.toStdString();
        if (!dir.isEmpty()) img.save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
        for (const char* control : controls) {
            auto* w = window->findChild<QWidget*>(control);
            if (!w) {
                ADD_FAILURE() << name.toStdString() << ": no control " << control;
                continue;
            }
            EXPECT_TRUE(w->isVisible()) << name.toStdString() << ": " << control << " not shown";
            QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
            EXPECT_TRUE(img.rect().contains(at))
                << name.toStdString() << ": " << control << " outside the window";
            QSet<QRgb> colours;
            // Intersected with the picture's rectangle, so a control hanging outside is still
            // sampled where it overlaps, after the containment failure above.
            QImage part = img.copy(at & img.rect());
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x) colours.insert(part.pixel(x, y));
            EXPECT_GT(colours.size(), 1)
                << name.toStdString() << ": nothing painted where " << control << " is";
        }
        return img;
    };
    const char* footer[] = {"Label_Support", "Label_SupportPhone"};
    struct Page {
        int index;
        std::vector<const char*> controls;
        const char* image;
        const char* exit;
    } pages[] = {
        {0,
         {"ChkBox_Wonpyo", "ChkBox_JongHap", "ChkBox_JungSan", "ChkBox_ChulHa", "Label_Subject", "Edt_File",
          "Btn_OpenFile", "Memo", "Btn_SendFax"},
         "Image1",
         "Btn_ExitFax0"},
        {1,
         {"JvTabBar", "Label12", "Edt_Dir", "Btn_OpenFolder", "Btn_FolderRefresh", "ListBox", "Btn_SendFax1"},
         "Image2",
         "Btn_ExitFax1"},
        {2, {"Label19", "Edt_File2", "Btn_OpenFile2", "Memo2", "Btn_SendFax2"}, "Image3", "Btn_ExitFax2"},
        {3,
         {"Label_SmsTitle", "Edt_SMS_CallBack", "Btn_CallBack_List", "Btn_CallBack_Auth",
          "Edt_SelectFileName", "Btn_SelectSMSFile", "Memo_PreView", "Btn_SendSMS"},
         "Image4",
         "Btn_ExitSMS"},
    };
    std::vector<QImage> shots;
    for (const auto& page : pages) {
        h.main->ShowPage(page.index);
        QString name = QString("page%1").arg(page.index);
        shots.push_back(check(h.main.get(), name, page.controls));
        check(h.main.get(), name + "-footer", {page.image, page.exit});
        QWidget* shown = h.main->PageList()->currentWidget();
        for (const char* label : footer) {
            bool onThisPage = false;
            // Each page has its own footer labels with the same object names, so the search looks
            // only inside the current page and accepts any visible one.
            for (auto* l : shown->findChildren<QLabel*>(label)) onThisPage = onThisPage || l->isVisible();
            EXPECT_TRUE(onThisPage) << name.toStdString() << ": " << label;
        }
    }
    // Every pair of page pictures must differ, which catches a page switch that does not repaint.
    for (std::size_t a = 0; a < shots.size(); ++a)
        for (std::size_t b = a + 1; b < shots.size(); ++b)
            EXPECT_NE(shots[a], shots[b]) << "pages " << a << " and " << b << " look the same";
    // `FormShow` loads the values into the fields, and `show` makes the window visible so the
    // controls pass the visibility check.
    h.config->FormShow();
    h.config->show();
    check(h.config.get(), "settings",
          {"GroupBox_Fax", "Edt_ID", "Edt_PW", "Edt_FaxDir", "Edt_FaxFileEXT", "CB_FaxFileType",
           "ChkBox_SentDelete", "ChkBox_PassiveSend", "ChkBox_PassiveReport", "GroupBox_SMS", "ChkBox_SMSUse",
           "Edt_SMSID", "Edt_SMSPW", "Edt_SMSDir", "Btn_Save", "Btn_Close"});
}

TEST(MainWindow, RemoteSupportOpensAFixedBrowserWindowOfItsOwn) {
    ShellHarness h;
    h.Create();
    h.main->JvMM_ASClick();
    QWidget* browser = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "BrowserWindow" && w->isVisible()) browser = w;
    ASSERT_NE(browser, nullptr);
    // The browser window opens at a fixed place and size. Equal minimum and maximum sizes mean it
    // cannot be resized.
    EXPECT_EQ(browser->pos(), QPoint(300, 300));
    EXPECT_EQ(browser->size(), QSize(690, 580));
    EXPECT_EQ(browser->minimumSize(), browser->maximumSize()) << "not resizable";
    // Closed here so the top-level window does not remain visible for later tests.
    browser->close();
}

// The folder page's two small buttons carry pictures, not texts: once the page is shown,
// whichever way it comes up, both show one.
TEST(MainWindow, FolderPageButtonsShowTheirIconsWhenThePageIsShown) {
    // The folder page is reached from the fax page and from the SMS page; both paths must give the
    // two buttons an icon and no text.
    for (int from : {0, 3}) {
        ShellHarness h;
        h.Create();
        h.main->show();
        h.main->ShowPage(from);
        h.main->ShowPage(1);
        for (const char* name : {"Btn_OpenFolder", "Btn_FolderRefresh"}) {
            auto* button = Find<QPushButton>(h.main.get(), name);
            EXPECT_FALSE(button->icon().pixmap(QSize(16, 16)).isNull()) << name << " after page " << from;
            EXPECT_TRUE(button->text().isEmpty()) << name;
        }
    }
}

// The folder page's tabs name the document types in their order, and once the page is
// shown each has a place of its own on the bar.
TEST(MainWindow, FolderPageTabsNameTheDocumentTypesInOrder) {
    ShellHarness h;
    h.Create();
    h.main->show();
    h.main->ShowPage(1);
    QTabBar* bar = h.main->Batch().JvTabBar;
    const QStringList expected = {"기본",       "판매원표",   "종합정산서", "개인정산서",
                                  "출하장려금", "부가세자료", "거래명세서"};
    ASSERT_EQ(bar->count(), expected.size());
    for (int i = 0; i < bar->count(); ++i) {
        EXPECT_EQ(bar->tabText(i), expected[i]) << "tab " << i;
        // Each tab must be wider than its caption's advance. Its left edge must lie at or past the
        // previous tab's `right()` (the last pixel column, `left + width - 1`), so no tab sits
        // over another.
        EXPECT_GT(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(expected[i])) << "tab " << i;
        if (i > 0) {
            EXPECT_GE(bar->tabRect(i).left(), bar->tabRect(i - 1).right()) << "tab " << i;
        }
    }
    EXPECT_EQ(bar->currentIndex(), 0);
}
