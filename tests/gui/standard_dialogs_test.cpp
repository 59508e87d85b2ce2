// The real message boxes and file picker, as the user meets them: Qt's own buttons and
// labels in Korean, and a text that came from outside shown as it is, never as markup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "client/shell/qt_dialogs.h"
#include "tests/gui/pixels.h"
#include "tests/support/test_support.h"

// A failed comparison shows the texts, not their code units.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace orufax;

namespace {

// Runs `act` on the modal dialog of type T as soon as it shows; `act` closes it.
template <typename T>
void WhenShown(std::function<void(T&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

using orufax::test::RedPixels;

TEST(StandardDialogs, ButtonsSpeakKorean) {
    struct Case {
        MsgButtons buttons;
        std::vector<std::pair<QMessageBox::StandardButton, QString>> texts;
        MsgResult answer;
    };
    const Case cases[] = {
        {MsgButtons::Ok, {{QMessageBox::Ok, "확인"}}, MsgResult::Ok},
        {MsgButtons::OkCancel, {{QMessageBox::Ok, "확인"}, {QMessageBox::Cancel, "취소"}}, MsgResult::Cancel},
        {MsgButtons::YesNo, {{QMessageBox::Yes, "예(&Y)"}, {QMessageBox::No, "아니요(&N)"}}, MsgResult::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.buttons));
        QtDialogs dialogs;
        std::vector<std::pair<QMessageBox::StandardButton, QString>> seen;
        WhenShown<QMessageBox>([&](QMessageBox& box) {
            for (const auto& [which, text] : c.texts)
                if (QAbstractButton* b = box.button(which)) seen.emplace_back(which, b->text());
            box.button(c.texts.back().first)->click();
        });
        EXPECT_EQ(dialogs.Show({"제목", "내용", MsgIcon::Question, c.buttons}), c.answer);
        EXPECT_EQ(seen, c.texts);
    }
}

// A question whose safe answer is not to go on has its second button as the default: Enter
// (or a box closed with Escape) answers it so.
TEST(StandardDialogs, EnterTakesTheDefaultButton) {
    struct Case {
        MsgButtons buttons;
        bool secondIsDefault;
        MsgResult enter;
    };
    const Case cases[] = {
        {MsgButtons::YesNo, true, MsgResult::No},        {MsgButtons::YesNo, false, MsgResult::Yes},
        {MsgButtons::OkCancel, true, MsgResult::Cancel}, {MsgButtons::OkCancel, false, MsgResult::Ok},
        {MsgButtons::Ok, true, MsgResult::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.buttons) * 2 + c.secondIsDefault);
        QtDialogs dialogs;
        MessageBox box{
            "중복 전송 확인 - 판매원표.txt",
            "같은 내용의 팩스를 14:30에 이미 보냈습니다(WP_151016143025.csv). 다시 보내시겠습니까?",
            MsgIcon::Question, c.buttons};
        box.secondIsDefault = c.secondIsDefault;
        WhenShown<QMessageBox>([&](QMessageBox& shown) {
            if (c.buttons == MsgButtons::YesNo && c.secondIsDefault)
                if (const char* dir = std::getenv("ORUFAX_SCREENSHOT_DIR"))
                    shown.grab().save(QString(dir) + "/duplicate_question.png");
            QTest::keyClick(&shown, Qt::Key_Return);
        });
        EXPECT_EQ(dialogs.Show(box), c.enter);
    }
}

TEST(StandardDialogs, FilePickerSpeaksKorean) {
    QtDialogs dialogs;
    orufax::test::TempDir dir;
    QString title, lookIn, fileName, fileType, open, cancel;
    WhenShown<QFileDialog>([&](QFileDialog& picker) {
        title = picker.windowTitle();
        lookIn = picker.findChild<QLabel*>("lookInLabel")->text();
        fileName = picker.findChild<QLabel*>("fileNameLabel")->text();
        fileType = picker.findChild<QLabel*>("fileTypeLabel")->text();
        auto* box = picker.findChild<QDialogButtonBox*>("buttonBox");
        for (QAbstractButton* b : box->buttons()) {
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) open = b->text();
            if (box->buttonRole(b) == QDialogButtonBox::RejectRole) cancel = b->text();
        }
        picker.reject();
    });
    EXPECT_FALSE(dialogs.PickFile({"", dir.path().string(), "팩스전송파일", "*.txt"}));
    EXPECT_EQ(title, "열기");
    EXPECT_EQ(lookIn, "다음에서 찾기:");
    EXPECT_EQ(fileName, "파일 이름(&N):");
    EXPECT_EQ(fileType, "파일 형식:");
    EXPECT_EQ(open, "열기(&O)");
    EXPECT_EQ(cancel, "취소");
}

// A document named with markup that fails conversion: its name shows as typed, in the
// box's own colour, and a run of blanks stays a run.
TEST(StandardDialogs, OutsideTextIsPlainText) {
    const std::string name = "<h1><font color=red>CALL</font></h1>";
    QtDialogs dialogs;
    for (const bool error : {false, true}) {
        SCOPED_TRACE(error ? "ShowError" : "Show");
        int red = -1;
        WhenShown<QMessageBox>([&red](QMessageBox& box) {
            red = RedPixels(box.findChild<QLabel*>("qt_msgbox_label")->grab().toImage());
            box.done(0);
        });
        const std::string text = name + " 파일을 변환하지 못했습니다.";
        if (error)
            dialogs.ShowError(text);
        else
            dialogs.Show({"변환오류", text, MsgIcon::Warning, MsgButtons::Ok});
        EXPECT_EQ(red, 0);
    }

    // Blanks: the same markup with a run of ten blanks, and with one.
    int widths[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        WhenShown<QMessageBox>([&widths, i](QMessageBox& box) {
            widths[i] = box.findChild<QLabel*>("qt_msgbox_label")->sizeHint().width();
            box.done(0);
        });
        dialogs.Show(
            {"상세", "<i>a</i>" + std::string(i == 0 ? 10 : 1, ' ') + "b", MsgIcon::None, MsgButtons::Ok});
    }
    EXPECT_GT(widths[0], widths[1]);
}

}  // namespace
