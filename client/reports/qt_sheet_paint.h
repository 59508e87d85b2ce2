#pragma once
// The delivery sheet laid out on A4 pages: on a PDF writer for "PDF로 저장…" and
// `orufax-cli reports sheet --format pdf`, on a printer for "인쇄…". Needs Qt Gui (a
// QGuiApplication for the fonts) but no widgets.
#include <filesystem>
#include <string>

#include "client/reports/delivery_sheet.h"

class QPagedPaintDevice;

namespace orufax::reports {

struct SheetHeading {     // texts in UTF-8
    std::string account;  // the fax-service account the register belongs to
    std::string period;   // SheetPeriodText
    std::string type;     // SheetTypeText
    bool failedOnly = false;
};

// Paints every page on `device` (its page size is set to A4, portrait). The fonts are
// Nanum Gothic; throws std::runtime_error when it is not installed. `progress` is asked
// before each page; a stop throws SheetCancelled.
void PaintSheet(QPagedPaintDevice& device, const Sheet& sheet, const SheetHeading& heading,
                const SheetProgress& progress = {});

// Writes the sheet as a PDF file, whole or not at all: a cancel or a failure leaves any
// older file as it was. Throws FileError naming the file when it cannot be written.
void WriteSheetPdf(const std::filesystem::path& file, const Sheet& sheet, const SheetHeading& heading,
                   const SheetProgress& progress = {});

}  // namespace orufax::reports
