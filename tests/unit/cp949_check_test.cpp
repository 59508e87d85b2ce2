// FindInvalidCp949 on long mixed lines, where it works on whole blocks of bytes at once:
// the offset it gives against a character-by-character walk that asks iconv about every
// double-byte pair, for valid Korean text and for text spoiled at one spot.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "client/convert/cp949_text.h"
#include "client/core/codec.h"
#include "client/core/textrules.h"
#include "tests/unit/convert_fixtures.h"

using namespace orufax;
using namespace orufax::convert;
using orufax::test::K;

namespace {

// The first character start whose character is not CP949: a byte of 0x80 or more there
// must form, with the byte after it, one character.
std::size_t ReferenceFindInvalid(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 >= s.size() || !IsValidCp949(s.substr(i, 2))) return i;
        i += 2;
    }
    return npos;
}

// Korean text as documents hold it: Hangul syllables, box-drawing and other symbols,
// extended-Hangul pairs whose trail byte is an ASCII letter, ASCII runs of every length.
std::string RandomText(std::mt19937& rng) {
    std::string s;
    const std::size_t target = rng() % 120;
    while (s.size() < target) {
        switch (rng() % 7) {
            case 0:
            case 1:  // a Hangul syllable
                s.push_back(static_cast<char>(0xB0 + rng() % 0x19));
                s.push_back(static_cast<char>(0xA1 + rng() % 0x5E));
                break;
            case 2:  // a symbol of rows A1..AC, e.g. the table bar A6 A2
                s.push_back(static_cast<char>(0xA1 + rng() % 0x0C));
                s.push_back(static_cast<char>(0xA1 + rng() % 0x40));
                break;
            case 3:  // an extended syllable with a letter as trail byte
                s.push_back(static_cast<char>(0x81 + rng() % 0x20));
                s.push_back(static_cast<char>((rng() % 2 ? 'A' : 'a') + rng() % 26));
                break;
            default: {
                const std::size_t run = rng() % 20;
                for (std::size_t k = 0; k < run; ++k) s.push_back(static_cast<char>(0x20 + rng() % 0x5F));
            }
        }
    }
    return s;
}

}  // namespace

TEST(Cp949Check, LongTextAgreesWithACharacterWalk) {
    std::mt19937 rng(949);
    for (int round = 0; round < 4000; ++round) {
        std::string s = RandomText(rng);
        if (round % 2 && !s.empty()) {
            // One byte spoiled: a lone high byte, a bad trail, a cut lead at the end.
            switch (rng() % 3) {
                case 0:
                    s[rng() % s.size()] = static_cast<char>(0x80 + rng() % 0x80);
                    break;
                case 1:
                    s[rng() % s.size()] = static_cast<char>(rng() % 0x41);
                    break;
                default:
                    s.push_back(static_cast<char>(0xB0 + rng() % 0x19));
                    break;
            }
        }
        ASSERT_EQ(FindInvalidCp949(s), ReferenceFindInvalid(s))
            << "round " << round << ", length " << s.size();
    }
}

TEST(Cp949Check, ChosenCases) {
    const std::string hangul = K("가나다라마바사아자차카타파하");  // 28 bytes
    struct Case {
        std::string text;
        std::size_t want;
    } cases[] = {
        {std::string(40, 'a'), npos},
        {hangul + hangul, npos},
        {"a" + hangul + "b" + hangul, npos},                          // the blocks start on trail bytes
        {std::string(15, 'a') + hangul + "zzzzzzzzzzzzzzzzz", npos},  // a lead at a block's last byte
        {std::string(15, 'a') +
             "\xB0"
             "\x20" +
             std::string(20, 'b'),
         15},                                                  // its trail is no trail
        {hangul + "\xA6\xA2" + hangul, npos},                  // the table bar
        {hangul + "\xA6\xE4" + hangul, npos},                  // the last table line character
        {hangul + "\xA6\xE5" + hangul, 28},                    // just past it: not a character
        {hangul + "\xA3\xFE\xA1\xA1\xA4\xA1" + hangul, npos},  // full rows
        {hangul + "\xA2\xE8" + hangul, 28},                    // a gap in another symbol row
        {hangul + "\x80" + hangul, 28},
        {hangul + "\xFF" + hangul, 28},
        {"\x81"
         "A" +
             hangul + hangul,
         npos},  // an ASCII letter as trail byte
        {std::string(30, ' ') + "\xC9\xA1" + std::string(30, ' '),
         ReferenceFindInvalid(std::string(30, ' ') + "\xC9\xA1")},
        {hangul + hangul + "\xB0", 56},  // a lead cut off by the end
    };
    for (const auto& c : cases) EXPECT_EQ(FindInvalidCp949(c.text), c.want) << DisplayText(c.text);
}
