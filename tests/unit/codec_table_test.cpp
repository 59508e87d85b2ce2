// The codec's own CP949 table (client/core/cp949_table.cpp, generated from glibc) against
// glibc's iconv itself, over the whole code space: every one- and two-byte sequence in
// both the strict and the display conversion, every Unicode character and every short
// byte sequence the other way, with the same error texts and offsets. Linux only: iconv is
// the reference, and the Windows build has none.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "client/convert/cp949_text.h"
#include "client/core/codec.h"
#include "client/core/errors.h"

using namespace orufax;

namespace {

// The system's converter, reset before each text.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() { iconv_close(cd_); }
    bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The converted text, or the offset of the first sequence it refuses (or leaves).
    bool Run(std::string_view in, std::string& out, std::size_t& bad) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.assign(in.size() * 4 + 16, '\0');
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = out.data();
        std::size_t dstLeft = out.size();
        const std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
        out.resize(out.size() - dstLeft);
        if (r == static_cast<std::size_t>(-1) || srcLeft != 0) {
            bad = static_cast<std::size_t>(src - in.data());
            return false;
        }
        return true;
    }

private:
    iconv_t cd_;
};

// What Cp949ToUtf8 must give: the text, or its error for the first bad byte. iconv refuses
// the pair A2 E8 only after reading both bytes and names the byte after them (past the end
// when the pair ends the text); the codec names the pair's first byte, as for every other
// pair that is not a character.
std::string StrictReference(Iconv& conv, std::string_view in) {
    std::string out;
    std::size_t bad = 0;
    if (conv.Run(in, out, bad)) return out;
    if (bad >= 2 && in.substr(bad - 2, 2) == "\xA2\xE8") bad -= 2;
    char buf[96];
    std::snprintf(buf, sizeof buf, "not CP949 text: invalid byte 0x%02X at offset %zu",
                  static_cast<unsigned char>(in[bad]), bad);
    return std::string("error: ") + buf;
}

std::string Strict(std::string_view in) {
    try {
        return Cp949ToUtf8(in);
    } catch (const EncodingError& e) {
        return std::string("error: ") + e.what();
    }
}

// What the display conversion must give: each character as iconv converts it alone, and
// U+FFFD for a byte that starts no character (the next byte starts afresh).
std::string DisplayReference(Iconv& conv, std::string_view in) {
    std::string result, out;
    std::size_t bad = 0;
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t length = static_cast<unsigned char>(in[i]) < 0x80 ? 1 : 2;
        if (i + length <= in.size() && conv.Run(in.substr(i, length), out, bad) && !out.empty()) {
            result += out;
            i += length;
        } else {
            result += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return result;
}

// The UTF-8 form of a code point, also of one that UTF-8 does not allow (a surrogate).
std::string Utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// What Utf8ToCp949 must give: the bytes, or a refusal at the offset iconv names (the
// message's wording is the codec's; the offset and the character it names are iconv's).
std::string ToCp949Reference(Iconv& conv, std::string_view in) {
    std::string out;
    std::size_t bad = 0;
    if (conv.Run(in, out, bad)) return out;
    return "refused at " + std::to_string(bad);
}

std::string ToCp949(std::string_view in, std::size_t& badOffset) {
    try {
        return Utf8ToCp949(in);
    } catch (const EncodingError& e) {
        // The message names the refused character or byte; find where it stands in `in`.
        const std::string text = e.what();
        const auto quote = text.find('"');
        const auto at = text.find("at offset ");
        if (at != std::string::npos) {
            badOffset = std::stoul(text.substr(at + 10));
        } else if (quote != std::string::npos) {
            const std::string ch = text.substr(quote + 1, text.find('"', quote + 1) - quote - 1);
            badOffset = in.find(ch);
        } else {
            badOffset = std::string::npos;
        }
        return "refused at " + std::to_string(badOffset);
    }
}

class CodecTable : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fromCp949.Usable() || !toCp949.Usable()) GTEST_SKIP() << "this system's iconv has no CP949";
    }
    Iconv fromCp949{"UTF-8", "CP949"};
    Iconv toCp949{"CP949", "UTF-8"};
};

}  // namespace

TEST_F(CodecTable, EveryOneAndTwoByteSequenceConvertsAsIconvConvertsIt) {
    int differ = 0;
    for (int first = 0; first < 0x100; ++first) {
        const std::string one(1, static_cast<char>(first));
        // Alone, and between ASCII letters: the offset of a refusal counts from the start.
        for (const std::string& text : {one, "ab" + one + "c"}) {
            EXPECT_EQ(Strict(text), StrictReference(fromCp949, text)) << "byte " << first;
            EXPECT_EQ(Cp949ToUtf8ForDisplay(text), DisplayReference(fromCp949, text)) << "byte " << first;
        }
        for (int second = 0; second < 0x100; ++second) {
            const std::string two = one + static_cast<char>(second);
            const std::string text = "x" + two + "y";
            if (Strict(text) != StrictReference(fromCp949, text) ||
                Cp949ToUtf8ForDisplay(text) != DisplayReference(fromCp949, text) ||
                IsValidCp949(two) != (StrictReference(fromCp949, two).rfind("error", 0) != 0) ||
                (convert::FindInvalidCp949(two) == convert::npos) != IsValidCp949(two)) {
                if (++differ <= 10) ADD_FAILURE() << "bytes " << first << " " << second;
            }
        }
    }
    EXPECT_EQ(differ, 0) << "two-byte sequences that convert otherwise than iconv converts them";
}

TEST_F(CodecTable, EveryUnicodeCharacterConvertsToCp949AsIconvConvertsIt) {
    int differ = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string text = "a" + Utf8Of(c) + "b";
        std::size_t bad = 0;
        if (ToCp949(text, bad) != ToCp949Reference(toCp949, text) && ++differ <= 10)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(differ, 0) << "characters that convert otherwise than iconv converts them";
}

TEST_F(CodecTable, BytesThatAreNotUtf8AreRefusedWhereIconvRefusesThem) {
    // Every two-byte text, the three-byte forms around the edges of UTF-8 (overlong forms,
    // surrogates, the last characters, values past U+10FFFF), and random short texts.
    std::vector<std::string> texts;
    for (int a = 0; a < 0x100; ++a)
        for (int b = 0; b < 0x100; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
    for (int lead : {0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFC})
        for (int b = 0x70; b < 0xD0; ++b)
            for (int c = 0x70; c < 0xD0; c += 7) {
                texts.push_back({static_cast<char>(lead), static_cast<char>(b), static_cast<char>(c)});
                texts.push_back(
                    {static_cast<char>(lead), static_cast<char>(b), static_cast<char>(c), '\x80'});
            }
    for (char32_t c : {0xD7FFu, 0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0xE000u, 0xFFFFu, 0x10FFFFu, 0x110000u})
        texts.push_back("z" + Utf8Of(c));
    std::mt19937 rng(949);
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        for (std::size_t k = rng() % 8; k > 0; --k)
            s += rng() % 3 ? static_cast<char>(0x80 + rng() % 0x80) : static_cast<char>(rng() % 0x80);
        texts.push_back(s);
    }
    int differ = 0;
    for (const std::string& text : texts) {
        std::size_t bad = 0;
        if (ToCp949(text, bad) != ToCp949Reference(toCp949, text) && ++differ <= 10) {
            std::string hex;
            for (unsigned char c : text) hex += std::to_string(c) + " ";
            ADD_FAILURE() << "bytes " << hex;
        }
    }
    EXPECT_EQ(differ, 0);
}
