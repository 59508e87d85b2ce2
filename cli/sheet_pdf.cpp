/*
 * Writes a sheet as a PDF by loading a module embedded in the program's own bytes and calling its
 * exported function through a pointer looked up by name. The module reports its result in a
 * SheetPdfOutcome, which is turned back into the kind of exception the module caught.
 */
#include "cli/sheet_pdf.h"

#include <dlfcn.h>

#include <stdexcept>

#include "client/core/errors.h"
#include "platform/embedded_module.h"

extern "C" const char orufax_sheet_pdf_module_begin[];
extern "C" const char orufax_sheet_pdf_module_end[];

namespace orufax::cli {

void WriteSheetPdfFile(const std::filesystem::path& file, const reports::Sheet& sheet,
                       const reports::SheetHeading& heading) {
    using WriteFn = void (*)(const SheetPdfJob&, SheetPdfOutcome&) noexcept;
    std::string problem;
    void* module = LoadEmbeddedModule(orufax_sheet_pdf_module_begin, orufax_sheet_pdf_module_end,
                                      "orufax-sheet-pdf", problem);
    if (!module) throw std::runtime_error("cannot load the sheet PDF module: " + problem);
    auto write = reinterpret_cast<WriteFn>(::dlsym(module, "orufax_write_sheet_pdf"));
    if (!write)
        throw std::runtime_error("cannot load the sheet PDF module: it has no orufax_write_sheet_pdf");
    SheetPdfOutcome outcome;
    write(SheetPdfJob{file, sheet, heading}, outcome);
    // The outcome starts as Fault, so a call that leaves it untouched counts as a fault.
    switch (outcome.failure) {
        case SheetPdfOutcome::Failure::None:
            return;
        case SheetPdfOutcome::Failure::File:
            throw FileError(outcome.message);
        case SheetPdfOutcome::Failure::Expected:
            throw Error(outcome.message);
        case SheetPdfOutcome::Failure::Fault:
            break;
    }
    // Fault, and any value outside the listed ones, become std::runtime_error.
    throw std::runtime_error(outcome.message);
}

}  // namespace orufax::cli
