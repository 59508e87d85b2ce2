#pragma once
#include <QMainWindow>
#include <functional>
#include <memory>

#include "client/shell/config_dialog.h"
#include "client/shell/startup.h"
#include "orufax_version.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QWidget;

namespace orufax::net {
class HttpClient;
}

namespace orufax {

// The main window: four pages in a page list without tabs, the main menu, the footer of
// every page and the progress panel. The pages' own behaviour lives with their
// subsystems, which reach the controls through this class.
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
    void ShowPage(int index) override;
    void ClearFaxFile() override;
    void SetFolderText(const std::string& folderCp949) override;

    // The settings check before a fax or SMS operation: on a missing or incomplete account
    // its message box and then the settings window; true when the operation may go on.
    bool CheckSettingsBeforeSending();

    // Index of the page shown, or -1 for none.
    int CurrentPage() const { return currentPage_; }
    bool SmsMenuVisible() const;

    // Menu and footer handlers.
    void JvMM_FaxSendClick();
    void JvMM_SmsSendClick();
    void JvMM_ConfigClick();
    void JvMM_ASClick();
    void JvMM_ProgramClick();
    void Image1Click();
    void Btn_ExitFax0Click();

    // Set by the subsystems that own these actions; until then the items are disabled.
    void SetFaxReportHandler(std::function<void()> h);
    void SetSmsReportHandler(std::function<void()> h);
    // Refills the folder page's file list (the folder page installs it).
    void SetFileListFiller(std::function<void()> f) { fillFileList_ = std::move(f); }
    // Where dropped files go (the fax pages install it).
    void SetDropHandler(std::function<void(const std::string& path)> h) { dropHandler_ = std::move(h); }

    ShellContext& shell() { return shell_; }
    // The one HTTP client of the main window, shared by the update check, the report
    // window's web session and the SMS upload: a read time-out one of them sets stays for
    // the next.
    net::HttpClient& IdHTTP1() { return *idHttp1_; }

    // Controls that other parts of the program use.
    QStackedWidget* JvPageList1;
    QWidget* JvStandardPage_Fax;
    QWidget* JvStandardPage_Fax1;
    QWidget* JvStandardPage_Fax2;
    QWidget* JvStandardPage_SMS;
    QCheckBox* ChkBox_Wonpyo;
    QCheckBox* ChkBox_JongHap;
    QCheckBox* ChkBox_JungSan;
    QCheckBox* ChkBox_ChulHa;
    QLabel* Label_Subject;
    QLabel* Label_Type;
    QLineEdit* Edt_File;
    QPushButton* Btn_OpenFile;
    QPlainTextEdit* Memo;
    QPushButton* Btn_SendFax;
    QPushButton* Btn_ExitFax0;
    QTabBar* JvTabBar;
    QLineEdit* Edt_Dir;
    QPushButton* Btn_OpenFolder;
    QPushButton* Btn_FolderRefresh;
    QListWidget* ListBox;
    QMenu* JvPM;
    QAction* JvPM_DeleteFile;
    QPushButton* Btn_SendFax1;
    QPushButton* Btn_ExitFax1;
    QWidget* Panel2;
    QLineEdit* Edt_File2;
    QPushButton* Btn_OpenFile2;
    QPlainTextEdit* Memo2;
    QPushButton* Btn_SendFax2;
    QPushButton* Btn_ExitFax2;
    QLineEdit* Edt_SMS_CallBack;
    QPushButton* Btn_CallBack_List;
    QPushButton* Btn_CallBack_Auth;
    QLineEdit* Edt_SelectFileName;
    QPushButton* Btn_SelectSMSFile;
    QPlainTextEdit* Memo_PreView;
    QPushButton* Btn_SendSMS;
    QPushButton* Btn_ExitSMS;
    QWidget* Panel_Progress;
    QLabel* Label_Progress;
    QProgressBar* JvXPProgressBar;
    QMenu* JvMM_Fax;
    QAction* JvMM_FaxSend;
    QAction* JvMM_FaxReport;
    QMenu* JvMM_SMS;
    QAction* JvMM_SmsSend;
    QAction* JvMM_SmsReport;
    QAction* JvMM_Config;
    QMenu* Help;
    QAction* JvMM_HomePage;
    QAction* JvMM_AS;
    QAction* JvMM_Program;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenu();
    void BuildFaxPage();
    void BuildBatchPage();
    void BuildServicePage();
    void BuildSmsPage();
    void BuildProgressPanel();
    // The footer every page carries; returns its exit button.
    QPushButton* AddFooter(QWidget* page, const char* imageName, const char* exitName);
    // The settings check of the first showing, as before sending (its message box, then the
    // settings window); when the settings are fine, the SMS menu as they say. A program
    // that is ending asks nothing.
    void RunStartupCheck();

    ShellContext& shell_;
    TOruFaxConfigForm* configForm_ = nullptr;
    QWidget* noPage_;
    int currentPage_ = 0;
    bool activated_ = false;
    std::vector<CreationStep> creationSteps_;
    std::vector<CreationStep> lateCreationSteps_;
    bool endRequested_ = false;
    std::function<void()> firstActivation_;
    std::function<void()> fillFileList_;
    std::function<void()> faxReport_;
    std::function<void()> smsReport_;
    std::function<void(const std::string&)> dropHandler_;
    std::unique_ptr<net::HttpClient> idHttp1_;
};

}  // namespace orufax
