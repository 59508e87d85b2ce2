/*
 * Builds the expected CSV for a delivery sheet by hand. Each CP949 cell is converted for display
 * and written quoted. Each destination gets one line that repeats its job's six leading cells, and
 * a job without destinations gets one line with five empty fields.
 */
#include "tests/support/sheet_csv_reference.h"

#include "client/core/codec.h"

namespace orufax::test {

namespace {

// A field starting with =, +, -, @, tab or CR gets a ' inside the quotes, so -5 becomes "'-5".
// Quotes are doubled, so a"b becomes "a""b".
void Field(std::string& out, const std::string& cp949) {
    const std::string text = Cp949ToUtf8ForDisplay(cp949);
    out += '"';
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        out += '\'';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string ReferenceSheetCsv(const reports::Sheet& sheet) {
    std::string out =
        "\xEF\xBB\xBF"
        "\"구분\",\"전송시간\",\"전송번호\",\"총건수\",\"성공\",\"실패\",\"NO\",\"상호\",\"팩스번호\","
        "\"완료시간\",\"전송상태\"\r\n";
    for (const auto& job : sheet.jobs) {
        std::string head;
        // These six job cells, in this order, fill the first six columns before the destination
        // fields.
        for (const std::size_t k : {6u, 1u, 0u, 2u, 3u, 4u}) {
            Field(head, job.row.cells[k]);
            head += ',';
        }
        if (job.destinations.empty()) {
            out += head + "\"\",\"\",\"\",\"\",\"\"\r\n";
            continue;
        }
        for (const auto& d : job.destinations) {
            out += head;
            for (const std::string* f : {&d.number, &d.name, &d.faxNumber, &d.completionTime}) {
                Field(out, *f);
                out += ',';
            }
            Field(out, d.status);
            out += "\r\n";
        }
    }
    return out;
}

}  // namespace orufax::test
