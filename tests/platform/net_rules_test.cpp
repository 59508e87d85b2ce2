// Pure rules of the network layer: listing lines, request-line bytes, names from servers.
#include <gtest/gtest.h>

#include "platform/ftp_list.h"
#include "platform/net_error.h"
#include "platform/net_safety.h"
#include "tests/support/test_support.h"

namespace orufax::test {
namespace {

using namespace std::chrono;

// Dec 17 with today Dec 16 stays in 2026, and Dec 18 falls back to 2025. In DOS lines, 12:05AM is
// 5 minutes and 12:05PM is 725. A year of 99 means 1999 and 26 means 2026. A link drops " ->
// target", and a DOS name keeps everything after the size.
TEST(FtpListLine, UnixAndDosFormsGiveNameSizeAndDate) {
    // A fixed "today" makes the year of a year-less Unix date predictable.
    const year_month_day today{year{2026}, month{12}, day{16}};
    struct Case {
        const char* line;
        const char* name;
        std::uint64_t size;
        year_month_day date;
        int minutes;  // -1: no time of day
        bool directory;
    } cases[] = {
        {"-rw-r--r--   1 J20000001 lumofax        635 Dec 16 10:36 mbxd8stkt7",
         "mbxd8stkt7",
         635,
         {year{2026}, month{12}, day{16}},
         10 * 60 + 36,
         false},
        // A date after today (plus a day) without a year belongs to last year.
        {"-rw-r--r--   1 J20000001 lumofax        635 Dec 18 10:36 mbxd8stkt7",
         "mbxd8stkt7",
         635,
         {year{2025}, month{12}, day{18}},
         10 * 60 + 36,
         false},
        {"-rw-r--r--   1 J20000001 lumofax        635 Dec 17 23:59 mbxd8stkt7",
         "mbxd8stkt7",
         635,
         {year{2026}, month{12}, day{17}},
         23 * 60 + 59,
         false},
        {"-rw-r--r--   1 owner group 12345678901 Feb 29  2024 big file.csv",
         "big file.csv",
         12345678901ULL,
         {year{2024}, month{2}, day{29}},
         -1,
         false},
        {"drwxr-xr-x   2 owner group       4096 jan  5 09:00 Report",
         "Report",
         4096,
         {year{2026}, month{1}, day{5}},
         9 * 60,
         true},
        {"lrwxrwxrwx   1 owner group          7 Mar  1  2020 link -> target",
         "link",
         7,
         {year{2020}, month{3}, day{1}},
         -1,
         false},
        {"12-16-26  10:36AM                 635 mbxd8stkt7  J20000001",
         "mbxd8stkt7  J20000001",
         635,
         {year{2026}, month{12}, day{16}},
         10 * 60 + 36,
         false},
        {"12-06-26  12:05AM                 1 a", "a", 1, {year{2026}, month{12}, day{6}}, 5, false},
        {"12-06-26  12:05PM                 1 a",
         "a",
         1,
         {year{2026}, month{12}, day{6}},
         12 * 60 + 5,
         false},
        {"01-02-99  01:00PM                 1 a\r", "a", 1, {year{1999}, month{1}, day{2}}, 13 * 60, false},
        {"01-02-2027  01:00PM               1 a", "a", 1, {year{2027}, month{1}, day{2}}, 13 * 60, false},
        {"12-16-26  10:36AM       <DIR>          Sub Folder",
         "Sub Folder",
         0,
         {year{2026}, month{12}, day{16}},
         10 * 60 + 36,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto entry = net::ParseFtpListLine(c.line, today);
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.is_directory, c.directory);
        // Sizes are compared for files and for Unix 'd' lines; a DOS <DIR> line has no size to
        // check.
        if (!c.directory || std::string(c.line)[0] == 'd') {
            ASSERT_TRUE(entry.size.has_value());
            EXPECT_EQ(*entry.size, c.size);
        }
        ASSERT_TRUE(entry.date.has_value());
        EXPECT_EQ(*entry.date, c.date);
        // -1 marks the lines that carry a year where the time would be.
        if (c.minutes < 0)
            EXPECT_FALSE(entry.time_of_day.has_value());
        else
            EXPECT_EQ(entry.time_of_day, minutes(c.minutes));
    }
}

TEST(FtpListLine, OtherLinesKeepOnlyTheRawText) {
    const year_month_day today{year{2026}, month{12}, day{16}};
    // Each line fails on one field: a non-numeric size, an unknown month, Feb 30, hour 25, no
    // name, month 13, 13:36PM or no AM/PM. The last line is bytes the parser does not take.
    for (const char* line :
         {"", "total 12", "mbxd8stkt7", "-rw-r--r-- 1 a b x Dec 16 10:36 n",
          "-rw-r--r-- 1 a b 1 Foo 16 10:36 n", "-rw-r--r-- 1 a b 1 Feb 30 10:36 n",
          "-rw-r--r-- 1 a b 1 Dec 16 25:00 n", "-rw-r--r-- 1 a b 1 Dec 16 10:36", "13-16-26  10:36AM  1 n",
          "12-16-26  13:36PM  1 n", "12-16-26  10:36  1 n", "\xB0\xA1\xB3\xAA 1 2 3"}) {
        SCOPED_TRACE(line);
        auto entry = net::ParseFtpListLine(line, today);
        // The line comes back unchanged in raw, with an empty name and no size or date.
        EXPECT_EQ(entry.raw, line);
        EXPECT_TRUE(entry.name.empty());
        EXPECT_FALSE(entry.size.has_value());
        EXPECT_FALSE(entry.date.has_value());
    }
}

// Control bytes, space, DEL, NUL and '#' become %XX in uppercase. '%', '&', '~' and bytes of 0x80
// and above, such as the UTF-8 Korean text, stay as they are.
TEST(RequestLineBytes, OnlyBytesThatBreakTheLineAreEncoded) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"http://h/login?User=" + K("한글") + "&Password=a%b&c=d",
         "http://h/login?User=" + K("한글") + "&Password=a%b&c=d"},
        {"http://h/x?p=a b", "http://h/x?p=a%20b"},
        {"http://h/x?p=a\r\nHost: evil", "http://h/x?p=a%0D%0AHost:%20evil"},
        {"http://h/x?p=a\tb\x7f", "http://h/x?p=a%09b%7F"},
        {std::string("http://h/x?p=a\0b", 16), "http://h/x?p=a%00b"},
        {"http://h/x?p=pw#1", "http://h/x?p=pw%231"},
        {"http://h/x?p=\xff\x80~", "http://h/x?p=\xff\x80~"},
    };
    // Printable makes control bytes readable in the failure message.
    for (const auto& c : cases) EXPECT_EQ(net::EncodeRequestLineBytes(c.in), c.out) << net::Printable(c.in);
}

TEST(ServerNames, PathSeparatorsDotDotAndControlsAreRefused) {
    struct Case {
        std::string name;
        bool safe;
    } cases[] = {
        {"20000001", true},
        {"mbxd8stkt7", true},
        {K("한글상회"), true},
        {"a.b.c", true},
        {"", true},
        {"../20000001", false},
        {"..", false},
        {"a..b", false},
        {"a/b", false},
        {"/etc/passwd", false},
        {"a\\b", false},
        {"2000\r\n0001", false},
        {"2000\t0001", false},
        {std::string("2000\0", 5), false},
        {"2000\x7f", false},
    };
    // The empty name counts as safe. ".." is refused anywhere in a name, as in "a..b", while
    // single dots pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(net::Printable(c.name));
        EXPECT_EQ(net::IsSafeLocalName(c.name), c.safe);
        if (c.safe) {
            EXPECT_NO_THROW(net::RequireSafeLocalName(c.name, "job number"));
        } else {
            try {
                net::RequireSafeLocalName(c.name, "job number");
                ADD_FAILURE();
            } catch (const net::NetError& e) {
                EXPECT_EQ(e.kind(), net::NetErrorKind::BadRequest);
                // The message has to carry the label the caller gave.
                EXPECT_NE(std::string(e.what()).find("job number"), std::string::npos);
            }
        }
    }
}

TEST(MultipartHeaderValue, QuotesAndLineBreaksCannotLeaveTheParameter) {
    EXPECT_EQ(net::MultipartHeaderValue(K("C:\\문자\\sms.txt")), K("C:\\문자\\sms.txt"));
    // The quote, CR and LF become %22, %0D and %0A, while the colon and space stay.
    EXPECT_EQ(net::MultipartHeaderValue("a\"b\r\nX: 1"), "a%22b%0D%0AX: 1");
    // NUL and 0x1F are encoded as uppercase hex.
    EXPECT_EQ(net::MultipartHeaderValue(std::string("a\0\x1f", 3)), "a%00%1F");
}

}  // namespace
}  // namespace orufax::test
