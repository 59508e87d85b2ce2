// The single-file fax pages: document-type check boxes, picking and dropping files, the
// wrong-type message and the date question.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "client/submit/qt_fax_page.h"
#include "tests/gui/shell_harness.h"

using namespace orufax;
using namespace orufax::test;

namespace {

// Each test gets a fresh harness with fax file type 0 and page 0 shown. It then writes the sample
// files under the harness folder with the make-samples script; a non-zero exit stops the test
// through the ASSERT.
class FaxPages : public ::testing::Test {
protected:
    void SetUp() override {
        h.Create();
        // The file type setting and the shown page are changed as a pair, here and in
        // DropsFillTheShownPage, where type 2 goes with page 2.
        h.shell.settings.FaxFileType = 0;
        h.main->ShowPage(0);
        samples = h.dir / "samples";
        // The samples path is wrapped in single quotes so that a folder with spaces reaches the
        // script as one argument.
        std::string cmd = std::string("/usr/bin/python3 ") + ORUFAX_SOURCE_DIR + "/scripts/make-samples '" +
                          samples.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Association samples sit in their own subfolder; the service sample is reached through
    // samples directly.
    std::filesystem::path Sample(const char* name) { return samples / "association" / name; }

    ShellHarness h;
    std::filesystem::path samples;
};

}  // namespace

// A click on one document box unticks the others, makes only it bold, sets both labels, clears the
// picked file and its preview, and stores the box's type number in the shell (2 for JongHap).
TEST_F(FaxPages, CheckBoxesActAsOneRadioGroup) {
    auto& w = *h.main;
    w.Fax().Edt_File->setText("/some/file.txt");
    w.Fax().Memo->setPlainText("preview");
    QTest::mouseClick(w.Fax().ChkBox_JongHap, Qt::LeftButton);
    EXPECT_TRUE(w.Fax().ChkBox_JongHap->isChecked());
    EXPECT_FALSE(w.Fax().ChkBox_Wonpyo->isChecked());
    EXPECT_TRUE(w.Fax().ChkBox_JongHap->font().bold());
    EXPECT_FALSE(w.Fax().ChkBox_Wonpyo->font().bold());
    EXPECT_EQ(w.Fax().Label_Subject->text(), "■ 종합계산서 발송 ■");
    EXPECT_EQ(w.Fax().Label_Type->text(), "종합계산서 발송");
    EXPECT_EQ(w.Fax().Edt_File->text(), "");
    EXPECT_EQ(w.Fax().Memo->toPlainText(), "");
    EXPECT_EQ(h.shell.documentType, 2);

    // Clicking the ticked box keeps it ticked and leaves the picked file alone.
    w.Fax().Edt_File->setText("/some/file.txt");
    QTest::mouseClick(w.Fax().ChkBox_JongHap, Qt::LeftButton);
    EXPECT_TRUE(w.Fax().ChkBox_JongHap->isChecked());
    EXPECT_EQ(w.Fax().Edt_File->text(), "/some/file.txt");

    // Each case pairs a box with the type number the shell must then hold and the two label texts
    // it must show.
    struct Case {
        QCheckBox* box;
        int type;
        const char* subject;
        const char* label;
    } cases[] = {
        {w.Fax().ChkBox_JungSan, 3, "♠ 수탁판매 계산서(정산서) 발송 ♠", "수탁판매 계산서 발송(정산서)"},
        {w.Fax().ChkBox_ChulHa, 4, "♥ 출하실적관리카드 발송 ♥", "출하실적관리카드"},
        {w.Fax().ChkBox_Wonpyo, 1, "※ 판매원표 발송 ※", "판매원표 발송"}};
    for (const auto& c : cases) {
        QTest::mouseClick(c.box, Qt::LeftButton);
        EXPECT_EQ(h.shell.documentType, c.type);
        EXPECT_EQ(w.Fax().Label_Subject->text(), c.subject);
        EXPECT_EQ(w.Fax().Label_Type->text(), c.label);
        // The bools add as 0 or 1, so the sum is the number of ticked boxes; it must be exactly
        // one after every click.
        int ticked = w.Fax().ChkBox_Wonpyo->isChecked() + w.Fax().ChkBox_JongHap->isChecked() +
                     w.Fax().ChkBox_JungSan->isChecked() + w.Fax().ChkBox_ChulHa->isChecked();
        EXPECT_EQ(ticked, 1);
    }
}

// A picked file that matches the chosen type is shown in the memo; a mismatch shows the type
// message and clears both fields.
TEST_F(FaxPages, PickedFileIsRecognisedPreviewedOrRejected) {
    auto& w = *h.main;
    // The stored folder must come back as the dialog's start folder, which filePicks records
    // below.
    h.shell.settings.Folder = K(samples.string());
    // fileAnswers queues the path the harness's dialog returns; one click uses one answer.
    h.dialogs.fileAnswers = {Sample("판매원표.txt").string()};
    w.Fax().Btn_OpenFile->click();
    ASSERT_EQ(h.dialogs.filePicks.size(), 1u);
    EXPECT_EQ(h.dialogs.filePicks[0].startFolder, samples.string());
    EXPECT_EQ(h.dialogs.filePicks[0].filterName, "팩스전송파일");
    // A matching file raises no box. Its text goes to the memo, and the contains check looks for a
    // name found in the sample.
    EXPECT_TRUE(h.dialogs.boxes.empty());
    EXPECT_EQ(w.Fax().Edt_File->text().toStdString(), Sample("판매원표.txt").string());
    EXPECT_TRUE(w.Fax().Memo->toPlainText().contains("대박상회"));

    // The same file with the invoice chosen is not an invoice.
    QTest::mouseClick(w.Fax().ChkBox_JongHap, Qt::LeftButton);
    // The answer is queued again because the first click used it up.
    h.dialogs.fileAnswers = {Sample("판매원표.txt").string()};
    w.Fax().Btn_OpenFile->click();
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0],
              (MessageBox{"파일 형식 오류", "★ 선택하신 파일은 종합계산서 발송용 파일이 아닙니다.",
                          MsgIcon::Information, MsgButtons::Ok}));
    EXPECT_EQ(w.Fax().Edt_File->text(), "");
    EXPECT_EQ(w.Fax().Memo->toPlainText(), "");

    // Cancel in the file dialog changes nothing.
    w.Fax().Edt_File->setText("kept");
    // No answer is queued now, which the harness answers as a cancelled dialog, so the edit keeps
    // its text.
    w.Fax().Btn_OpenFile->click();
    EXPECT_EQ(w.Fax().Edt_File->text(), "kept");
}

// A file that cannot be read ends the picker's handler without a word;
// a fault of the program inside it is no such failure and is shown as an internal fault.
TEST_F(FaxPages, PickerFailureIsSilentButAFaultIsShown) {
    auto& w = *h.main;
    // The file does not exist, so reading it fails; neither a box nor an error may be recorded.
    h.dialogs.fileAnswers = {(h.dir / "no-such-document.txt").string()};
    w.Fax().Btn_OpenFile->click();
    EXPECT_TRUE(h.dialogs.boxes.empty());
    EXPECT_TRUE(h.dialogs.errors.empty());

    // The dialog itself throws. The expected error is the standard internal-fault text, a newline,
    // then "internal fault: " and the exception's what().
    h.dialogs.onPickFile = [](const FilePick&) { throw std::logic_error("picker asked twice"); };
    w.Fax().Edt_File->setText("kept");
    w.Fax().Btn_OpenFile->click();
    EXPECT_TRUE(h.dialogs.boxes.empty());
    ASSERT_EQ(h.dialogs.errors.size(), 1u);
    EXPECT_EQ(h.dialogs.errors[0],
              "프로그램 내부 오류로 작업을 마치지 못했습니다. 프로그램을 다시 시작해 주십시오.\n"
              "internal fault: picker asked twice");
    EXPECT_EQ(w.Fax().Edt_File->text(), "kept");
}

// A sample whose date is not today asks an OK/Cancel question. Cancel clears the edit and memo; OK
// keeps the file and its preview.
TEST_F(FaxPages, DocumentOfAnotherDayAsksAndCancelClears) {
    auto& w = *h.main;
    std::string bytes = ReadBytes(Sample("판매원표.txt"));
    // Eight bytes at offset 13 of the sample are overwritten with a fixed date; the expected
    // question repeats it as year, month and day.
    bytes.replace(13, 8, "20151016");
    auto old = h.dir / "old.txt";
    WriteBytes(old, bytes);
    auto today = QDate::currentDate();
    // The text begins with a space and uses CRLF pairs, exactly as the box must receive it;
    // today's part is computed at run time.
    std::string want =
        " 선택하신 파일은 오늘날짜(" + today.toString("yyyy-MM-dd").toStdString() +
        ")의 전송파일이 아닙니다.\r\n\r\n파일날짜 : 2015년 10월 16일\r\n\r\n그래도 진행 하시겠습니까?";
    // The same file is tried with each answer; clearing boxes first makes the size check count
    // only this click's box.
    for (MsgResult answer : {MsgResult::Cancel, MsgResult::Ok}) {
        h.dialogs.boxes.clear();
        h.dialogs.answers = {answer};
        h.dialogs.fileAnswers = {old.string()};
        w.Fax().Btn_OpenFile->click();
        ASSERT_EQ(h.dialogs.boxes.size(), 1u);
        EXPECT_EQ(h.dialogs.boxes[0],
                  (MessageBox{"파일 생성일 오류", want, MsgIcon::Question, MsgButtons::OkCancel}));
        EXPECT_EQ(w.Fax().Edt_File->text().isEmpty(), answer == MsgResult::Cancel);
        EXPECT_EQ(w.Fax().Memo->toPlainText().isEmpty(), answer == MsgResult::Cancel);
    }
}

TEST_F(FaxPages, DropsFillTheShownPage) {
    auto& w = *h.main;
    // A long path: no 260-byte limit.
    auto deep = h.dir / std::string(120, 'd') / std::string(120, 'e') / "판매원표.txt";
    WriteBytes(deep, ReadBytes(Sample("판매원표.txt")));
    h.main->Fax().FilesDropped(deep.string());
    EXPECT_EQ(w.Fax().Edt_File->text().toStdString(), deep.string());
    EXPECT_FALSE(w.Fax().Memo->toPlainText().isEmpty());

    // On the service page the dropped file goes to that page; a tab in its first line
    // rejects it.
    h.shell.settings.FaxFileType = 2;
    w.ShowPage(2);
    auto tabbed = h.dir / "tabbed.txt";
    // The tab in the first line fails the fax-file check. The box carries the general fax-file
    // text, not a document-type one, and page 2 stays empty.
    WriteBytes(tabbed, "a\tb\r\nform_wonpyo,021,x\r\n");
    h.main->Fax().FilesDropped(tabbed.string());
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0],
              (MessageBox{"파일 형식 오류", "★ 선택하신 파일은 팩스전송용 파일이 아닙니다.",
                          MsgIcon::Information, MsgButtons::Ok}));
    EXPECT_EQ(w.Fax().Edt_File2->text(), "");
    EXPECT_EQ(w.Fax().Memo2->toPlainText(), "");
    // A service sample is accepted and shown from its first line.
    h.main->Fax().FilesDropped((samples / "service" / "솔베인양식.txt").string());
    EXPECT_TRUE(w.Fax().Memo2->toPlainText().startsWith("form_wonpyo"));

    // A file that cannot be read: the error box.
    h.shell.settings.FaxFileType = 0;
    w.ShowPage(0);
    // A drop of a missing file records an error, unlike the picker, which stays silent on an
    // unreadable file.
    h.main->Fax().FilesDropped((h.dir / "missing.txt").string());
    EXPECT_EQ(h.dialogs.errors.size(), 1u);
}
