#pragma once
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/shell/page_host.h"
#include "client/shell/qt_config_dialog.h"
#include "client/shell/startup.h"
#include "orufax_version.h"

class QAction;
class QMenu;

namespace orufax {

class BatchPage;
class FailureWatch;
class FaxPage;
class FaxSending;
class SmsPage;
class TOruFaxCallBackForm;

// The main window: the page list without tabs, the main menu and the progress panel. Each
// page is an object of its own that builds its controls and holds its handlers: the
// single-file fax pages (FaxPage), the folder page (BatchPage) and the SMS page (SmsPage),
// which see the window only as their PageHost.
class TOruFaxMainForm : public QMainWindow, public ConfigHost, public PageHost {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "OruFax " ORUFAX_VERSION;

    explicit TOruFaxMainForm(ShellContext& shell, QWidget* parent = nullptr);
    ~TOruFaxMainForm() override;

    // The windows created after this one at start; the main window opens them.
    // The settings window is asked for when it opens (the program makes it then: it is
    // not on the screen at start).
    void SetConfigForm(std::function<TOruFaxConfigForm*()> form) { configForm_ = std::move(form); }
    // The reply-number window of the SMS page, handed to the page when it is made.
    void SetCallBackForm(std::function<TOruFaxCallBackForm*()> form);

    // Window creation: the steps that other parts of the program hand in run here, in
    // order, before the drop target is registered; a failing step is reported and the
    // rest still run.
    using CreationStep = std::function<void(TOruFaxMainForm&)>;
    void AddCreationStep(CreationStep step) { creationSteps_.push_back(std::move(step)); }
    // A step that runs after the drop target is registered (the replacement check).
    void AddLateCreationStep(CreationStep step) { lateCreationSteps_.push_back(std::move(step)); }
    void FormCreate();
    // Asks the program to end at the next turn of the event loop. Asked during window
    // creation, the window is still prepared and shown once, without the settings check's
    // boxes and without the first-activation hook, and the program then ends.
    void RequestEnd();
    bool EndRequested() const { return endRequested_; }
    // First showing, before the window becomes visible.
    void FormShow();
    // Runs once, when the window first receives the focus.
    void SetFirstActivationHook(std::function<void()> hook) { firstActivation_ = std::move(hook); }

    // ConfigHost
    void SetSmsMenuVisible(bool visible) override;
    // Shows the page of a stored form number (0 to 3); any other number shows none.
    void ShowPage(int index) override;
    void ClearFaxFile() override;
    void SetFolderText(const std::string& folderCp949) override;

    // PageHost
    ShellContext& shell() override { return shell_; }
    QWidget* Window() override { return this; }
    QWidget* ClientArea() override { return centralWidget(); }
    QStackedWidget* PageList() const override { return JvPageList1; }
    Page CurrentPage() const override { return currentPage_; }
    void ShowPage(Page page) override;
    bool CheckSettingsBeforeSending() override;
    FaxSending& Sending() override { return *sending_; }
    const ProgressPanel& Progress() const override { return progress_; }
    net::HttpClient& IdHTTP1() override { return *idHttp1_; }
    int FolderTab() const override;
    void SetDocumentTypeName(const QString& name) override;
    void Image1Click() override;
    void Btn_ExitFax0Click() override;

    bool SmsMenuVisible() const;

    // The report watch (none in a window made without it): told when the report window
    // opens; its count of failures not seen shows in the caption.
    void SetFailureWatch(FailureWatch* watch) { watch_ = watch; }
    // Opens the report window (modal) on a job of the register, or as the menu item opens
    // it when `focusJob` is empty; nothing when it is open already.
    void OpenReportWindow(const std::string& focusJob = {});
    bool ReportWindowOpen() const { return reportOpen_; }
    // The caption with " — 실패 N" while N announced failures are not seen, else the
    // program's own.
    void ShowUnseenFailures(std::size_t unseen);

    // Menu handlers.
    void JvMM_FaxSendClick();
    void JvMM_FaxReportClick();
    void JvMM_FaxWatchClick();
    void JvMM_SmsSendClick();
    void JvMM_ConfigClick();
    void JvMM_ASClick();
    void JvMM_ProgramClick();

    // The pages that are not on the screen at start are made when first needed: when
    // shown, or when asked for here.
    FaxPage& Fax();
    BatchPage& Batch();
    SmsPage& Sms();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenu();
    void BuildProgressPanel();
    // The settings check of the first showing (none while the program is ending).
    void RunStartupCheck();
    // Refills the folder page's list; only the text form has one to fill.
    void RefreshFolderList();

    ShellContext& shell_;
    std::function<TOruFaxConfigForm*()> configForm_;
    void ExecConfigForm();
    QStackedWidget* JvPageList1;
    QWidget* noPage_;
    FaxPage* fax_;
    BatchPage* batch_ = nullptr;
    SmsPage* sms_ = nullptr;
    // What the pages not yet made are to show once they are.
    std::optional<std::string> folderText_;
    std::function<TOruFaxCallBackForm*()> callBackForm_;
    bool settingsLoaded_ = false;
    FaxSending* sending_;
    ProgressPanel progress_;
    QMenu* JvMM_SMS;
    QAction* JvMM_FaxReport;
    QAction* JvMM_FaxWatch;
    QAction* JvMM_SmsReport;
    Page currentPage_ = Page::Fax;
    bool activated_ = false;
    std::vector<CreationStep> creationSteps_;
    std::vector<CreationStep> lateCreationSteps_;
    bool endRequested_ = false;
    std::function<void()> firstActivation_;
    std::unique_ptr<net::HttpClient> idHttp1_;
    FailureWatch* watch_ = nullptr;
    bool reportOpen_ = false;
};

}  // namespace orufax
