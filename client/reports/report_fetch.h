#pragma once
// Fetching the delivery reports from the report mailbox: list it, download every report
// that is missing locally or differs in size, merge each complete one into the job
// register, and delete mailbox files ten days old or older. The FTP client is behind
// ReportMailbox so that the run works the same in the window, in orufax-cli and in tests.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/errors.h"

namespace orufax::reports {

struct MailboxListing {
    std::string raw;  // the listing line as the server sent it
    std::optional<std::uint64_t> size;
    std::optional<std::chrono::year_month_day> date;
};

// Retrieve() of a mailbox file that is no longer there because another fetch (the window,
// orufax-cli, another computer of the account) removed it, after merging its report.
class MailboxFileGone : public Error {
public:
    using Error::Error;
};

class ReportMailbox {
public:
    virtual ~ReportMailbox() = default;
    // Each throws std::exception with a message naming the host and what failed.
    virtual void Connect() = 0;
    virtual std::vector<MailboxListing> List() = 0;  // the detailed listing of "*"
    // Downloads `name` over `local`: the old file stays unless the whole transfer succeeded.
    // Throws MailboxFileGone when another fetch removed the file meanwhile. Delete() of such
    // a file succeeds: what it was for has happened.
    virtual void Retrieve(const std::string& name, const std::filesystem::path& local) = 0;
    virtual void Delete(const std::string& name) = 0;
    virtual void Disconnect() = 0;
};

// The 8 characters after the first "J" of a listing line (or its first 8), and the 10
// characters from its first "mbx" (or its first 10).
std::string MailboxJobNumber(std::string_view raw);
std::string MailboxFileName(std::string_view raw);
// A name from the service (job number, mailbox file name) that may become a local file
// name or go into an FTP command: not empty, no "/", "\\", "..", control byte or NUL.
bool IsUsableServiceName(std::string_view name);

// Whole calendar days from `date` to `today`.
long AgeInDays(std::chrono::year_month_day date, std::chrono::year_month_day today);

// Texts the run shows, in the order it shows them (UTF-8, for the window and the terminal).
namespace fetch_text {
inline constexpr const char* kConnecting = "서버에 접속중입니다.";
inline constexpr const char* kConnectFailed = "서버에 접속하지 못하였습니다.";
inline constexpr const char* kListing = "리포트를 목록을 가져오는 중입니다.";
std::string Receiving(std::size_t index, std::size_t count);  // "리포트(i/n)를 받고 있습니다."
inline constexpr const char* kDone = "리포트 받기를 모두 완료하였습니다.";
}  // namespace fetch_text

struct FetchHooks {
    std::function<void(const std::string& text)> status;  // status bar and loading label
    std::function<void(long maximum)> progressMaximum;    // the number of entries minus 1
    std::function<void(long position)> progress;
    std::function<bool()> stopRequested;  // checked before each entry
};

using Blocking = std::function<void(const std::function<void()>&)>;

struct FetchOutcome {
    bool connected = false;
    std::size_t entries = 0;              // listed
    std::vector<std::string> downloaded;  // job numbers, once per download
    std::vector<std::string> merged;      // job numbers whose report went into the register
    std::vector<std::string> deleted;     // mailbox file names
    std::vector<std::string> refused;     // listing lines whose names cannot be used
    std::vector<std::string> gone;        // mailbox files another fetch removed meanwhile
    bool stopped = false;                 // the stop request ended the loop
    std::string failure;                  // what ended the run early (empty: nothing)
};

// The whole run. A failure after the login ends the loop without a message (`failure`
// says what it was); the reports handled before it are merged. A mailbox file is deleted
// only after the register holding its merge has been written.
FetchOutcome ReportUpdate(ReportMailbox& mailbox, const std::filesystem::path& workDir,
                          const std::filesystem::path& registerPath, std::chrono::year_month_day today,
                          const FetchHooks& hooks = {}, const Blocking& block = {});

}  // namespace orufax::reports
