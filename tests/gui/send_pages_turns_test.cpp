// The send buttons when another program sends from the same working folder, and when the
// register cannot be written after the upload. The uploader is scripted: what matters
// here happens in the working folder.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "client/core/file_lock.h"
#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/submit/qt_batch_page.h"
#include "client/submit/qt_fax_page.h"
#include "client/submit/qt_fax_sending.h"
#include "client/submit/upload.h"
#include "tests/gui/shell_harness.h"

using namespace orufax;
using namespace orufax::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Called on the transfer thread: touches files only.
struct Script {
    // The names passed to Upload, in call order. This is appended on the transfer thread and read
    // by the test only after the send has returned.
    std::vector<std::string> uploaded;
    // Runs right after a name is recorded, on the transfer thread. It can change files between the
    // upload and the register write.
    std::function<void(const std::string&)> afterUpload;
};

// Stands in for the network: Connect and Disconnect do nothing, and Upload ignores the file path
// and the progress callback, only recording the name and running the hook.
class ScriptedUploader : public submit::FaxUploader {
public:
    explicit ScriptedUploader(Script& s) : s_(s) {}
    void Connect() override {}
    void Upload(const fs::path&, const std::string& name,
                const std::function<bool(std::uint64_t, std::uint64_t)>&) override {
        s_.uploaded.push_back(name);
        if (s_.afterUpload) s_.afterUpload(name);
    }
    void Disconnect() override {}

private:
    // This refers to the fixture's Script, which outlives every uploader the factory creates
    // during a test.
    Script& s_;
};

const std::string kServiceDoc = "form_jonghap,0212345670,ABC\r\n\"x\",\"1,000\"\r\n<nnnn>\r\n";
// The expected beginning of the completion box's text when the upload succeeded but the register
// could not be written. The rest of the text names the files kept.
const std::string kSentNotRegistered = "전송은 완료되었습니다. 다시 보내지 마십시오.";
// The expected beginning of the box shown when another holder of the submission lock outlasts the
// wait.
const std::string kFolderBusy = "다른 프로그램이 이 작업 폴더에서 전송하고 있어 보내지 못했습니다.";

class SendTurns : public ::testing::Test {
protected:
    void SetUp() override {
        h.Create();
        // Every send in these tests goes through this factory, so each upload reaches the scripted
        // uploader instead of a server.
        h.main->Sending().SetUploaderFactory([this](const Settings&) -> std::unique_ptr<submit::FaxUploader> {
            return std::make_unique<ScriptedUploader>(script);
        });
        Settings& s = h.shell.settings;
        s.ID = "demo";
        s.PW = "demo1234";
        s.FaxFileEXT = "*.txt";
        fs::create_directories(h.shell.workDir / "Temp");
        WriteBytes(h.shell.workDir / "Report" / "DestInfo.ini", "");
        // This is the register path for account "demo", the file that Spoil replaces.
        reg = RegisterPath(h.shell.workDir, "demo");
    }

    std::vector<std::string> TempFiles() {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(h.shell.workDir / "Temp"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path ServiceSource() {
        auto source = h.dir / "docs" / "service.txt";
        WriteBytes(source, kServiceDoc);
        h.main->ShowPage(2);
        h.main->Fax().Edt_File2->setText(QString::fromStdString(source.string()));
        return source;
    }

    // Another program's turn at the working folder.
    FileLock OtherProgramSends() {
        // Takes the same submission lock that a send needs, with a zero wait. The send is held off
        // as long as the returned lock is alive.
        return FileLock(submit::SubmissionLockPath(h.shell.workDir), "test", 0ms);
    }

    ShellHarness h;
    Script script;
    fs::path reg;
};

// A register that could be read before the upload and cannot be written after it.
void Spoil(const fs::path& reg) {
    fs::remove(reg);
    fs::create_directories(reg);
}

}  // namespace

TEST_F(SendTurns, SingleFileSentButNotRegisteredKeepsTheSourceAndTheConvertedFile) {
    h.shell.settings.FaxFileDelete = true;
    auto source = ServiceSource();
    // Spoiling happens inside the upload hook, so only the register write after the upload fails.
    script.afterUpload = [this](const std::string&) { Spoil(reg); };
    h.main->Fax().Btn_SendFax2->click();

    ASSERT_EQ(h.dialogs.boxes.size(), 2u) << (h.dialogs.errors.empty() ? "" : h.dialogs.errors[0]);
    ASSERT_EQ(script.uploaded.size(), 1u);
    const std::string name = script.uploaded[0];
    const auto& box = h.dialogs.boxes[1];
    EXPECT_EQ(box.title, "전송 완료");
    EXPECT_EQ(box.text.rfind(kSentNotRegistered, 0), 0u) << box.text;
    // The box names the converted file kept in Temp, the same name the uploader received.
    EXPECT_NE(box.text.find(name), std::string::npos) << "names the file kept: " << box.text;
    EXPECT_TRUE(fs::exists(source)) << "the source of an unrecorded job stays";
    EXPECT_EQ(TempFiles(), (std::vector<std::string>{name})) << "the converted file stays in Temp";
    EXPECT_TRUE(h.main->Fax().Btn_SendFax2->isEnabled());
    EXPECT_TRUE(h.main->Progress().Panel_Progress->isHidden());
}

TEST_F(SendTurns, BatchSentButNotRegisteredKeepsSourcesAndFiles) {
    h.shell.settings.FaxFileType = 1;
    h.shell.settings.FaxFileDelete = true;
    auto folder = h.dir / "docs";
    const std::string job = JoinLines({".START", "TO:FAX/82212345670", "TEXT:", "x", ".END"});
    WriteBytes(folder / "a.txt", job);
    WriteBytes(folder / "b.txt", job);
    h.main->Batch().Edt_Dir->setText(QString::fromStdString(folder.string()));
    h.main->Batch().GetFileList();
    h.main->Batch().ListBox->selectAll();
    script.afterUpload = [this](const std::string&) {
        // Spoiling only after the second upload shows that neither file is registered. Both
        // converted files stay in Temp and both sources stay, although FaxFileDelete is on.
        if (script.uploaded.size() == 2) Spoil(reg);
    };
    h.main->Batch().Btn_SendFax1->click();

    ASSERT_EQ(h.dialogs.boxes.size(), 2u) << (h.dialogs.errors.empty() ? "" : h.dialogs.errors[0]);
    ASSERT_EQ(script.uploaded.size(), 2u);
    EXPECT_EQ(h.dialogs.boxes[1].title, "전송 완료");
    EXPECT_EQ(h.dialogs.boxes[1].text.rfind(kSentNotRegistered, 0), 0u) << h.dialogs.boxes[1].text;
    auto sent = script.uploaded;
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(TempFiles(), sent);
    EXPECT_TRUE(fs::exists(folder / "a.txt"));
    EXPECT_TRUE(fs::exists(folder / "b.txt"));
    EXPECT_TRUE(h.main->Batch().Btn_SendFax1->isEnabled());
}

TEST_F(SendTurns, ASendWaitsForTheOtherProgramWithTheWindowAlive) {
    ServiceSource();
    // Held in an optional so the timer below can release it in the middle of the send.
    std::optional<FileLock> other = OtherProgramSends();
    QString labelMeanwhile;
    bool buttonMeanwhile = true, panelMeanwhile = false;
    // After 300 ms, while the send waits for the lock, the timer samples the panel and button and
    // then releases the lock so the send can go on.
    QTimer::singleShot(300, h.main.get(), [&] {
        labelMeanwhile = h.main->Progress().Label_Progress->text();
        panelMeanwhile = !h.main->Progress().Panel_Progress->isHidden();
        buttonMeanwhile = h.main->Fax().Btn_SendFax2->isEnabled();
        other.reset();  // the other program is done
    });
    h.main->Fax().Btn_SendFax2->click();

    EXPECT_EQ(labelMeanwhile.toStdString(), "다른 프로그램의 전송이 끝나기를 기다리고 있습니다.");
    EXPECT_TRUE(panelMeanwhile);
    // The send button stays disabled during the wait, so a second click cannot start another send.
    EXPECT_FALSE(buttonMeanwhile) << "no second send while the first waits";
    ASSERT_EQ(h.dialogs.boxes.size(), 2u) << (h.dialogs.boxes.empty() ? "" : h.dialogs.boxes[0].text);
    EXPECT_EQ(h.dialogs.boxes[1],
              (MessageBox{"전송 완료", "전송이 완료되었습니다.", MsgIcon::None, MsgButtons::Ok}));
    EXPECT_EQ(script.uploaded.size(), 1u);
    EXPECT_EQ(ReadLineFile(reg).size(), 1u);
}

TEST_F(SendTurns, AnotherProgramSendingPastTheWaitIsReportedAndNothingIsTouched) {
    auto source = ServiceSource();
    FileLock other = OtherProgramSends();
    // The other program's converted file, waiting for its upload.
    WriteBytes(h.shell.workDir / "Temp" / "WP_151016143025.csv", kServiceDoc);
    // The lock wait is shortened to 300 ms, so the send gives up while the other lock is still
    // held.
    h.main->Sending().SetSubmissionLockWait(300ms);
    h.main->Fax().Btn_SendFax2->click();

    // Giving up happens before the question: the only box is the busy notice, and nothing is
    // uploaded or removed.
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0].title, "전송 대기");
    EXPECT_EQ(h.dialogs.boxes[0].text.rfind(kFolderBusy, 0), 0u) << h.dialogs.boxes[0].text;
    EXPECT_TRUE(script.uploaded.empty());
    EXPECT_EQ(TempFiles(), (std::vector<std::string>{"WP_151016143025.csv"}));
    EXPECT_TRUE(h.main->Fax().Btn_SendFax2->isEnabled());
    EXPECT_TRUE(h.main->Fax().Btn_ExitFax2->isEnabled());
    EXPECT_TRUE(h.main->Progress().Panel_Progress->isHidden());
    EXPECT_EQ(h.main->Fax().Edt_File2->text().toStdString(), source.string());

    // The folder page does not empty "Temp" under the other program either.
    h.shell.settings.FaxFileType = 1;
    auto folder = h.dir / "docs";
    WriteBytes(folder / "a.txt", JoinLines({".START", "TO:FAX/82212345670", "TEXT:", "x", ".END"}));
    h.main->ShowPage(1);
    h.main->Batch().Edt_Dir->setText(QString::fromStdString(folder.string()));
    h.main->Batch().GetFileList();
    h.main->Batch().ListBox->selectAll();
    h.dialogs.boxes.clear();
    // The folder page is refused in the same way, and the other program's file in Temp is still
    // untouched.
    h.main->Batch().Btn_SendFax1->click();
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0].title, "전송 대기");
    EXPECT_EQ(TempFiles(), (std::vector<std::string>{"WP_151016143025.csv"}));
    EXPECT_TRUE(h.main->Batch().Btn_SendFax1->isEnabled());
    EXPECT_TRUE(script.uploaded.empty());
}
