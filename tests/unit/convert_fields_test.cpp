// The fields of a fixed-column record as the association form writes them: trimmed, and
// read and written as amounts, sixteen bytes at a time, against the plain rules (TrimView;
// ParseAmount, then FormatAmount) and the design's literal amounts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "client/convert/field_writer.h"
#include "client/convert/submission_format.h"
#include "client/core/textrules.h"

using namespace orufax;
using namespace orufax::convert;

namespace {

// What the output holds for bytes [from, to) of `record` read as an amount; "no amount"
// when they hold none.
std::string Amount(const RecordFields& fields, std::size_t from, std::size_t to) {
    char out[64 + RecordFields::kSlack];
    const char* end = fields.WriteAmount(out, from, to);
    return end ? std::string(out, static_cast<std::size_t>(end - out)) : "no amount";
}

std::string PlainAmount(std::string_view bytes) {
    const auto v = ParseAmount(TrimView(bytes));
    return v ? FormatAmount(*v) : "no amount";
}

std::string Text(const RecordFields& fields, std::size_t from, std::size_t to) {
    char out[256 + RecordFields::kSlack];
    const char* end = fields.WriteText(out, from, to);
    return std::string(out, static_cast<std::size_t>(end - out));
}

// The part of [from, to) that a record of `size` bytes holds.
std::string_view Cut(std::string_view record, std::size_t from, std::size_t to) {
    if (from >= record.size()) return {};
    return record.substr(from, std::min(to, record.size()) - from);
}

}  // namespace

TEST(RecordFields, AmountsAsTheDesignWritesThem) {
    struct Case {
        const char* field;
        const char* want;
    } cases[] = {
        {" 1234567  ", "1,234,567"},
        {"     -5000", "-5,000"},
        {"         0", "0"},
        {"        -0", "0"},
        {"      +000", "0"},
        {"0000001000", "1,000"},
        {"2147483647", "2,147,483,647"},
        {"-2147483648", "-2,147,483,648"},
        {"2147483648", "no amount"},
        {"-2147483649", "no amount"},
        {"  00000000000000012", "12"},
        {"          ", "no amount"},
        {"    -     ", "no amount"},
        {"   1 2    ", "no amount"},
        {"   1.5    ", "no amount"},
        {"  1,000   ", "no amount"},
        {"\t 42 \x01", "42"},
        {"--1", "no amount"},
        {"12345678901", "no amount"},
    };
    for (const auto& c : cases) {
        const std::string record = std::string("D1") + c.field + "trailing bytes";
        RecordFields fields;
        fields.Load(record);
        EXPECT_EQ(Amount(fields, 2, 2 + std::string_view(c.field).size()), c.want) << '"' << c.field << '"';
    }
}

// Every field range of many random records, at every place in the record, with every kind
// of byte around the values (blanks 1..32, zeros, signs, digits, Korean bytes, the end of
// the record within the range).
TEST(RecordFields, AgreeWithThePlainRules) {
    std::mt19937 rng(2015);
    const std::string_view alphabet[] = {" ",        " ",        " ", "0",  "0",    "1",    "9",
                                         "5",        "-",        "+", "\t", "\x01", "\x20", "!",
                                         "\xB0\xA1", "\xC8\xAB", "A", ".",  ",",    "\x00"};
    for (int round = 0; round < 400; ++round) {
        std::string record;
        const std::size_t size = rng() % 140;
        while (record.size() < size) {
            const std::string_view piece = alphabet[rng() % std::size(alphabet)];
            // Runs of spaces and of digits, as fixed columns hold them.
            const std::size_t run = rng() % 4 == 0 ? 1 + rng() % 20 : 1;
            for (std::size_t k = 0; k < run; ++k) record.append(piece);
        }
        RecordFields fields;
        fields.Load(record);
        for (std::size_t from = 0; from < record.size() + 3; from += 1 + rng() % 3) {
            for (std::size_t length :
                 {std::size_t(1), std::size_t(5), std::size_t(10), std::size_t(13), std::size_t(16),
                  std::size_t(17), std::size_t(50), std::size_t(64), std::size_t(65), std::size_t(90)}) {
                const std::size_t to = from + length;
                const std::string_view plain = Cut(record, from, to);
                ASSERT_EQ(std::string(fields.Trimmed(from, to)), std::string(TrimView(plain)))
                    << "round " << round << " [" << from << ", " << to << ")";
                ASSERT_EQ(Text(fields, from, to), std::string(TrimView(plain)));
                ASSERT_EQ(Amount(fields, from, to), PlainAmount(plain))
                    << "round " << round << " [" << from << ", " << to << ") \"" << plain << '"';
            }
        }
    }
    // Amounts near the limits and with long runs of zeros, in fields of every length.
    for (int round = 0; round < 3000; ++round) {
        std::string value = (rng() % 3 == 0) ? "-" : (rng() % 5 == 0 ? "+" : "");
        value += std::string(rng() % 6, '0');
        const std::string_view limits[] = {"2147483647", "2147483648", "2147483649",
                                           "2147483646", "999999999",  "1000000000",
                                           "0",          "4294967296", "21474836470"};
        value += rng() % 2 ? std::string(limits[rng() % std::size(limits)]) : std::to_string(rng() % 100000);
        const std::size_t pad = rng() % 6;
        const std::string field = std::string(pad, ' ') + value + std::string(rng() % 3, ' ');
        RecordFields fields;
        fields.Load("T1" + field);
        ASSERT_EQ(Amount(fields, 2, 2 + field.size()), PlainAmount(field)) << '"' << field << '"';
    }
}
