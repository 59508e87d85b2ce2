// The report window against the running sandbox: opening, the fetch on activation, the
// job list and its filters, a job's destinations, the live report, the resend and its
// answers, a refused login, and a close while the fetch runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "client/core/job_register.h"
#include "client/core/textrules.h"
#include "client/core/working_folder.h"
#include "client/reports/qt_report_models.h"
#include "client/reports/qt_report_window.h"
#include "platform/endpoints.h"
#include "platform/ftp_client.h"
#include "platform/http_client.h"
#include "tests/gui/pixels.h"
#include "tests/gui/sandbox_control.h"
#include "tests/gui/shell_harness.h"
#include "tests/support/sandbox_process.h"

using namespace orufax;
using namespace orufax::test;

namespace {

// One job a file: the last digit of a fax number decides its outcome at the sandbox
// (0-5 delivered, 6 busy, 9 not a fax).
std::string Submission(std::initializer_list<const char*> faxes) {
    std::string s;
    for (const char* f : faxes)
        s += std::string("form_jonghap,") + f + "," + f + "\r\n\"x\",\"1,000\"\r\n<nnnn>\r\n";
    return s;
}

using orufax::test::RedPixels;

// How many pixel columns lie between the first and the last one holding dark ink.
int InkWidth(const QImage& image) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 110) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

class ReportWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sandbox = new SandboxProcess(); }
    static void TearDownTestSuite() {
        delete sandbox;
        sandbox = nullptr;
    }

    void SetUp() override {
        Control("/knobs/reset", "x=1");
        net::UseEndpointsFile(sandbox->endpoints_file());
        h.shell.settings.ID = "demo";
        h.shell.settings.PW = "demo1234";
        std::filesystem::create_directories(h.shell.workDir / "Report");
        WriteBytes(h.shell.workDir / "Report" / "DestInfo.ini", K("대박상회|0212345670\r\n"));
        // The mailbox and the jobs of earlier tests are the sandbox's: start each test
        // with an empty mailbox.
        std::filesystem::remove_all(sandbox->state_dir() / "mailbox");
    }

    std::string Control(const std::string& path, const std::string& form = {}) {
        return SandboxControl(*sandbox, path, form);
    }

    // Uploads submission files as the send pages do and registers them.
    void Submit(const std::vector<std::pair<std::string, std::string>>& files) {
        net::FtpOptions o;
        o.host = sandbox->Host("FaxSubmitHost");
        o.port = sandbox->Port("FaxSubmitHost");
        o.user = "demo";
        o.password = "demo1234";
        net::FtpClient ftp(o);
        ftp.Connect();
        std::vector<RegisterLine> lines;
        for (const auto& [name, bytes] : files) {
            WriteBytes(h.dir / name, bytes);
            ftp.Store(h.dir / name, name);
            lines.push_back(SubmissionLine(name, 1));
        }
        ftp.Disconnect();
        AddRegisterLines(RegisterPath(h.shell.workDir, "demo"), lines);
    }

    std::unique_ptr<TOruFaxReportForm> Open() {
        auto form = std::make_unique<TOruFaxReportForm>(h.shell, http);
        form->SetClock([] {
            using namespace std::chrono;
            return local_seconds{local_days{2026y / 12 / 16}} + hours{12};
        });
        form->show();  // runs the opening sequence
        return form;
    }

    std::vector<std::string> Column(TOruFaxReportForm& f, int column) {
        std::vector<std::string> out;
        for (const auto& r : f.jobList()->rows()) out.push_back(r.cells[static_cast<std::size_t>(column)]);
        return out;
    }

    static SandboxProcess* sandbox;
    ShellHarness h;
    net::HttpClient http;
};

SandboxProcess* ReportWindow::sandbox = nullptr;

TEST_F(ReportWindow, OpensFetchesListsAndShowsDestinations) {
    Submit({{"JH_261216100000.csv", Submission({"0212345670", "0311234566"})},
            {"WP_261216100100.csv", Submission({"0511111119"})}});
    auto f = Open();
    ASSERT_TRUE(h.dialogs.boxes.empty()) << h.dialogs.boxes[0].text;
    EXPECT_EQ(f->windowTitle(), "결과리포트");
    EXPECT_EQ(f->size(), QSize(871, 522));
    EXPECT_TRUE(f->ASGrid_ReportList->isColumnHidden(5));
    EXPECT_TRUE(f->ASGrid_ReportList->isColumnHidden(7));
    EXPECT_EQ(f->CB_Year->currentText(), "2026");
    EXPECT_EQ(f->CB_Year->itemText(0), "2007");
    EXPECT_EQ(f->CB_Month->currentText(), "12");
    EXPECT_EQ(f->CB_Day->currentText(), "16");
    EXPECT_EQ(f->CB_Day->itemText(0), "전체");
    // Before the fetch both jobs are waiting; the first row is the later file.
    EXPECT_EQ(Column(*f, 0), (std::vector<std::string>{K("전송중"), K("전송중")}));
    EXPECT_EQ(Column(*f, 7), (std::vector<std::string>{"WP_261216100100.csv", "JH_261216100000.csv"}));

    f->FormActivate();
    EXPECT_EQ(f->StatusBar->currentMessage(), "리포트 받기를 모두 완료하였습니다.");
    EXPECT_FALSE(f->Panel_Loading->isVisible());
    EXPECT_TRUE(f->Btn_View->isEnabled());
    const auto jobs = Column(*f, 0);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].size(), 8u);
    EXPECT_EQ(Column(*f, 1)[1], "2026/12/16 10:00");
    EXPECT_EQ(Column(*f, 2)[1], "2");
    EXPECT_EQ(Column(*f, 3)[1], "1");
    EXPECT_EQ(Column(*f, 4)[1], "1");
    EXPECT_EQ(Column(*f, 6)[1], K("종합계산서"));

    // The JH job's destinations, all and by view.
    f->ASGrid_ReportListClickCell(1);
    EXPECT_EQ(f->Label_JobNumber->text().toStdString(), jobs[1]);
    const auto& rows = f->detail()->rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, K("대박상회"));
    EXPECT_EQ(rows[0].faxNumber, "02-1234-5670");
    EXPECT_EQ(rows[0].status, K("성공"));
    EXPECT_EQ(rows[1].faxNumber, "031-123-4566");
    EXPECT_EQ(rows[1].status, K("통화중"));
    EXPECT_EQ(f->detail()->data(f->detail()->index(1, 4), Qt::ForegroundRole).value<QBrush>().color(),
              QColor(Qt::red));
    f->CB_ViewType->setCurrentIndex(2);
    ASSERT_EQ(f->detail()->rows().size(), 1u);
    EXPECT_EQ(f->detail()->rows()[0].number, "1");
    EXPECT_EQ(f->detail()->rows()[0].status, K("통화중"));

    // Filters take effect at the next "조 회  하 기".
    f->CB_DataType->setCurrentIndex(1);  // 판매원표
    EXPECT_EQ(f->jobList()->rows().size(), 2u);
    QTest::mouseClick(f->Btn_View, Qt::LeftButton);
    EXPECT_EQ(Column(*f, 7), (std::vector<std::string>{jobs[0]}));
    f->CB_DataType->setCurrentIndex(0);
    f->CB_Day->setCurrentIndex(17);  // 17
    f->Btn_ViewClick();
    EXPECT_TRUE(f->jobList()->rows().empty());
    EXPECT_TRUE(h.dialogs.boxes.empty());
}

TEST_F(ReportWindow, ResendAndItsAnswers) {
    Submit({{"JH_261216110000.csv", Submission({"0212345670", "0311234566"})}});
    auto f = Open();
    f->FormActivate();
    ASSERT_EQ(f->jobList()->rows().size(), 1u);
    const std::string job = f->jobList()->rows()[0].cells[0];
    f->ASGrid_ReportList->selectRow(0);

    h.dialogs.answers = {MsgResult::Cancel};
    f->Btn_ReSendClick();
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(
        h.dialogs.boxes[0],
        (MessageBox{"재전송 확인", "선택된 전송건을 실패된 곳만 재전송합니다.\r\n\r\n재전송 하시겠습니까?",
                    MsgIcon::Question, MsgButtons::OkCancel}));

    f->Btn_ReSendClick();
    ASSERT_EQ(h.dialogs.boxes.size(), 3u);
    const MessageBox& accepted = h.dialogs.boxes[2];
    EXPECT_EQ(accepted.title, "재전송 접수");
    ASSERT_EQ(accepted.text.rfind("재전송 요청이 정상적으로 접수되었습니다.\r\n\r\n접수번호 : ", 0), 0u)
        << accepted.text;
    const std::string newJob = accepted.text.substr(accepted.text.size() - 8);
    EXPECT_EQ(accepted.icon, MsgIcon::None);
    const auto reg = ReadLineFile(RegisterPath(h.shell.workDir, "demo"));
    EXPECT_NE(std::find(reg.begin(), reg.end(), newJob + ",2026/12/16_12:00,1,0,0," + job), reg.end());
    EXPECT_FALSE(f->Panel_Loading->isVisible());

    f->Btn_ReSendClick();
    EXPECT_EQ(h.dialogs.boxes.back(),
              (MessageBox{"재전송 오류", "이미 재전송을 하셨습니다.", MsgIcon::Information, MsgButtons::Ok}));

    // The resent job cannot be resent again.
    f->Btn_ViewClick();
    const auto& rows = f->jobList()->rows();
    const auto it =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.cells[0] == newJob; });
    ASSERT_NE(it, rows.end());
    EXPECT_TRUE(it->resend);
    f->FormActivate();  // fetches the new job's report and lists again
    const auto& again = f->jobList()->rows();
    const auto resent =
        std::find_if(again.begin(), again.end(), [&](const auto& r) { return r.cells[0] == newJob; });
    ASSERT_NE(resent, again.end());
    f->ASGrid_ReportList->selectRow(static_cast<int>(resent - again.begin()));
    f->Btn_ReSendClick();
    EXPECT_EQ(h.dialogs.boxes.back(), (MessageBox{"재전송 오류", "재전송은 1회만 가능합니다.",
                                                  MsgIcon::Information, MsgButtons::Ok}));
}

TEST_F(ReportWindow, LiveReportOfAWaitingJob) {
    Control("/knobs", "report_delay=600");  // the report stays out of the mailbox
    Submit({{"JH_261216120000.csv", Submission({"0212345670", "0311234566"})}});
    auto f = Open();
    ASSERT_EQ(f->jobList()->rows().size(), 1u);
    EXPECT_EQ(f->jobList()->rows()[0].cells[0], K("전송중"));
    f->ASGrid_ReportListClickCell(0);
    EXPECT_TRUE(h.dialogs.boxes.empty());
    const std::string job = f->Label_JobNumber->text().toStdString();
    EXPECT_EQ(job.size(), 8u);
    EXPECT_TRUE(std::filesystem::exists(h.shell.workDir / "Report" / (job + ".txt")));
    ASSERT_EQ(f->detail()->rows().size(), 2u);
    EXPECT_EQ(f->detail()->rows()[0].status, K("대기중"));
    EXPECT_EQ(http.read_timeout(), std::chrono::milliseconds(30000));  // left for the client's next user
    EXPECT_TRUE(f->ASGrid_ReportList->isEnabled());

    // Its resend now: the service answers without a new job number.
    AddRegisterLine(RegisterPath(h.shell.workDir, "demo"),
                    RegisterLine::Parse(job + ",2026/12/16_12:00,2,0,1,,JH"));
    f->Btn_ViewClick();
    const auto& rows = f->jobList()->rows();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.cells[0] == job; });
    ASSERT_NE(it, rows.end());
    f->ASGrid_ReportList->selectRow(static_cast<int>(it - rows.begin()));
    f->Btn_ReSendClick();
    ASSERT_EQ(h.dialogs.boxes.size(), 2u);
    EXPECT_EQ(
        h.dialogs.boxes[1],
        (MessageBox{"재전송 접수실패",
                    "재전송 요청이 실패되었습니다.\r\n\r\n자세한 내용은 고객지원부로 연락주시기 바랍니다.",
                    MsgIcon::Information, MsgButtons::Ok}));
    h.dialogs.boxes.clear();

    // A file the service never took has no job number: a message, no ".txt" file.
    AddRegisterLine(RegisterPath(h.shell.workDir, "demo"), SubmissionLine("WP_261216120500.csv", 1));
    f->Btn_ViewClick();
    ASSERT_EQ(f->jobList()->rows()[0].cells[7], "WP_261216120500.csv");
    f->ASGrid_ReportListClickCell(0);
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0].title, "실시간 리포트");
    EXPECT_FALSE(std::filesystem::exists(h.shell.workDir / "Report" / ".txt"));
    EXPECT_FALSE(f->Panel_Loading->isVisible());
}

TEST_F(ReportWindow, RefusedLoginAndUnreachableMailbox) {
    Control("/knobs", "refuse_login=web,report");
    auto f = Open();
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0],
              (MessageBox{"접속오류", "서버에 접속하지 못하였습니다.", MsgIcon::None, MsgButtons::Ok}));
    f->FormActivate();
    ASSERT_EQ(h.dialogs.boxes.size(), 2u);
    EXPECT_EQ(h.dialogs.boxes[1], h.dialogs.boxes[0]);
    EXPECT_EQ(f->StatusBar->currentMessage(), "서버에 접속하지 못하였습니다.");
    EXPECT_FALSE(f->Panel_Loading->isVisible());
    EXPECT_TRUE(f->Btn_View->isEnabled());

    // Resend without a session.
    AddRegisterLine(RegisterPath(h.shell.workDir, "demo"),
                    RegisterLine::Parse("20000999,2026/12/16_10:00,2,1,1,,JH"));
    f->Btn_ViewClick();
    f->ASGrid_ReportList->selectRow(0);
    f->Btn_ReSendClick();
    EXPECT_EQ(h.dialogs.boxes.back(),
              (MessageBox{"로그인 오류", "로그인하지 못하였습니다.", MsgIcon::None, MsgButtons::Ok}));
}

// What the grids show is what the files hold: a name cut in the middle of a character keeps
// its whole characters, the type names fit the "구분" column, and the resend button
// greys while it cannot be clicked.
TEST_F(ReportWindow, CellsShowWholeNamesAndCutCharacters) {
    const std::string cut = K("대박상회") + "\xB0";  // the lead byte of a character, alone
    WriteBytes(h.shell.workDir / "Report" / "DestInfo.ini", cut + "|0212345670\r\n");
    Submit({{"JH_261216142000.csv", Submission({"0212345670"})}});
    const std::vector<std::pair<std::string, std::string>> types = {{"JH", "종합계산서"},
                                                                    {"GJ", "개인정산서"},
                                                                    {"CJ", "출하장려금"},
                                                                    {"BG", "부가세자료"},
                                                                    {"GR", "거래명세서"}};
    std::vector<RegisterLine> lines;
    for (std::size_t i = 0; i < types.size(); ++i)
        lines.push_back(RegisterLine::Parse("1000000" + std::to_string(i) + ",2026/12/16_09:0" +
                                            std::to_string(i) + ",1,1,0,," + types[i].first));
    lines.push_back(RegisterLine::Parse("10000009,2026/12/16_09:09,1,1,0,,G\xB0"));
    AddRegisterLines(RegisterPath(h.shell.workDir, "demo"), lines);
    auto f = Open();
    f->FormActivate();
    ASSERT_TRUE(h.dialogs.boxes.empty()) << h.dialogs.boxes[0].text;
    const auto& rows = f->jobList()->rows();
    ASSERT_EQ(rows.size(), types.size() + 2);

    // The submitted job's destination: its name, with U+FFFD for the lone byte.
    const auto sent = std::find_if(rows.begin(), rows.end(),
                                   [](const auto& r) { return r.cells[1] == "2026/12/16 14:20"; });
    ASSERT_NE(sent, rows.end());
    f->ASGrid_ReportListClickCell(static_cast<int>(sent - rows.begin()));
    ASSERT_EQ(f->detail()->rows().size(), 1u);
    EXPECT_EQ(f->detail()->data(f->detail()->index(0, 1), Qt::DisplayRole).toString(),
              QString::fromUtf8("대박상회\uFFFD"));
    const auto odd =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.cells[0] == "10000009"; });
    ASSERT_NE(odd, rows.end());
    EXPECT_EQ(
        f->jobList()->data(f->jobList()->index(static_cast<int>(odd - rows.begin()), 6), Qt::DisplayRole),
        QString::fromUtf8("G\uFFFD"));

    // Each name of five characters shows whole in its 64 pixels: as wide as drawn free.
    f->ASGrid_ReportList->clearSelection();
    for (const auto& [code, name] : types) {
        SCOPED_TRACE(code);
        const auto it =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.cells[6] == K(name); });
        ASSERT_NE(it, rows.end());
        const QModelIndex cell = f->jobList()->index(static_cast<int>(it - rows.begin()), 6);
        const QRect rect = f->ASGrid_ReportList->visualRect(cell);
        EXPECT_EQ(f->ASGrid_ReportList->columnWidth(6), 64);
        const QImage shown = f->ASGrid_ReportList->viewport()->grab(rect).toImage();
        QImage free(300, rect.height(), QImage::Format_RGB32);
        free.fill(Qt::white);
        {
            QPainter p(&free);
            p.setFont(f->ASGrid_ReportList->font());
            p.setPen(Qt::black);
            p.drawText(free.rect().adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(name));
        }
        EXPECT_NEAR(InkWidth(shown), InkWidth(free), 1);
    }

    EXPECT_GT(RedPixels(f->Btn_ReSend->grab().toImage()), 20);
    f->Btn_ReSend->setEnabled(false);
    EXPECT_EQ(RedPixels(f->Btn_ReSend->grab().toImage()), 0);
}

// The list always has a current row: the resend acts on it, and with no job listed it says so.
TEST_F(ReportWindow, FirstJobIsCurrentAndAResendIsNeverSilent) {
    auto f = Open();
    f->FormActivate();
    ASSERT_TRUE(f->jobList()->rows().empty());
    f->Btn_ReSendClick();
    ASSERT_EQ(h.dialogs.boxes.size(), 1u);
    EXPECT_EQ(h.dialogs.boxes[0], (MessageBox{"재전송 오류", "재전송할 전송건이 없습니다.",
                                              MsgIcon::Information, MsgButtons::Ok}));

    Submit({{"JH_261216140000.csv", Submission({"0212345670", "0311234566"})}});
    f->FormActivate();  // fetches the report and fills the list again
    ASSERT_EQ(f->jobList()->rows().size(), 1u);
    const std::string job = f->jobList()->rows()[0].cells[0];
    ASSERT_EQ(job.size(), 8u);
    const QModelIndexList selected = f->ASGrid_ReportList->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), 0);
    // Its destinations are shown, as a click on it shows them.
    EXPECT_EQ(f->Label_JobNumber->text().toStdString(), job);
    EXPECT_EQ(f->detail()->rows().size(), 2u);

    h.dialogs.answers = {MsgResult::Cancel};
    f->Btn_ReSendClick();
    ASSERT_EQ(h.dialogs.boxes.size(), 2u);
    EXPECT_EQ(h.dialogs.boxes[1].title, "재전송 확인");
}

// A mailbox of no entry or one, and the connection before it: an empty bar, never the
// busy animation a bar shows when its maximum is its minimum.
TEST_F(ReportWindow, ProgressBarIsEmptyNotBusy) {
    for (const int entries : {0, 1}) {
        SCOPED_TRACE(entries);
        std::filesystem::remove_all(sandbox->state_dir() / "mailbox");
        if (entries == 1) Submit({{"WP_261216141000.csv", Submission({"0212345670"})}});
        auto f = Open();
        int shown = 0, busy = 0;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!f->Panel_Loading->isVisible()) return;
            ++shown;
            if (f->JvXPProgressBar->maximum() == f->JvXPProgressBar->minimum()) ++busy;
            EXPECT_EQ(f->JvXPProgressBar->value(), 0);
        });
        watch.start();
        f->FormActivate();
        watch.stop();
        EXPECT_EQ(f->StatusBar->currentMessage(), "리포트 받기를 모두 완료하였습니다.");
        EXPECT_GT(shown, 0);
        EXPECT_EQ(busy, 0);
    }
}

TEST_F(ReportWindow, CloseDuringTheFetchFinishesTheEntryThenCloses) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 6; ++i)
        files.push_back({"JH_2612161300" + std::to_string(10 + i) + ".csv", Submission({"0212345670"})});
    Submit(files);
    Control("/knobs", "stall_before.report=0.3");
    auto f = Open();
    bool closedWhileBusy = false;
    QTimer::singleShot(1500, f.get(), [&] {
        closedWhileBusy = f->Busy();
        f->close();
    });
    f->FormActivate();
    EXPECT_TRUE(closedWhileBusy);
    EXPECT_TRUE(f->StopRequested());
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->StatusBar->currentMessage(), "리포트 받기를 모두 완료하였습니다.");
    // Some reports were fetched before the close, not all of them.
    std::size_t fetched = 0;
    for (auto& e : std::filesystem::directory_iterator(h.shell.workDir / "Report"))
        if (e.path().extension() == ".txt") ++fetched;
    EXPECT_LT(fetched, 6u);
    // Every fetched report is merged: its register line carries its job number.
    std::size_t merged = 0;
    for (const auto& line : ReadLineFile(RegisterPath(h.shell.workDir, "demo")))
        if (line.find(".csv") == std::string::npos) ++merged;
    EXPECT_EQ(merged, fetched);
}

// A close while the window waits for a server that does not answer cancels that wait: the
// window closes at once, not after the read time-out of 15 s.
TEST_F(ReportWindow, CloseDuringAStalledTransferCancelsIt) {
    Submit({{"JH_261216140010.csv", Submission({"0212345670"})}});
    Control("/knobs", "stall_before.report=40");
    auto f = Open();
    QTimer::singleShot(1000, f.get(), [&] { f->close(); });
    const auto start = std::chrono::steady_clock::now();
    f->FormActivate();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_TRUE(f->StopRequested());
    EXPECT_FALSE(f->isVisible());
    Control("/knobs", "stall_before.report=0");
}

}  // namespace

// The delivery sheet from the window's pop-up menus: which menu a right click opens (the
// resend item keeps its rule), the listed jobs and the shown job as CSV, PDF and print.
TEST_F(ReportWindow, SheetMenusSaveAndPrintWhatTheWindowShows) {
    Submit({{"JH_261216103000.csv", Submission({"0212345670", "0311234569"})},
            {"WP_261216103100.csv", Submission({"0212345670"})}});
    auto f = Open();
    f->FormActivate();
    ASSERT_TRUE(h.dialogs.boxes.empty()) << h.dialogs.boxes[0].text;
    ASSERT_EQ(f->jobList()->rows().size(), 2u);
    // The WP job, delivered, and the JH job with a destination that is not a fax, in the list's order.
    const auto& listed = f->jobList()->rows();
    const int jhRow = listed[0].cells[6] == K("종합계산서") ? 0 : 1, wpRow = 1 - jhRow;
    ASSERT_EQ(listed[static_cast<std::size_t>(wpRow)].cells[4], "0");
    ASSERT_EQ(listed[static_cast<std::size_t>(jhRow)].cells[4], "1");
    const std::string jh = listed[static_cast<std::size_t>(jhRow)].cells[0];
    const std::string wp = listed[static_cast<std::size_t>(wpRow)].cells[0];
    auto rowPoint = [&](int row) {
        return f->ASGrid_ReportList->viewport()->mapToGlobal(
            f->ASGrid_ReportList->visualRect(f->jobList()->index(row, 0)).center());
    };

    auto texts = [](QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions())
            out.push_back((a->isSeparator() ? "-" : "") + a->text().toStdString());
        return out;
    };
    EXPECT_EQ(texts(f->JvPM_Sheet),
              (std::vector<std::string>{"-현재 전송건", "인쇄…", "PDF로 저장…", "엑셀 파일로 저장…",
                                        "-조회된 목록", "인쇄…", "PDF로 저장…", "엑셀 파일로 저장…"}));
    EXPECT_EQ(f->JvPM->actions().first(), f->JvPM_ReSend);

    // A failed job of the last five days: the resend menu, the sheet items under it.
    f->ASGrid_ReportListRightClickCell(jhRow, rowPoint(jhRow));
    EXPECT_TRUE(f->JvPM->isVisible());
    EXPECT_FALSE(f->JvPM_Sheet->isVisible());
    f->JvPM->hide();
    // Nothing failed: no resend, the sheet menu alone.
    f->ASGrid_ReportListRightClickCell(wpRow, rowPoint(wpRow));
    EXPECT_FALSE(f->JvPM->isVisible());
    EXPECT_TRUE(f->JvPM_Sheet->isVisible());
    f->JvPM_Sheet->hide();
    // The destination grid: the sheet menu.
    f->ASGrid_DetailRightClickCell(f->ASGrid_Detail->mapToGlobal(QPoint(20, 22)));
    EXPECT_TRUE(f->JvPM_Sheet->isVisible());
    EXPECT_FALSE(f->JvPM->isVisible());
    f->JvPM_Sheet->hide();

    // The listed jobs as a spreadsheet file.
    const auto csv = h.dir / "day.csv";
    h.dialogs.saveAnswers = {(h.dir / "day").string()};  // the extension is added
    f->JvPM_CsvList->trigger();
    ASSERT_EQ(h.dialogs.savePicks.size(), 1u);
    EXPECT_EQ(h.dialogs.savePicks[0].title, "엑셀 파일로 저장");
    EXPECT_EQ(h.dialogs.savePicks[0].filterPattern, "*.csv");
    EXPECT_TRUE(QString::fromStdString(h.dialogs.savePicks[0].startFolder).endsWith("전송결과_20261216.csv"));
    ASSERT_TRUE(std::filesystem::exists(csv));
    const std::string header =
        "\xEF\xBB\xBF\"구분\",\"전송시간\",\"전송번호\",\"총건수\",\"성공\",\"실패\",\"NO\",\"상호\","
        "\"팩스번호\",\"완료시간\",\"전송상태\"\r\n";
    // Completion times are the sandbox's: compare the fixed fields around them.
    const std::string got = ReadBytes(csv);
    EXPECT_EQ(got.rfind(header, 0), 0u);
    EXPECT_NE(got.find("\"판매원표\",\"2026/12/16 10:31\",\"" + wp +
                       "\",\"1\",\"1\",\"0\",\"1\",\"대박상회\",\"02-1234-5670\","),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("\"종합계산서\",\"2026/12/16 10:30\",\"" + jh +
                       "\",\"2\",\"1\",\"1\",\"2\",\"\",\"031-123-4569\","),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("\"팩스아님\"\r\n"), std::string::npos);
    EXPECT_EQ(f->StatusBar->currentMessage().toStdString(), "결과표를 저장하였습니다: " + csv.string());
    EXPECT_FALSE(f->Busy());
    EXPECT_TRUE(f->Btn_View->isEnabled());

    // The shown job, failures only ("실패보기"), as a PDF.
    f->ASGrid_ReportListClickCell(jhRow);
    f->CB_ViewType->setCurrentIndex(2);
    const auto pdf = h.dir / "job.pdf";
    h.dialogs.saveAnswers = {pdf.string()};
    f->JvPM_PdfJob->trigger();
    EXPECT_TRUE(QString::fromStdString(h.dialogs.savePicks.back().startFolder)
                    .endsWith(QString::fromStdString("전송결과_" + jh + ".pdf")));
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(ReadBytes(pdf).rfind("%PDF", 0), 0u);
    h.dialogs.saveAnswers = {(h.dir / "job.csv").string()};
    f->JvPM_CsvJob->trigger();
    const std::string job = ReadBytes(h.dir / "job.csv");
    EXPECT_EQ(job.find("대박상회"), std::string::npos) << job;  // delivered: not on a failures sheet
    EXPECT_NE(job.find("\"1\",\"\",\"031-123-4569\","), std::string::npos) << job;

    // A cancelled picker writes nothing.
    f->JvPM_PdfList->trigger();
    EXPECT_FALSE(std::filesystem::exists(h.dir / "전송결과_20261216.pdf"));

    // "인쇄…": the preview gets the pages to paint.
    int previews = 0;
    const auto printed = h.dir / "printed.pdf";
    f->SetPrintPreview([&](const std::function<void(QPagedPaintDevice&)>& paint) {
        ++previews;
        QPdfWriter writer(QString::fromStdString(printed.string()));
        paint(writer);
    });
    f->JvPM_PrintList->trigger();
    EXPECT_EQ(previews, 1);
    ASSERT_TRUE(std::filesystem::exists(printed));
    EXPECT_GT(std::filesystem::file_size(printed), 1000u);
    EXPECT_TRUE(h.dialogs.boxes.empty()) << h.dialogs.boxes[0].text;
    EXPECT_TRUE(h.dialogs.errors.empty());
}
