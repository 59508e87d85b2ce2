#pragma once
// The folder page of the main window (text-form documents): the folder tabs, the folder
// and its file list, the pop-up delete and the batch send. The rules are in
// submit_rules, converter and upload; this class builds the controls, reads them, calls
// the rules and shows what they give.
#include <QObject>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/core/file_lock.h"

class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabBar;
class QWidget;

namespace orufax {

class PageHost;
class FaxSending;
struct ShellContext;
namespace submit {
struct UploadOutcome;
}

class BatchPage : public QObject {
    Q_OBJECT
public:
    // Puts the page at its place in the main window's page list.
    explicit BatchPage(PageHost& form);

    // Refills the list from the folder shown (text form only).
    void GetFileList();
    void JvTabBarTabSelected(int index);
    void Btn_OpenFolderClick();
    void Btn_FolderRefreshClick();
    void JvPM_DeleteFileClick();
    void Btn_SendFax1Click();

    // Shows the document folder of the settings (CP949).
    void SetFolderText(const std::string& folderCp949);

    QWidget* JvStandardPage_Fax1 = nullptr;
    QTabBar* JvTabBar = nullptr;
    QLineEdit* Edt_Dir = nullptr;
    QPushButton* Btn_OpenFolder = nullptr;
    QPushButton* Btn_FolderRefresh = nullptr;
    QListWidget* ListBox = nullptr;
    QMenu* JvPM = nullptr;
    QAction* JvPM_DeleteFile = nullptr;
    QWidget* Panel2 = nullptr;  // hidden
    QPushButton* Btn_SendFax1 = nullptr;
    QPushButton* Btn_ExitFax1 = nullptr;

private:
    void SetBatchPageEnabled(bool enabled);
    // The working folder's turn, the register made where missing and "Temp" emptied of
    // submission files; nothing (the user told why) when any of it cannot be had.
    std::optional<FileLock> TakeWorkingFolder(FaxSending& sending, ShellContext& shell,
                                              const std::filesystem::path& registerPath,
                                              const std::filesystem::path& temp);
    // The boxes after the upload, the sent files' sources deleted when the settings ask.
    void ShowBatchOutcome(const submit::UploadOutcome& outcome, const ShellContext& shell,
                          const std::filesystem::path& temp, const std::filesystem::path& folder,
                          const std::vector<std::string>& convertedSources);

    PageHost& form_;  // the main window, as far as a page sees it
};

}  // namespace orufax
