#pragma once
// The delivery sheet's spreadsheet file made the plain way, from a sheet built row by row:
// what the program's streaming export must equal byte for byte. UTF-8 with a byte-order
// mark, one header row, every field quoted (a quote doubled, a cell that a spreadsheet
// would compute led by "'"), CR LF, one line per destination and one for a job without
// destination rows.
#include <string>

#include "client/reports/delivery_sheet.h"

namespace orufax::test {

std::string ReferenceSheetCsv(const reports::Sheet& sheet);

}  // namespace orufax::test
