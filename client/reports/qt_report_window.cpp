/*
 * Runs the modal report window: year, month, day and type pickers over a grid of jobs read from
 * the register file, and a grid of the current job's destinations read from its report file. The
 * network work (the login at the first show, the mailbox fetch at the first activation, the live
 * lookup of a waiting job and a resend) passes its waits through platform::RunBlocking. Apart from
 * the login, each of these runs inside an Operation, which sets busy_, shows the loading panel and
 * disables the controls. While busy_ is set, clicks are ignored, and a close only records
 * stopRequested_ and closePending_ and cancels the blocking call; the Operation's end then closes
 * the window.
 */
#include "client/reports/qt_report_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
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

// The bar stands at 0 of at least 1: a bar whose maximum equals its minimum is drawn as a
// busy animation, where the window means an empty bar.
void SetProgressMaximum(QProgressBar& bar, long maximum) {
    // The clamp is done in long before the narrowing: 0 or a negative count becomes 1, and a count
    // past INT_MAX stays at INT_MAX instead of wrapping.
    bar.setRange(0, static_cast<int>(std::clamp(maximum, 1L, long{std::numeric_limits<int>::max()})));
}

// The wait handed to the report routines: every call they pass goes through platform::RunBlocking,
// the call that a close cancels with CancelCurrentBlockingCall.
const std::function<void(const std::function<void()>&)> kPump = [](const std::function<void()>& call) {
    platform::RunBlocking(call);
};

// Read anew on every call, so the requests take the endpoints as they stand when each one is made.
std::string WebHost() { return net::ActiveEndpoints().Host(net::Endpoint::FaxWebHost).Authority(); }

// The message of a failure an operation kept for the window.
void ShowCaughtPointer(Dialogs& dialogs, const std::exception_ptr& failure, const std::string& before = {}) {
    // The pointer must hold a std::exception; rethrowing it gives ShowCaught the exception itself,
    // with `before` passed along.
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
    Operation(TOruFaxReportForm& form, const QString& text) : form_(form) {
        // busy_ is set first, so a close or a click during the setup is already held off; the bar
        // starts empty at 0 of 1.
        form_.busy_ = true;
        SetProgressMaximum(*form_.JvXPProgressBar, 0);
        form_.JvXPProgressBar->setValue(0);
        form_.SetLoadingText(text);
        form_.Panel_Loading->show();
        form_.Panel_Loading->raise();
        form_.SetControlsEnabled(false);
    }
    // busy_ is cleared before the pending close is carried out, and QDialog::reject is called
    // rather than the window's own reject, so the close is not deferred again. Every return from
    // an operation's method passes through here.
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
    // The window is built in order: pickers, job controls, grids, loading panel, menus; the
    // handlers are connected last, after every widget exists.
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

TOruFaxReportForm::~TOruFaxReportForm() = default;

// All of the window's date logic goes through now_, which is LocalNow.
std::chrono::local_seconds TOruFaxReportForm::Now() const { return now_(); }

std::filesystem::path TOruFaxReportForm::RegisterFile() const {
    return RegisterPath(shell_.workDir, shell_.settings.ID);
}

void TOruFaxReportForm::SetControlsEnabled(bool enabled) {
    // The loading panel and its bar are not in this list, so they stay live while the controls are
    // off.
    for (QWidget* w : std::initializer_list<QWidget*>{
             Label2, Label4, CB_Year, CB_Month, CB_Day, Label3, CB_DataType, Btn_View, Label5,
             Label_JobNumber, Label1, CB_ViewType, Btn_ReSend, ASGrid_ReportList, ASGrid_Detail})
        w->setEnabled(enabled);
}

void TOruFaxReportForm::SetLoadingText(const QString& text) {
    Label_Loading->setText(text);
    // It is repainted at once rather than on a later update, so the new text shows even while the
    // call that follows still waits.
    Label_Loading->repaint();
}

void TOruFaxReportForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show runs FormShow; a window shown again does not log in again.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TOruFaxReportForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Runs once, at the first activation; ReportUpdate does nothing while busy_ is still set.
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
        // The close is ignored here; the Operation's destructor calls QDialog::reject once the
        // cancelled call returns.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TOruFaxReportForm::reject() {
    // Escape and other rejects are deferred like the title bar's close.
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
    const year_month_day today{floor<days>(Now())};
    // Column 7 holds the submission name, which the focus and the live lookup read; it stays in
    // the model but is not shown.
    ASGrid_ReportList->setColumnHidden(5, true);
    ASGrid_ReportList->setColumnHidden(7, true);
    stopRequested_ = false;
    std::error_code ec;
    // A folder that cannot be made is not reported here; a read of a report file in it fails and
    // is shown later.
    std::filesystem::create_directories(ReportFolder(shell_.workDir), ec);

    CB_Year->clear();
    // Years from 2007 to the current one, with the last selected.
    for (int y = 2007; y <= static_cast<int>(today.year()); ++y) CB_Year->addItem(QString::number(y));
    CB_Year->setCurrentIndex(CB_Year->count() - 1);
    CB_Month->clear();
    for (int m = 1; m <= 12; ++m) CB_Month->addItem(QString::asprintf("%02d", m));
    CB_Month->setCurrentIndex(static_cast<int>(static_cast<unsigned>(today.month())) - 1);
    CB_Day->clear();
    CB_Day->addItem("전체");
    for (int d = 1; d <= 31; ++d) CB_Day->addItem(QString::asprintf("%02d", d));
    // Index 0 is "전체" (the whole month), so a day's index equals the day: the 9th is index 9,
    // "09".
    CB_Day->setCurrentIndex(static_cast<int>(static_cast<unsigned>(today.day())));
    // Done before the list is built, so Report_Refresh filters on the focused job's day.
    ShowDayOfFocus();

    // The login runs before the window is first painted; only a second operation and a
    // close are held off meanwhile (the controls stay enabled: the window is not yet on
    // screen to be clicked).
    bool loggedIn = false;
    // No Operation here: busy_ alone holds off a close, which is carried out below once the login
    // returns.
    busy_ = true;
    try {
        const std::string host = net::ActiveEndpoints().Host(net::Endpoint::FaxWebHost).Authority();
        platform::RunBlocking(
            [&] { loggedIn = session_->Login(host, shell_.settings.ID, shell_.settings.PW); });
    } catch (const Error&) {
        // Only an Error is caught here; any other exception leaves the method with busy_ still
        // set.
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
        // An unusable register stops the opening with its message, before any list is built.
        EnsureRegister(RegisterFile());
    } catch (const std::exception& e) {
        ShowCaught(*shell_.dialogs, e);
        return;
    }
    Report_Refresh();  // and shows the first job's destinations
}

void TOruFaxReportForm::FormActivate() { ReportUpdate(); }

void TOruFaxReportForm::ReportUpdate() {
    // Ignored while another operation runs, so two fetches never overlap.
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
        // stopRequested_ is set by a close, so the fetch can stop between its steps.
        hooks.stopRequested = [this] { return stopRequested_; };
        try {
            net::FtpReportMailbox mailbox(net::ActiveEndpoints(), shell_.settings, today);
            out = reports::ReportUpdate(mailbox, shell_.workDir, RegisterFile(), today, hooks, kPump);
        } catch (const Error& e) {
            out.failure = e.what();  // an unusable endpoints file: no connection
        }
        // Without a connection the list keeps what it showed, and focus_ is dropped so later
        // refreshes select the first row.
        if (!out.connected) {
            StatusBar->showMessage(reports::fetch_text::kConnectFailed);
            shell_.dialogs->Show(reports::msg::ConnectFailed());
            focus_.clear();
            return;
        }
        // Refreshed while the Operation still holds the controls, so the new list is built before
        // any click.
        Report_Refresh();
        focus_.clear();  // from here on the list is the user's
    }
}

void TOruFaxReportForm::ShowDayOfFocus() {
    // Looks the focused job up in the whole register (no date or type filter) and moves the
    // pickers to its day.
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
    // The date is cut by position: year from 0 for 4, month from 5 for 2, day from 8 for 2; a
    // shorter cell or a text missing from a picker leaves the pickers as they were.
    if (day.size() != 10) return;
    const int y = CB_Year->findText(QString::fromStdString(day.substr(0, 4)));
    const int m = CB_Month->findText(QString::fromStdString(day.substr(5, 2)));
    const int d = CB_Day->findText(QString::fromStdString(day.substr(8, 2)));
    if (y < 0 || m < 0 || d < 0) return;
    CB_Year->setCurrentIndex(y);
    CB_Month->setCurrentIndex(m);
    CB_Day->setCurrentIndex(d);
}

void TOruFaxReportForm::Report_Refresh() {
    const QString year = CB_Year->currentText(), month = CB_Month->currentText(), day = CB_Day->currentText();
    // The date filter is "YYYY/MM" for the whole month, or "YYYY/MM/DD" for one day.
    QString filter = year + "/" + month;
    if (day != "전체") filter += "/" + day;
    static const reports::JobTypeFilter kTypes[] = {
        reports::JobTypeFilter::All, reports::JobTypeFilter::SalesSlip, reports::JobTypeFilter::Invoice,
        reports::JobTypeFilter::Settlement, reports::JobTypeFilter::Shipping};
    // An index out of range, as -1 from an empty picker, is clamped into 0 to 4, where 0 lists all
    // types.
    const int t = std::clamp(CB_DataType->currentIndex(), 0, 4);
    try {
        const auto reg = RegisterFile();
        EnsureRegister(reg);
        listedDate_ = filter.toStdString();
        listedType_ = reports::TypeFilterCode(kTypes[t]);
        jobModel_->SetRows(reports::JobListRows(ReadFileBytes(reg), listedDate_, listedType_));
    } catch (const std::exception& e) {
        // A register that cannot be read leaves the list empty, and the empty-list path below
        // still updates the sheet actions.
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
    int row = 0;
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
    struct Update {
        TOruFaxReportForm& form;
        // Runs on every return, and when an exception leaves the method.
        ~Update() { form.UpdateSheetActions(); }  // the shown job may have changed
    } update{*this};
    // The view picker's index is clamped into 0 to 2 before it is cast to a DetailView.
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
        // The label's text is turned back into the job number's CP949 bytes; a failure of this
        // conversion is shown like a failed read.
        ReportDetailView(ToCp949(Label_JobNumber->text()));
    } catch (const std::exception& e) {
        ShowCaught(*shell_.dialogs, e);
    }
}

void TOruFaxReportForm::ASGrid_ReportListClickCell(int row) {
    // Ignored while busy and for rows outside the list.
    if (busy_ || row < 0 || row >= static_cast<int>(jobModel_->rows().size())) return;
    selectedRow_ = row;
    // A copy: the live report's waits may refill the list under it.
    const reports::JobListRow clicked = jobModel_->rows()[static_cast<std::size_t>(row)];
    // A submission name with ".csv" marks a job that has no report yet: its destinations are
    // looked up live.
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
    std::optional<net::FtpSubmissionNames> submitHost;
    // The submit host comes before any request; endpoints that cannot be read are told as a failed
    // connection.
    try {
        submitHost.emplace(net::SubmitHostOptions(net::ActiveEndpoints(), shell_.settings));
    } catch (const Error&) {
        shell_.dialogs->Show(reports::msg::LiveConnectFailed());
        return;
    }
    net::FaxWebRequests web(*session_, WebHost);
    using Result = reports::LiveReportOutcome::Result;
    // Each step's text goes to the loading panel, and its waits go through kPump, so a close can
    // cancel them.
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
    Label_JobNumber->setText(FromCp949(out.job));
    ReportDetailView(out.job);
}

void TOruFaxReportForm::ASGrid_ReportListRightClickCell(int row, const QPoint& globalPos) {
    // Ignored while busy and for rows outside the list; the clicked row becomes the current one
    // before a menu opens.
    if (busy_ || row < 0 || row >= static_cast<int>(jobModel_->rows().size())) return;
    ASGrid_ReportList->selectRow(row);
    selectedRow_ = row;
    const auto& cells = jobModel_->rows()[static_cast<std::size_t>(row)].cells;
    // Updated before the popup, so the menu's actions match the row just selected.
    UpdateSheetActions();
    // Which menu opens depends on the row's failure count and its send time against Now(): the
    // resend menu, or the sheet menu.
    if (reports::ResendMenuOffered(cells[4], cells[1], Now()))
        JvPM->popup(globalPos);
    else
        JvPM_Sheet->popup(globalPos);
}

void TOruFaxReportForm::JvPM_ReSendClick() {
    if (busy_) return;
    const QModelIndexList selected = ASGrid_ReportList->selectionModel()->selectedRows();
    // The view's selection comes first; without one, the row last made current is used.
    const int row = !selected.isEmpty() ? selected.first().row() : selectedRow_;
    if (row < 0 || row >= static_cast<int>(jobModel_->rows().size())) {
        shell_.dialogs->Show(reports::msg::NoJobToResend());
        return;
    }
    // Copies: the waits below may refill the list.
    const std::string job = jobModel_->rows()[static_cast<std::size_t>(row)].cells[0];
    const std::string failed = jobModel_->rows()[static_cast<std::size_t>(row)].cells[4];
    // Asked before the Operation, so the question shows with the controls still enabled; any
    // answer but Ok ends the resend.
    if (shell_.dialogs->Show(reports::msg::ConfirmResend()) != MsgResult::Ok) return;

    Operation op(*this, reports::msg::kConnectingResend);
    net::FaxWebRequests web(*session_, WebHost);
    // The request takes a clock rather than a time, so Now() is read when the routine needs it.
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
    // The first row of the list is shown afterwards, read anew from the model, since the waits may
    // have refilled it.
    if (!jobModel_->rows().empty()) {
        const std::string first = jobModel_->rows()[0].cells[0];
        Label_JobNumber->setText(FromCp949(first));
        ReportDetailView(first);
    }
    shell_.dialogs->Show(reports::msg::ResendAccepted(out.newJob));
}

void ShowReportWindow(ShellContext& shell, net::HttpClient& http, QWidget* parent,
                      const std::string& focusJob) {
    TOruFaxReportForm form(shell, http, parent);
    // The focus is set before exec, so FormShow's pickers and SelectFirstJob see it.
    form.FocusJob(focusJob);
    form.setWindowModality(Qt::ApplicationModal);
    // Centred on the screen: a modal window the clerk has to find at once.
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - QPoint(form.width() / 2, form.height() / 2));
    // Blocks until the window closes; the form lives on this stack frame only.
    form.exec();
}

}  // namespace orufax
