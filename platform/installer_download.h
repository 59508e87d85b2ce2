#pragma once
// The program update's downloads. The signed manifest of a release is fetched with its
// detached Ed25519 signature and checked under the trusted key (libsodium). The installer
// is downloaded into a temporary file beside its final name, then checked against that
// manifest (exact size and SHA-256) and against its own detached signature, and only
// then gets its final name and its execute bit; every failure leaves neither the
// temporary file nor the final one behind. What is started afterwards is the open file
// that was checked, never whatever then stands under its name.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "client/core/errors.h"
#include "client/update/update_rules.h"
#include "platform/net_error.h"
#include "platform/transfer_progress.h"

namespace orufax::net {

// The manifest or the installer arrived but a signature is missing, malformed or does not
// verify under the trusted key, the signed manifest is not one, the installer is not the
// one the manifest names, or the trusted key itself is unusable.
class SignatureError : public Error {
public:
    using Error::Error;
};

// The whole installer download (installer and its signature) ends within this. The real
// installer is a few tens of MB: at 256 kbit/s, the slowest office line still in use,
// 50 MB take under half an hour. An hour is far above that, and still ends a server that
// trickles bytes just fast enough to pass the read time-out.
inline constexpr std::chrono::milliseconds kInstallerDeadline = std::chrono::hours(1);
// The manifest and its signature are a few hundred bytes; a minute is far above any line.
inline constexpr std::chrono::milliseconds kManifestDeadline = std::chrono::minutes(1);
// A provider that moves its download folder answers with a redirect, as the platform's
// download call of Windows follows one; a chain longer than this is a loop.
inline constexpr long kMaxInstallerRedirects = 5;

struct ManifestSource {
    std::string manifestUrl;
    std::string signatureUrl;
    std::string publicKeyHex;  // 64 hex digits
};

// Fetches and checks the signed manifest. Throws NetError (transfer, server answer,
// cancel) or SignatureError (a signature that does not verify, a text that is no
// manifest). Each of the two fetches gives up after `readTimeout` without data (zero:
// none) and both together after `deadline`.
update::UpdateManifest FetchVerifiedManifest(const ManifestSource& source, const CancelFlag& cancel,
                                             std::chrono::milliseconds readTimeout,
                                             std::chrono::milliseconds deadline = kManifestDeadline);

struct InstallerSource {
    std::string installerUrl;
    std::string signatureUrl;
    std::string publicKeyHex;         // 64 hex digits
    update::UpdateManifest manifest;  // the checked manifest the installer must match
};

// The downloaded and checked installer under its final name, held open for reading: its
// start runs these very bytes, even when someone has put another file under the name
// since the check.
class VerifiedInstaller {
public:
    VerifiedInstaller(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~VerifiedInstaller();
    VerifiedInstaller(VerifiedInstaller&& other) noexcept
        : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}
    VerifiedInstaller& operator=(VerifiedInstaller&&) = delete;
    VerifiedInstaller(const VerifiedInstaller&) = delete;

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }
    // Starts the checked file with no arguments in `folder`, detached; an empty text when
    // it runs, else what failed.
    std::string Start(const std::filesystem::path& folder) const;

private:
    std::filesystem::path path_;
    int fd_;
};

// Downloads `source` into `target`, made executable (0755) once checked. Redirects of the
// installer are followed (kMaxInstallerRedirects at most, HTTP and HTTPS only); no more
// than the manifest's size is taken. `progress` gets the installer's bytes (its total 0
// while unknown); `cancel` stops either transfer at the next progress report.
// `readTimeout`: no data for this long fails; zero: none. `deadline`: the whole download.
// Throws NetError (transfer, server answer, cancel, deadline, local file) or
// SignatureError.
VerifiedInstaller DownloadVerifiedInstaller(const InstallerSource& source,
                                            const std::filesystem::path& target, const CancelFlag& cancel,
                                            const ProgressFn& progress, std::chrono::milliseconds readTimeout,
                                            std::chrono::milliseconds deadline = kInstallerDeadline);

// True when `signature` (crypto_sign_BYTES bytes) is a valid Ed25519 signature of
// `content` under `publicKeyHex`. Throws SignatureError for an unusable key.
bool VerifyDetachedSignature(std::string_view content, std::string_view signature,
                             std::string_view publicKeyHex);

}  // namespace orufax::net
