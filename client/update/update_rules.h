#pragma once
// The rules of the program update that need no window: reading the server's version file,
// the running version from the main window's caption, whether to offer the update, and
// what the replacement check at window creation does.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/dialogs.h"

namespace orufax::update {

// Paths on the download server.
inline constexpr std::string_view kVersionFilePath = "/Download/OruFAX/OruFAX_Version.ini";
inline constexpr std::string_view kInstallerPath = "/Download/OruFAX/OruFAX_Setup.exe";
inline constexpr std::string_view kSignaturePath = "/Download/OruFAX/OruFAX_Setup.exe.sig";
// The signed manifest of the offered release, and its detached signature.
inline constexpr std::string_view kManifestPath = "/Download/OruFAX/OruFAX_Manifest.ini";
inline constexpr std::string_view kManifestSignaturePath = "/Download/OruFAX/OruFAX_Manifest.ini.sig";
// The installer's name in the working folder.
inline constexpr std::string_view kInstallerFileName = "OruFAX_Setup.exe";

// The version check reads no more of the server's answer than this: a version file holds
// one number, and a server that sends more is not serving one.
inline constexpr std::size_t kVersionFileLimit = 4096;

// The server's number: blanks and control characters around it removed, then every CR LF
// pair, and the rest read as a signed 32-bit decimal (an optional sign, then digits only).
// Anything else - an empty file, an HTML page, a number out of range - is no number.
std::optional<std::int32_t> ParseVersionFile(std::string_view body);

// The running program's number: the digits of the caption, in order, as one decimal
// ("OruFax 2015.10.16.01" is 2015101601). No digits, or more than 32 bits hold: none.
std::optional<std::int32_t> VersionFromCaption(std::string_view caption);

// An update is offered only when the server's number is higher.
inline bool ShouldOffer(std::int32_t current, std::int32_t server) { return current < server; }

// The release that the provider signed: its version number and the installer's exact
// size and SHA-256. The version file is plain text on a plain HTTP path; this is what
// says which installer belongs to which version, so an old signed installer cannot be
// served again as a new one. Its text, each line ending in LF or CR LF:
//   OruFaxUpdateManifest=1
//   Version=2015101602
//   InstallerSize=1234567
//   InstallerSHA256=<64 hexadecimal digits>
struct UpdateManifest {
    std::int32_t version = 0;
    std::uint64_t installerSize = 0;
    std::array<unsigned char, 32> installerSha256{};
    bool operator==(const UpdateManifest&) const = default;
};

// The first line, which also keeps a manifest from being taken for any other signed file.
inline constexpr std::string_view kManifestFormatLine = "OruFaxUpdateManifest=1";

// A manifest is a few short lines; a longer answer is not one.
inline constexpr std::size_t kManifestLimit = 4096;

// The largest installer a manifest may name. The real installer is a few tens of MB; this
// is far above it and still bounds what a download may write into the working folder.
inline constexpr std::uint64_t kMaxInstallerSize = 512ull << 20;

// The manifest's text in the form above, every line present once and in that order, a
// version above zero and a size from 1 to kMaxInstallerSize; anything else is none.
std::optional<UpdateManifest> ParseManifest(std::string_view text);

// The update is offered only for the version that the version file and the signed
// manifest both name, and only when it is above the running one.
inline bool ShouldOfferRelease(std::int32_t current, std::int32_t server, const UpdateManifest& manifest) {
    return manifest.version == server && ShouldOffer(current, manifest.version);
}

// The program file names of the replacement check, with the platform's suffix.
#ifdef _WIN32
inline constexpr std::string_view kProgramSuffix = ".exe";
#else
inline constexpr std::string_view kProgramSuffix = "";
#endif
std::string RegularProgramName();    // "OruFax"
std::string TemporaryProgramName();  // "OruFax_temp"

enum class Replacement {
    InstallSelf,      // running under the temporary name: become the regular program
    RemoveTemporary,  // a temporary program lies beside: remove it
    Nothing,
};

// `runningName`: the file name of the running program (no folder); compared with the
// temporary name in lower case. `temporaryExists`: whether the temporary program file
// exists in the current directory.
Replacement DecideReplacement(std::string_view runningName, bool temporaryExists);

// How long the replacement check waits before it touches a program file, so that the
// program that started this one has ended.
inline constexpr int kReplacementWaitMs = 3000;

// The read time-out the version check sets on the shared HTTP client (and leaves there).
inline constexpr int kVersionCheckTimeoutMs = 5000;

namespace msg {
inline MessageBox UpdateFound() {
    return {"업데이트 확인", "업데이트가 발견되었습니다. 내려받으시겠습니까?", MsgIcon::Question,
            MsgButtons::OkCancel};
}
inline MessageBox DownloadStopped() {
    return {"업데이트 취소", "업데이트 파일전송이 중지되었습니다", MsgIcon::Question, MsgButtons::Ok};
}
}  // namespace msg

}  // namespace orufax::update
