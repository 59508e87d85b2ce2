/*
 * Escapes or refuses the values that pass between the servers and the program. Request lines and
 * multipart header parameters are percent-encoded byte by byte, while names that become local
 * files, FTP commands or header lines are checked and refused by throwing NetError with
 * BadRequest. Printable gives those error messages a visible form of the offending bytes. Bytes of
 * 0x80 and above always pass unchanged, so CP949 and UTF-8 text keeps its bytes.
 */
#include "platform/net_safety.h"

#include "platform/net_error.h"

namespace orufax::net {

namespace {

// Uppercase hex digits, shared by the %NN and \xNN escapes.
const char kHex[] = "0123456789ABCDEF";

// High nibble first: 0x0A becomes "%0A" and '#' (0x23) becomes "%23".
void AppendPercent(std::string& out, unsigned char byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// Only C0 bytes and DEL count; 0x80 and above do not.
bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string EncodeRequestLineBytes(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        auto byte = static_cast<unsigned char>(c);
        // "< 0x21" also takes the space: "a b#c" becomes "a%20b%23c".
        if (byte < 0x21 || byte == 0x7F || byte == '#')
            AppendPercent(out, byte);
        else
            out += c;
    }
    return out;
}

bool IsSafeLocalName(std::string_view name) {
    // Any "..", not only a whole component, so "a..b" is refused too.
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || IsControl(byte)) return false;
    }
    return true;
}

std::string Printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // A CR shows as "\x0D", so a message cannot break its own line.
        if (IsControl(byte)) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

void RequireSafeLocalName(std::string_view name, std::string_view what) {
    if (!IsSafeLocalName(name))
        throw NetError(NetErrorKind::BadRequest, netmsg::kBadName,
                       "The server sent a " + std::string(what) + " \"" + Printable(name) +
                           "\" that cannot be used as a file name (it holds a folder "
                           "separator, \"..\" or a control character); it was refused.");
}

void RequireSafeFtpName(std::string_view name, std::string_view what) {
    for (char c : name) {
        // Tab and other control bytes pass here; only those that end an FTP command are refused.
        if (c == '\r' || c == '\n' || c == '\0')
            throw NetError(NetErrorKind::BadRequest, netmsg::kBadRequest,
                           "The " + std::string(what) + " \"" + Printable(name) +
                               "\" holds a line break or NUL and cannot be sent to the FTP "
                               "server.");
    }
}

std::string MultipartHeaderValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || IsControl(byte))
            AppendPercent(out, byte);
        else
            out += c;
    }
    return out;
}

void RequireSafeHeaderValue(std::string_view value, std::string_view what) {
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            throw NetError(NetErrorKind::BadRequest, netmsg::kBadRequest,
                           "The " + std::string(what) + " \"" + Printable(value) +
                               "\" holds a line break or NUL and cannot be sent as a header.");
    }
}

}  // namespace orufax::net
