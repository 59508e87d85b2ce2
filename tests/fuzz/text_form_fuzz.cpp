// The text-form body on any bytes (the first byte chooses the folder tab 0..6), compared
// with its plain form: the line rules, one block per destination and the grouping by
// number, done one step after another as they are written, with texts kept whole.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_body.h"

namespace {

namespace ref = orufax::fuzz::ref;

// The Korean texts the rules look for, as CP949 bytes.
constexpr std::string_view kDate = "\xC0\xCF\xC0\xDA : ";                          // "일자 : "
constexpr std::string_view kAddress = "\xC1\xD6\xBC\xD2 : ";                       // "주소 : "
constexpr std::string_view kBar = "\xA6\xA2";                                      // "│"
constexpr std::string_view kManager = "\xC3\xA5\xC0\xD3\xC0\xDA";                  // "책임자"
constexpr std::string_view kSalesSlip = "\xC6\xC7\xB8\xC5\xBF\xF8\xC7\xA5";        // "판매원표"
constexpr std::string_view kInvoice = "\xC1\xBE\xC7\xD5\xB0\xE8\xBB\xEA\xBC\xAD";  // "종합계산서"
constexpr std::string_view kSettlement = "\xC1\xA4\xBB\xEA\xBC\xAD";               // "정산서"
constexpr std::string_view kProducer = "\xB1\xE2\xB0\xA3\xBB\xFD\xBB\xEA\xC0\xDA\xBA\xB0";  // "기간생산자별"

// Plain holds what the text-form body must produce under the plain rules, compared field for field
// with what RunBody returns. When rejected is set, the body must return no value and no other
// field is compared.
struct Plain {
    bool rejected = false;
    std::string output;
    // The directory starts from the same InitialDirectory the body starts from, so the entries
    // inserted in pass 1 sit among those.
    std::vector<std::string> directory = orufax::fuzz::InitialDirectory();
    std::string typeCode;
    // The subject stays empty until a SUBJECT: line is read, and each later one overwrites it.
    std::optional<std::string> subject;
    bool completed = false;
};

// Tab 0 reads the subject and tries the four words in this order, so a subject holding both the
// sales-slip and invoice words gets "WP". Tabs 1 to 5 give fixed codes whatever the subject says.
// The default covers 6, the only other value data[0] % 7 can give.
std::string CodeFor(int tab, const std::string& subject) {
    switch (tab) {
        case 0:
            if (ref::Contains(subject, kSalesSlip)) return "WP";
            if (ref::Contains(subject, kInvoice)) return "JH";
            if (ref::Contains(subject, kSettlement)) return "JS";
            if (ref::Contains(subject, kProducer)) return "GS";
            return "NO";
        case 1:
            return "WP";
        case 2:
            return "JH";
        case 3:
            return "GJ";
        case 4:
            return "CJ";
        case 5:
            return "BG";
        default:
            return "GR";
    }
}

// The input is taken by value because pass 1 rewrites the fax line in place, and a date line later
// reads the line before it from that rewritten input.
Plain Convert(std::vector<std::string> input, int tab) {
    Plain r;
    // Pass 1: items.
    std::vector<std::string> items;
    std::string fax;
    // Each line goes to the first branch whose test it passes, so the order matters. For example,
    // "TEXT: .END" matches the first branch and adds no item.
    for (std::size_t i = 0; i < input.size(); ++i) {
        const std::string line = input[i];
        if (ref::Contains(line, ".START") || ref::Contains(line, "SERVICE:") ||
            ref::Contains(line, "TEXT:")) {
        } else if (ref::Contains(line, "TO:FAX/82")) {
            // The line reads with "0" for the prefix from now on (a date line after it).
            input[i] = ref::ReplaceAll(line, "TO:FAX/82", "0");
            // Example: "TO:FAX/82-2-1234-5670" reads "0-2-1234-5670" and gives fax "0212345670".
            // "TO:FAX/8202..." would give "002...", so one zero is dropped.
            fax = ref::Digits(input[i]);
            if (fax.compare(0, 2, "00") == 0) fax.erase(0, 1);
            // fax outlives its line: later date lines and address cells pair with the most recent
            // number, or with an empty one if none came yet.
            items.push_back("dacom," + fax);
        } else if (ref::Contains(line, "SUBJECT:")) {
            std::string s =
                ref::ReplaceAll(ref::ReplaceAll(ref::ReplaceAll(line, "SUBJECT:", ""), "\"", ""), " ", "");
            r.typeCode = CodeFor(tab, s);
            r.subject = s;
        } else if (ref::Contains(line, ".FF")) {
            items.push_back("<pppp>");
        } else if (ref::Contains(line, ".END")) {
            items.push_back("<nnnn>");
        } else if (ref::Contains(line, kDate)) {
            // A date line at the very top has no line above it to name its entry, so the whole
            // conversion is rejected.
            if (i == 0) {
                r.rejected = true;
                return r;
            }
            ref::Insert(r.directory, ref::Trim(input[i - 1]) + "|" + fax);
            items.push_back("\"" + line + "\"");
        } else if (ref::Contains(line, kAddress) && ref::Contains(line, kBar)) {
            // Cells are cut at each bar. An empty last cell is dropped, and the second cell,
            // trimmed, is the entry's name.
            std::vector<std::string> cells = ref::SplitAt(line, kBar);
            if (cells.back().empty()) cells.pop_back();
            if (cells.size() >= 2) ref::Insert(r.directory, ref::Trim(cells[1]) + "|" + fax);
            // The address line reaches the text only when it also names the manager; otherwise it
            // only feeds the directory.
            if (ref::Contains(line, kManager)) items.push_back("\"" + line + "\"");
        } else {
            items.push_back("\"" + line + "\"");
        }
    }

    // Pass 2: one block per destination.
    std::vector<std::string> blocks;
    std::string a;
    std::vector<std::string> b;
    // Numbers gather in a and everything else in b. At each <nnnn>, every number with at least
    // nine digits gets its own copy of b. So a body sent to two numbers becomes two blocks, and
    // shorter numbers are dropped.
    for (const auto& item : items) {
        if (ref::Contains(item, "dacom,")) {
            a += "|" + item;
        } else if (ref::Contains(item, "<nnnn>")) {
            // a begins with "|", so its first piece is always empty and is skipped.
            for (const auto& piece : ref::SplitAt(a, "|")) {
                if (piece.empty() || ref::Digits(piece).size() < 9) continue;
                std::string member;
                for (const auto& t : b) member += t + "\r\n";
                member += "<nnnn>";
                blocks.push_back(piece);
                blocks.push_back(member);
            }
            // Items after the last <nnnn> are cleared before they reach any block, so they never
            // appear in the output.
            a.clear();
            b.clear();
        } else {
            b.push_back(item);
        }
    }

    // Pass 3: group by fax number.
    std::vector<std::string> lines;
    for (const auto& member : blocks)
        for (const auto& l : ref::SplitAt(member, "\r\n")) lines.push_back(l);
    std::vector<std::string> entries;
    std::string n;
    long s = 0;
    // For each <nnnn>, the entry is the number, the index after its number line, and k - 1.
    // Example: lines "dacom,021", "\"x\"", "<nnnn>" give "021|1|1". An empty block gives
    // "021|1|0", whose range copies nothing.
    for (long k = 0; k < static_cast<long>(lines.size()); ++k) {
        if (ref::Contains(lines[k], "dacom,")) {
            n = ref::ReplaceAll(lines[k], "dacom,", "");
            s = k + 1;
        }
        if (ref::Contains(lines[k], "<nnnn>"))
            ref::Insert(entries, n + "|" + std::to_string(s) + "|" + std::to_string(k - 1));
    }
    std::vector<std::string> out;
    std::string previous;
    for (const auto& e : entries) {
        const auto parts = ref::SplitAt(e, "|");
        orufax::fuzz::Check(parts.size() == 3, "an entry is a number, its first line and its last");
        const std::string header = "dacom," + parts[0] + "," + parts[0];
        // A run of entries with the same number shares one header, separated by <pppp>. A new
        // number opens with <nnnn> and a header that repeats the number.
        if (header == previous) {
            out.push_back("<pppp>");
        } else {
            out.push_back("<nnnn>");
            out.push_back(header);
        }
        for (long k = std::stol(parts[1]); k <= std::stol(parts[2]); ++k)
            out.push_back(lines[static_cast<std::size_t>(k)]);
        previous = header;
    }
    // The first entry can never match the empty previous, so out always starts with "<nnnn>",
    // which is removed here. With no entries, completed stays false and output stays empty.
    if (!out.empty()) {
        out.erase(out.begin());
        r.completed = true;
        out.push_back("<nnnn>");
        r.output = ref::Join(out);
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using orufax::fuzz::Check;
    // An empty input has no byte to choose the tab from.
    if (size == 0) return 0;
    const int tab = data[0] % 7;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto got = orufax::fuzz::RunBody(
        bytes, [tab](orufax::convert::ConversionContext& ctx) { orufax::convert::ConvertTextForm(ctx, tab); },
        true);
    const Plain want = Convert(ref::Lines(bytes), tab);
    Check(got.has_value() == !want.rejected, "rejected exactly when the plain rules reject");
    if (want.rejected) return 0;
    Check(got->completed == want.completed, "completed as the plain rules say");
    Check(got->output == want.output, "the submission file the plain rules make");
    Check(got->directory == want.directory, "the directory the plain rules make");
    Check(got->typeCode == want.typeCode, "the type code the plain rules give");
    Check(got->subject == want.subject, "the subject of the last subject line");
    return 0;
}
