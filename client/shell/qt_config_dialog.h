#pragma once
#include <QDialog>

#include "client/shell/startup.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace orufax {

// What the settings window changes on the main window when it saves.
class ConfigHost {
public:
    virtual ~ConfigHost() = default;
    virtual void SetSmsMenuVisible(bool visible) = 0;
    virtual void ShowPage(int index) = 0;
    virtual void ClearFaxFile() = 0;  // Memo and Edt_File
    virtual void SetFolderText(const std::string& folderCp949) = 0;
};

// The settings window ("환경설정"): modal, refilled from the settings at every showing.
class TOruFaxConfigForm : public QDialog {
    Q_OBJECT
public:
    TOruFaxConfigForm(ShellContext& shell, ConfigHost& host, QWidget* parent = nullptr);

    void FormShow();
    void Btn_SaveClick();
    void Btn_CloseClick();
    void ChkBox_SMSUseClick();
    void Edt_FaxDirClick();
    void Edt_SMSDirClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetSmsFieldsEnabled(bool on);

    ShellContext& shell_;
    ConfigHost& host_;
    QLineEdit* Edt_ID;
    QLineEdit* Edt_PW;
    QLineEdit* Edt_FaxDir;
    QLineEdit* Edt_FaxFileEXT;
    QComboBox* CB_FaxFileType;
    QCheckBox* ChkBox_SentDelete;
    QCheckBox* ChkBox_PassiveSend;
    QCheckBox* ChkBox_PassiveReport;
    QCheckBox* ChkBox_SMSUse;
    QLineEdit* Edt_SMSID;
    QLineEdit* Edt_SMSPW;
    QLineEdit* Edt_SMSDir;
};

}  // namespace orufax
