#include "platform/installer_download.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "client/shell/atomic_file.h"
#include "client/shell/errors.h"
#include "platform/curl_errors.h"
#include "platform/curl_handle.h"
#include "platform/curl_watch.h"
#include "platform/http_client.h"
#include "platform/net_safety.h"

namespace orufax::net {

namespace {

// A signature file is 64 bytes; anything much longer is not one.
constexpr std::size_t kSignatureLimit = 1024;

NetError LocalFileError(const std::string& what, const std::filesystem::path& path, int err) {
    return NetError(NetErrorKind::LocalFile, netmsg::kLocalFile,
                    what + " " + path.string() + ": " + std::strerror(err));
}

struct FileSink {
    int fd;
    int error = 0;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<FileSink*>(user);
    std::size_t left = size * count;
    while (left > 0) {
        ssize_t put = ::write(sink->fd, data, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            sink->error = errno;
            return 0;  // libcurl ends the transfer with a write error
        }
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    return size * count;
}

// A GET of `url` whose body goes into `fd`. Redirects are not followed and every answer
// outside 2xx fails, as with the HTTP client.
void GetToFile(const std::string& url, const std::filesystem::path& file, int fd, const ProgressFn& progress,
               std::chrono::milliseconds readTimeout) {
    CurlEasy easy;
    const std::string sent = EncodeRequestLineBytes(url);
    easy.Set(CURLOPT_URL, sent.c_str());
    easy.Set(CURLOPT_PROTOCOLS_STR, "http,https");
    easy.Set(CURLOPT_FOLLOWLOCATION, 0L);
    easy.Set(CURLOPT_HTTPGET, 1L);
    easy.Set(CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; OruFax)");
    FileSink sink{fd};
    easy.Set(CURLOPT_WRITEFUNCTION, &WriteToFile);
    easy.Set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    TransferWatch watch(TransferWatch::Direction::Download, readTimeout, &progress);
    watch.Install(easy);
    CURLcode rc = curl_easy_perform(easy.get());
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    const std::string where = "HTTP GET " + UrlForMessage(sent);
    if (rc != CURLE_OK) {
        watch.RethrowCallbackFailure();
        if (watch.cancelled())
            throw NetError(NetErrorKind::Cancelled, netmsg::kCancelled, where + " was cancelled.");
        if (sink.error) throw LocalFileError("cannot write", file, sink.error);
        const std::string detail = easy.ErrorText(rc);
        const CurlFailure failure = ClassifyCurlCode(watch.timed_out() ? CURLE_OPERATION_TIMEDOUT : rc,
                                                     CurlProtocol::Http, readTimeout);
        switch (failure.kind) {
            case NetErrorKind::Timeout:
                throw NetError(failure.kind, failure.summary,
                               where + " failed: no data from the server for " +
                                   std::to_string(readTimeout.count()) + " ms");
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

void InitSodium() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = sodium_init() >= 0; });
    if (!ok) throw SignatureError("the cryptography library could not start");
}

}  // namespace

bool VerifyDetachedSignature(const std::filesystem::path& file, std::string_view signature,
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

    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw LocalFileError("cannot read", file, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        throw LocalFileError("cannot read", file, err);
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // Mapped, not read: an installer may be large and is needed whole at once.
    const unsigned char* content = reinterpret_cast<const unsigned char*>("");
    void* map = nullptr;
    if (size > 0) {
        map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            int err = errno;
            ::close(fd);
            throw LocalFileError("cannot read", file, err);
        }
        content = static_cast<const unsigned char*>(map);
    }
    ::close(fd);
    const bool good = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                                  content, size, key) == 0;
    if (map) ::munmap(map, size);
    return good;
}

void DownloadVerifiedInstaller(const InstallerSource& source, const std::filesystem::path& target,
                               const CancelFlag& cancel, const ProgressFn& progress,
                               std::chrono::milliseconds readTimeout) {
    // Private to the user until its signature is checked; made executable only then.
    std::optional<TemporaryFile> temporary;
    try {
        temporary.emplace(TemporaryFile::Beside(target, {.mode = 0600}));
    } catch (const FileError& e) {
        throw NetError(NetErrorKind::LocalFile, netmsg::kLocalFile, e.what());
    }
    GetToFile(source.installerUrl, target, temporary->Fd(), CancellableProgress(cancel, progress),
              readTimeout);
    try {
        temporary->Close();
    } catch (const FileError& e) {
        throw NetError(NetErrorKind::LocalFile, netmsg::kLocalFile, e.what());
    }

    HttpClient http;
    http.SetReadTimeout(readTimeout);
    std::string signature;
    try {
        signature = http.Get(source.signatureUrl, CancellableProgress(cancel), kSignatureLimit).body;
    } catch (const NetError& e) {
        if (e.kind() == NetErrorKind::Cancelled) throw;
        throw SignatureError("the installer's signature could not be fetched:\n" + std::string(e.what()));
    }
    if (!VerifyDetachedSignature(temporary->Path(), signature, source.publicKeyHex))
        throw SignatureError("the installer " + UrlForMessage(source.installerUrl) +
                             " does not carry a valid signature of the update key (" +
                             UrlForMessage(source.signatureUrl) + ")");
    if (::chmod(temporary->Path().c_str(), 0755) != 0)
        throw LocalFileError("cannot make executable", target, errno);
    try {
        temporary->RenameTo(target);
    } catch (const FileError& e) {
        throw NetError(NetErrorKind::LocalFile, netmsg::kLocalFile, e.what());
    }
}

}  // namespace orufax::net
