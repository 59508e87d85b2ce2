#include "client/reports/report_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <limits>

#include "client/reports/delivery_sheet.h"
#include "client/reports/job_list.h"
#include "client/reports/job_register.h"
#include "client/reports/qt_report_models.h"
#include "client/reports/report_fetch.h"
#include "client/reports/report_messages.h"
#include "client/reports/sheet_paint.h"
#include "client/reports/web_session.h"
#include "client/shell/atomic_file.h"
#include "client/shell/errors.h"
#include "client/shell/local_clock.h"
#include "client/shell/qt_text.h"
#include "platform/endpoints.h"
#include "platform/fax_web_session.h"
#include "platform/ftp_client.h"
#include "platform/ftp_list.h"
#include "platform/ftp_report_mailbox.h"
#include "platform/qt/blocking_call.h"

namespace orufax {

namespace {

template <typename W>
W* Named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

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
    bar.setRange(0, static_cast<int>(std::clamp(maximum, 1L, long{std::numeric_limits<int>::max()})));
}

const std::function<void(const std::function<void()>&)> kPump = [](const std::function<void()>& call) {
    platform::RunBlocking(call);
};

}  // namespace

// One network operation of the window: the loading panel shows and the controls are
// disabled until it ends; a close asked for meanwhile is carried out then.
class TOruFaxReportForm::Operation {
public:
    Operation(TOruFaxReportForm& form, const QString& text) : form_(form) {
        form_.busy_ = true;
        SetProgressMaximum(*form_.JvXPProgressBar, 0);
        form_.JvXPProgressBar->setValue(0);
        form_.SetLoadingText(text);
        form_.Panel_Loading->show();
        form_.Panel_Loading->raise();
        form_.SetControlsEnabled(false);
    }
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
    Label3->lower();
    CB_DataType = Named(new QComboBox(this), "CB_DataType");
    CB_DataType->addItems({"모든전송건", "판매원표", "종합계산서", "정산서", "출하실적"});
    CB_DataType->setGeometry(318, 48, 96, 22);
    Btn_View = Named(new QPushButton("조 회  하 기", this), "Btn_View");
    Btn_View->setGeometry(418, 47, 100, 24);

    Label5 = Named(new QLabel("전송번호 :", this), "Label5");
    Label5->setGeometry(460, 16, 62, 20);
    Label_JobNumber = Named(new QLabel("전송번호", this), "Label_JobNumber");
    Label_JobNumber->setTextFormat(Qt::PlainText);  // the service's job number, as it is
    Label_JobNumber->setGeometry(522, 16, 70, 20);
    Label1 = Named(new QLabel("보기옵션 : ", this), "Label1");
    Label1->setGeometry(596, 16, 66, 20);
    CB_ViewType = Named(new QComboBox(this), "CB_ViewType");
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

    jobModel_ = new reports::JobListModel(this);
    detailModel_ = new reports::DetailModel(this);
    ASGrid_ReportList = MakeGrid(this, "ASGrid_ReportList", jobModel_, {64, 110, 64, 64, 64, 0, 64, 0});
    ASGrid_ReportList->setGeometry(8, 78, 448, 418);
    ASGrid_ReportList->setContextMenuPolicy(Qt::CustomContextMenu);
    ASGrid_Detail = MakeGrid(this, "ASGrid_Detail", detailModel_, {40, 130, 85, 79, 64});
    ASGrid_Detail->setGeometry(460, 78, 404, 418);

    StatusBar = Named(new QStatusBar(this), "StatusBar");
    StatusBar->setGeometry(0, 500, 871, 22);
    StatusBar->setSizeGripEnabled(false);

    Panel_Loading = Named(new QWidget(this), "Panel_Loading");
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

    JvPM = Named(new QMenu(this), "JvPM");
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
    connect(ASGrid_Detail, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        ASGrid_DetailRightClickCell(ASGrid_Detail->viewport()->mapToGlobal(pos));
    });

    connect(Btn_View, &QPushButton::clicked, this, [this] { Btn_ViewClick(); });
    connect(CB_ViewType, &QComboBox::currentIndexChanged, this, [this] {
        if (shown_) CB_ViewTypeChange();
    });
    connect(ASGrid_ReportList, &QTableView::clicked, this,
            [this](const QModelIndex& index) { ASGrid_ReportListClickCell(index.row()); });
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

std::chrono::local_seconds TOruFaxReportForm::Now() const { return now_(); }

std::filesystem::path TOruFaxReportForm::RegisterFile() const {
    return RegisterPath(shell_.workDir, shell_.settings.ID);
}

void TOruFaxReportForm::SetControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             Label2, Label4, CB_Year, CB_Month, CB_Day, Label3, CB_DataType, Btn_View, Label5,
             Label_JobNumber, Label1, CB_ViewType, Btn_ReSend, ASGrid_ReportList, ASGrid_Detail})
        w->setEnabled(enabled);
}

void TOruFaxReportForm::SetLoadingText(const QString& text) {
    Label_Loading->setText(text);
    Label_Loading->repaint();
}

void TOruFaxReportForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TOruFaxReportForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TOruFaxReportForm::closeEvent(QCloseEvent* event) {
    // The window always closes, but not under a running operation: that finishes the entry
    // in progress, runs its completion step, and closes then.
    if (busy_) {
        stopRequested_ = true;
        closePending_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TOruFaxReportForm::reject() {
    if (busy_) {
        stopRequested_ = true;
        closePending_ = true;
        return;
    }
    QDialog::reject();
}

void TOruFaxReportForm::FormShow() {
    using namespace std::chrono;
    const year_month_day today{floor<days>(Now())};
    ASGrid_ReportList->setColumnHidden(5, true);
    ASGrid_ReportList->setColumnHidden(7, true);
    stopRequested_ = false;
    std::error_code ec;
    std::filesystem::create_directories(shell_.workDir / "Report", ec);

    CB_Year->clear();
    for (int y = 2007; y <= static_cast<int>(today.year()); ++y) CB_Year->addItem(QString::number(y));
    CB_Year->setCurrentIndex(CB_Year->count() - 1);
    CB_Month->clear();
    for (int m = 1; m <= 12; ++m) CB_Month->addItem(QString::asprintf("%02d", m));
    CB_Month->setCurrentIndex(static_cast<int>(static_cast<unsigned>(today.month())) - 1);
    CB_Day->clear();
    CB_Day->addItem("전체");
    for (int d = 1; d <= 31; ++d) CB_Day->addItem(QString::asprintf("%02d", d));
    CB_Day->setCurrentIndex(static_cast<int>(static_cast<unsigned>(today.day())));

    // The login runs before the window is first painted; only a second operation and a
    // close are held off meanwhile (the design leaves the controls as they are).
    bool loggedIn = false;
    busy_ = true;
    try {
        const std::string host = net::ActiveEndpoints().Host(net::Endpoint::FaxWebHost).Authority();
        platform::RunBlocking(
            [&] { loggedIn = session_->Login(host, shell_.settings.ID, shell_.settings.PW); });
    } catch (const Error&) {
        loggedIn = false;  // an unusable endpoints file is a failed login like any other
    }
    busy_ = false;
    if (closePending_) {
        QDialog::reject();
        return;
    }
    if (!loggedIn) {
        shell_.dialogs->Show(reports::msg::ConnectFailed());
        return;
    }
    try {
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
    reports::FetchOutcome out;
    {
        Operation op(*this, reports::fetch_text::kConnecting);
        reports::FetchHooks hooks;
        hooks.status = [this](const std::string& text) {
            StatusBar->showMessage(QString::fromStdString(text));
            SetLoadingText(QString::fromStdString(text));
        };
        hooks.progressMaximum = [this](long maximum) { SetProgressMaximum(*JvXPProgressBar, maximum); };
        hooks.progress = [this](long position) { JvXPProgressBar->setValue(static_cast<int>(position)); };
        hooks.stopRequested = [this] { return stopRequested_; };
        try {
            net::FtpReportMailbox mailbox(net::ActiveEndpoints(), shell_.settings, today);
            out = reports::ReportUpdate(mailbox, shell_.workDir, RegisterFile(), today, hooks, kPump);
        } catch (const Error& e) {
            out.failure = e.what();  // an unusable endpoints file: no connection
        }
        if (!out.connected) {
            StatusBar->showMessage(reports::fetch_text::kConnectFailed);
            shell_.dialogs->Show(reports::msg::ConnectFailed());
            return;
        }
        Report_Refresh();
    }
}

void TOruFaxReportForm::Report_Refresh() {
    const QString year = CB_Year->currentText(), month = CB_Month->currentText(), day = CB_Day->currentText();
    QString filter = year + "/" + month;
    if (day != "전체") filter += "/" + day;
    static const reports::JobTypeFilter kTypes[] = {
        reports::JobTypeFilter::All, reports::JobTypeFilter::SalesSlip, reports::JobTypeFilter::Invoice,
        reports::JobTypeFilter::Settlement, reports::JobTypeFilter::Shipping};
    const int t = std::clamp(CB_DataType->currentIndex(), 0, 4);
    try {
        const auto reg = RegisterFile();
        EnsureRegister(reg);
        listedDate_ = filter.toStdString();
        listedType_ = reports::TypeFilterCode(kTypes[t]);
        jobModel_->SetRows(reports::JobListRows(ReadFileBytes(reg), listedDate_, listedType_));
    } catch (const std::exception& e) {
        jobModel_->SetRows({});
        ShowCaught(*shell_.dialogs, e);
    }
    selectedRow_ = -1;
    SelectFirstJob();
}

void TOruFaxReportForm::SelectFirstJob() {
    if (jobModel_->rows().empty()) {
        UpdateSheetActions();
        return;
    }
    // The list always has a current row, the one the resend acts on, and the destinations
    // shown are its own (a waiting job's are looked up live only when it is clicked).
    ASGrid_ReportList->selectRow(0);
    selectedRow_ = 0;
    const std::string first = jobModel_->rows()[0].cells[0];
    Label_JobNumber->setText(FromCp949(first));
    ReportDetailView(first);
}

void TOruFaxReportForm::ReportDetailView(const std::string& jobNumber) {
    struct Update {
        TOruFaxReportForm& form;
        ~Update() { form.UpdateSheetActions(); }  // the shown job may have changed
    } update{*this};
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
        ReportDetailView(ToCp949(Label_JobNumber->text()));
    } catch (const std::exception& e) {
        ShowCaught(*shell_.dialogs, e);
    }
}

void TOruFaxReportForm::ASGrid_ReportListClickCell(int row) {
    if (busy_ || row < 0 || row >= static_cast<int>(jobModel_->rows().size())) return;
    selectedRow_ = row;
    // A copy: the live report's waits may refill the list under it.
    const reports::JobListRow clicked = jobModel_->rows()[static_cast<std::size_t>(row)];
    if (clicked.cells[7].find(".csv") != std::string::npos) {
        LiveReport(row);
        return;
    }
    Label_JobNumber->setText(FromCp949(clicked.cells[0]));
    ReportDetailView(clicked.cells[0]);
}

void TOruFaxReportForm::LiveReport(int row) {
    const std::string submission = jobModel_->rows()[static_cast<std::size_t>(row)].cells[7];
    Operation op(*this, "서버에 접속중입니다.");
    std::string job;
    net::Endpoints endpoints = net::Endpoints::BuiltIn();
    try {
        endpoints = net::ActiveEndpoints();
        net::FtpOptions o;
        const auto hp = endpoints.Host(net::Endpoint::FaxSubmitHost);
        o.host = hp.host;
        o.port = hp.port;
        o.user = shell_.settings.ID;
        o.password = shell_.settings.PW;
        o.passive = shell_.settings.PassiveSend;
        o.read_timeout = std::chrono::milliseconds(15000);
        net::FtpClient ftp(o);
        platform::RunBlocking([&] { job = net::FindLiveJobNumber(ftp, submission); });
    } catch (const Error&) {
        shell_.dialogs->Show(reports::msg::LiveConnectFailed());
        return;
    }
    // No number yet, or one the program will not use as a file name: nothing to ask for.
    if (!reports::IsUsableServiceName(job)) {
        shell_.dialogs->Show(reports::msg::LiveJobNotFound());
        return;
    }
    SetLoadingText(reports::msg::kLiveChecking);
    std::optional<std::string> body;
    const std::string webHost = endpoints.Host(net::Endpoint::FaxWebHost).Authority();
    platform::RunBlocking([&] { body = session_->LiveReport(webHost, job); });
    if (body) {
        try {
            reports::StoreReportText(shell_.workDir, job, *body);
        } catch (const std::exception& e) {
            ShowCaught(*shell_.dialogs, e);
            return;
        }
    }
    Label_JobNumber->setText(FromCp949(job));
    ReportDetailView(job);
}

void TOruFaxReportForm::ASGrid_ReportListRightClickCell(int row, const QPoint& globalPos) {
    if (busy_ || row < 0 || row >= static_cast<int>(jobModel_->rows().size())) return;
    ASGrid_ReportList->selectRow(row);
    selectedRow_ = row;
    const auto& cells = jobModel_->rows()[static_cast<std::size_t>(row)].cells;
    UpdateSheetActions();
    if (reports::ResendMenuOffered(cells[4], cells[1], Now()))
        JvPM->popup(globalPos);
    else
        JvPM_Sheet->popup(globalPos);
}

void TOruFaxReportForm::JvPM_ReSendClick() {
    if (busy_) return;
    const QModelIndexList selected = ASGrid_ReportList->selectionModel()->selectedRows();
    const int row = !selected.isEmpty() ? selected.first().row() : selectedRow_;
    if (row < 0 || row >= static_cast<int>(jobModel_->rows().size())) {
        shell_.dialogs->Show(reports::msg::NoJobToResend());
        return;
    }
    // Copies: the waits below may refill the list.
    const std::string job = jobModel_->rows()[static_cast<std::size_t>(row)].cells[0];
    const std::string failed = jobModel_->rows()[static_cast<std::size_t>(row)].cells[4];
    if (shell_.dialogs->Show(reports::msg::ConfirmResend()) != MsgResult::Ok) return;

    Operation op(*this, reports::msg::kConnectingResend);
    if (!session_->LoggedIn()) {
        shell_.dialogs->Show(reports::msg::NotLoggedIn());
        return;
    }
    SetLoadingText(reports::msg::kResendRequesting);
    std::optional<std::string> body;
    try {
        const std::string webHost = net::ActiveEndpoints().Host(net::Endpoint::FaxWebHost).Authority();
        platform::RunBlocking([&] { body = session_->Resend(webHost, job); });
    } catch (const Error&) {
        body.reset();  // a failed request counts as an empty answer
    }
    SetLoadingText(reports::msg::kResendAnswering);
    const auto answer = reports::ReadResendAnswer(body.value_or(std::string()));
    switch (reports::JudgeResend(answer)) {
        case reports::ResendVerdict::Already:
            shell_.dialogs->Show(reports::msg::AlreadyResent());
            return;
        case reports::ResendVerdict::Limit:
            shell_.dialogs->Show(reports::msg::ResendLimit());
            return;
        case reports::ResendVerdict::Failed:
            shell_.dialogs->Show(reports::msg::ResendFailed());
            return;
        case reports::ResendVerdict::Accepted:
            break;
    }
    try {
        const RegisterLine line = reports::ResendRegisterLine(answer.newJob, Now(), failed, job);
        AddRegisterLine(RegisterFile(), line);
    } catch (const std::exception& e) {
        // The service took the resend: say so, and why it is not in the register.
        ShowCaught(*shell_.dialogs, e,
                   std::string("재전송은 접수되었으나(접수번호 ") + answer.newJob +
                       ") 전송 목록에 기록하지 못했습니다.\n");
        return;
    }
    if (!jobModel_->rows().empty()) {
        const std::string first = jobModel_->rows()[0].cells[0];
        Label_JobNumber->setText(FromCp949(first));
        ReportDetailView(first);
    }
    shell_.dialogs->Show(reports::msg::ResendAccepted(answer.newJob));
}

namespace {

// The shown job's number when it names a report file, else nothing.
std::optional<std::string> ShownJob(const QLabel& label, const std::filesystem::path& workDir) {
    std::string job;
    try {
        job = ToCp949(label.text());
    } catch (const EncodingError&) {
        return std::nullopt;
    }
    std::error_code ec;
    if (!reports::IsUsableServiceName(job) ||
        !std::filesystem::exists(reports::ReportFilePath(workDir, job), ec))
        return std::nullopt;
    return job;
}

std::string Compact(std::string text) {
    std::erase(text, '/');
    return text;
}

}  // namespace

void TOruFaxReportForm::UpdateSheetActions() {
    const bool job = ShownJob(*Label_JobNumber, shell_.workDir).has_value();
    for (QAction* a : {JvPM_PrintJob, JvPM_PdfJob, JvPM_CsvJob}) a->setEnabled(job);
    const bool listed = !listedDate_.empty();
    for (QAction* a : {JvPM_PrintList, JvPM_PdfList, JvPM_CsvList}) a->setEnabled(listed);
}

void TOruFaxReportForm::ASGrid_DetailRightClickCell(const QPoint& globalPos) {
    if (busy_) return;
    UpdateSheetActions();
    JvPM_Sheet->popup(globalPos);
}

void TOruFaxReportForm::JvPM_SheetClick(SheetScope scope, SheetOutput output) {
    if (busy_) return;
    reports::SheetQuery query;
    if (scope == SheetScope::ShownJob) {
        const auto job = ShownJob(*Label_JobNumber, shell_.workDir);
        if (!job) return;
        query.job = *job;
    } else {
        if (listedDate_.empty()) return;
        query.date = listedDate_;
        query.typeCode = listedType_;
    }
    // "실패보기" makes a sheet of the failed destinations only.
    query.failedOnly = CB_ViewType->currentIndex() == 2;
    reports::SheetHeading heading;
    heading.account = shell_.settings.ID;
    heading.period = reports::SheetPeriodText(query);
    heading.type = reports::SheetTypeText(query);
    heading.failedOnly = query.failedOnly;

    std::string file;
    if (output != SheetOutput::Print) {
        const bool pdf = output == SheetOutput::Pdf;
        const std::string extension = pdf ? ".pdf" : ".csv";
        const std::string suggested =
            "전송결과_" + Compact(query.job.empty() ? query.date : query.job) + extension;
        FilePick pick;
        pick.title = pdf ? "PDF로 저장" : "엑셀 파일로 저장";
        pick.startFolder = (QDir::homePath() + "/").toStdString() + suggested;
        pick.filterName = pdf ? "PDF 파일" : "CSV 파일 (엑셀)";
        pick.filterPattern = "*" + extension;
        auto chosen = shell_.dialogs->PickSaveFile(pick);
        if (!chosen || chosen->empty()) return;
        file = *chosen;
        if (!QString::fromStdString(file).endsWith(QString::fromStdString(extension), Qt::CaseInsensitive))
            file += extension;
    }

    // The work runs beside the window: it keeps painting, the progress shows, and "취소"
    // (or closing the window) stops it between two jobs or two pages.
    busy_ = true;
    SetControlsEnabled(false);
    std::atomic<bool> cancel{false};
    std::atomic<int> permille{0};
    QProgressDialog progress("결과표를 만들고 있습니다.", "취소", 0, 1000, this);
    progress.setObjectName("SheetProgress");
    progress.setWindowTitle("결과표");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    connect(&progress, &QProgressDialog::canceled, this, [&cancel] { cancel = true; });
    QTimer tick;
    tick.setInterval(50);
    connect(&tick, &QTimer::timeout, this, [&] {
        if (stopRequested_) cancel = true;
        progress.setValue(permille.load());
    });
    tick.start();
    progress.show();
    auto phase = [&](int from, int span) {
        return [&permille, &cancel, from, span](std::size_t done, std::size_t total) {
            permille = from + static_cast<int>(total ? span * done / total : span);
            return !cancel.load();
        };
    };

    const std::filesystem::path workDir = shell_.workDir;
    const std::filesystem::path registerFile = RegisterFile();
    const bool print = output == SheetOutput::Print;
    reports::Sheet sheet;
    std::string failure;
    bool cancelled = false;
    try {
        platform::RunBlocking([&] {
            // The spreadsheet file goes straight from the reports to its lines; the PDF and
            // the print lay out the sheet's rows.
            if (output == SheetOutput::Csv) {
                reports::ExportSheetCsv(file, workDir, registerFile, query, phase(0, 1000));
                return;
            }
            sheet = reports::ReadSheet(workDir, registerFile, query, phase(0, print ? 1000 : 500));
            if (output == SheetOutput::Pdf) reports::WriteSheetPdf(file, sheet, heading, phase(500, 500));
        });
    } catch (const reports::SheetCancelled&) {
        cancelled = true;
    } catch (const Error& e) {
        failure = e.what();
    } catch (const std::exception& e) {
        failure = InternalFaultText(e);
    }
    tick.stop();
    progress.hide();

    if (print && !cancelled && failure.empty() && !stopRequested_) {
        const auto paint = [&](QPagedPaintDevice& device) {
            try {
                reports::PaintSheet(device, sheet, heading,
                                    [this](std::size_t, std::size_t) { return !stopRequested_; });
            } catch (const std::exception& e) {
                if (failure.empty()) failure = IsExpectedFailure(e) ? e.what() : InternalFaultText(e);
            }
        };
        if (printPreview_) {
            printPreview_(paint);
        } else {
            QPrinter printer(QPrinter::HighResolution);
            QPrintPreviewDialog preview(&printer, this);
            preview.setWindowTitle("인쇄 미리보기");
            connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* p) { paint(*p); });
            preview.exec();
        }
    }

    SetControlsEnabled(true);
    busy_ = false;
    if (cancelled || (stopRequested_ && failure.empty() && print)) {
        StatusBar->showMessage("결과표 만들기를 취소하였습니다.");
    } else if (!failure.empty()) {
        shell_.dialogs->Show(
            {"결과표", "결과표를 만들지 못했습니다.\n" + failure, MsgIcon::Warning, MsgButtons::Ok});
    } else if (!print) {
        StatusBar->showMessage(QString::fromStdString("결과표를 저장하였습니다: " + file));
    }
    if (closePending_) QDialog::reject();
}

void ShowReportWindow(ShellContext& shell, net::HttpClient& http, QWidget* parent) {
    TOruFaxReportForm form(shell, http, parent);
    form.setWindowModality(Qt::ApplicationModal);
    // Centred on the screen, as the window is placed in the design.
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - QPoint(form.width() / 2, form.height() / 2));
    form.exec();
}

}  // namespace orufax
