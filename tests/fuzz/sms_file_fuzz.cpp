// An SMS data file of any bytes: the verdict and the preview of the tuned one-pass check
// against the rule applied slowly, line by line and character by character; and the
// batch's summary against the same slow lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/sms/sms_rules.h"
#include "client/sms/sms_summary.h"
#include "tests/fuzz/fuzz_body.h"

using orufax::fuzz::Check;

namespace {

// The rule as written: lines end at CR LF, LF or CR (a break at the very end starts no
// line); pieces are runs between tabs, empty runs are none, a quote runs to the same quote
// or the line's end.
std::vector<std::string> Lines(std::string_view b) {
    std::vector<std::string> out;
    std::string cur;
    bool open = false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (b[i] == '\r' || b[i] == '\n') {
            out.push_back(cur);
            cur.clear();
            open = false;
            if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') ++i;
        } else {
            cur += b[i];
            open = true;
        }
    }
    if (open) out.push_back(cur);
    return out;
}

std::vector<std::string> Pieces(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    char quote = 0;
    for (char c : line) {
        if (quote) {
            cur += c;
            if (c == quote) quote = 0;
        } else if (c == '\t') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            if (c == '"' || c == '\'') quote = c;
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto check = orufax::sms::CheckSmsFile(bytes);
    bool fit = true;
    std::string preview;
    std::size_t previewed = 0;
    std::size_t recipients = 0, shortOnes = 0, lineNo = 0;
    std::vector<std::size_t> overLong, notMobile;
    for (const auto& line : Lines(bytes)) {
        ++lineNo;
        const auto p = Pieces(line);
        if (p.size() != 3) {
            fit = false;
        } else if (p[1].size() >= 10) {
            preview += line + "\n";
            ++previewed;
        }
        if (p.size() == 3) {
            ++recipients;
            if (p[2].size() <= orufax::sms::kShortMessageBytes) ++shortOnes;
            if (p[2].size() > orufax::sms::kLongMessageBytes) overLong.push_back(lineNo);
            if (!orufax::sms::IsMobileNumber(p[1])) notMobile.push_back(lineNo);
        }
        const auto views = orufax::sms::SmsPieces(line);
        Check(views.size() == p.size(), "pieces of a line");
        for (std::size_t i = 0; i < p.size() && i < views.size(); ++i) Check(views[i] == p[i], "piece bytes");
    }
    Check(check.fit == fit, "verdict");
    Check(!fit || check.preview == preview, "preview");
    Check(check.previewLines == previewed, "preview line count");
    Check(check.fit == (check.firstUnfitLine == 0), "first unfit line only when unfit");
    const auto inPlace = orufax::sms::CheckSmsFileInPlace(std::string(bytes));
    Check(inPlace.fit == fit && inPlace.previewLines == previewed, "in place: verdict");
    Check(!fit || inPlace.preview == preview, "in place: preview");

    const auto summary = orufax::sms::SummarizeSmsFile(bytes);
    Check(summary.recipients == recipients, "summary: recipients");
    Check(summary.shortMessages == shortOnes && summary.longMessages == recipients - shortOnes,
          "summary: short and long");
    Check(summary.overLong == overLong, "summary: over-long lines");
    std::vector<std::size_t> summaryNotMobile;
    for (const auto& n : summary.notMobile) summaryNotMobile.push_back(n.line);
    Check(summaryNotMobile == notMobile, "summary: numbers that are not mobile ones");
    std::size_t repeats = 0;
    for (const auto& r : summary.repeated) {
        Check(r.lines.size() >= 2, "summary: a repeated number is on two lines at least");
        repeats += r.lines.size();
    }
    Check(repeats <= recipients, "summary: repeated lines");
    Check(orufax::sms::SummaryLines(summary).size() == 4, "summary: its lines");
    return 0;
}
