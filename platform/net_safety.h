#pragma once
// Rules for values that cross the network boundary.
#include <string>
#include <string_view>

namespace orufax::net {

// The web host expects the values in its URLs as raw CP949 bytes, so they are not
// percent-encoded as a whole. Only the bytes that would end or split the request line are
// encoded: every byte below 0x21 (space, tab, CR, LF and the other control characters),
// 0x7F, and "#" (libcurl would take the rest as a fragment and never send it). Bytes of
// 0x80 and above, "%", "&" and "=" pass unchanged.
std::string EncodeRequestLineBytes(std::string_view url);

// True when `name`, received from a server, may be used as one local file name
// component: no "/" or "\", no "..", no byte below 0x20 and no 0x7F.
bool IsSafeLocalName(std::string_view name);
// Throws NetError (BadRequest) naming `what` (for example "job number") and showing the
// name with its unsafe bytes escaped, when IsSafeLocalName is false.
void RequireSafeLocalName(std::string_view name, std::string_view what);

// A name (file, folder, pattern) that goes into an FTP command: refused when it holds CR,
// LF or NUL, which would end the command and start another one.
void RequireSafeFtpName(std::string_view name, std::string_view what);

// A value for the quoted parameters of a multipart part header (name="...",
// filename="..."): '"', CR and LF become %22, %0D and %0A (as browsers do), and other
// control bytes are percent-encoded too, so the value can neither end the quotes nor start
// a header of its own.
std::string MultipartHeaderValue(std::string_view value);

// For texts that are set as a header line (user agent, accept, content type): refused
// when they hold CR, LF or NUL.
void RequireSafeHeaderValue(std::string_view value, std::string_view what);

// `text` with control bytes shown as \xNN, for error messages.
std::string Printable(std::string_view text);

}  // namespace orufax::net
