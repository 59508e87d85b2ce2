/*
 * Connects the window's four document-type check boxes, the two open buttons and dropped files to
 * handlers that leave one type ticked and examine the picked file. Every examination goes through
 * GetFaxFile. It reads FaxFileType from the settings, hands the path in Edt_File or Edt_File2 to
 * ExamineFaxFile and acts on the returned action. The chosen type lives in the shell's
 * documentType: TypeClicked sets it and each examination reads it.
 */
#include "client/convert/qt_fax_pages.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "client/shell/errors.h"
#include "client/convert/recognition.h"
#include "client/shell/main_window.h"
#include "client/shell/qt_text.h"

namespace orufax {

namespace {
// Types 1 to 3 give their own boxes; any other value, 4 included, gives ChkBox_ChulHa, so a bad
// type never yields null.
QCheckBox* BoxOf(TOruFaxMainForm& f, int type) {
    switch (type) {
        case 1: return f.ChkBox_Wonpyo;
        case 2: return f.ChkBox_JongHap;
        case 3: return f.ChkBox_JungSan;
        default: return f.ChkBox_ChulHa;
    }
}
}  // namespace

FaxPickPages* InstallFaxPickPages(TOruFaxMainForm& form) {
    auto* pages = new FaxPickPages(form);
    pages->setParent(&form);
    return pages;
}

FaxPickPages::FaxPickPages(TOruFaxMainForm& form) : form_(form) {
    setObjectName("FaxPickPages");
    // Each lambda captures its own type, so one handler serves all four boxes; clicked fires only
    // on user clicks, not on the setChecked calls in TypeClicked.
    for (int type = 1; type <= 4; ++type)
        connect(BoxOf(form, type), &QCheckBox::clicked, this, [this, type] { TypeClicked(type); });
    connect(form.Btn_OpenFile, &QPushButton::clicked, this, [this] { Btn_OpenFileClick(); });
    connect(form.Btn_OpenFile2, &QPushButton::clicked, this, [this] { Btn_OpenFile2Click(); });
    form.SetDropHandler([this](const std::string& path) { FilesDropped(path); });
}

void FaxPickPages::TypeClicked(int type) {
    QCheckBox* clicked = BoxOf(form_, type);
    auto sel = convert::SelectDocumentType(type, clicked->isChecked());
    // The click has already toggled the box, so unchecked means the ticked box was clicked;
    // ticking it again keeps one type chosen.
    if (!sel.changed) {
        clicked->setChecked(true);
        return;
    }
    for (int t = 1; t <= 4; ++t) {
        QCheckBox* box = BoxOf(form_, t);
        // The blocker silences the box's signals while its state and font change, so handlers on
        // its toggled or state signals do not run.
        QSignalBlocker quiet(box);
        box->setChecked(t == type);
        QFont f = box->font();
        f.setBold(t == type);
        box->setFont(f);
    }
    form_.Label_Subject->setText(QString::fromStdString(sel.subject));
    form_.Label_Type->setText(QString::fromStdString(sel.typeLabel));
    // A file picked under the previous type has not been checked against the new one, so it is
    // dropped.
    form_.Memo->clear();
    form_.Edt_File->clear();
    form_.shell().documentType = sel.type;
}

void FaxPickPages::OpenFile(bool servicePage) {
    const Settings& s = form_.shell().settings;
    // A failure to read the folder or the file ends the handler without a message; the
    // fields keep what they hold. A fault of the program is no such failure: it is shown.
    try {
        // Folder and pattern are stored as CP949 bytes; going through QString hands them to
        // FaxFilePick as UTF-8.
        auto pick = convert::FaxFilePick(FromCp949(s.Folder).toStdString(), FromCp949(s.FaxFileEXT).toStdString());
        auto chosen = form_.shell().dialogs->PickFile(pick);
        // An empty result means the dialog was cancelled; the fields keep what they hold.
        if (!chosen) return;
        (servicePage ? form_.Edt_File2 : form_.Edt_File)->setText(QString::fromStdString(*chosen));
        GetFaxFile();
    } catch (const Error&) {
    } catch (const std::exception& e) {
        ShowCaught(*form_.shell().dialogs, e);
    }
}

void FaxPickPages::Btn_OpenFileClick() { OpenFile(false); }
void FaxPickPages::Btn_OpenFile2Click() { OpenFile(true); }

void FaxPickPages::FilesDropped(const std::string& firstPath) {
    // On the service page the dropped file is the one that page sends.
    bool servicePage = form_.CurrentPage() == 2;
    (servicePage ? form_.Edt_File2 : form_.Edt_File)->setText(QString::fromStdString(firstPath));
    // There is no silent catch for Error here as in OpenFile: any std::exception the examination
    // throws is shown.
    try {
        GetFaxFile();
    } catch (const std::exception& e) {
        ShowCaught(*form_.shell().dialogs, e);
    }
}

void FaxPickPages::GetFaxFile() {
    ShellContext& shell = form_.shell();
    const int form = shell.settings.FaxFileType;
    // Forms other than 0 and 2 examine nothing; form 2 uses the service page's own field and memo.
    if (form != 0 && form != 2) return;
    const bool service = form == 2;
    QLineEdit* field = service ? form_.Edt_File2 : form_.Edt_File;
    QPlainTextEdit* memo = service ? form_.Memo2 : form_.Memo;
    if (service) memo->clear();
    auto check = convert::ExamineFaxFile(form, std::filesystem::path(field->text().toStdString()), shell.documentType,
                                         form_.Label_Type->text().toStdString(), convert::LocalNow());
    using A = convert::FaxFileCheck::Action;
    switch (check.action) {
        case A::Nothing:
            return;
        case A::Show:
            memo->setPlainText(QString::fromStdString(check.preview));
            return;
        case A::Reject:
            // On the service page the rejected file's preview stays visible while the box is up,
            // then is cleared with the field.
            if (service) memo->setPlainText(QString::fromStdString(check.preview));
            shell.dialogs->Show(*check.box);
            field->clear();
            memo->clear();
            return;
        case A::AskDate:
            memo->setPlainText(QString::fromStdString(check.preview));
            // Any result other than Ok drops the file; on Ok the field and preview stay.
            if (shell.dialogs->Show(*check.box) != MsgResult::Ok) {
                field->clear();
                memo->clear();
            }
            return;
    }
}

}  // namespace orufax
