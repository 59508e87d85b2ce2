#include "cli/printable.h"

namespace orufax::cli {

std::string Printable(std::string_view text, Breaks breaks, bool utf8) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // With Kept, LF and tab pass, but CR passes only when an LF follows it: a lone CR is shown
        // as \x0d.
        if (breaks == Breaks::Kept &&
            (c == '\n' || c == '\t' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))) {
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (utf8 && c == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            const auto d = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += kHex[d >> 4];
            out += kHex[d & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void WriteBytes(std::FILE* to, std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), to); }

void PrintFailure(std::string_view word, std::string_view message) {
    std::string line = "orufax-cli ";
    line.append(word).append(": ").append(Printable(message, Breaks::Kept)).append("\n");
    WriteBytes(stderr, line);
}

}  // namespace orufax::cli
