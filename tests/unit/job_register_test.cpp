/*
 * Checks the job register: a submission name's send time, type code and line, the register's path,
 * and how lines turn to text and back. Adding is expected to refuse fields that could not be read
 * back, keep lines sorted by key, and drop lines equal apart from letter case. A register in
 * another order or with other line ends is expected to be rewritten whole, with CRLF ends.
 */
#include "client/core/job_register.h"

#include <gtest/gtest.h>

#include "client/core/working_folder.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::test;

// After the underscore, digits read as yymmddhhmmss without seconds: 070105143012 gives
// 2007/01/05_14:30, and fewer digits leave fields empty. The register is named by the last part of
// the second argument, in capitals.
TEST(JobRegister, SendTimeAndPath) {
    EXPECT_EQ(SubmissionSendTime("JS_070105143012.csv"), "2007/01/05_14:30");
    EXPECT_EQ(SubmissionSendTime("/tmp/Temp/WP_070105143012.csv"), "2007/01/05_14:30");
    EXPECT_EQ(SubmissionSendTime("NO_0701.csv"), "2007/01/_:");
    EXPECT_EQ(RegisterPath("/w", "kr/abc"), std::filesystem::path("/w/Report/RPT_ABC.ini"));
    EXPECT_EQ(RegisterPath("/w", "KR/kr/x"), std::filesystem::path("/w/Report/RPT_X.ini"));
}

TEST(JobRegister, LinesOfTheThreeKinds) {
    EXPECT_EQ(SubmissionLine("/w/Temp/WP_070105143012.csv", 3).ToText(),
              "WP_070105143012.csv,2007/01/05_14:30,3,0,0,,WP");
    RegisterLine resend;
    resend.JobKey = "12345678";
    resend.SendTime = "2026/12/16_10:05";
    resend.Total = "2";
    resend.Succeeded = resend.Failed = "0";
    resend.Origin = "87654321";
    resend.hasTypeCode = false;
    // Without a type code the text stops after the origin, at six fields; Parse reads six fields
    // back as having none.
    EXPECT_EQ(resend.ToText(), "12345678,2026/12/16_10:05,2,0,0,87654321");
    auto back = RegisterLine::Parse(resend.ToText());
    EXPECT_FALSE(back.hasTypeCode);
    EXPECT_EQ(back.Origin, "87654321");
    auto sub = RegisterLine::Parse("WP_1.csv,2007/01/05_14:30,3,0,0,,WP");
    // Seven fields with an empty sixth give an empty origin and a type code.
    EXPECT_TRUE(sub.hasTypeCode);
    EXPECT_EQ(sub.Origin, "");
    EXPECT_EQ(sub.TypeCode, "WP");
}

TEST(JobRegister, FieldsThatCouldNotBeReadBackAreRefused) {
    // Each name holds a space, comma, quote or tab; the add throws and the register file is not
    // even created.
    for (std::string bad : {"a b.csv", "a,b.csv", "a\"b.csv", "a\tb"}) {
        TempDir dir;
        auto path = dir / "Report" / "RPT_X.ini";
        EXPECT_THROW(AddRegisterLine(path, SubmissionLine(bad, 1)), RegisterError) << bad;
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written for " << bad;
    }
}

TEST(JobRegister, AddKeepsTheFileSortedAndFreeOfDuplicates) {
    TempDir dir;
    auto path = dir / "Report" / "RPT_X.ini";
    AddRegisterLine(path, SubmissionLine("WP_070105143012.csv", 3));
    AddRegisterLines(path,
                     {SubmissionLine("JH_070105143013.csv", 1), SubmissionLine("CH_070105143014.csv", 2)});
    EXPECT_EQ(ReadBytes(path),
              "CH_070105143014.csv,2007/01/05_14:30,2,0,0,,CH\r\n"
              "JH_070105143013.csv,2007/01/05_14:30,1,0,0,,JH\r\n"
              "WP_070105143012.csv,2007/01/05_14:30,3,0,0,,WP\r\n");
    std::string before = ReadBytes(path);
    AddRegisterLine(path, SubmissionLine("wp_070105143012.CSV", 3));  // equal apart from case
    EXPECT_EQ(ReadBytes(path), before);
    AddRegisterLine(path, SubmissionLine("WP_070105143012.csv", 4));  // another count: another line
    // The added line is 48 bytes: 19 for the name, 16 for the time, 9 for counts and commas, 2 for
    // WP and 2 for CRLF.
    EXPECT_EQ(ReadBytes(path).size(), before.size() + 48);
}

TEST(JobRegister, ARegisterInAnotherOrderIsSortedWhole) {
    TempDir dir;
    auto path = dir / "Report" / "RPT_X.ini";
    // An older version's register: its own order, a duplicate in another case, LF ends.
    WriteBytes(path,
               "WP_2.csv,a,1,0,0,,WP\nCH_1.csv,a,1,0,0,,CH\nwp_2.CSV,A,1,0,0,,wp\n12345678,b,2,1,1,,JS\n");
    // The digit key 12345678 sorts before the letters, the LF ends become CRLF, and of the two
    // WP_2 lines only the upper-case one stays.
    AddRegisterLine(path, SubmissionLine("JH_1.csv", 1));
    EXPECT_EQ(ReadBytes(path),
              "12345678,b,2,1,1,,JS\r\nCH_1.csv,a,1,0,0,,CH\r\nJH_1.csv,201//"
              "_:,1,0,0,,JH\r\nWP_2.csv,a,1,0,0,,WP\r\n");
    // Several new lines at once, some equal to present ones or to each other.
    AddRegisterLines(path, {SubmissionLine("ZZ_1.csv", 1), SubmissionLine("AA_1.csv", 2),
                            SubmissionLine("aa_1.CSV", 2), RegisterLine::Parse("ch_1.csv,A,1,0,0,,ch")});
    // aa_1.CSV repeats AA_1.csv within the batch and the parsed ch_1 line matches the present CH_1
    // line, so only AA and ZZ are added.
    EXPECT_EQ(ReadBytes(path),
              "12345678,b,2,1,1,,JS\r\nAA_1.csv,201//_:,2,0,0,,AA\r\nCH_1.csv,a,1,0,0,,CH\r\nJH_1.csv,201//"
              "_:,1,0,0,,JH\r\n"
              "WP_2.csv,a,1,0,0,,WP\r\nZZ_1.csv,201//_:,1,0,0,,ZZ\r\n");
}

TEST(JobRegister, ASortedRegisterWithOtherLineEndsIsRewrittenWithCrLf) {
    TempDir dir;
    auto path = dir / "Report" / "RPT_X.ini";
    WriteBytes(path, "AA_1.csv,a,1,0,0,,AA\nCH_1.csv,a,1,0,0,,CH\rWP_2.csv,a,1,0,0,,WP");
    AddRegisterLine(path, RegisterLine::Parse("BB_1.csv,a,1,0,0,,BB"));
    EXPECT_EQ(
        ReadBytes(path),
        "AA_1.csv,a,1,0,0,,AA\r\nBB_1.csv,a,1,0,0,,BB\r\nCH_1.csv,a,1,0,0,,CH\r\nWP_2.csv,a,1,0,0,,WP\r\n");
    // The same register, now in this program's form, takes a line at each end.
    AddRegisterLines(
        path, {RegisterLine::Parse("00000001,a,1,1,0,,WP"), RegisterLine::Parse("ZZ_1.csv,a,1,0,0,,ZZ")});
    // 00000001 sorts first and ZZ last, so the already sorted register takes a line at each end.
    EXPECT_EQ(
        ReadBytes(path),
        "00000001,a,1,1,0,,WP\r\nAA_1.csv,a,1,0,0,,AA\r\nBB_1.csv,a,1,0,0,,BB\r\nCH_1.csv,a,1,0,0,,CH\r\n"
        "WP_2.csv,a,1,0,0,,WP\r\nZZ_1.csv,a,1,0,0,,ZZ\r\n");
}
