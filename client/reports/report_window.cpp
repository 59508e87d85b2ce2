/*
 * The report dialog: controls placed at fixed positions, a job list read from the user's register
 * file and a detail grid of one job's destinations. The first show logs in to the fax web host and
 * lists the chosen day's jobs. The first activation fetches the mailbox's reports and lists again.
 * Each network step runs inside an Operation, which sets busy_, shows the loading panel and
 * disables the controls until it ends. A close during that time only sets stopRequested_ and
 * closePending_ and cancels the current blocking call; the window closes when the Operation ends.
 */
#include "client/reports/report_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <algorithm>
#include <limits>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/core/job_register.h"
#include "client/core/local_clock.h"
#include "client/core/working_folder.h"
#include "client/reports/job_list.h"
#include "client/reports/live_report.h"
#include "client/reports/qt_report_models.h"
#include "client/reports/report_fetch.h"
#include "client/reports/report_messages.h"
#include "client/reports/resend.h"
#include "client/reports/web_session.h"
#include "client/shell/qt_named.h"
#include "client/shell/qt_text.h"
#include "platform/endpoints.h"
#include "platform/fax_web_session.h"
#include "platform/ftp_client.h"
#include "platform/ftp_list.h"
#include "platform/ftp_report_mailbox.h"
#include "platform/qt/blocking_call.h"

namespace orufax {

namespace {

// Builds a read-only table with whole-row single selection and the shared cell delegate. `widths`
// sets columns 0, 1, … in order, and any columns beyond it keep the default width. The job list
// passes eight widths with 0 for columns 5 and 7, which FormShow also hides.
QTableView* MakeGrid(QWidget* parent, const char* name, QAbstractItemModel* model,
                     std::initializer_list<int> widths) {
    auto* grid = Named(new QTableView(parent), name);
    grid->setModel(model);
    grid->setItemDelegate(new reports::GridCellDelegate(grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->setSortingEnabled(false);
    grid->setWordWrap(false);
    int c = 0;
    for (int w : widths) grid->setColumnWidth(c++, w);
    return grid;
}

// The bar stands at 0 of at least 1: a bar whose maximum equals its minimum is drawn as a
// busy animation, where the window means an empty bar.
void SetProgressMaximum(QProgressBar& bar, long maximum) {
    // Example: a fetch that reports a maximum of 0 gives setRange(0, 1), an empty bar, and a
    // maximum above INT_MAX is capped at INT_MAX before the cast to int.
    bar.setRange(0, static_cast<int>(std::clamp(maximum, 1L, long{std::numeric_limits<int>::max()})));
}

// The pump handed to the fetch, live report and resend calls: each call they pass in runs through
// platform::RunBlocking, the same mechanism that closeEvent and reject cancel with
// CancelCurrentBlockingCall.
const std::function<void(const std::function<void()>&)> kPump = [](const std::function<void()>& call) {
    platform::RunBlocking(call);
};

// Looked up anew on each call; FaxWebRequests gets the function itself, not a host read in
// advance.
std::string WebHost() { return net::ActiveEndpoints().Host(net::Endpoint::FaxWebHost).Authority(); }

// The message of a failure an operation kept for the window.
void ShowCaughtPointer(Dialogs& dialogs, const std::exception_ptr& failure, const std::string& before = {}) {
    // Rethrowing is the only way to reach the stored exception's message. A failure that does not
    // derive from std::exception is not caught here and leaves this function.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        ShowCaught(dialogs, e, before);
    }
}

}  // namespace

// One network operation of the window: the loading panel shows and the controls are
// disabled until it ends; a close asked for meanwhile is carried out then.
class TOruFaxReportForm::Operation {
public:
    // busy_ is set first, so handlers that check it refuse to start a second operation while this
    // one runs. A maximum of 0 becomes the range 0..1, an empty bar rather than a busy animation.
    // The panel is raised above the grids.
    Operation(TOruFaxReportForm& form, const QString& text) : form_(form) {
        form_.busy_ = true;
        SetProgressMaximum(*form_.JvXPProgressBar, 0);
        form_.JvXPProgressBar->setValue(0);
        form_.SetLoadingText(text);
        form_.Panel_Loading->show();
        form_.Panel_Loading->raise();
        form_.SetControlsEnabled(false);
    }
    // Runs on every exit from the scope that holds the Operation, early returns included, so the
    // controls are always enabled again. busy_ is cleared before the base QDialog::reject is
    // called, and the base call skips this class's reject override.
    ~Operation() {
        form_.Panel_Loading->hide();
        form_.SetControlsEnabled(true);
        form_.busy_ = false;
        if (form_.closePending_) form_.QDialog::reject();
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    TOruFaxReportForm& form_;
};

// session_ is this window's own FaxWebSession built on the shared client, and now_ starts as
// LocalNow until SetClock replaces it. The Build calls must run in this order: BuildMenus uses
// ASGrid_Detail from BuildGrids, and ConnectHandlers uses widgets from every earlier step.
TOruFaxReportForm::TOruFaxReportForm(ShellContext& shell, net::HttpClient& http, QWidget* parent)
    : QDialog(parent),
      shell_(shell),
      http_(http),
      session_(std::make_unique<net::FaxWebSession>(http)),
      now_(LocalNow) {
    setObjectName("TOruFaxReportForm");
    setWindowTitle("결과리포트");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(871, 522);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    QFont f("굴림체");
    f.setPixelSize(12);
    setFont(f);
    BuildQueryControls(f);
    BuildJobControls(f);
    BuildGrids();
    BuildLoadingPanel();
    BuildMenus();
    ConnectHandlers();
}

// The title, the day and type of the list and the button that shows it.
void TOruFaxReportForm::BuildQueryControls(const QFont& f) {
    Label2 = Named(new QLabel("결 과   리 포 트", this), "Label2");
    QFont title = f;
    title.setBold(true);
    title.setPixelSize(20);
    Label2->setFont(title);
    Label2->setGeometry(10, 4, 300, 37);

    Label4 = Named(new QLabel("조회일자 :", this), "Label4");
    Label4->setGeometry(8, 50, 62, 20);
    CB_Year = Named(new QComboBox(this), "CB_Year");
    CB_Year->setGeometry(70, 48, 56, 22);
    CB_Month = Named(new QComboBox(this), "CB_Month");
    CB_Month->setGeometry(146, 48, 50, 22);
    CB_Day = Named(new QComboBox(this), "CB_Day");
    CB_Day->setGeometry(224, 48, 64, 22);
    // One label runs under the lists; its blanks leave room for them.
    Label3 = Named(new QLabel("년           월             일", this), "Label3");
    Label3->setGeometry(128, 50, 190, 20);
    // Lowered so the year, month and day lists are drawn over the label's blank stretches.
    Label3->lower();
    CB_DataType = Named(new QComboBox(this), "CB_DataType");
    // Index order must match kTypes in Report_Refresh, where index i selects kTypes[i].
    CB_DataType->addItems({"모든전송건", "판매원표", "종합계산서", "정산서", "출하실적"});
    CB_DataType->setGeometry(318, 48, 96, 22);
    Btn_View = Named(new QPushButton("조 회  하 기", this), "Btn_View");
    Btn_View->setGeometry(418, 47, 100, 24);
}

// The shown job's number, the detail grid's view and the resend button.
void TOruFaxReportForm::BuildJobControls(const QFont& f) {
    Label5 = Named(new QLabel("전송번호 :", this), "Label5");
    Label5->setGeometry(460, 16, 62, 20);
    Label_JobNumber = Named(new QLabel("전송번호", this), "Label_JobNumber");
    Label_JobNumber->setTextFormat(Qt::PlainText);  // the service's job number, as it is
    Label_JobNumber->setGeometry(522, 16, 70, 20);
    Label1 = Named(new QLabel("보기옵션 : ", this), "Label1");
    Label1->setGeometry(596, 16, 66, 20);
    CB_ViewType = Named(new QComboBox(this), "CB_ViewType");
    // Index order must match reports::DetailView, which ReportDetailView takes from this index
    // clamped to 0..2.
    CB_ViewType->addItems({"모두보기", "성공보기", "실패보기"});
    CB_ViewType->setGeometry(662, 14, 84, 22);
    Btn_ReSend = Named(new QPushButton("실패건 재전송", this), "Btn_ReSend");
    Btn_ReSend->setGeometry(752, 13, 110, 24);
    QFont bold = f;
    bold.setBold(true);
    Btn_ReSend->setFont(bold);
    // Red while it can be clicked; disabled it greys like every other button.
    QPalette red = Btn_ReSend->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        red.setColor(group, QPalette::ButtonText, Qt::red);
    Btn_ReSend->setPalette(red);
}

void TOruFaxReportForm::BuildGrids() {
    jobModel_ = new reports::JobListModel(this);
    detailModel_ = new reports::DetailModel(this);
    // Row cells used elsewhere: 0 is the job number, 1 starts with the "YYYY/MM/DD" day, 4 goes to
    // the resend and its menu rule, and 7 is the key FocusJob matches; a ".csv" in it marks a
    // waiting job.
    ASGrid_ReportList = MakeGrid(this, "ASGrid_ReportList", jobModel_, {64, 110, 64, 64, 64, 0, 64, 0});
    ASGrid_ReportList->setGeometry(8, 78, 448, 418);
    // A custom menu policy makes right clicks arrive as customContextMenuRequested, which
    // ConnectHandlers routes to the row handler or to the sheet-only menu.
    ASGrid_ReportList->setContextMenuPolicy(Qt::CustomContextMenu);
    ASGrid_Detail = MakeGrid(this, "ASGrid_Detail", detailModel_, {40, 130, 85, 79, 64});
    ASGrid_Detail->setGeometry(460, 78, 404, 418);

    StatusBar = Named(new QStatusBar(this), "StatusBar");
    // The dialog has no layout, so the status bar is placed by hand along the bottom 22 pixels of
    // the 522-pixel-high window.
    StatusBar->setGeometry(0, 500, 871, 22);
    StatusBar->setSizeGripEnabled(false);
}

// Shown over the grids while a network operation runs.
void TOruFaxReportForm::BuildLoadingPanel() {
    Panel_Loading = Named(new QWidget(this), "Panel_Loading");
    // x 285 and width 300 centre the panel at 435 of the 871-pixel width.
    Panel_Loading->setGeometry(285, 220, 300, 70);
    Panel_Loading->setAutoFillBackground(true);
    QPalette panel = Panel_Loading->palette();
    panel.setColor(QPalette::Window, QColor(236, 233, 216));
    Panel_Loading->setPalette(panel);
    Label_Loading = Named(new QLabel("서버에 접속중입니다.", Panel_Loading), "Label_Loading");
    Label_Loading->setGeometry(10, 10, 280, 20);
    Label_Loading->setAlignment(Qt::AlignCenter);
    Label_Loading->setTextFormat(Qt::PlainText);
    JvXPProgressBar = Named(new QProgressBar(Panel_Loading), "JvXPProgressBar");
    JvXPProgressBar->setGeometry(10, 38, 280, 18);
    JvXPProgressBar->setTextVisible(false);
    Panel_Loading->hide();
}

// The job list's menu (resend, then the sheet items) and the sheet items' own menu.
void TOruFaxReportForm::BuildMenus() {
    JvPM = Named(new QMenu(this), "JvPM");
    // The resend item is added first; the loop below appends the sheet sections under it.
    JvPM_ReSend = Named(JvPM->addAction("실패건재전송"), "JvPM_ReSend");

    JvPM_Sheet = Named(new QMenu(this), "JvPM_Sheet");
    JvPM_PrintJob = Named(new QAction("인쇄…", this), "JvPM_PrintJob");
    JvPM_PdfJob = Named(new QAction("PDF로 저장…", this), "JvPM_PdfJob");
    JvPM_CsvJob = Named(new QAction("엑셀 파일로 저장…", this), "JvPM_CsvJob");
    JvPM_PrintList = Named(new QAction("인쇄…", this), "JvPM_PrintList");
    JvPM_PdfList = Named(new QAction("PDF로 저장…", this), "JvPM_PdfList");
    JvPM_CsvList = Named(new QAction("엑셀 파일로 저장…", this), "JvPM_CsvList");
    // The resend item keeps its menu and its rule; where it is offered the sheet items
    // follow it, elsewhere they come alone.
    for (QMenu* menu : {JvPM, JvPM_Sheet}) {
        menu->addSection("현재 전송건");
        menu->addActions({JvPM_PrintJob, JvPM_PdfJob, JvPM_CsvJob});
        menu->addSection("조회된 목록");
        menu->addActions({JvPM_PrintList, JvPM_PdfList, JvPM_CsvList});
    }
    using Scope = SheetScope;
    using Output = SheetOutput;
    // Maps each sheet action to its scope and output. The lambda below copies its pair with `what
    // = what`, because this array is local and ends with BuildMenus.
    const std::pair<QAction*, std::pair<Scope, Output>> sheetItems[] = {
        {JvPM_PrintJob, {Scope::ShownJob, Output::Print}},
        {JvPM_PdfJob, {Scope::ShownJob, Output::Pdf}},
        {JvPM_CsvJob, {Scope::ShownJob, Output::Csv}},
        {JvPM_PrintList, {Scope::ListedJobs, Output::Print}},
        {JvPM_PdfList, {Scope::ListedJobs, Output::Pdf}},
        {JvPM_CsvList, {Scope::ListedJobs, Output::Csv}},
    };
    for (const auto& [action, what] : sheetItems)
        connect(action, &QAction::triggered, this,
                [this, what = what] { JvPM_SheetClick(what.first, what.second); });
    ASGrid_Detail->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes relative to the grid's viewport; popup needs screen coordinates.
    connect(ASGrid_Detail, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        ASGrid_DetailRightClickCell(ASGrid_Detail->viewport()->mapToGlobal(pos));
    });
}

void TOruFaxReportForm::ConnectHandlers() {
    connect(Btn_View, &QPushButton::clicked, this, [this] { Btn_ViewClick(); });
    // Index changes before the first show load no destinations; FormShow and its login come first.
    connect(CB_ViewType, &QComboBox::currentIndexChanged, this, [this] {
        if (shown_) CB_ViewTypeChange();
    });
    connect(ASGrid_ReportList, &QTableView::clicked, this,
            [this](const QModelIndex& index) { ASGrid_ReportListClickCell(index.row()); });
    // An invalid index means the click fell below the last row. Only that branch checks busy_
    // here; the row handler checks it itself.
    connect(ASGrid_ReportList, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = ASGrid_ReportList->indexAt(pos);
        const QPoint global = ASGrid_ReportList->viewport()->mapToGlobal(pos);
        if (index.isValid()) {
            ASGrid_ReportListRightClickCell(index.row(), global);
        } else if (!busy_) {
            UpdateSheetActions();  // below the rows: the sheet items alone
            JvPM_Sheet->popup(global);
        }
    });
    connect(JvPM_ReSend, &QAction::triggered, this, [this] { JvPM_ReSendClick(); });
    connect(Btn_ReSend, &QPushButton::clicked, this, [this] { Btn_ReSendClick(); });
}

TOruFaxReportForm::~TOruFaxReportForm() = default;

// Reads through now_, so a clock set with SetClock governs the date lists and the resend menu rule
// alike.
std::chrono::local_seconds TOruFaxReportForm::Now() const { return now_(); }

std::filesystem::path TOruFaxReportForm::RegisterFile() const {
    // One register file per user ID in the work folder.
    return RegisterPath(shell_.workDir, shell_.settings.ID);
}

void TOruFaxReportForm::SetControlsEnabled(bool enabled) {
    // Labels are disabled too, so the whole window greys. Panel_Loading is not in the list and
    // stays enabled.
    for (QWidget* w : std::initializer_list<QWidget*>{
             Label2, Label4, CB_Year, CB_Month, CB_Day, Label3, CB_DataType, Btn_View, Label5,
             Label_JobNumber, Label1, CB_ViewType, Btn_ReSend, ASGrid_ReportList, ASGrid_Detail})
        w->setEnabled(enabled);
}

void TOruFaxReportForm::SetLoadingText(const QString& text) {
    Label_Loading->setText(text);
    // repaint paints at once instead of scheduling a paint, so a new step's text appears even when
    // the caller does not return to the event loop in between.
    Label_Loading->repaint();
}

void TOruFaxReportForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent fires on every show, for example after a restore from minimized; shown_ limits
    // FormShow to the first.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TOruFaxReportForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Only the first activation fetches; later activations leave the list alone.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TOruFaxReportForm::closeEvent(QCloseEvent* event) {
    // The window always closes, but not under a running operation: the transfer it waits
    // for is cancelled, the operation runs its completion step, and the window closes then.
    if (busy_) {
        stopRequested_ = true;
        closePending_ = true;
        platform::CancelCurrentBlockingCall();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The dialog's other close path, such as the Escape key, handled the same way as closeEvent.
void TOruFaxReportForm::reject() {
    if (busy_) {
        stopRequested_ = true;
        closePending_ = true;
        platform::CancelCurrentBlockingCall();
        return;
    }
    QDialog::reject();
}

void TOruFaxReportForm::FormShow() {
    using namespace std::chrono;
    // Today's date comes from Now() floored to whole days, so it follows a clock set by SetClock.
    const year_month_day today{floor<days>(Now())};
    ASGrid_ReportList->setColumnHidden(5, true);
    ASGrid_ReportList->setColumnHidden(7, true);
    stopRequested_ = false;
    std::error_code ec;
    // The error_code overload keeps a folder that cannot be made from throwing here; the result is
    // not checked.
    std::filesystem::create_directories(ReportFolder(shell_.workDir), ec);

    CB_Year->clear();
    // The years run from 2007 to the current year, and the last one, the current year, is
    // selected.
    for (int y = 2007; y <= static_cast<int>(today.year()); ++y) CB_Year->addItem(QString::number(y));
    CB_Year->setCurrentIndex(CB_Year->count() - 1);
    CB_Month->clear();
    for (int m = 1; m <= 12; ++m) CB_Month->addItem(QString::asprintf("%02d", m));
    // Months are listed "01" to "12", so month m sits at index m − 1.
    CB_Month->setCurrentIndex(static_cast<int>(static_cast<unsigned>(today.month())) - 1);
    CB_Day->clear();
    CB_Day->addItem("전체");
    for (int d = 1; d <= 31; ++d) CB_Day->addItem(QString::asprintf("%02d", d));
    // Index 0 is "전체", so day d sits at index d; day 9 gives index 9, "09". The list always holds
    // 31 days, whatever the month.
    CB_Day->setCurrentIndex(static_cast<int>(static_cast<unsigned>(today.day())));
    // Runs after today's defaults are set, so a job found in the register replaces them.
    ShowDayOfFocus();

    // The login runs before the window is first painted; only a second operation and a
    // close are held off meanwhile (the design leaves the controls as they are).
    bool loggedIn = false;
    // busy_ makes closeEvent and reject cancel the login and set closePending_ instead of closing,
    // which is checked once busy_ is cleared.
    busy_ = true;
    try {
        const std::string host = net::ActiveEndpoints().Host(net::Endpoint::FaxWebHost).Authority();
        // The lambda captures by reference, so loggedIn is written directly by the blocking call.
        platform::RunBlocking(
            [&] { loggedIn = session_->Login(host, shell_.settings.ID, shell_.settings.PW); });
    } catch (const Error&) {
        loggedIn = false;  // an unusable endpoints file is a failed login like any other
    }
    busy_ = false;
    // The base reject is called because a close was asked for during the login; nothing is listed.
    if (closePending_) {
        QDialog::reject();
        return;
    }
    if (!loggedIn) {
        shell_.dialogs->Show(reports::msg::ConnectFailed());
        return;
    }
    try {
        // The register is made sure of before the first listing; if that fails the list stays
        // empty and the error is shown.
        EnsureRegister(RegisterFile());
    } catch (const std::exception& e) {
        ShowCaught(*shell_.dialogs, e);
        return;
    }
    Report_Refresh();  // and shows the first job's destinations
}

void TOruFaxReportForm::FormActivate() { ReportUpdate(); }

void TOruFaxReportForm::ReportUpdate() {
    if (busy_) return;
    using namespace std::chrono;
    const year_month_day today{floor<days>(Now())};
    // Declared outside the block; the Operation ends with the block, so the panel stays up through
    // Report_Refresh.
    reports::FetchOutcome out;
    {
        Operation op(*this, reports::fetch_text::kConnecting);
        reports::FetchHooks hooks;
        // Each status text goes to both the status bar and the loading panel. The stop hook lets
        // the fetch see a close asked for while it runs.
        hooks.status = [this](const std::string& text) {
            StatusBar->showMessage(QString::fromStdString(text));
            SetLoadingText(QString::fromStdString(text));
        };
        hooks.progressMaximum = [this](long maximum) { SetProgressMaximum(*JvXPProgressBar, maximum); };
        hooks.progress = [this](long position) { JvXPProgressBar->setValue(static_cast<int>(position)); };
        hooks.stopRequested = [this] { return stopRequested_; };
        try {
            // The mailbox is given today's date as well as the endpoints and settings.
            net::FtpReportMailbox mailbox(net::ActiveEndpoints(), shell_.settings, today);
            out = reports::ReportUpdate(mailbox, shell_.workDir, RegisterFile(), today, hooks, kPump);
        } catch (const Error& e) {
            out.failure = e.what();  // an unusable endpoints file: no connection
        }
        // Without a connection the list stays as FormShow left it, and focus_ is dropped as it is
        // after a fetch that succeeds.
        if (!out.connected) {
            StatusBar->showMessage(reports::fetch_text::kConnectFailed);
            shell_.dialogs->Show(reports::msg::ConnectFailed());
            focus_.clear();
            return;
        }
        Report_Refresh();
        focus_.clear();  // from here on the list is the user's
    }
}

// Reads the whole register with empty filters and takes the day from the first row whose cell 7
// equals focus_.
void TOruFaxReportForm::ShowDayOfFocus() {
    if (focus_.empty()) return;
    std::string day;
    try {
        const auto reg = RegisterFile();
        if (const auto bytes = ReadFileBytesIfPresent(reg))
            for (const auto& row : reports::JobListRows(*bytes, "", ""))
                if (row.cells[7] == focus_) {
                    day = row.cells[1].substr(0, 10);  // "YYYY/MM/DD"
                    break;
                }
    } catch (const std::exception&) {
        return;  // the opening reads the register again and says what is wrong with it
    }
    // A missing or shorter day string leaves the lists on today.
    if (day.size() != 10) return;
    // Year, month and day are cut from positions 0–3, 5–6 and 8–9 of "YYYY/MM/DD".
    const int y = CB_Year->findText(QString::fromStdString(day.substr(0, 4)));
    const int m = CB_Month->findText(QString::fromStdString(day.substr(5, 2)));
    const int d = CB_Day->findText(QString::fromStdString(day.substr(8, 2)));
    // A part missing from its list, such as a year before 2007, leaves all three lists unchanged.
    if (y < 0 || m < 0 || d < 0) return;
    CB_Year->setCurrentIndex(y);
    CB_Month->setCurrentIndex(m);
    CB_Day->setCurrentIndex(d);
}

void TOruFaxReportForm::Report_Refresh() {
    const QString year = CB_Year->currentText(), month = CB_Month->currentText(), day = CB_Day->currentText();
    // The filter is a prefix of the register's day: with month "03" and day "전체" it is
    // "<year>/03", the whole month; with day "05" it becomes "<year>/03/05".
    QString filter = year + "/" + month;
    if (day != "전체") filter += "/" + day;
    static const reports::JobTypeFilter kTypes[] = {
        reports::JobTypeFilter::All, reports::JobTypeFilter::SalesSlip, reports::JobTypeFilter::Invoice,
        reports::JobTypeFilter::Settlement, reports::JobTypeFilter::Shipping};
    // An index of −1 from an empty list becomes 0, the "모든전송건" type.
    const int t = std::clamp(CB_DataType->currentIndex(), 0, 4);
    try {
        const auto reg = RegisterFile();
        EnsureRegister(reg);
        // The filters are stored only once the register is known to exist. The ListedJobs sheet
        // uses them, not the lists' current texts.
        listedDate_ = filter.toStdString();
        listedType_ = reports::TypeFilterCode(kTypes[t]);
        jobModel_->SetRows(reports::JobListRows(ReadFileBytes(reg), listedDate_, listedType_));
    } catch (const std::exception& e) {
        jobModel_->SetRows({});
        ShowCaught(*shell_.dialogs, e);
    }
    // Cleared first; SelectFirstJob sets it when the list has rows.
    selectedRow_ = -1;
    SelectFirstJob();
}

void TOruFaxReportForm::SelectFirstJob() {
    // With no rows, only the sheet items' state is updated.
    if (jobModel_->rows().empty()) {
        UpdateSheetActions();
        return;
    }
    // The list always has a current row, the one the resend acts on, and the destinations
    // shown are its own (a waiting job's are looked up live only when it is clicked).
    int row = 0;
    // A focused job found in cell 7 becomes the current row; otherwise row 0 is used.
    if (!focus_.empty()) {
        const auto& rows = jobModel_->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].cells[7] == focus_) {
                row = static_cast<int>(i);
                break;
            }
    }
    ASGrid_ReportList->selectRow(row);
    selectedRow_ = row;
    const std::string first = jobModel_->rows()[static_cast<std::size_t>(row)].cells[0];
    Label_JobNumber->setText(FromCp949(first));
    ReportDetailView(first);
}

void TOruFaxReportForm::ReportDetailView(const std::string& jobNumber) {
    // Its destructor runs on every return, including the one after an exception, so the sheet
    // items follow the detail grid's new rows.
    struct Update {
        TOruFaxReportForm& form;
        ~Update() { form.UpdateSheetActions(); }  // the shown job may have changed
    } update{*this};
    // The detail view index is clamped to 0..2 and maps in order to reports::DetailView.
    const auto view = static_cast<reports::DetailView>(std::clamp(CB_ViewType->currentIndex(), 0, 2));
    if (!reports::IsUsableServiceName(jobNumber)) {
        detailModel_->SetRows({});  // "전송번호", "전송중" and the like name no report file
        return;
    }
    try {
        detailModel_->SetRows(reports::ReportDetailView(shell_.workDir, jobNumber, view));
    } catch (const std::exception& e) {
        detailModel_->SetRows({});
        ShowCaught(*shell_.dialogs, e);
    }
}

void TOruFaxReportForm::CB_ViewTypeChange() {
    try {
        // The job number is read back from the label and converted to CP949. A failure of that
        // conversion is shown like a failure of the lookup.
        ReportDetailView(ToCp949(Label_JobNumber->text()));
    } catch (const std::exception& e) {
        ShowCaught(*shell_.dialogs, e);
    }
}

void TOruFaxReportForm::ASGrid_ReportListClickCell(int row) {
    // Clicks during an operation, or outside the rows, are ignored.
    if (busy_ || row < 0 || row >= static_cast<int>(jobModel_->rows().size())) return;
    selectedRow_ = row;
    // A copy: the live report's waits may refill the list under it.
    const reports::JobListRow clicked = jobModel_->rows()[static_cast<std::size_t>(row)];
    // Cell 7 holding a ".csv" name marks a job still waiting for its report, so its destinations
    // are looked up live.
    if (clicked.cells[7].find(".csv") != std::string::npos) {
        LiveReport(row);
        return;
    }
    Label_JobNumber->setText(FromCp949(clicked.cells[0]));
    ReportDetailView(clicked.cells[0]);
}

void TOruFaxReportForm::LiveReport(int row) {
    // Copied before the Operation begins, since the waits may refill the list.
    const std::string submission = jobModel_->rows()[static_cast<std::size_t>(row)].cells[7];
    Operation op(*this, "서버에 접속중입니다.");
    std::optional<net::FtpSubmissionNames> submitHost;
    try {
        // Building the submit host's options can throw Error, for example with unusable endpoints;
        // that is shown as a failed connection.
        submitHost.emplace(net::SubmitHostOptions(net::ActiveEndpoints(), shell_.settings));
    } catch (const Error&) {
        shell_.dialogs->Show(reports::msg::LiveConnectFailed());
        return;
    }
    // Requests go through this window's logged-in session, with the host taken from WebHost at
    // each use.
    net::FaxWebRequests web(*session_, WebHost);
    using Result = reports::LiveReportOutcome::Result;
    const auto out = reports::LookUpLiveReport(
        *submitHost, web, shell_.workDir, submission, [this](const char* text) { SetLoadingText(text); },
        kPump);
    switch (out.result) {
        case Result::NotConnected:
            shell_.dialogs->Show(reports::msg::LiveConnectFailed());
            return;
        case Result::NoJobNumber:
            // No number yet, or one the program will not use as a file name.
            shell_.dialogs->Show(reports::msg::LiveJobNotFound());
            return;
        case Result::NotStored:
            ShowCaughtPointer(*shell_.dialogs, out.notStored);
            return;
        case Result::Shown:
            break;
    }
    // Only a shown result reaches here; out.job becomes the shown job.
    Label_JobNumber->setText(FromCp949(out.job));
    ReportDetailView(out.job);
}

void TOruFaxReportForm::ASGrid_ReportListRightClickCell(int row, const QPoint& globalPos) {
    if (busy_ || row < 0 || row >= static_cast<int>(jobModel_->rows().size())) return;
    // A right click also makes the row current, so the resend acts on it, but the shown
    // destinations stay as they were.
    ASGrid_ReportList->selectRow(row);
    selectedRow_ = row;
    const auto& cells = jobModel_->rows()[static_cast<std::size_t>(row)].cells;
    UpdateSheetActions();
    // The full menu, with resend, appears only when ResendMenuOffered accepts cell 4, the day cell
    // and the current time; otherwise the sheet items appear alone.
    if (reports::ResendMenuOffered(cells[4], cells[1], Now()))
        JvPM->popup(globalPos);
    else
        JvPM_Sheet->popup(globalPos);
}

void TOruFaxReportForm::JvPM_ReSendClick() {
    if (busy_) return;
    const QModelIndexList selected = ASGrid_ReportList->selectionModel()->selectedRows();
    // Falls back to selectedRow_ when the selection model has no selected row.
    const int row = !selected.isEmpty() ? selected.first().row() : selectedRow_;
    if (row < 0 || row >= static_cast<int>(jobModel_->rows().size())) {
        shell_.dialogs->Show(reports::msg::NoJobToResend());
        return;
    }
    // Copies: the waits below may refill the list.
    const std::string job = jobModel_->rows()[static_cast<std::size_t>(row)].cells[0];
    const std::string failed = jobModel_->rows()[static_cast<std::size_t>(row)].cells[4];
    // Confirmation is asked before the Operation, so the panel is not up while the question is
    // shown.
    if (shell_.dialogs->Show(reports::msg::ConfirmResend()) != MsgResult::Ok) return;

    Operation op(*this, reports::msg::kConnectingResend);
    net::FaxWebRequests web(*session_, WebHost);
    // The request carries a clock that reads Now() when called, so a clock set with SetClock
    // applies.
    reports::ResendRequest request{job, failed, RegisterFile(), [this] { return Now(); }};
    using Result = reports::ResendOutcome::Result;
    const auto out = reports::ResendFailedDestinations(
        web, request, [this](const char* text) { SetLoadingText(text); }, kPump);
    switch (out.result) {
        case Result::NotLoggedIn:
            shell_.dialogs->Show(reports::msg::NotLoggedIn());
            return;
        case Result::Already:
            shell_.dialogs->Show(reports::msg::AlreadyResent());
            return;
        case Result::Limit:
            shell_.dialogs->Show(reports::msg::ResendLimit());
            return;
        case Result::Failed:
            shell_.dialogs->Show(reports::msg::ResendFailed());
            return;
        case Result::NotRecorded:
            // The service took the resend: say so, and why it is not in the register.
            ShowCaughtPointer(*shell_.dialogs, out.notWritten, reports::ResendNotRecordedText(out.newJob));
            return;
        case Result::Accepted:
            break;
    }
    // Shows the first row's destinations as the list now stands, which the waits may have
    // refilled.
    if (!jobModel_->rows().empty()) {
        const std::string first = jobModel_->rows()[0].cells[0];
        Label_JobNumber->setText(FromCp949(first));
        ReportDetailView(first);
    }
    shell_.dialogs->Show(reports::msg::ResendAccepted(out.newJob));
}

// The form lives on this stack frame: FocusJob is set before it is shown, exec blocks until it
// closes, and it is destroyed on return.
void ShowReportWindow(ShellContext& shell, net::HttpClient& http, QWidget* parent,
                      const std::string& focusJob) {
    TOruFaxReportForm form(shell, http, parent);
    form.FocusJob(focusJob);
    form.setWindowModality(Qt::ApplicationModal);
    // Centred on the screen, as the window is placed in the design.
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - QPoint(form.width() / 2, form.height() / 2));
    form.exec();
}

}  // namespace orufax
