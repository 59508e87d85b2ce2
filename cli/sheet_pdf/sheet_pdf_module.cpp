// The PDF of `orufax-cli reports sheet`: the only part of orufax-cli that needs Qt Gui,
// built as a module that the command loads when it writes a PDF, so that every other
// command starts without Qt's libraries.
#include <QGuiApplication>
#include <cstdlib>
#include <exception>

#include "cli/sheet_pdf.h"
#include "client/core/errors.h"
#include "client/reports/qt_sheet_paint.h"

extern "C" __attribute__((visibility("default"))) void orufax_write_sheet_pdf(
    const orufax::cli::SheetPdfJob& job, orufax::cli::SheetPdfOutcome& outcome) noexcept {
    using orufax::cli::SheetPdfOutcome;
    try {
        // Fonts and pages need a Gui application, never a screen.
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "orufax-cli";
        static char* argv[] = {name, nullptr};
        QGuiApplication app(argc, argv);
        orufax::reports::WriteSheetPdf(job.file, job.sheet, job.heading);
        outcome.failure = SheetPdfOutcome::Failure::None;
    } catch (const orufax::FileError& e) {
        outcome = {SheetPdfOutcome::Failure::File, e.what()};
    } catch (const std::exception& e) {
        outcome = {orufax::IsExpectedFailure(e) ? SheetPdfOutcome::Failure::Expected
                                                : SheetPdfOutcome::Failure::Fault,
                   e.what()};
    }
}
