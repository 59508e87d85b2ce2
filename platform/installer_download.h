#pragma once
// The download of the update installer: into a temporary file beside its final name, then
// its detached Ed25519 signature from the same server folder, checked with libsodium under
// a trusted public key. Only a verified file gets its final name and its execute bit;
// every failure leaves neither the temporary file nor the final one behind.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/shell/errors.h"
#include "platform/net_error.h"
#include "platform/transfer_progress.h"

namespace orufax::net {

// The installer arrived but its signature is missing, malformed or does not verify under
// the trusted key, or the trusted key itself is unusable.
class SignatureError : public Error {
public:
    using Error::Error;
};

struct InstallerSource {
    std::string installerUrl;
    std::string signatureUrl;
    std::string publicKeyHex;  // 64 hex digits
};

// Downloads `source` into `target`, made executable (0755) once verified. `progress`
// gets the installer's bytes (its total 0 while unknown); `cancel` stops either transfer
// at the next progress report. `readTimeout`: no data for this long fails; zero: none.
// Throws NetError (transfer, server answer, cancel, local file) or SignatureError.
void DownloadVerifiedInstaller(const InstallerSource& source, const std::filesystem::path& target,
                               const CancelFlag& cancel, const ProgressFn& progress,
                               std::chrono::milliseconds readTimeout);

// True when `signature` (crypto_sign_BYTES bytes) is a valid Ed25519 signature of the
// file's content under `publicKeyHex`. Throws SignatureError for an unusable key and
// NetError (LocalFile) when the file cannot be read.
bool VerifyDetachedSignature(const std::filesystem::path& file, std::string_view signature,
                             std::string_view publicKeyHex);

}  // namespace orufax::net
