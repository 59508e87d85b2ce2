#pragma once
// --version and --help of the three programs. Each program looks at its first argument
// before it does anything else, so neither needs a display, a store or a working folder.
#include <string>
#include <string_view>

namespace orufax {

// The agent every HTTP request of OruFax and Notice names: the provider's servers have
// always been sent this one (the first programs' HTTP library's), and their pages are
// known to answer it.
inline constexpr std::string_view kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

enum class InfoRequest { None, Version, Help };

// "--version" asks for the version, "--help" or "-h" for the help text; any other first
// argument (or none) is the program's own business.
InfoRequest RequestedInfo(int argc, const char* const* argv);

// "<program> <version>\n".
std::string VersionText(std::string_view program);

std::string OruFaxHelpText();
std::string NoticeHelpText();

}  // namespace orufax
