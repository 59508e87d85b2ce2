/*
 * Builds and drives the two single-file fax pages: the association page with its four
 * document-type boxes, and the service page, which is built only when first needed. Picking or
 * dropping a file fills the page's field and runs GetFaxFile, which examines the file and shows a
 * preview or a question. Btn_SendFaxClick serves both pages. It locks the working folder, converts
 * the file, counts its destinations, asks about recent duplicates and for confirmation, uploads
 * with SendOne, then deletes or keeps files by outcome.
 */
#include "client/submit/qt_fax_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "client/convert/converter.h"
#include "client/convert/recognition.h"
#include "client/core/errors.h"
#include "client/core/job_register.h"
#include "client/core/working_folder.h"
#include "client/shell/page_host.h"
#include "client/shell/qt_page_parts.h"
#include "client/shell/qt_text.h"
#include "client/submit/qt_fax_sending.h"
#include "client/submit/submit_rules.h"
#include "platform/qt/blocking_call.h"

namespace orufax {

using namespace page_parts;

// No controls are built here; the two Build methods make them, so the widget pointers stay null
// until those run.
FaxPage::FaxPage(PageHost& form) : QObject(form.Window()), form_(form) { setObjectName("FaxPage"); }

void FaxPage::BuildAssociationPage() {
    QWidget* page = JvStandardPage_Fax = AddPage(form_, Page::Fax, "JvStandardPage_Fax");
    // A pale-yellow strip across the top holds the four type boxes, with the first one checked to
    // start.
    auto* strip = Named(new QWidget(page), "Panel1");
    strip->setGeometry(0, 0, kClientWidth, 30);
    strip->setAutoFillBackground(true);
    QPalette yellow = strip->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 210));
    strip->setPalette(yellow);
    ChkBox_Wonpyo = Named(new QCheckBox("판매원표", strip), "ChkBox_Wonpyo");
    ChkBox_Wonpyo->setGeometry(10, 6, 80, 18);
    ChkBox_Wonpyo->setChecked(true);
    ChkBox_JongHap = Named(new QCheckBox("종합계산서", strip), "ChkBox_JongHap");
    ChkBox_JongHap->setGeometry(96, 6, 92, 18);
    ChkBox_JungSan = Named(new QCheckBox("정산서", strip), "ChkBox_JungSan");
    ChkBox_JungSan->setGeometry(194, 6, 70, 18);
    ChkBox_ChulHa = Named(new QCheckBox("출하실적카드", strip), "ChkBox_ChulHa");
    ChkBox_ChulHa->setGeometry(270, 6, 120, 18);

    Label_Subject = Heading(page, "※ 판매원표 발송 ※", 38, "Label_Subject");
    // Hidden. Its text is the current type label: GetFaxFile and the send's confirmation read it,
    // and a conversion's subject replaces it.
    Label_Type = Label(page, "판매원표 발송", QRect(0, 0, 10, 10), "Label_Type");
    Label_Type->setVisible(false);

    auto row = AddFileRow(page, "전송파일 ", "Edt_File", "Btn_OpenFile", "Memo", "Btn_SendFax");
    Edt_File = row.field;
    Btn_OpenFile = row.pick;
    Memo = row.preview;
    Btn_SendFax = row.send;
    Btn_ExitFax0 = AddFooter(form_, page, "Image1", "Btn_ExitFax0");

    // Box numbers 1 to 4 are the document types that BoxOf maps and TypeClicked receives.
    for (int type = 1; type <= 4; ++type)
        connect(BoxOf(type), &QCheckBox::clicked, this, [this, type] { TypeClicked(type); });
    connect(Btn_OpenFile, &QPushButton::clicked, this, [this] { Btn_OpenFileClick(); });
    connect(Btn_SendFax, &QPushButton::clicked, this, [this] { Btn_SendFaxClick(); });
}

void FaxPage::BuildServicePage() {
    // Returns at once when ServicePageBuilt() reports the page, so callers run it before touching
    // the page's fields.
    if (ServicePageBuilt()) return;
    QWidget* page = JvStandardPage_Fax2 = AddPage(form_, Page::Service, "JvStandardPage_Fax2");
    Heading(page, "※ 솔베인 양식발송 ※", 38, "Label19");
    auto row = AddFileRow(page, "전송파일 ", "Edt_File2", "Btn_OpenFile2", "Memo2", "Btn_SendFax2");
    Edt_File2 = row.field;
    Btn_OpenFile2 = row.pick;
    Memo2 = row.preview;
    Btn_SendFax2 = row.send;
    Btn_ExitFax2 = AddFooter(form_, page, "Image3", "Btn_ExitFax2");

    connect(Btn_OpenFile2, &QPushButton::clicked, this, [this] { Btn_OpenFile2Click(); });
    // Both send buttons share one handler, which tells the pages apart by the current page.
    connect(Btn_SendFax2, &QPushButton::clicked, this, [this] { Btn_SendFaxClick(); });
}

QCheckBox* FaxPage::BoxOf(int type) const {
    switch (type) {
        case 1:
            return ChkBox_Wonpyo;
        case 2:
            return ChkBox_JongHap;
        case 3:
            return ChkBox_JungSan;
        // Any number other than 1 to 3 gives the fourth box.
        default:
            return ChkBox_ChulHa;
    }
}

// Puts the page back on type 1: the first box checked and bold, and the hidden label on its
// caption.
void FaxPage::FormShow() {
    form_.shell().documentType = 1;
    ChkBox_Wonpyo->setChecked(true);
    QFont bold = ChkBox_Wonpyo->font();
    bold.setBold(true);
    ChkBox_Wonpyo->setFont(bold);
    Label_Type->setText("판매원표 발송");
}

void FaxPage::ClearFaxFile() {
    Memo->clear();
    Edt_File->clear();
}

void FaxPage::TypeClicked(int type) {
    QCheckBox* clicked = BoxOf(type);
    auto sel = convert::SelectDocumentType(type, clicked->isChecked());
    // When SelectDocumentType reports no change, the clicked box is checked again and nothing else
    // moves.
    if (!sel.changed) {
        clicked->setChecked(true);
        return;
    }
    // Afterwards only the chosen box is checked and bold.
    for (int t = 1; t <= 4; ++t) {
        QCheckBox* box = BoxOf(t);
        QSignalBlocker quiet(box);
        box->setChecked(t == type);
        QFont f = box->font();
        f.setBold(t == type);
        box->setFont(f);
    }
    Label_Subject->setText(QString::fromStdString(sel.subject));
    Label_Type->setText(QString::fromStdString(sel.typeLabel));
    // A type change drops the file picked for the previous type.
    Memo->clear();
    Edt_File->clear();
    form_.shell().documentType = sel.type;
}

void FaxPage::OpenFile(bool servicePage) {
    const Settings& s = form_.shell().settings;
    // A failure to read the folder or the file ends the handler without a message; the
    // fields keep what they hold. A fault of the program is no such failure: it is shown.
    try {
        // The folder and extension settings are CP949 and go to the picker as UTF-8.
        auto pick =
            convert::FaxFilePick(FromCp949(s.Folder).toStdString(), FromCp949(s.FaxFileEXT).toStdString());
        auto chosen = form_.shell().dialogs->PickFile(pick);
        if (!chosen) return;
        // Built before its field is written, since Edt_File2 is null until then.
        if (servicePage) BuildServicePage();
        (servicePage ? Edt_File2 : Edt_File)->setText(QString::fromStdString(*chosen));
        GetFaxFile();
    } catch (const Error&) {
    } catch (const std::exception& e) {
        ShowCaught(*form_.shell().dialogs, e);
    }
}

void FaxPage::Btn_OpenFileClick() { OpenFile(false); }
void FaxPage::Btn_OpenFile2Click() { OpenFile(true); }

void FaxPage::FilesDropped(const std::string& firstPath) {
    // On the service page the dropped file is the one that page sends.
    bool servicePage = form_.CurrentPage() == Page::Service;
    (servicePage ? Edt_File2 : Edt_File)->setText(QString::fromStdString(firstPath));
    try {
        GetFaxFile();
    } catch (const std::exception& e) {
        ShowCaught(*form_.shell().dialogs, e);
    }
}

void FaxPage::GetFaxFile() {
    using convert::DocumentForm;
    ShellContext& shell = form_.shell();
    const DocumentForm form = convert::FormOfSetting(shell.settings.FaxFileType);
    // Only the association and service forms are examined; the text form stops here.
    if (form != DocumentForm::Association && form != DocumentForm::Service) return;
    const bool service = form == DocumentForm::Service;
    if (service) BuildServicePage();
    QLineEdit* field = service ? Edt_File2 : Edt_File;
    QPlainTextEdit* memo = service ? Memo2 : Memo;
    // Only the service memo is cleared first. The association memo keeps its text until Show,
    // Reject or AskDate replaces it.
    if (service) memo->clear();
    auto check =
        convert::ExamineFaxFile(form, std::filesystem::path(field->text().toStdString()), shell.documentType,
                                Label_Type->text().toStdString(), convert::LocalNow());
    using A = convert::FaxFileCheck::Action;
    // ExamineFaxFile decides from the selected type, the hidden label and the local time. On
    // Reject, only the service page shows the preview before both fields are cleared.
    switch (check.action) {
        case A::Nothing:
            return;
        case A::Show:
            memo->setPlainText(QString::fromStdString(check.preview));
            return;
        case A::Reject:
            if (service) memo->setPlainText(QString::fromStdString(check.preview));
            shell.dialogs->Show(*check.box);
            field->clear();
            memo->clear();
            return;
        case A::AskDate:
            memo->setPlainText(QString::fromStdString(check.preview));
            // Any answer but OK drops the file; OK keeps it with its preview.
            if (shell.dialogs->Show(*check.box) != MsgResult::Ok) {
                field->clear();
                memo->clear();
            }
            return;
    }
}

void FaxPage::Btn_SendFaxClick() {
    FaxSending& sending = form_.Sending();
    if (sending.Busy()) return;
    FaxSending::UnderWay underWay(sending);
    ShellContext& shell = form_.shell();
    if (!form_.CheckSettingsBeforeSending()) return;
    const Page page = form_.CurrentPage();
    // Any page other than Page::Fax is treated as the service page.
    const bool first = page == Page::Fax;
    if (!first) BuildServicePage();
    QLineEdit* field = first ? Edt_File : Edt_File2;
    QPlainTextEdit* preview = first ? Memo : Memo2;
    QPushButton* send = first ? Btn_SendFax : Btn_SendFax2;
    QPushButton* exit = first ? Btn_ExitFax0 : Btn_ExitFax2;
    std::filesystem::path source(field->text().toStdString());
    // The page shown is the form sent; the pages of the forms carry the forms' numbers.
    shell.settings.FaxFileType = static_cast<int>(page);
    std::error_code ec;
    // An empty field, or a path that is not a regular file or cannot be checked, stops the send
    // before the lock is taken.
    if (field->text().isEmpty() || !std::filesystem::is_regular_file(source, ec)) {
        shell.dialogs->Show(submit::msg::NoSourceFile());
        return;
    }
    // Held from the conversion to the register line, so that no other sender of this
    // folder gets the same submission name.
    std::optional<FileLock> folderLock = sending.LockWorkingFolder({send, exit});
    if (!folderLock) return;

    convert::ConvertRequest request;
    request.source = source;
    request.workDir = shell.workDir;
    request.documentForm = convert::FormOfSetting(shell.settings.FaxFileType);
    request.documentType = shell.documentType;
    request.folderTab = form_.FolderTab();
    request.registerPath = RegisterPath(shell.workDir, shell.settings.ID);
    convert::ConvertResult converted;
    int count = 0;
    try {
        converted = convert::ConvertFaxFile(request);
        if (converted.subject) Label_Type->setText(FromCp949(*converted.subject));
        // The source path is shown with the error. The lock goes out of scope on return.
        if (!converted.completed) {
            shell.dialogs->ShowError(source.string() + ": 변환된 데이터가 없습니다.");
            return;
        }
        // The destination count goes into the confirmation text and to SendOne.
        count = submit::CountDestinations(converted.path, convert::FormOfSetting(shell.settings.FaxFileType));
    } catch (const std::exception& e) {
        ShowCaught(*shell.dialogs, e);
        return;
    }

    // The same slip sent lately is asked about before the send's own question; No sends
    // nothing and leaves the page as a Cancel does.
    const auto guard = sending.NewDuplicateGuard();
    // The confirmation appears only when the duplicate check lets the file go. Either refusal
    // removes the submission file and keeps the source.
    if (!sending.AskAboutDuplicates(*guard, {converted.path}, {source.filename().string()})[0] ||
        shell.dialogs->Show(submit::msg::ConfirmSingle(Label_Type->text().toStdString(), count)) !=
            MsgResult::Ok) {
        std::filesystem::remove(converted.path, ec);
        return;
    }

    sending.ShowUploadPanel();
    send->setEnabled(false);
    exit->setEnabled(false);
    // restore undoes the panel and the two disabled buttons; every path from here on calls it.
    auto restore = [&] {
        sending.HideProgress();
        send->setEnabled(true);
        exit->setEnabled(true);
    };

    std::unique_ptr<submit::FaxUploader> uploader;
    std::uintmax_t size = 0;
    try {
        uploader = sending.NewUploader(shell.settings);
        size = std::filesystem::file_size(converted.path);
    } catch (const std::exception& e) {
        restore();
        ShowCaught(*shell.dialogs, e);
        return;
    }
    auto hooks = sending.ProgressHooks(size);
    auto outcome = submit::SendOne(
        *uploader, converted.path, count, RegisterPath(shell.workDir, shell.settings.ID), hooks,
        [](const std::function<void()>& call) { platform::RunBlockingVoid(call); }, guard.get());
    folderLock.reset();  // registered: other senders need not wait for the boxes below
    FaxSending::TellRecordFailure(outcome);

    using Stage = submit::UploadOutcome::Stage;
    // Both failures give the same box and keep the source, the submission file and the fields.
    if (outcome.stage == Stage::NotConnected || outcome.stage == Stage::UploadFailed) {
        shell.dialogs->Show(submit::msg::ConnectFailed());
    } else {
        if (outcome.stage == Stage::Done) {
            shell.dialogs->Show(submit::msg::Sent());
            // Only Done deletes anything: the source when the settings ask, and the submission
            // file every time.
            if (shell.settings.FaxFileDelete) std::filesystem::remove(source, ec);
            std::filesystem::remove(converted.path, ec);
        } else {
            // The fax is at the service but not in the register: the source and the
            // converted file stay, so that the job can still be found and recorded.
            shell.dialogs->Show(submit::msg::SentButAfterwardsFailed(
                FaxSending::NotRegistered(outcome, converted.path.parent_path())));
        }
        field->clear();
        preview->clear();
    }
    restore();
}

}  // namespace orufax
