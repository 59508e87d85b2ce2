/*
 * Reads and writes the registry export text. Parse splits the UTF-8 input into lines, checks the
 * header, then gathers bracketed keys and their name=value lines into a Document; Write turns a
 * Document back into that text. Text is converted between UTF-8 and CP949 at these two edges, so a
 * Document holds CP949, while expandable text travels in the file as UTF-16LE hex bytes. Anything
 * that is neither text, dword nor expandable text, and text with no CP949 form, is kept as
 * Kind::Other with its raw right-hand side, which Write puts back unchanged.
 */
#include "platform/reg_file.h"

#include <cstdio>
#include <stdexcept>

#include "client/core/codec.h"
#include "client/core/errors.h"

namespace orufax::regfile {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// Every parse error passes through here, so messages read "line N: ..." with N 1-based; for a
// continued value N is the value's first line.
[[noreturn]] void Fail(std::size_t line, const std::string& what) {
    throw RegistryError("line " + std::to_string(line) + ": " + what);
}

// Trailing spaces, tabs and carriage returns go, so CRLF files read like LF ones and "[KEY]  "
// still ends in ']'.
std::string StripEnd(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// A quoted name or text starting at s[pos] == '"'; `pos` ends after the closing quote.
std::string ReadQuoted(std::string_view s, std::size_t& pos, std::size_t line) {
    std::string out;
    ++pos;
    while (pos < s.size()) {
        char c = s[pos];
        if (c == '\\') {
            // A backslash as the last character has nothing left to escape.
            if (pos + 1 >= s.size()) Fail(line, "a backslash ends the line inside quotes");
            char n = s[pos + 1];
            if (n != '\\' && n != '"') Fail(line, std::string("unknown escape \\") + n);
            out.push_back(n);
            pos += 2;
            continue;
        }
        if (c == '"') {
            ++pos;
            return out;
        }
        out.push_back(c);
        ++pos;
    }
    // The end of the string was reached without a closing quote.
    Fail(line, "a quote is not closed");
}

// Accepts both cases; -1 lets callers reject a non-digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads two-digit hex bytes separated by commas, with blanks allowed around each: " 41, 0a ,ff"
// gives {0x41, 0x0a, 0xff}. A blank list gives no bytes, and a single digit or three digits in a
// row fail.
std::vector<unsigned char> ParseHexBytes(std::string_view s, std::size_t line) {
    std::vector<unsigned char> bytes;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size()) break;
        if (i + 1 >= s.size() || HexDigit(s[i]) < 0 || HexDigit(s[i + 1]) < 0)
            Fail(line, "bad hex byte list");
        bytes.push_back(static_cast<unsigned char>(HexDigit(s[i]) * 16 + HexDigit(s[i + 1])));
        i += 2;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i < s.size()) {
            if (s[i] != ',') Fail(line, "bad hex byte list");
            ++i;
        }
    }
    return bytes;
}

// Decodes UTF-16LE units to UTF-8 and stops at the first zero unit, so bytes after the terminator
// are ignored.
std::string Utf16LeToUtf8(const std::vector<unsigned char>& b, std::size_t line) {
    if (b.size() % 2 != 0) Fail(line, "expandable text has an odd number of bytes");
    std::string out;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        unsigned cp = b[i] | (b[i + 1] << 8);
        if (cp == 0) break;  // the terminating zero
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate needs two more bytes holding a low one.
            if (i + 3 >= b.size()) Fail(line, "broken surrogate pair");
            unsigned lo = b[i + 2] | (b[i + 3] << 8);
            if (lo < 0xDC00 || lo > 0xDFFF) Fail(line, "broken surrogate pair");
            // For example D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            Fail(line, "broken surrogate pair");
        }
        // Standard UTF-8 lengths by range: 0xAC00, below 0x10000, becomes the three bytes EA B0
        // 80.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Encodes UTF-8 as UTF-16LE with a terminating zero unit, the form hex(2) values carry. The lead
// byte decides the sequence length and each following byte adds its low six bits; "A" becomes 41
// 00 00 00.
std::vector<unsigned char> Utf8ToUtf16Le(std::string_view s) {
    std::vector<unsigned char> out;
    auto put = [&](unsigned u) {
        out.push_back(static_cast<unsigned char>(u & 0xFF));
        out.push_back(static_cast<unsigned char>(u >> 8));
    };
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        unsigned cp;
        std::size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F;
            len = 3;
        } else {
            cp = c & 0x07;
            len = 4;
        }
        for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // For 0x1F600: 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200 gives DE00.
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    put(0);
    return out;
}

// A text with no CP949 form becomes Kind::Other, with the conversion error as its text and the
// right-hand side as read as raw, so Write reproduces the line and nothing of it is lost.
RegValue TextValue(RegValue::Kind kind, const std::string& utf8, const std::string& raw) {
    try {
        return {kind, Utf8ToCp949(utf8), 0, {}};
    } catch (const EncodingError& e) {
        return {RegValue::Kind::Other, e.what(), 0, raw};
    }
}

// Quotes the way ReadQuoted reads back: a"b becomes "a\"b".
std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

// Key names and value names are both compared by the core's SameRegistryName, the same rule the
// store uses.
bool SameKeyName(std::string_view a, std::string_view b) { return SameRegistryName(a, b); }

Document Parse(std::string_view utf8) {
    // A UTF-8 byte-order mark is tolerated, as editors add one.
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
    Document doc;
    std::vector<std::string> raw;
    {
        std::size_t start = 0;
        // Splits at '\n'; a final newline leaves one empty last line, which the loop below skips
        // like any blank line.
        for (std::size_t i = 0; i <= utf8.size(); ++i) {
            if (i == utf8.size() || utf8[i] == '\n') {
                raw.push_back(StripEnd(utf8.substr(start, i - start)));
                start = i + 1;
            }
        }
    }
    std::size_t i = 0;
    while (i < raw.size() && raw[i].empty()) ++i;
    if (i >= raw.size() || raw[i] != kHeader)
        Fail(i + 1, "the first line must be \"" + std::string(kHeader) + "\"");
    ++i;
    for (; i < raw.size(); ++i) {
        std::size_t lineNo = i + 1;
        std::string line = raw[i];
        // A line starting with ';' is a comment.
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // "[]" is refused by the size check. The same key written twice gives two Key entries;
            // they are not merged.
            if (line.back() != ']' || line.size() < 3) Fail(lineNo, "a key line must be [KEY]");
            doc.keys.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        if (doc.keys.empty()) Fail(lineNo, "a value before any [KEY] line");
        std::size_t pos = 0;
        std::string name;
        if (line[0] == '"') {
            name = ReadQuoted(line, pos, lineNo);
        } else if (line[0] == '@') {
            // '@' is the default value, stored under the empty name.
            pos = 1;
        } else {
            Fail(lineNo, "a value line must start with a quoted name");
        }
        if (pos >= line.size() || line[pos] != '=') Fail(lineNo, "\"=\" expected after the value name");
        ++pos;
        std::string rest = line.substr(pos);
        // Hex lists may continue over lines ending in a backslash. What is kept of a value
        // ends as a line of the file does, without blanks, so that it reads back the same
        // once written on one line.
        while (!rest.empty() && rest.back() == '\\') {
            // The backslash goes, and the next line is joined without its leading blanks:
            // "hex:01,\" then "  02" gives "hex:01,02". Advancing i keeps the outer loop from
            // reading that line again.
            rest.pop_back();
            if (++i >= raw.size()) Fail(lineNo, "a continued line has no next line");
            std::string next = raw[i];
            std::size_t b = next.find_first_not_of(" \t");
            rest = StripEnd(rest + (b == std::string::npos ? "" : next.substr(b)));
        }
        RegValue value;
        if (!rest.empty() && rest[0] == '"') {
            std::size_t p = 0;
            std::string text = ReadQuoted(rest, p, lineNo);
            // A quoted text must fill the whole right-hand side.
            if (p != rest.size()) Fail(lineNo, "text after the closing quote");
            value = TextValue(RegValue::Kind::Text, text, rest);
        } else if (rest.rfind("dword:", 0) == 0) {
            // For example "dword:ff01" gives 0xff01; "dword:" or nine digits fail.
            std::string hex = rest.substr(6);
            if (hex.empty() || hex.size() > 8) Fail(lineNo, "dword needs 1 to 8 hex digits");
            std::uint32_t n = 0;
            for (char c : hex) {
                int d = HexDigit(c);
                if (d < 0) Fail(lineNo, "dword needs 1 to 8 hex digits");
                n = n * 16 + static_cast<std::uint32_t>(d);
            }
            value = RegValue::Dword(n);
        } else if (rest.rfind("hex(2):", 0) == 0) {
            // Tested before plain "hex", since "hex(2):" also starts with "hex".
            value = TextValue(RegValue::Kind::ExpandText,
                              Utf16LeToUtf8(ParseHexBytes(rest.substr(7), lineNo), lineNo), rest);
        } else if (rest.rfind("hex", 0) == 0) {
            // Other hex kinds are checked as byte lists but kept raw, with a text naming the kind,
            // e.g. "a value of another kind (hex(7))".
            std::size_t colon = rest.find(':');
            if (colon == std::string::npos) Fail(lineNo, "bad hex value");
            ParseHexBytes(rest.substr(colon + 1), lineNo);
            value = {RegValue::Kind::Other, "a value of another kind (" + rest.substr(0, colon) + ")", 0,
                     rest};
        } else {
            // At most 20 characters of the value are quoted in the message.
            Fail(lineNo, "unknown value form \"" + rest.substr(0, 20) + "\"");
        }
        auto& values = doc.keys.back().values;
        bool replaced = false;
        // A name repeated within one key replaces the earlier value in its place, so the last line
        // wins and the order stays that of first appearance.
        for (auto& [n, v] : values)
            if (SameKeyName(n, name)) {
                v = value;
                replaced = true;
            }
        if (!replaced) values.emplace_back(name, value);
    }
    return doc;
}

std::string Write(const Document& doc) {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& key : doc.keys) {
        // Each key is preceded by a blank line.
        out += "\n[" + key.name + "]\n";
        for (const auto& [name, v] : key.values) {
            std::string line = Quote(name) + "=";
            switch (v.kind) {
                case RegValue::Kind::Text:
                    line += Quote(Cp949ToUtf8(v.text));
                    break;
                case RegValue::Kind::Number: {
                    char buf[16];
                    // Eight lowercase hex digits: 255 is written as dword:000000ff.
                    std::snprintf(buf, sizeof buf, "dword:%08x", v.number);
                    line += buf;
                    break;
                }
                case RegValue::Kind::ExpandText: {
                    // As regedit writes it: UTF-16LE bytes with the terminating zero,
                    // wrapped with a backslash after about 80 columns.
                    line += "hex(2):";
                    auto bytes = Utf8ToUtf16Le(Cp949ToUtf8(v.text));
                    for (std::size_t b = 0; b < bytes.size(); ++b) {
                        char buf[4];
                        std::snprintf(buf, sizeof buf, "%02x", bytes[b]);
                        line += buf;
                        if (b + 1 < bytes.size()) {
                            line += ",";
                            // After a comma, a line longer than 76 characters is ended with a
                            // backslash and the next one begins with two spaces, which Parse's
                            // joining removes. No break follows the last byte.
                            if (line.size() > 76) {
                                out += line + "\\\n";
                                line = "  ";
                            }
                        }
                    }
                    break;
                }
                case RegValue::Kind::Other:
                    line += v.raw;  // kept as found
                    break;
            }
            // A CP949 text that cannot become UTF-8 throws EncodingError out of Write.
            out += line + "\n";
        }
    }
    return out;
}

}  // namespace orufax::regfile
