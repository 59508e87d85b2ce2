// The delivery sheet of the report window's pop-up menus: printed, or saved as a PDF or a
// spreadsheet file, of the job whose destinations are shown or of the jobs the list shows.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTimer>
#include <atomic>

#include "client/core/errors.h"
#include "client/reports/delivery_sheet.h"
#include "client/reports/qt_report_window.h"
#include "client/reports/qt_sheet_paint.h"
#include "client/reports/report_detail.h"
#include "client/reports/report_fetch.h"
#include "client/shell/qt_text.h"
#include "platform/qt/blocking_call.h"

namespace orufax {

namespace {

// The shown job's number when it names a report file, else nothing.
std::optional<std::string> ShownJob(const QLabel& label, const std::filesystem::path& workDir) {
    // Builds a delivery sheet for either the shown job or the listed jobs, reached from the pop-up
    // menus. UpdateSheetActions enables the job items only when the shown number names an existing
    // report file, and the list items only when listedDate_ is set. JvPM_SheetClick checks the
    // same conditions again, builds the query and asks for a file when the output is PDF or CSV.
    // It then sets busy_ and calls MakeSheet, which reads or writes in a blocking call behind a
    // progress dialog; for printing, PrintSheet paints into a preview afterwards. The outcome
    // appears as a status message or a warning, and a close requested during the run happens at
    // the end.
    std::string job;
    try {
        // A label text that can't be encoded counts as no job, not as an error.
        job = ToCp949(label.text());
    } catch (const EncodingError&) {
        return std::nullopt;
    }
    std::error_code ec;
    // The name is checked before it becomes a path. The error_code overload of exists doesn't
    // throw; when it fails it returns false, which gives nullopt here.
    if (!reports::IsUsableServiceName(job) ||
        !std::filesystem::exists(reports::ReportFilePath(workDir, job), ec))
        return std::nullopt;
    return job;
}

std::string Compact(std::string text) {
    // Removes every '/', e.g. "12/34" becomes "1234", so the suggested name has no path separator.
    std::erase(text, '/');
    return text;
}

}  // namespace

void TOruFaxReportForm::UpdateSheetActions() {
    const bool job = ShownJob(*Label_JobNumber, shell_.workDir).has_value();
    for (QAction* a : {JvPM_PrintJob, JvPM_PdfJob, JvPM_CsvJob}) a->setEnabled(job);
    const bool listed = !listedDate_.empty();
    for (QAction* a : {JvPM_PrintList, JvPM_PdfList, JvPM_CsvList}) a->setEnabled(listed);
}

void TOruFaxReportForm::ASGrid_DetailRightClickCell(const QPoint& globalPos) {
    // A run already in progress blocks the menu, just as JvPM_SheetClick returns early.
    if (busy_) return;
    UpdateSheetActions();
    JvPM_Sheet->popup(globalPos);
}

namespace {

reports::SheetHeading HeadingOf(const std::string& account, const reports::SheetQuery& query) {
    reports::SheetHeading heading;
    heading.account = account;
    heading.period = reports::SheetPeriodText(query);
    heading.type = reports::SheetTypeText(query);
    heading.failedOnly = query.failedOnly;
    return heading;
}

// The file a PDF or CSV sheet is saved to, its extension added when the name lacks it;
// empty when the user chose none.
std::string PickSheetFile(Dialogs& dialogs, const reports::SheetQuery& query, bool pdf) {
    const std::string extension = pdf ? ".pdf" : ".csv";
    // Only one of job and date is set by JvPM_SheetClick, so the name follows the chosen scope.
    const std::string suggested =
        "전송결과_" + Compact(query.job.empty() ? query.date : query.job) + extension;
    FilePick pick;
    pick.title = pdf ? "PDF로 저장" : "엑셀 파일로 저장";
    // The start path is the home folder plus the suggested file name, so the dialog opens with
    // that name filled in.
    pick.startFolder = (QDir::homePath() + "/").toStdString() + suggested;
    pick.filterName = pdf ? "PDF 파일" : "CSV 파일 (엑셀)";
    pick.filterPattern = "*" + extension;
    auto chosen = dialogs.PickSaveFile(pick);
    // Both a cancelled dialog and an empty name mean nothing is saved.
    if (!chosen || chosen->empty()) return {};
    std::string file = *chosen;
    // The match ignores case, so "a.PDF" is kept as it is, while "a" becomes "a.pdf".
    if (!QString::fromStdString(file).endsWith(QString::fromStdString(extension), Qt::CaseInsensitive))
        file += extension;
    return file;
}

}  // namespace

void TOruFaxReportForm::JvPM_SheetClick(SheetScope scope, SheetOutput output) {
    if (busy_) return;
    reports::SheetQuery query;
    if (scope == SheetScope::ShownJob) {
        const auto job = ShownJob(*Label_JobNumber, shell_.workDir);
        if (!job) return;
        query.job = *job;
    } else {
        if (listedDate_.empty()) return;
        query.date = listedDate_;
        query.typeCode = listedType_;
    }
    // "실패보기" makes a sheet of the failed destinations only.
    query.failedOnly = CB_ViewType->currentIndex() == 2;
    const reports::SheetHeading heading = HeadingOf(shell_.settings.ID, query);

    std::string file;
    if (output != SheetOutput::Print) {
        file = PickSheetFile(*shell_.dialogs, query, output == SheetOutput::Pdf);
        if (file.empty()) return;
    }

    // busy_ stays set from here until after SetControlsEnabled(true), whatever the outcome.
    busy_ = true;
    SetControlsEnabled(false);
    const bool print = output == SheetOutput::Print;
    reports::Sheet sheet;
    std::string failure;
    const bool cancelled = MakeSheet(sheet, failure, query, heading, output, file);
    // Printing happens only after the sheet was read completely and no stop was asked for.
    if (print && !cancelled && failure.empty() && !stopRequested_) PrintSheet(sheet, heading, failure);

    SetControlsEnabled(true);
    busy_ = false;
    // A stop during printing that reported no failure also counts as a cancel.
    if (cancelled || (stopRequested_ && failure.empty() && print)) {
        StatusBar->showMessage("결과표 만들기를 취소하였습니다.");
    } else if (!failure.empty()) {
        shell_.dialogs->Show(
            {"결과표", "결과표를 만들지 못했습니다.\n" + failure, MsgIcon::Warning, MsgButtons::Ok});
    } else if (!print) {
        StatusBar->showMessage(QString::fromStdString("결과표를 저장하였습니다: " + file));
    }
    // A close asked for during the run is carried out now that the work is over.
    if (closePending_) QDialog::reject();
}

bool TOruFaxReportForm::MakeSheet(reports::Sheet& sheet, std::string& failure,
                                  const reports::SheetQuery& query, const reports::SheetHeading& heading,
                                  SheetOutput output, const std::string& file) {
    // The work runs beside the window: it keeps painting, the progress shows, and "취소"
    // (or closing the window) stops it between two jobs or two pages.
    std::atomic<bool> cancel{false};
    // Counts 0–1000, the same range as the progress dialog.
    std::atomic<int> permille{0};
    QProgressDialog progress("결과표를 만들고 있습니다.", "취소", 0, 1000, this);
    progress.setObjectName("SheetProgress");
    progress.setWindowTitle("결과표");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    connect(&progress, &QProgressDialog::canceled, this, [&cancel] { cancel = true; });
    QTimer tick;
    tick.setInterval(50);
    // Every 50 ms, on the window's thread, a stop request becomes a cancel and the worker's
    // progress is copied into the dialog.
    connect(&tick, &QTimer::timeout, this, [&] {
        if (stopRequested_) cancel = true;
        progress.setValue(permille.load());
    });
    tick.start();
    progress.show();
    // Maps one step's progress onto a slice of the 0–1000 range. For a PDF, reading 3 of 6 gives
    // 250 and writing 3 of 6 gives 500 + 250 = 750; a total of 0 fills the whole slice. Returning
    // false asks the step to stop.
    auto phase = [&](int from, int span) {
        return [&permille, &cancel, from, span](std::size_t done, std::size_t total) {
            permille = from + static_cast<int>(total ? span * done / total : span);
            return !cancel.load();
        };
    };

    const std::filesystem::path workDir = shell_.workDir;
    const std::filesystem::path registerFile = RegisterFile();
    const bool print = output == SheetOutput::Print;
    bool cancelled = false;
    try {
        platform::RunBlocking([&] {
            // The spreadsheet file goes straight from the reports to its lines; the PDF and
            // the print lay out the sheet's rows.
            if (output == SheetOutput::Csv) {
                reports::ExportSheetCsv(file, workDir, registerFile, query, phase(0, 1000));
                return;
            }
            // When printing, reading uses the whole range, because painting happens later in
            // PrintSheet.
            sheet = reports::ReadSheet(workDir, registerFile, query, phase(0, print ? 1000 : 500));
            if (output == SheetOutput::Pdf) reports::WriteSheetPdf(file, sheet, heading, phase(500, 500));
        });
    } catch (const reports::SheetCancelled&) {
        // A cancel is not a failure; JvPM_SheetClick reports it as a status message.
        cancelled = true;
    } catch (const Error& e) {
        failure = e.what();
    } catch (const std::exception& e) {
        failure = InternalFaultText(e);
    }
    // The timer is stopped before it and the dialog go out of scope.
    tick.stop();
    progress.hide();
    return cancelled;
}

void TOruFaxReportForm::PrintSheet(const reports::Sheet& sheet, const reports::SheetHeading& heading,
                                   std::string& failure) {
    const auto paint = [&](QPagedPaintDevice& device) {
        try {
            reports::PaintSheet(device, sheet, heading,
                                [this](std::size_t, std::size_t) { return !stopRequested_; });
        } catch (const std::exception& e) {
            // Only the first failure is kept, even if painting runs more than once.
            if (failure.empty()) failure = IsExpectedFailure(e) ? e.what() : InternalFaultText(e);
        }
    };
    // When printPreview_ is set, it takes the place of the preview dialog and receives the same
    // paint function.
    if (printPreview_) {
        printPreview_(paint);
    } else {
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog preview(&printer, this);
        preview.setWindowTitle("인쇄 미리보기");
        // The dialog can ask for painting more than once, and each request paints the whole sheet
        // again.
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* p) { paint(*p); });
        preview.exec();
    }
}

}  // namespace orufax
