#pragma once
// The picking side of the single-file fax pages: the document-type check boxes, the file
// dialogs, dropped files and the examination of the picked file (recognition, date
// question, preview). The rules are in recognition.h; this class reads the controls and
// shows what they give.
#include <QObject>
#include <string>

namespace orufax {

class TOruFaxMainForm;

class FaxPickPages : public QObject {
    Q_OBJECT
public:
    explicit FaxPickPages(TOruFaxMainForm& form);

    void Btn_OpenFileClick();
    void Btn_OpenFile2Click();
    void FilesDropped(const std::string& firstPath);
    // Examines the file of Edt_File (form 0) or Edt_File2 (form 2). Throws FileError
    // when the file cannot be read.
    void GetFaxFile();

private:
    void TypeClicked(int type);
    void OpenFile(bool servicePage);

    TOruFaxMainForm& form_;
};

// Installs the picking side on a main window (the window owns it).
FaxPickPages* InstallFaxPickPages(TOruFaxMainForm& form);

}  // namespace orufax
