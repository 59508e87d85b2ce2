// CompareLines and the sort keys against a plain character-by-character reading of the list order, on
// chosen cases and on many random CP949/ASCII lines: trail bytes that are ASCII letters,
// lone high bytes, lead bytes cut off by the end of the line, letters in both cases.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "client/convert/sort_keys.h"
#include "client/core/textrules.h"

using namespace orufax;
using orufax::convert::AppendSortKey;
using orufax::convert::SortUniqueByKeys;

namespace {

// The order read straight off its rules, one character of each line at a time.
int ReferenceCompare(std::string_view a, std::string_view b) {
    auto charLength = [](std::string_view s, std::size_t p) -> std::size_t {
        const auto c = static_cast<unsigned char>(s[p]);
        return (c >= 0x81 && c <= 0xFE && p + 1 < s.size()) ? 2 : 1;
    };
    auto classOf = [](unsigned char c) {
        if (c >= '0' && c <= '9') return 1;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 2;
        if (c >= 0x80) return 3;
        return 0;
    };
    auto fold = [](unsigned char c) -> unsigned char { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        const std::size_t la = charLength(a, i), lb = charLength(b, j);
        const int ka = classOf(ca), kb = classOf(cb);
        if (ka != kb) return ka < kb ? -1 : 1;
        if (la == 1 && lb == 1) {
            if (fold(ca) != fold(cb)) return fold(ca) < fold(cb) ? -1 : 1;
        } else {
            if (ca != cb) return ca < cb ? -1 : 1;
            if (la != lb) return la < lb ? -1 : 1;
            const auto ta = static_cast<unsigned char>(a[i + 1]), tb = static_cast<unsigned char>(b[j + 1]);
            if (ta != tb) return ta < tb ? -1 : 1;
        }
        i += la;
        j += lb;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// The order of the sort keys: plain unsigned bytes, a prefix first.
int KeyCompare(std::string_view a, std::string_view b) {
    std::string ka, kb;
    AppendSortKey(ka, a);
    AppendSortKey(kb, b);
    return Sign(ka.compare(kb));
}

// One random character: mostly the kinds that the order tells apart.
void AppendRandomChar(std::string& s, std::mt19937& rng) {
    static const std::string ascii = "aAbBzZyY019|-_ .,:!~\t\x01\x7F";
    switch (rng() % 8) {
        case 0:
        case 1:
            s.push_back(ascii[rng() % ascii.size()]);
            break;
        case 2:
            s.push_back(static_cast<char>(rng() % 128));
            break;
        case 3: {  // a double-byte character whose trail byte is an ASCII letter
            s.push_back(static_cast<char>(0x81 + rng() % 0x20));
            static const std::string letters = "AaBbZzYyQq";
            s.push_back(letters[rng() % letters.size()]);
            break;
        }
        case 4:  // a Hangul syllable
            s.push_back(static_cast<char>(0xB0 + rng() % 0x19));
            s.push_back(static_cast<char>(0xA1 + rng() % 0x5E));
            break;
        case 5:
            s.push_back(static_cast<char>(rng() % 2 ? 0x80 : 0xFF));
            break;  // lone high bytes
        case 6:
            s.push_back(static_cast<char>(0x81 + rng() % 0x7E));
            break;  // a lead byte alone
        default:
            s.push_back(static_cast<char>(rng() % 256));
            break;
    }
}

std::string RandomLine(std::mt19937& rng) {
    std::string s;
    // Long lines too, so that identical stretches of eight bytes and more occur.
    const std::size_t n = rng() % (rng() % 2 ? 12 : 40);
    for (std::size_t k = 0; k < n; ++k) AppendRandomChar(s, rng);
    return s;
}

// A line close to `a`, so that comparisons run deep: letter case flipped, one byte
// changed, cut short or lengthened.
std::string Neighbour(const std::string& a, std::mt19937& rng) {
    std::string b = a;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 5) {
            case 0:
                for (auto& c : b)
                    if (rng() % 2 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c ^= 0x20;
                break;
            case 1:
                if (!b.empty()) b[rng() % b.size()] = static_cast<char>(rng() % 256);
                break;
            case 2:
                if (!b.empty()) b.resize(rng() % b.size());
                break;
            case 3:
                AppendRandomChar(b, rng);
                break;
            default:
                if (!b.empty()) b[rng() % b.size()] ^= 0x20;  // case flip, also inside a trail byte
                break;
        }
    }
    return b;
}

}  // namespace

TEST(CompareLinesOrder, ChosenCases) {
    struct Case {
        std::string a, b;
        int want;
    } cases[] = {
        {"", "", 0},
        {"", "a", -1},
        {"abc", "ABC", 0},
        {"abc", "abcd", -1},
        {"|", "0", -1},
        {"1|2", "11|2", -1},
        {"13|x", "3|x", -1},
        {"9", "a", -1},
        {"z", "\xB0\xA1", -1},
        {"~", "0", -1},
        {"\x7F", "0", -1},
        {"\x81"
         "a",
         "\x81"
         "A",
         1},  // trail bytes are not folded
        {"\x81",
         "\x81"
         "A",
         -1},  // a lone lead byte at the end sorts first
        {"\x81", "\x81", 0},
        {"\x80", "\x81", -1},
        {"\xFF",
         "\xFE"
         "A",
         1},
        {"\xFF"
         "a",
         "\xFF"
         "A",
         0},  // 0xFF leads nothing: the letter after it folds
        {"\x80"
         "B",
         "\x80"
         "a",
         1},
        {"a\xB0\xA1", "A\xB0\xA2", -1},
        {"\xB0\xA1"
         "b",
         "\xB0\xA1"
         "B",
         0},
        {"\x01", " ", -1},
        // Identical stretches of eight bytes that end inside a double-byte character.
        {"abcdefg\xB0"
         "a",
         "abcdefg\xB0"
         "A",
         1},
        {"abcdefg\xB0",
         "abcdefg\xB0"
         "A",
         -1},
        {"\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1"
         "a",
         "\xB0\xA1\xB0\xA1\xB0\xA1\xB0\xA1"
         "B",
         -1},
        {"x\xB0\xA1\xB0\xA1\xB0\xA1\xB0"
         "a",
         "x\xB0\xA1\xB0\xA1\xB0\xA1\xB0"
         "A",
         1},
        {"ABCDEFGHIJKLMNOPQ", "abcdefghijklmnopq", 0},
        {"abcdefghijklmnop1", "abcdefghijklmnop|", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(CompareLines(c.a, c.b)), c.want) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(Sign(CompareLines(c.b, c.a)), -c.want) << '"' << c.b << "\" vs \"" << c.a << '"';
        EXPECT_EQ(Sign(ReferenceCompare(c.a, c.b)), c.want) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(KeyCompare(c.a, c.b), c.want) << "sort keys of \"" << c.a << "\" and \"" << c.b << '"';
    }
}

TEST(CompareLinesOrder, AgreesWithTheReferenceOnRandomLines) {
    std::mt19937 rng(949);
    for (int round = 0; round < 300000; ++round) {
        const std::string a = RandomLine(rng);
        const std::string b = (round % 4 == 0) ? RandomLine(rng) : Neighbour(a, rng);
        const int want = Sign(ReferenceCompare(a, b));
        const int got = Sign(CompareLines(a, b));
        const int byKeys = KeyCompare(a, b);
        if (got != want || byKeys != want) {
            std::string hexA, hexB;
            char buf[4];
            for (unsigned char c : a) std::snprintf(buf, sizeof buf, "%02X ", c), hexA += buf;
            for (unsigned char c : b) std::snprintf(buf, sizeof buf, "%02X ", c), hexB += buf;
            FAIL() << "CompareLines(" << hexA << ", " << hexB << ") = " << got << ", by sort keys " << byKeys
                   << ", the order says " << want;
        }
    }
}

TEST(CompareLinesOrder, SortingBySortKeysGivesTheSortedLineList) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        // Lines that share long beginnings, so that sixteen bytes of key often tie.
        std::vector<std::string> lines;
        const std::string stem = RandomLine(rng);
        for (int k = 0; k < 60; ++k)
            lines.push_back(rng() % 2 ? Neighbour(stem, rng) : stem + RandomLine(rng));
        std::vector<std::string> keys;
        for (const auto& l : lines) {
            keys.emplace_back();
            AppendSortKey(keys.back(), l);
        }
        std::vector<std::uint32_t> order;
        SortUniqueByKeys(order, lines.size(), [&](std::size_t i) { return std::string_view(keys[i]); });
        std::vector<std::string> got;
        for (auto i : order) got.push_back(lines[i]);
        EXPECT_EQ(got, SortedLineList(lines).Lines()) << "round " << round;
    }
}
