/*
 * Runs FTP operations through one libcurl easy handle kept between calls, so the login made by
 * Connect() serves the later Store, Retrieve, listing and Delete calls. Each operation checks the
 * connection and fills a Transfer with its URL and message text. Prepare() then resets the handle
 * and installs the shared options, the stall watch and the reply callback, and the operation adds
 * its own options before curl_easy_perform. After every perform NoteControlConnection() counts a
 * new control connection. Any libcurl failure goes to Fail(), which throws a NetError and, except
 * for local-file and remote errors, drops the handle, so the next call needs Connect() again.
 */
#include "platform/ftp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "platform/curl_errors.h"
#include "platform/curl_handle.h"
#include "platform/curl_watch.h"
#include "platform/net_safety.h"

namespace orufax::net {

namespace {

// Every byte of a URL path segment except the unreserved ones is percent-encoded;
// libcurl decodes the segment again, so the server gets the name's exact bytes.
std::string EncodeSegment(std::string_view text) {
    // Example: "a b/c" becomes "a%20b%2Fc", so a slash inside a name never becomes a folder
    // separator; a byte is written as its high nibble then its low nibble in upper-case hex.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string HostForUrl(const std::string& host) {
    // An IPv6 literal such as "::1" must be bracketed inside a URL, giving "[::1]"; a host already
    // starting with '[' is left as it is, and an empty host never reaches front() because find()
    // fails first.
    if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
    return host;
}

// Splits on LF, drops one trailing CR per line and skips empty lines, so "a\r\n\r\nb" gives {"a",
// "b"}; a last line without a line end is still kept.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        // When no LF was found, end equals the text's size, so start passes the end and the loop
        // stops.
        start = end + 1;
    }
    return lines;
}

std::string ErrnoText(int err) { return std::strerror(err); }

// A listing answer, kept up to its limit.
struct ListSink {
    std::string body;
    std::uint64_t limit = 0;
    bool over = false;

    static size_t Append(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<ListSink*>(user);
        const size_t total = size * count;
        // The check runs before appending, so the body never exceeds the limit. With a limit of
        // 100 and 90 bytes kept, a 20-byte chunk sets `over` and nothing of it is added.
        if (self->body.size() + total > self->limit) {
            self->over = true;
            return 0;  // libcurl ends the transfer with a write error
        }
        try {
            self->body.append(data, total);
        } catch (const std::bad_alloc&) {
            // A failed allocation also ends the transfer, but leaves `over` false, so Fail()
            // reports libcurl's write error and not the size limit.
            return 0;
        }
        return total;
    }
};

// The download side of Retrieve(): a temporary file beside the target, counted against
// the file limit (the server need not say the size beforehand, nor say it truly).
struct TempTarget {
    std::optional<TemporaryFile> file;
    int write_errno = 0;
    std::uint64_t written = 0;
    std::uint64_t limit = 0;
    bool over = false;

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<TempTarget*>(user);
        size_t total = size * count;
        // `written` counts every byte handed over, checked before writing, so a file of exactly
        // `limit` bytes passes and one byte more fails.
        if (self->written + total > self->limit) {
            self->over = true;
            return 0;
        }
        self->written += total;
        size_t done = 0;
        // write() may take only part of the chunk or be interrupted by a signal, so the loop
        // retries on EINTR and continues from `done` until the whole chunk is on disk.
        while (done < total) {
            ssize_t n = ::write(self->file->Fd(), data + done, total - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                self->write_errno = errno;
                return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
            }
            done += static_cast<size_t>(n);
        }
        return total;
    }
};

// The upload side of Store(): reads the local file for libcurl and keeps the errno of a read
// error, so Store() can report it as a local failure. The destructor closes the file on every way
// out of Store(), thrown errors included.
struct Source {
    std::FILE* file = nullptr;
    int read_errno = 0;
    ~Source() {
        if (file) std::fclose(file);
    }
    static size_t Read(char* buffer, size_t size, size_t count, void* user) {
        auto* self = static_cast<Source*>(user);
        size_t n = std::fread(buffer, 1, size * count, self->file);
        if (n == 0 && std::ferror(self->file)) {
            // An errno of 0 after a stream error is still reported as a failure, as EIO.
            self->read_errno = errno ? errno : EIO;
            return CURL_READFUNC_ABORT;
        }
        return n;
    }
};

}  // namespace

// libcurl hands every reply line of the control connection to the header callback: each
// one shows the server alive, and the last one is what the server said about a failure.
size_t NoteReply(char* data, size_t size, size_t count, void* user);

// Lives on the stack of one operation; Prepare() hands its address to libcurl as header data, so
// it must outlive curl_easy_perform in the same call.
struct FtpClient::Transfer {
    std::string what;  // "upload of \"X\"", for messages
    std::string url;
    TransferWatch::Direction direction = TransferWatch::Direction::Download;
    const ProgressFn* progress = nullptr;
    std::unique_ptr<TransferWatch> watch;
    std::string local_failure;  // set by the caller when a local file broke the transfer
    std::string last_reply;     // the server's last reply line, without its line end
    // Zero means "the options' deadline"; Store() sets a larger one before Prepare().
    std::chrono::milliseconds deadline{0};
    // What the answer is (for the message) and its limit, when the answer outgrew it.
    std::string limited;
    std::uint64_t limit = 0;
    bool over_limit = false;
};

size_t NoteReply(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<FtpClient::Transfer*>(user);
    const size_t total = size * count;
    try {
        std::string line(data, total);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // Only the last non-empty line is kept, so after a failure this holds the server's final
        // answer.
        if (!line.empty()) transfer->last_reply = Printable(line);
    } catch (const std::bad_alloc&) {
        // The reply only serves the message; the transfer goes on without it.
    }
    if (transfer->watch) transfer->watch->NoteActivity();
    // Returning less than `total` would make libcurl abort the transfer, so every line is
    // accepted.
    return total;
}

FtpClient::FtpClient() = default;

FtpClient::FtpClient(FtpOptions options) : options_(std::move(options)) {}

FtpClient::~FtpClient() = default;

void FtpClient::SetOptions(FtpOptions options) {
    // Closing first keeps an open connection from going on under the old host or login.
    Disconnect();
    options_ = std::move(options);
}

std::string FtpClient::Where() const { return options_.host + ":" + std::to_string(options_.port); }

std::string FtpClient::FolderUrl() const {
    std::string url = "ftp://" + HostForUrl(options_.host) + ":" + std::to_string(options_.port) + "/";
    std::string_view folder = options_.folder;
    while (!folder.empty()) {
        auto slash = folder.find('/');
        std::string_view part = folder.substr(0, slash);
        if (!part.empty()) url += EncodeSegment(part) + "/";
        if (slash == std::string_view::npos) break;
        folder.remove_prefix(slash + 1);
    }
    return url;
}

std::string FtpClient::FileUrl(std::string_view remote_name) const {
    // The name is one encoded segment appended to the folder URL.
    return FolderUrl() + EncodeSegment(remote_name);
}

void FtpClient::RequireConnected(std::string_view operation) const {
    if (!connected_)
        throw NetError(NetErrorKind::Connect, netmsg::kNotConnected,
                       "FTP " + std::string(operation) + " on " + Where() +
                           " needs a connection: connect and log in first.");
}

// Every operation calls this first and sets its own options only afterwards, because the handle is
// reset here.
void FtpClient::Prepare(Transfer& transfer) {
    CurlEasy& easy = *easy_;
    easy.Reset();
    easy.Set(CURLOPT_URL, transfer.url.c_str());
    easy.Set(CURLOPT_PROTOCOLS_STR, "ftp");
    easy.Set(CURLOPT_USERNAME, options_.user.c_str());
    easy.Set(CURLOPT_PASSWORD, options_.password.c_str());
    if (options_.passive) {
        // A null FTPPORT makes libcurl use passive mode.
        easy.Set(CURLOPT_FTPPORT, static_cast<const char*>(nullptr));
    } else {
        // "-": the address of the control connection, a port the system picks.
        easy.Set(CURLOPT_FTPPORT, "-");
    }
    const long seconds = CeilSeconds(options_.read_timeout);
    // SERVER_RESPONSE_TIMEOUT takes whole seconds and ACCEPTTIMEOUT_MS milliseconds; when the
    // seconds come out zero or less neither is set and libcurl's defaults stay.
    if (seconds > 0) {
        easy.Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
        easy.Set(CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(options_.read_timeout.count()));
    }
    if (transfer.deadline.count() == 0) transfer.deadline = options_.deadline;
    transfer.watch = std::make_unique<TransferWatch>(transfer.direction, options_.read_timeout,
                                                     transfer.progress, transfer.deadline);
    transfer.watch->Install(easy);
    easy.Set(CURLOPT_HEADERFUNCTION, &NoteReply);
    // NoteReply receives this Transfer, which lives only for the current operation.
    easy.Set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
}

void FtpClient::Perform(Transfer& transfer) {
    CURLcode rc = curl_easy_perform(easy_->get());
    // Runs on failure too, so a connection opened before the failure is still counted.
    NoteControlConnection();
    if (rc != CURLE_OK) Fail(transfer, rc);
}

void FtpClient::NoteControlConnection() {
    // libcurl's connect count includes the data connections, so the control connection is
    // recognised by its socket and local port instead.
    curl_socket_t socket = CURL_SOCKET_BAD;
    // Without an active socket nothing is counted.
    if (curl_easy_getinfo(easy_->get(), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
        socket == CURL_SOCKET_BAD)
        return;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    unsigned port = 0;
    if (address.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    else if (address.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    // The local port fits in the low 16 bits, so socket 7 on port 50000 gives 7 << 16 | 50000 =
    // 508752. control_id_ starts at -1, so the first successful perform counts one connection; the
    // same socket and port afterwards count none.
    const auto id = (static_cast<long long>(socket) << 16) | port;
    if (id != control_id_) {
        control_id_ = id;
        ++connections_opened_;
    }
}

void FtpClient::DropConnection() {
    // Cleaning up a handle whose connection looks alive sends QUIT and waits for the answer,
    // which a stalled or broken server never gives: shutting the socket first ends that wait
    // at once.
    if (easy_) {
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(easy_->get(), CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
            socket != CURL_SOCKET_BAD)
            ::shutdown(socket, SHUT_RDWR);
    }
    easy_.reset();
    connected_ = false;
}

// Failures raised inside the watch's callbacks are rethrown first, unchanged. After that the cases
// run in fixed order: local file, size limit, cancel, deadline, stall, login, connect, broken
// connection, then libcurl's text.
void FtpClient::Fail(const Transfer& transfer, int code) {
    const auto rc = static_cast<CURLcode>(code);
    const std::string where =
        "FTP " + transfer.what + " on " + Where() + " (user " + Printable(options_.user) + "): ";
    if (transfer.watch) {
        try {
            transfer.watch->RethrowCallbackFailure();
        } catch (...) {
            DropConnection();
            throw;
        }
    }
    // libcurl's text, and the server's last reply where it is not already part of it.
    std::string said = easy_->ErrorText(rc);
    // Only a 4xx or 5xx reply is added, for example a "550" line after a refused RETR, and only
    // when libcurl's text does not already contain it.
    if (!transfer.last_reply.empty() && transfer.last_reply[0] >= '4' && transfer.last_reply[0] <= '5' &&
        said.find(transfer.last_reply) == std::string::npos)
        said += "; the server's last reply: " + transfer.last_reply;
    CurlFailure failure = ClassifyCurlCode(rc, CurlProtocol::Ftp, options_.read_timeout);
    if (transfer.watch && transfer.watch->timed_out())
        failure = ClassifyCurlCode(CURLE_OPERATION_TIMEDOUT, CurlProtocol::Ftp, options_.read_timeout);
    std::string detail;
    if (!transfer.local_failure.empty()) {
        failure = {NetErrorKind::LocalFile, netmsg::kLocalFile};
        detail = transfer.local_failure;
    } else if (transfer.over_limit || rc == CURLE_FILESIZE_EXCEEDED) {
        failure = {NetErrorKind::TooLarge, netmsg::TooLarge(transfer.limit)};
        detail = "the answer is longer than the limit of " + std::to_string(transfer.limit) + " bytes for " +
                 transfer.limited + "; nothing of it was kept";
    } else if (transfer.watch && transfer.watch->cancelled()) {
        failure = {NetErrorKind::Cancelled, netmsg::kCancelled};
        detail = "cancelled";
    } else if (transfer.watch && transfer.watch->deadline_passed() &&
               (rc == CURLE_ABORTED_BY_CALLBACK || rc == CURLE_OPERATION_TIMEDOUT)) {
        failure = {NetErrorKind::Timeout, netmsg::Deadline(transfer.deadline.count())};
        detail = "not finished within its deadline of " + std::to_string(transfer.deadline.count()) + " ms";
    } else if (failure.kind == NetErrorKind::Timeout) {
        detail = "no data from the server for " + std::to_string(options_.read_timeout.count()) + " ms";
    } else if (failure.kind == NetErrorKind::Login) {
        detail = "the server refused the user name or password (" + said + ")";
    } else if (failure.kind == NetErrorKind::Connect) {
        detail = "cannot reach the server (" + said + ")";
    } else if (failure.broken) {
        detail = "the connection broke during the transfer (" + said + ")";
    } else {
        detail = said;
    }
    const NetErrorKind kind = failure.kind;
    const std::string& summary = failure.summary;
    // A connection that broke or stalled is not trusted for the next call: the next
    // Connect() starts afresh.
    if (kind != NetErrorKind::LocalFile && kind != NetErrorKind::Remote) DropConnection();
    throw NetError(kind, summary, where + detail);
}

void FtpClient::Connect() {
    Disconnect();
    easy_ = std::make_unique<CurlEasy>();
    Transfer transfer;
    transfer.what = "login";
    transfer.url = FolderUrl();
    Prepare(transfer);
    // A request without a body logs in (and changes into the folder) and moves no data;
    // the connection stays open in the handle for the operations that follow.
    easy_->Set(CURLOPT_NOBODY, 1L);
    // Set before the perform so the catch below, not the caller, restores `false` when the login
    // fails.
    connected_ = true;
    try {
        Perform(transfer);
    } catch (...) {
        // Fail() keeps the handle for some kinds of error; dropping it here means a failed login
        // never leaves a half-open connection behind.
        DropConnection();
        throw;
    }
}

void FtpClient::Disconnect() {
    // Cleaning up the handle sends QUIT and closes the connection.
    easy_.reset();
    connected_ = false;
}

void FtpClient::Store(const std::filesystem::path& local, std::string_view remote_name,
                      const ProgressFn& progress) {
    RequireConnected("upload");
    RequireSafeFtpName(remote_name, "remote file name");
    Source source;
    // The file is opened and sized before any network step, so a missing local file fails without
    // touching the server.
    source.file = std::fopen(local.c_str(), "rb");
    if (!source.file)
        throw NetError(NetErrorKind::LocalFile, netmsg::kLocalFile,
                       "FTP upload to " + Where() + ": cannot read the local file " + local.string() + ": " +
                           ErrnoText(errno));
    struct stat st {};
    if (::fstat(::fileno(source.file), &st) != 0)
        throw NetError(NetErrorKind::LocalFile, netmsg::kLocalFile,
                       "FTP upload to " + Where() + ": cannot read the local file " + local.string() + ": " +
                           ErrnoText(errno));
    Transfer transfer;
    transfer.what = "upload of \"" + Printable(remote_name) + "\" from " + local.string();
    transfer.url = FileUrl(remote_name);
    transfer.direction = TransferWatch::Direction::Upload;
    transfer.progress = &progress;
    // The deadline is derived from the file's size, and the same size goes to libcurl as the
    // upload size below.
    transfer.deadline = limits::UploadDeadline(options_.deadline, static_cast<std::uint64_t>(st.st_size));
    Prepare(transfer);
    easy_->Set(CURLOPT_UPLOAD, 1L);
    easy_->Set(CURLOPT_READFUNCTION, &Source::Read);
    easy_->Set(CURLOPT_READDATA, static_cast<void*>(&source));
    easy_->Set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
    easy_->Set(CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    // Performed here and not through Perform(), so the read error can be recorded before Fail()
    // builds the message.
    CURLcode rc = curl_easy_perform(easy_->get());
    NoteControlConnection();
    if (rc != CURLE_OK) {
        if (source.read_errno != 0)
            transfer.local_failure =
                "cannot read the local file " + local.string() + ": " + ErrnoText(source.read_errno);
        Fail(transfer, rc);
    }
}

void FtpClient::Retrieve(std::string_view remote_name, const std::filesystem::path& local,
                         const ProgressFn& progress) {
    RequireConnected("download");
    RequireSafeFtpName(remote_name, "remote file name");
    TempTarget target;
    target.limit = options_.file_limit;
    // The download holds an flock on its file until it ends: a later fetch removes only
    // files that nobody holds (those of a killed program).
    try {
        // Created beside `local` so the final rename stays within one folder.
        target.file.emplace(TemporaryFile::Beside(local, {.mode = 0644, .hold = true}, ".part-"));
    } catch (const FileError& e) {
        throw NetError(
            NetErrorKind::LocalFile, netmsg::kLocalFile,
            "FTP download of \"" + Printable(remote_name) + "\" from " + Where() + ": " + e.what());
    }

    Transfer transfer;
    transfer.what = "download of \"" + Printable(remote_name) + "\" to " + local.string();
    transfer.url = FileUrl(remote_name);
    transfer.direction = TransferWatch::Direction::Download;
    transfer.progress = &progress;
    transfer.limited = "downloaded files";
    transfer.limit = options_.file_limit;
    Prepare(transfer);
    easy_->Set(CURLOPT_WRITEFUNCTION, &TempTarget::Write);
    easy_->Set(CURLOPT_WRITEDATA, static_cast<void*>(&target));
    easy_->Set(CURLOPT_BUFFERSIZE, 512L * 1024L);
    // Refused before a byte moves when the server says the size beforehand.
    easy_->Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.file_limit));
    CURLcode rc = curl_easy_perform(easy_->get());
    NoteControlConnection();
    if (rc != CURLE_OK) {
        // A CURLE_FILESIZE_EXCEEDED return from libcurl also leads Fail() to report TooLarge, even
        // with `over` false.
        transfer.over_limit = target.over;
        if (target.write_errno != 0)
            transfer.local_failure =
                "cannot write " + target.file->Path() + ": " + ErrnoText(target.write_errno);
        Fail(transfer, rc);
    }
    try {
        // Reached only after a successful transfer; Fail() always throws.
        target.file->RenameTo(local);
    } catch (const FileError& e) {
        throw NetError(NetErrorKind::LocalFile, netmsg::kLocalFile,
                       "FTP download of \"" + Printable(remote_name) + "\": " + e.what());
    }
}

std::vector<std::string> FtpClient::ListLines(std::string_view pattern) {
    RequireConnected("listing");
    RequireSafeFtpName(pattern, "listing pattern");
    Transfer transfer;
    transfer.what = "listing of \"" + std::string(pattern) + "\"";
    transfer.url = FolderUrl();
    // The default pattern "*" sends "LIST *"; an empty pattern sends a bare "LIST".
    const std::string command = pattern.empty() ? "LIST" : "LIST " + std::string(pattern);
    return SplitLines(ReadListing(transfer, command));
}

// The folder URL ends in a slash, so libcurl makes a directory request, and CUSTOMREQUEST replaces
// its listing command with `command`. The command string must stay alive through the perform,
// which the caller's reference ensures.
std::string FtpClient::ReadListing(Transfer& transfer, const std::string& command) {
    ListSink sink;
    sink.limit = options_.listing_limit;
    transfer.limited = "listings";
    transfer.limit = options_.listing_limit;
    Prepare(transfer);
    easy_->Set(CURLOPT_CUSTOMREQUEST, command.c_str());
    easy_->Set(CURLOPT_WRITEFUNCTION, &ListSink::Append);
    easy_->Set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    CURLcode rc = curl_easy_perform(easy_->get());
    NoteControlConnection();
    if (rc != CURLE_OK) {
        transfer.over_limit = sink.over;
        Fail(transfer, rc);
    }
    return std::move(sink.body);
}

std::vector<FtpListEntry> FtpClient::List(std::string_view pattern) {
    // Read once, so every line of one listing is dated against the same day.
    const auto today = LocalToday();
    std::vector<FtpListEntry> entries;
    for (const auto& line : ListLines(pattern)) entries.push_back(ParseFtpListLine(line, today));
    return entries;
}

std::vector<std::string> FtpClient::NameList(std::string_view pattern) {
    RequireConnected("name list");
    RequireSafeFtpName(pattern, "name pattern");
    Transfer transfer;
    transfer.what = "name list of \"" + Printable(pattern) + "\"";
    transfer.url = FolderUrl();
    const std::string command = pattern.empty() ? "NLST" : "NLST " + std::string(pattern);
    return SplitLines(ReadListing(transfer, command));
}

void FtpClient::Delete(std::string_view remote_name) {
    RequireConnected("delete");
    RequireSafeFtpName(remote_name, "remote file name");
    Transfer transfer;
    transfer.what = "delete of \"" + Printable(remote_name) + "\"";
    transfer.url = FolderUrl();
    Prepare(transfer);
    CurlSlist commands;
    commands.Append("DELE " + std::string(remote_name));
    // No body means no data transfer; the DELE in POSTQUOTE runs after libcurl has changed into
    // the folder. `commands` stays alive until Perform() returns.
    easy_->Set(CURLOPT_NOBODY, 1L);
    // After the transfer step, which is where libcurl has changed into the folder.
    easy_->Set(CURLOPT_POSTQUOTE, commands.get());
    Perform(transfer);
}

std::chrono::year_month_day LocalToday() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

}  // namespace orufax::net
