// The live detail report of a job still waiting for its mailbox report, from any bytes:
// the submission file name, the submission host's name list (one name a line) and the web
// host's report page, separated by NUL bytes. Checked against the rule read plainly: the
// list's base is the name with every ".csv" taken out, then ".xip."; the job number is the
// names joined by line breaks with every base taken out (byte search, left to right),
// trimmed of blanks and line breaks; only a number that can name a file is asked for, by
// the service's live-report address; the page is stored as its lines, each ended by CR LF,
// and every destination shown in all is shown either as delivered or as failed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/textrules.h"
#include "client/reports/report_detail.h"
#include "client/reports/report_fetch.h"
#include "client/reports/web_session.h"
#include "tests/fuzz/fuzz_body.h"

using orufax::fuzz::Check;
namespace reports = orufax::reports;
namespace ref = orufax::fuzz::ref;

namespace {

std::string TakeOutEvery(std::string_view text, std::string_view part) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + part.size() <= text.size() && text.substr(i, part.size()) == part) {
            i += part.size();
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

bool NamesAFile(const std::string& job) {
    if (job.empty() || job == ".") return false;
    for (std::size_t i = 0; i < job.size(); ++i) {
        const auto b = static_cast<unsigned char>(job[i]);
        if (b < 0x20 || b == 0x7F || b == '/' || b == '\\') return false;
        if (b == '.' && i + 1 < job.size() && job[i + 1] == '.') return false;
    }
    return true;
}

std::vector<std::string> Parts(std::string_view text, char separator, std::size_t most) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == separator && out.size() < most)
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    out.resize(most);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto parts = Parts(input, '\0', 3);
    const std::string& submission = parts[0];
    std::vector<std::string> names;
    if (!parts[1].empty()) names = Parts(parts[1], '\n', parts[1].size() + 1);
    while (!names.empty() && names.back().empty()) names.pop_back();
    const std::string& page = parts[2];

    const std::string base = TakeOutEvery(submission, ".csv") + ".xip.";
    Check(reports::LiveReportBase(submission) == base, "the list's base: every .csv taken out, then .xip.");

    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) joined += (i ? "\r\n" : "") + names[i];
    const std::string job = ref::Trim(TakeOutEvery(joined, base));
    Check(reports::LiveJobNumber(names, base) == job, "the job number: the names without the base, trimmed");

    const bool asked = reports::IsUsableServiceName(job);
    Check(asked == NamesAFile(job), "a job number is asked for only when it can name a file");
    if (!asked) return 0;
    Check(
        reports::LiveReportUrl("127.0.0.1:8080", "7001", job) ==
            "http://127.0.0.1:8080/xgi-bin/lumofax/user_report?notest=unit&rpt_type=DETAIL&uan=7001&jobno=" +
                job,
        "the live report's address");

    const std::string stored = orufax::JoinLines(orufax::SplitLines(page));
    Check(stored == ref::Join(ref::Lines(page)), "the stored report: the page's lines, each ended by CR LF");
    const auto all = reports::DetailRows(stored, "", reports::DetailView::All);
    const auto delivered = reports::DetailRows(stored, "", reports::DetailView::Delivered);
    const auto failed = reports::DetailRows(stored, "", reports::DetailView::Failed);
    Check(all.size() == delivered.size() + failed.size(), "every destination is delivered or failed");
    for (std::size_t i = 0; i < all.size(); ++i)
        Check(all[i].number == std::to_string(i + 1), "destinations are numbered from 1");
    return 0;
}
