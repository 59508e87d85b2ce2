#pragma once
#include <QMainWindow>
#include <functional>
#include <memory>

#include "client/shell/config_dialog.h"
#include "client/shell/startup.h"
#include "orufax_version.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QWidget;

namespace orufax::net {
class HttpClient;
}

namespace orufax {

class BatchPage;
class FaxPage;
class FaxSending;
class SmsPage;

// The pages of the page list, in its order. The pages of the three document forms have
// the numbers of their forms (the FaxFileType setting), so that the stored form names
// the page shown.
enum class Page { None = -1, Fax = 0, Batch = 1, Service = 2, Sms = 3 };

// The panel in the middle of the client area that shows a conversion's or an upload's
// progress over whichever page is shown.
struct ProgressPanel {
    QWidget* Panel_Progress = nullptr;
    QLabel* Label_Progress = nullptr;
    QProgressBar* JvXPProgressBar = nullptr;
};

// The main window: the page list without tabs, the main menu and the progress panel. Each
// page is an object of its own that builds its controls and holds its handlers: the
// single-file fax pages (FaxPage), the folder page (BatchPage) and the SMS page (SmsPage).
class TOruFaxMainForm : public QMainWindow, public ConfigHost {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "OruFax " ORUFAX_VERSION;

    explicit TOruFaxMainForm(ShellContext& shell, QWidget* parent = nullptr);
    ~TOruFaxMainForm() override;

    // The windows created after this one at start; the main window opens them.
    void SetConfigForm(TOruFaxConfigForm* form) { configForm_ = form; }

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

    void ShowPage(Page page);

    // The settings check before a fax or SMS operation: on a missing or incomplete account
    // its message box and then the settings window; true when the operation may go on.
    bool CheckSettingsBeforeSending();

    Page CurrentPage() const { return currentPage_; }
    bool SmsMenuVisible() const;

    // Menu and footer handlers.
    void JvMM_FaxSendClick();
    void JvMM_FaxReportClick();
    void JvMM_SmsSendClick();
    void JvMM_ConfigClick();
    void JvMM_ASClick();
    void JvMM_ProgramClick();
    void Image1Click();
    void Btn_ExitFax0Click();

    ShellContext& shell() { return shell_; }
    // The one HTTP client of the main window, shared by the update check, the report
    // window's web session and the SMS upload: a read time-out one of them sets stays for
    // the next.
    net::HttpClient& IdHTTP1() { return *idHttp1_; }

    FaxPage& Fax() { return *fax_; }
    BatchPage& Batch() { return *batch_; }
    SmsPage& Sms() { return *sms_; }
    // What the two fax pages' send buttons share.
    FaxSending& Sending() { return *sending_; }
    const ProgressPanel& Progress() const { return progress_; }
    QStackedWidget* PageList() const { return JvPageList1; }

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

    ShellContext& shell_;
    TOruFaxConfigForm* configForm_ = nullptr;
    QStackedWidget* JvPageList1;
    QWidget* noPage_;
    FaxPage* fax_;
    BatchPage* batch_;
    SmsPage* sms_;
    FaxSending* sending_;
    ProgressPanel progress_;
    QMenu* JvMM_SMS;
    QAction* JvMM_FaxReport;
    QAction* JvMM_SmsReport;
    Page currentPage_ = Page::Fax;
    bool activated_ = false;
    std::vector<CreationStep> creationSteps_;
    std::vector<CreationStep> lateCreationSteps_;
    bool endRequested_ = false;
    std::function<void()> firstActivation_;
    std::unique_ptr<net::HttpClient> idHttp1_;
};

}  // namespace orufax
