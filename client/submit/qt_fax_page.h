#pragma once
// The single-file fax pages of the main window: the association-form page (document-type
// check boxes, the picked file and its preview) and the service-form page (the picked
// file and its preview). They share their handlers: one send handler for both send
// buttons, one examination of the picked file for both forms, since the two pages differ
// only in the form the file is in. The rules are in
// recognition, converter and upload; this class builds the controls, reads them, calls
// the rules and shows what they give.
#include <QObject>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace orufax {

class PageHost;

class FaxPage : public QObject {
    Q_OBJECT
public:
    explicit FaxPage(PageHost& form);

    // Each puts its page at its place in the main window's page list. The service-form
    // page is made when it is first needed (shown, or its file examined or sent), once.
    void BuildAssociationPage();
    void BuildServicePage();
    bool ServicePageBuilt() const { return JvStandardPage_Fax2 != nullptr; }

    void ChkBox_WonpyoClick() { TypeClicked(1); }
    void ChkBox_JongHapClick() { TypeClicked(2); }
    void ChkBox_JungSanClick() { TypeClicked(3); }
    void ChkBox_ChulHaClick() { TypeClicked(4); }
    void Btn_OpenFileClick();
    void Btn_OpenFile2Click();
    // Files dropped on the main window.
    void FilesDropped(const std::string& firstPath);
    // Examines the file of Edt_File (association form) or Edt_File2 (service form).
    // Throws FileError when the file cannot be read.
    void GetFaxFile();
    // The send button of either page: the page shown decides which file and form.
    void Btn_SendFaxClick();

    // The first showing: the sales slip is the chosen document type.
    void FormShow();
    // Empties the association page's file and preview (a settings save does this).
    void ClearFaxFile();

    // Association-form page (JvStandardPage_Fax).
    QWidget* JvStandardPage_Fax = nullptr;
    QCheckBox* ChkBox_Wonpyo = nullptr;
    QCheckBox* ChkBox_JongHap = nullptr;
    QCheckBox* ChkBox_JungSan = nullptr;
    QCheckBox* ChkBox_ChulHa = nullptr;
    QLabel* Label_Subject = nullptr;
    QLabel* Label_Type = nullptr;  // hidden: the document type's name for the questions
    QLineEdit* Edt_File = nullptr;
    QPushButton* Btn_OpenFile = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* Btn_SendFax = nullptr;
    QPushButton* Btn_ExitFax0 = nullptr;
    // Service-form page (JvStandardPage_Fax2).
    QWidget* JvStandardPage_Fax2 = nullptr;
    QLineEdit* Edt_File2 = nullptr;
    QPushButton* Btn_OpenFile2 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QPushButton* Btn_SendFax2 = nullptr;
    QPushButton* Btn_ExitFax2 = nullptr;

private:
    void TypeClicked(int type);
    QCheckBox* BoxOf(int type) const;
    void OpenFile(bool servicePage);

    PageHost& form_;  // the main window, as far as a page sees it
};

}  // namespace orufax
