// A report mailbox's listing line of any bytes: the listing parser and the job number and
// mailbox name taken from the raw line, against a plain reading of the rule.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/reports/report_fetch.h"
#include "platform/ftp_list.h"
#include "tests/fuzz/fuzz_body.h"

using orufax::fuzz::Check;

namespace {

// The rule read plainly: 8 characters after the first "J", else the first 8.
std::string JobByRule(std::string_view raw) {
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (raw[i] == 'J') return std::string(raw.substr(i + 1, 8));
    return std::string(raw.substr(0, 8));
}
std::string NameByRule(std::string_view raw) {
    for (std::size_t i = 0; i + 3 <= raw.size(); ++i)
        if (raw[i] == 'm' && raw[i + 1] == 'b' && raw[i + 2] == 'x') return std::string(raw.substr(i, 10));
    return std::string(raw.substr(0, 10));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    Check(orufax::reports::MailboxJobNumber(line) == JobByRule(line), "job number");
    Check(orufax::reports::MailboxFileName(line) == NameByRule(line), "mailbox file name");
    using namespace std::chrono;
    const auto e = orufax::net::ParseFtpListLine(line, 2026y / 12 / 16);
    std::string_view bare = line;  // the line without the line end it may still carry
    while (!bare.empty() && (bare.back() == '\r' || bare.back() == '\n')) bare.remove_suffix(1);
    Check(e.raw == bare, "raw line kept, without its line end");
    Check(!e.date || e.date->ok(), "a parsed date is a real date");
    Check(e.name.empty() || line.find(e.name) != std::string_view::npos, "the name is part of the line");
    const std::string job = orufax::reports::MailboxJobNumber(line);
    if (orufax::reports::IsUsableServiceName(job)) {
        Check(job.find('/') == std::string::npos && job.find("..") == std::string::npos,
              "usable names stay in the folder");
        for (unsigned char c : job) Check(c >= 0x20 && c != 0x7F, "no control bytes in usable names");
    }
    return 0;
}
