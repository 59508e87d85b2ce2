// The folder page's batch with an empty text job file among the selected files: that file
// holds no job, so the batch passes over it and sends the others.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/submit/qt_batch_page.h"
#include "client/submit/submit_rules.h"
#include "platform/endpoints.h"
#include "tests/gui/shell_harness.h"
#include "tests/support/sandbox_process.h"

using namespace orufax;
using namespace orufax::test;

TEST(FolderBatch, EmptyDocumentIsPassedOver) {
    SandboxProcess sandbox;
    net::UseEndpointsFile(sandbox.endpoints_file());
    ShellHarness h;
    h.Create();
    Settings& s = h.shell.settings;
    s.ID = "demo";
    s.PW = "demo1234";
    s.FaxFileEXT = "*.txt";
    s.FaxFileType = 1;
    s.FaxFileDelete = true;
    std::filesystem::create_directories(h.shell.workDir / "Temp");
    WriteBytes(h.shell.workDir / "Report" / "DestInfo.ini", "z|9\r\na|1\r\n");

    // The empty file comes first in the list: a batch that stopped at it would send nothing.
    const auto folder = h.dir / "docs";
    WriteBytes(folder / "a.txt", "");
    WriteBytes(folder / "b.txt", JoinLines({"TO:FAX/82-2-1234-5670", K("안녕하세요"), ".END"}));
    s.Folder = folder.string();
    h.main->Batch().Edt_Dir->setText(QString::fromStdString(folder.string()));
    h.main->Batch().GetFileList();
    ASSERT_EQ(h.main->Batch().ListBox->count(), 2);
    h.main->Batch().ListBox->selectAll();
    h.main->Batch().Btn_SendFax1->click();

    ASSERT_TRUE(h.dialogs.errors.empty()) << h.dialogs.errors[0];
    ASSERT_EQ(h.dialogs.boxes.size(), 2u) << h.dialogs.boxes[0].text;
    EXPECT_EQ(h.dialogs.boxes[0], (MessageBox{"전송확인", "선택한 데이터를 전송하시겠습니까?",
                                              MsgIcon::Question, MsgButtons::OkCancel}));
    EXPECT_EQ(h.dialogs.boxes[1],
              (MessageBox{"전송 완료", "전송이 완료되었습니다.", MsgIcon::None, MsgButtons::Ok}));
    const auto reg = ReadLineFile(RegisterPath(h.shell.workDir, "demo"));
    ASSERT_EQ(reg.size(), 1u);
    const auto fields = Split(reg[0], ',');
    ASSERT_EQ(fields.size(), 7u) << reg[0];
    EXPECT_EQ(fields[2], "1");
    EXPECT_TRUE(std::filesystem::exists(folder / "a.txt")) << "passed over: kept";
    EXPECT_FALSE(std::filesystem::exists(folder / "b.txt"));
    EXPECT_EQ(ReadBytes(h.shell.workDir / "Report" / "DestInfo.ini"), "a|1\r\nz|9\r\n");
}
