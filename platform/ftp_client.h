#pragma once
// A blocking FTP client over libcurl. One object keeps one control connection: Connect()
// logs in, every following operation reuses that login, Disconnect() sends QUIT. Calls
// block; a window runs them through the blocking-call pump (platform/qt/blocking_call.h).
// Every failure is a NetError whose message names the host, the file and what failed.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ftp_list.h"
#include "platform/net_error.h"
#include "platform/net_limits.h"
#include "platform/transfer_progress.h"

namespace orufax::net {

struct FtpOptions {
    std::string host;
    unsigned port = 21;
    std::string user;
    std::string password;
    bool passive = false;  // active mode unless the settings ask for passive
    // "No data for this long" fails the call: no byte moving in a transfer, no answer to
    // a command. Also the limit for building a connection.
    std::chrono::milliseconds read_timeout{15000};
    // The longest any one call may take as a whole (an upload gets more by its size).
    std::chrono::milliseconds deadline = limits::kFtpDeadline;
    // The most a LIST or NLST answer, and a downloaded file, may hold: a longer one fails
    // (NetErrorKind::TooLarge) and nothing of it is kept.
    std::uint64_t listing_limit = limits::kListingLimit;
    std::uint64_t file_limit = limits::kReportFileLimit;
    // A folder below the login folder for every operation; empty: the login folder.
    std::string folder;
};

class FtpClient {
public:
    FtpClient();
    explicit FtpClient(FtpOptions options);
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Takes effect for the next Connect(); an open connection is closed first.
    void SetOptions(FtpOptions options);
    const FtpOptions& options() const { return options_; }

    // Connects and logs in. Throws NetError: Connect, Login or Timeout.
    void Connect();
    // Sends QUIT and closes the connection; harmless when not connected.
    void Disconnect();
    bool IsConnected() const { return connected_; }

    // STOR of `local` under `remote_name`, replacing a remote file of that name. Progress
    // reports bytes sent of the file's size.
    void Store(const std::filesystem::path& local, std::string_view remote_name,
               const ProgressFn& progress = {});
    // RETR into `local`: the bytes go to a temporary file in the same folder that is
    // renamed over `local` only when the whole transfer succeeded, so a failure leaves the
    // old file (or none), never part of one. A file larger than the file limit fails.
    void Retrieve(std::string_view remote_name, const std::filesystem::path& local,
                  const ProgressFn& progress = {});
    // LIST `pattern`: every line of the answer, parsed where it is in the Unix or DOS
    // form (the year of a Unix line is taken against today's local date).
    std::vector<FtpListEntry> List(std::string_view pattern = "*");
    // The raw lines of LIST `pattern`, for callers that parse with a date of their own.
    std::vector<std::string> ListLines(std::string_view pattern = "*");
    // NLST `pattern`: the names, one per answer line, without line ends.
    std::vector<std::string> NameList(std::string_view pattern);
    // DELE `remote_name`, sent after the change into the folder.
    void Delete(std::string_view remote_name);

    // How many connections this client has opened so far (a reused login adds none).
    long connections_opened() const { return connections_opened_; }

    struct Transfer;  // one call's state, for the libcurl callbacks

private:
    void RequireConnected(std::string_view operation) const;
    std::string FolderUrl() const;
    std::string FileUrl(std::string_view remote_name) const;
    void Prepare(Transfer& transfer);
    void Perform(Transfer& transfer);
    std::string ReadListing(Transfer& transfer, const std::string& command);
    void NoteControlConnection();
    [[noreturn]] void Fail(const Transfer& transfer, int curl_code);
    void DropConnection();
    std::string Where() const;

    FtpOptions options_;
    std::unique_ptr<class CurlEasy> easy_;
    bool connected_ = false;
    long connections_opened_ = 0;
    long long control_id_ = -1;
};

}  // namespace orufax::net
