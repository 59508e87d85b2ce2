#pragma once
// The report window ("결과리포트"): the job register's jobs of a day, and one job's
// destinations with their delivery states. It fetches the mailbox's reports when it is
// first activated, looks a waiting job up live and resends failed destinations.
#include <QDialog>
#include <chrono>
#include <functional>
#include <memory>

#include "client/reports/report_detail.h"
#include "client/shell/startup.h"

class QComboBox;
class QPagedPaintDevice;
class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableView;
class QWidget;

namespace orufax::net {
class HttpClient;
class FaxWebSession;
}  // namespace orufax::net

namespace orufax::reports {
class JobListModel;
class DetailModel;
struct Sheet;
struct SheetQuery;
struct SheetHeading;
}  // namespace orufax::reports

namespace orufax {

class TOruFaxReportForm : public QDialog {
    Q_OBJECT
public:
    // `http` is the main window's shared HTTP client: the live report leaves its read
    // time-out at 30000 ms for the client's later users.
    TOruFaxReportForm(ShellContext& shell, net::HttpClient& http, QWidget* parent = nullptr);
    ~TOruFaxReportForm() override;

    // The clock of the date lists and of the resend menu's five-day rule (tests set it).
    void SetClock(std::function<std::chrono::local_seconds()> now) { now_ = std::move(now); }

    // Handlers, named after their control and event, so each is found under its control's name.
    void FormShow();
    void FormActivate();
    void Report_Refresh();
    void ReportDetailView(const std::string& jobNumber);
    void Btn_ViewClick() { Report_Refresh(); }
    void CB_ViewTypeChange();
    void ASGrid_ReportListClickCell(int row);
    void ASGrid_ReportListRightClickCell(int row, const QPoint& globalPos);
    void JvPM_ReSendClick();
    void Btn_ReSendClick() { JvPM_ReSendClick(); }

    // The delivery sheet of the pop-up menus: of the job whose destinations are shown, or
    // of the jobs the list shows (its date and type filter as last applied).
    enum class SheetScope { ShownJob, ListedJobs };
    enum class SheetOutput { Print, Pdf, Csv };
    void JvPM_SheetClick(SheetScope scope, SheetOutput output);
    void ASGrid_DetailRightClickCell(const QPoint& globalPos);

    // How "인쇄…" shows its preview: given the function that paints the pages on a
    // printer. The default opens the print preview with the system's printers; tests
    // set their own.
    using PrintPreview = std::function<void(const std::function<void(QPagedPaintDevice&)>& paint)>;
    void SetPrintPreview(PrintPreview preview) { printPreview_ = std::move(preview); }

    // Opens on this job instead of today's first one (a desktop notice of the report watch
    // was clicked): the list shows the job's day with the job selected, and its destinations
    // are shown, also after the fetch of the activation. `key` is a job number or a waiting
    // job's submission file name. Called before the window is shown.
    void FocusJob(std::string key) { focus_ = std::move(key); }

    bool StopRequested() const { return stopRequested_; }
    bool Busy() const { return busy_; }

    QLabel* Label2;
    QLabel* Label4;
    QComboBox* CB_Year;
    QComboBox* CB_Month;
    QComboBox* CB_Day;
    QLabel* Label3;
    QComboBox* CB_DataType;
    QPushButton* Btn_View;
    QLabel* Label5;
    QLabel* Label_JobNumber;
    QLabel* Label1;
    QComboBox* CB_ViewType;
    QPushButton* Btn_ReSend;
    QTableView* ASGrid_ReportList;
    QTableView* ASGrid_Detail;
    QWidget* Panel_Loading;
    QLabel* Label_Loading;
    QProgressBar* JvXPProgressBar;
    QStatusBar* StatusBar;
    QMenu* JvPM;
    QAction* JvPM_ReSend;
    // The sheet items: in their own menu, and under the resend item where that is offered.
    QMenu* JvPM_Sheet;
    QAction* JvPM_PrintJob;
    QAction* JvPM_PdfJob;
    QAction* JvPM_CsvJob;
    QAction* JvPM_PrintList;
    QAction* JvPM_PdfList;
    QAction* JvPM_CsvList;

    reports::JobListModel* jobList() const { return jobModel_; }
    reports::DetailModel* detail() const { return detailModel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Shows the loading panel and disables every control on the window for one network
    // operation; undone (and a close asked for meanwhile carried out) when it ends.
    class Operation;
    // The constructor's parts, in the order the controls are made.
    void BuildQueryControls(const QFont& f);
    void BuildJobControls(const QFont& f);
    void BuildGrids();
    void BuildLoadingPanel();
    void BuildMenus();
    void ConnectHandlers();
    void SetControlsEnabled(bool enabled);
    void SetLoadingText(const QString& text);
    void ReportUpdate();
    void LiveReport(int row);
    // Makes the list's first job the current row and shows its destinations.
    void SelectFirstJob();
    std::chrono::local_seconds Now() const;
    std::filesystem::path RegisterFile() const;

    ShellContext& shell_;
    net::HttpClient& http_;
    std::unique_ptr<net::FaxWebSession> session_;
    reports::JobListModel* jobModel_;
    reports::DetailModel* detailModel_;
    void UpdateSheetActions();
    // Makes the sheet beside the window (and writes its file) under a progress dialog;
    // true when it was cancelled, `failure` set when it failed.
    bool MakeSheet(reports::Sheet& sheet, std::string& failure, const reports::SheetQuery& query,
                   const reports::SheetHeading& heading, SheetOutput output, const std::string& file);
    // Paints the sheet into the print preview; a failure goes to `failure` unless one is there.
    void PrintSheet(const reports::Sheet& sheet, const reports::SheetHeading& heading, std::string& failure);
    std::function<std::chrono::local_seconds()> now_;
    PrintPreview printPreview_;
    // The date lists set to the day of the job `focus_`, when the register has it.
    void ShowDayOfFocus();
    std::string focus_;       // the job to open on, until the first fetch has ended
    std::string listedDate_;  // the list's filters as last applied
    std::string listedType_;
    bool shown_ = false;
    bool activated_ = false;
    bool busy_ = false;
    bool stopRequested_ = false;
    bool closePending_ = false;
    int selectedRow_ = -1;
};

// Opens the report window from the main window's menu item "결과리포트보기": created when
// chosen, shown modally, destroyed when it closes. `focusJob`: see FocusJob.
void ShowReportWindow(ShellContext& shell, net::HttpClient& http, QWidget* parent,
                      const std::string& focusJob = {});

}  // namespace orufax
