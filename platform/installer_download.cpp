/*
 * Fetches a signed update manifest and a signed installer over HTTP and checks them before use.
 * FetchVerifiedManifest takes the manifest text and its detached signature, verifies the signature
 * with the configured public key, and only then parses the text. DownloadVerifiedInstaller writes
 * the installer into a private temporary file beside the target and reopens that same file
 * read-only. It then fetches the installer's signature and checks size, SHA-256 and signature over
 * the mapped bytes, and only then makes the file executable and gives it the target's name. Both
 * go through a local Get that streams into a Sink, a file or a string, under a byte limit, and
 * each call's fetches share one deadline counted from its start.
 */
#include "platform/installer_download.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/os/process.h"
#include "platform/curl_errors.h"
#include "platform/curl_handle.h"
#include "platform/curl_watch.h"
#include "platform/http_client.h"
#include "platform/net_safety.h"

namespace orufax::net {

namespace {

// A signature file is 64 bytes; anything much longer is not one.
constexpr std::size_t kSignatureLimit = 1024;

// The caller passes errno as it was at the failure, before later calls can change it.
NetError LocalFileError(const std::string& what, const std::filesystem::path& path, int err) {
    return NetError(NetErrorKind::LocalFile, netmsg::kLocalFile,
                    what + " " + path.string() + ": " + std::strerror(err));
}

// Where an answer's body goes, and how much of it may come.
struct Sink {
    // Exactly one of `fd` and `text` is used; `text` is tested first.
    int fd = -1;                  // the body goes into this file, or
    std::string* text = nullptr;  // into this text
    std::filesystem::path file;   // the file's name, for messages
    std::uint64_t limit = 0;
    // Bytes accepted so far; never more than `limit`.
    std::uint64_t taken = 0;
    bool overflow = false;
    // The errno of a failed write, which Get reports as a local file failure.
    int error = 0;
};

// Comparing against limit - taken cannot wrap, as taken never passes limit: with limit 100, taken
// 90 and a chunk of 20, 20 > 10 sets `overflow`. File writes loop over short writes and retry on
// EINTR.
size_t WriteToSink(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    if (bytes > sink->limit - sink->taken) {
        sink->overflow = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    sink->taken += bytes;
    if (sink->text) {
        sink->text->append(data, bytes);
        return bytes;
    }
    std::size_t left = bytes;
    while (left > 0) {
        ssize_t put = ::write(sink->fd, data, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            sink->error = errno;
            return 0;
        }
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    return bytes;
}

// Zero for readTimeout or deadline means no limit of that kind.
struct GetOptions {
    std::chrono::milliseconds readTimeout{0};
    std::chrono::milliseconds deadline{0};
    long maxRedirects = 0;  // 0: a redirect is an answer outside 2xx, and fails
};

// A GET of `url` into `sink`. Every answer outside 2xx fails, as with the HTTP client.
void Get(const std::string& url, const std::string& what, Sink& sink, const ProgressFn& progress,
         const GetOptions& options) {
    // A fresh handle per GET; nothing carries over between fetches.
    CurlEasy easy;
    const std::string sent = EncodeRequestLineBytes(url);
    easy.Set(CURLOPT_URL, sent.c_str());
    easy.Set(CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leads to a local file or another protocol.
    easy.Set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    easy.Set(CURLOPT_FOLLOWLOCATION, options.maxRedirects > 0 ? 1L : 0L);
    // With maxRedirects 0, following stays off and a redirect ends with a 3xx status, which fails
    // below.
    easy.Set(CURLOPT_MAXREDIRS, options.maxRedirects);
    easy.Set(CURLOPT_HTTPGET, 1L);
    easy.Set(CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; OruFax)");
    easy.Set(CURLOPT_WRITEFUNCTION, &WriteToSink);
    easy.Set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    // An announced length above the limit fails before any byte is taken.
    easy.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
    // The whole-transfer deadline is libcurl's own time-out here, while the watch below handles
    // the read time-out and progress.
    if (options.deadline.count() > 0)
        easy.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.deadline.count()));
    TransferWatch watch(TransferWatch::Direction::Download, options.readTimeout, &progress);
    watch.Install(easy);
    CURLcode rc = curl_easy_perform(easy.get());
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    const std::string where = "HTTP GET " + UrlForMessage(sent) + " (" + what + ")";
    if (rc != CURLE_OK) {
        watch.RethrowCallbackFailure();
        if (watch.cancelled())
            throw NetError(NetErrorKind::Cancelled, netmsg::kCancelled, where + " was cancelled.");
        // A write failure and an overflow both end in a libcurl write error, so the sink's own
        // flags tell them apart.
        if (sink.error) throw LocalFileError("cannot write", sink.file, sink.error);
        // A body over the limit, for the installer the size the manifest names, counts as the
        // server's failure.
        if (sink.overflow || rc == CURLE_FILESIZE_EXCEEDED)
            throw NetError(
                NetErrorKind::Remote, netmsg::kRemote,
                where + " failed: the answer is longer than " + std::to_string(sink.limit) + " bytes");
        // A time-out code the watch did not cause comes from the deadline option; the message
        // gives whole seconds, so 90000 ms reads "90 s".
        if (rc == CURLE_OPERATION_TIMEDOUT && !watch.timed_out())
            throw NetError(
                NetErrorKind::Timeout, "서버에서 받는 데 너무 오래 걸려 중단했습니다.",
                where + " failed: not done within " + std::to_string(options.deadline.count() / 1000) + " s");
        // Too many redirects, or one to a protocol outside http and https.
        if (rc == CURLE_TOO_MANY_REDIRECTS || rc == CURLE_UNSUPPORTED_PROTOCOL)
            throw NetError(NetErrorKind::Remote, netmsg::kRemote,
                           where + " failed: the server sent it on elsewhere (" + easy.ErrorText(rc) + ")");
        const std::string detail = easy.ErrorText(rc);
        const CurlFailure failure = ClassifyCurlCode(watch.timed_out() ? CURLE_OPERATION_TIMEDOUT : rc,
                                                     CurlProtocol::Http, options.readTimeout);
        switch (failure.kind) {
            case NetErrorKind::Timeout:
                throw NetError(failure.kind, failure.summary,
                               where + " failed: no data from the server for " +
                                   std::to_string(options.readTimeout.count()) + " ms");
            case NetErrorKind::Connect:
                throw NetError(failure.kind, failure.summary,
                               where + " failed: cannot reach the server (" + detail + ")");
            default:
                throw NetError(failure.kind, failure.summary, where + " failed: " + detail);
        }
    }
    if (!HttpStatusOk(status))
        throw NetError(NetErrorKind::HttpStatus, netmsg::HttpStatus(status),
                       where + " failed: the server answered with status " + std::to_string(status) + ".",
                       status);
}

// Progress here only watches `cancel`; the text grows to at most `limit` bytes.
std::string GetText(const std::string& url, const std::string& what, std::size_t limit,
                    const CancelFlag& cancel, const GetOptions& options) {
    std::string text;
    Sink sink;
    sink.text = &text;
    sink.limit = limit;
    Get(url, what, sink, CancellableProgress(cancel), options);
    return text;
}

// What is left of the deadline that began at `start`; never zero, which would mean none.
std::chrono::milliseconds Remaining(std::chrono::steady_clock::time_point start,
                                    std::chrono::milliseconds deadline) {
    // A zero deadline stays zero, that is, no limit.
    if (deadline.count() == 0) return deadline;
    const auto used =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // With a deadline of 60000 ms and 45000 used, 15000 remain; with 61000 used, 1 ms, so the next
    // fetch fails at once on its time-out rather than running without a limit.
    return std::max(deadline - used, std::chrono::milliseconds(1));
}

// sodium_init runs once per process; its result is kept, so a failed start throws on every later
// call too.
void InitSodium() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = sodium_init() >= 0; });
    if (!ok) throw SignatureError("the cryptography library could not start");
}

// The file open as `fd`, mapped whole for the checks (an installer may be large).
class Mapping {
public:
    // The size comes from fstat on the descriptor. An empty file is not mapped, as a mapping of
    // length 0 fails, and bytes() then returns an empty view.
    Mapping(int fd, const std::filesystem::path& file) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) throw LocalFileError("cannot read", file, errno);
        size_ = static_cast<std::size_t>(st.st_size);
        if (size_ == 0) return;
        map_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map_ == MAP_FAILED) {
            map_ = nullptr;
            throw LocalFileError("cannot read", file, errno);
        }
    }
    ~Mapping() {
        if (map_) ::munmap(map_, size_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    std::string_view bytes() const {
        return map_ ? std::string_view(static_cast<const char*>(map_), size_) : std::string_view();
    }

private:
    void* map_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

// A malformed key, which must be exactly 2 * crypto_sign_PUBLICKEYBYTES hex digits, throws, while
// a signature of the wrong length, or one that does not verify, returns false. The keyLength test
// catches hex that decodes to fewer bytes.
bool VerifyDetachedSignature(std::string_view content, std::string_view signature,
                             std::string_view publicKeyHex) {
    InitSodium();
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    std::size_t keyLength = 0;
    if (publicKeyHex.size() != 2 * sizeof key ||
        sodium_hex2bin(key, sizeof key, publicKeyHex.data(), publicKeyHex.size(), nullptr, &keyLength,
                       nullptr) != 0 ||
        keyLength != sizeof key)
        throw SignatureError("the trusted update key is not " + std::to_string(2 * sizeof key) +
                             " hexadecimal digits");
    if (signature.size() != crypto_sign_BYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                                       key) == 0;
}

// The manifest uses the full deadline and its signature what is left of it. Any failure to fetch
// the signature other than cancellation becomes a SignatureError. The signature is checked before
// parsing, so the parser only sees signed text.
update::UpdateManifest FetchVerifiedManifest(const ManifestSource& source, const CancelFlag& cancel,
                                             std::chrono::milliseconds readTimeout,
                                             std::chrono::milliseconds deadline) {
    const auto start = std::chrono::steady_clock::now();
    const std::string text = GetText(source.manifestUrl, "update manifest", update::kManifestLimit, cancel,
                                     {readTimeout, deadline});
    std::string signature;
    try {
        signature = GetText(source.signatureUrl, "manifest signature", kSignatureLimit, cancel,
                            {readTimeout, Remaining(start, deadline)});
    } catch (const NetError& e) {
        if (e.kind() == NetErrorKind::Cancelled) throw;
        throw SignatureError("the update manifest's signature could not be fetched:\n" +
                             std::string(e.what()));
    }
    if (!VerifyDetachedSignature(text, signature, source.publicKeyHex))
        throw SignatureError("the update manifest " + UrlForMessage(source.manifestUrl) +
                             " does not carry a valid signature of the update key");
    const auto manifest = update::ParseManifest(text);
    if (!manifest)
        throw SignatureError("the signed text " + UrlForMessage(source.manifestUrl) +
                             " is not an update manifest");
    return *manifest;
}

// The descriptor belongs to the installer and closes with it.
VerifiedInstaller::~VerifiedInstaller() {
    if (fd_ >= 0) ::close(fd_);
}

// The program is started from the checked descriptor, not looked up again by name.
std::string VerifiedInstaller::Start(const std::filesystem::path& folder) const {
    return os::StartOpenProgramDetached(fd_, path_, folder);
}

VerifiedInstaller DownloadVerifiedInstaller(const InstallerSource& source,
                                            const std::filesystem::path& target, const CancelFlag& cancel,
                                            const ProgressFn& progress, std::chrono::milliseconds readTimeout,
                                            std::chrono::milliseconds deadline) {
    const auto start = std::chrono::steady_clock::now();
    auto localFailure = [](const FileError& e) {
        return NetError(NetErrorKind::LocalFile, netmsg::kLocalFile, e.what());
    };
    // Private to the user until it is checked; made executable only then.
    std::optional<TemporaryFile> temporary;
    try {
        // Created beside the target, so the final rename stays within one folder; mode 0600 keeps
        // it private while unchecked.
        temporary.emplace(TemporaryFile::Beside(target, {.mode = 0600}));
    } catch (const FileError& e) {
        throw localFailure(e);
    }
    Sink sink;
    sink.fd = temporary->Fd();
    sink.file = target;
    // The manifest's size is the limit, so a longer body fails during the transfer.
    sink.limit = source.manifest.installerSize;
    // Only the installer's GET may follow redirects, up to kMaxInstallerRedirects.
    Get(source.installerUrl, "update installer", sink, CancellableProgress(cancel, progress),
        {readTimeout, deadline, kMaxInstallerRedirects});
    // The checks and the start read through a descriptor of their own, opened on the very
    // file that was written (not by its name, which anyone who may write the folder could
    // point elsewhere); the writing one is closed, or the start would find the file busy.
    const std::string self = "/proc/self/fd/" + std::to_string(temporary->Fd());
    // Opened while the writing descriptor is still open, since the /proc/self/fd path exists only
    // while it is.
    const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw LocalFileError("cannot read", target, errno);
    // From here the read descriptor is owned by `installer` and closed if any later step throws.
    VerifiedInstaller installer(target, fd);
    try {
        temporary->Close();
    } catch (const FileError& e) {
        throw localFailure(e);
    }

    std::string signature;
    try {
        // Fetched after the installer, within the time its download left over.
        signature = GetText(source.signatureUrl, "installer signature", kSignatureLimit, cancel,
                            {readTimeout, Remaining(start, deadline)});
    } catch (const NetError& e) {
        if (e.kind() == NetErrorKind::Cancelled) throw;
        throw SignatureError("the installer's signature could not be fetched:\n" + std::string(e.what()));
    }
    {
        // The mapping is released at the end of this block, before the file is made executable and
        // renamed.
        const Mapping content(installer.fd(), target);
        const std::string_view bytes = content.bytes();
        // The transfer limit only stops a longer file; this equality also rejects a shorter one.
        if (bytes.size() != source.manifest.installerSize)
            throw SignatureError("the installer " + UrlForMessage(source.installerUrl) + " has " +
                                 std::to_string(bytes.size()) + " bytes, the signed manifest names " +
                                 std::to_string(source.manifest.installerSize));
        std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
        // libsodium must be started before hashing as well as before verifying.
        InitSodium();
        crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        if (digest != source.manifest.installerSha256)
            throw SignatureError("the installer " + UrlForMessage(source.installerUrl) +
                                 " is not the one the signed manifest names (SHA-256 differs)");
        // The signature covers the installer's bytes themselves, apart from the manifest's hash.
        if (!VerifyDetachedSignature(bytes, signature, source.publicKeyHex))
            throw SignatureError("the installer " + UrlForMessage(source.installerUrl) +
                                 " does not carry a valid signature of the update key (" +
                                 UrlForMessage(source.signatureUrl) + ")");
    }
    // Changed through the checked descriptor, and only after every check passed.
    if (::fchmod(installer.fd(), 0755) != 0) throw LocalFileError("cannot make executable", target, errno);
    try {
        // Reached only after every check, so no failing call gives an unchecked file the target's
        // name.
        temporary->RenameTo(target);
    } catch (const FileError& e) {
        throw localFailure(e);
    }
    return installer;
}

}  // namespace orufax::net
