#pragma once
// `reports sheet --format pdf` through the sheet PDF module (cli/sheet_pdf/), which the
// command loads from the program's own bytes when it writes a PDF.
#include <filesystem>
#include <string>

#include "client/reports/delivery_sheet.h"
#include "client/reports/qt_sheet_paint.h"

namespace orufax::cli {

// What passes between the program and the module (both are built together).
struct SheetPdfJob {
    const std::filesystem::path& file;
    const reports::Sheet& sheet;
    const reports::SheetHeading& heading;
};
struct SheetPdfOutcome {
    enum class Failure { None, File, Expected, Fault } failure = Failure::Fault;
    std::string message;
};

// reports::WriteSheetPdf with a Gui application around it, in the module. Throws what it
// throws: FileError naming the file, orufax::Error for other failures the user can act on
// (no Nanum Gothic), std::runtime_error for a fault or a module that cannot be loaded.
void WriteSheetPdfFile(const std::filesystem::path& file, const reports::Sheet& sheet,
                       const reports::SheetHeading& heading);

}  // namespace orufax::cli
