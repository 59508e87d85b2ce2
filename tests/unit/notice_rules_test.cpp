/*
 * Checks the rules that decide whether the notice window opens. A day flag file blocks the notice
 * until its modification time is more than 84600 seconds before a fixed present. Decide weighs
 * forced mode, the fetched description text and that flag in a fixed order. ParseDescription and
 * ComputeWindowSize turn a "flag|page|width|height" line into a page and a window size, alongside
 * BaseAddress, WriteDayFlag and ChooseProxy over registry values. Each case gets its own TempDir
 * and is given kNow, so ages never depend on the wall clock.
 */
#include "notice/notice_rules.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::notice;
using orufax::test::K;
using orufax::test::TempDir;
using orufax::test::WriteBytes;

namespace {

// A fixed present, so that ages are exact whatever the machine does meanwhile.
constexpr std::int64_t kNow = 1'700'000'000;

// Sets access and modification time alike to a whole second, with nanoseconds zero, so a flag's
// age against kNow is exact; a failed ASSERT returns from this helper only, and the calling test
// goes on with the failure recorded.
void SetFileTime(const std::filesystem::path& path, std::int64_t seconds) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Creates an empty flag and backdates it so that its age at kNow is ageSeconds; a negative age
// puts the time in the future.
void MakeFlag(const std::filesystem::path& path, std::int64_t ageSeconds) {
    WriteBytes(path, "");
    SetFileTime(path, kNow - ageSeconds);
}

}  // namespace

// 84600 seconds is 23.5 hours. The rule allows the notice only when the flag is strictly older
// than that, and then deletes the flag. A younger or future-dated flag stays in place and blocks.
TEST(NoticeDayRule, AgeAgainstTwentyThreeAndAHalfHours) {
    struct Case {
        std::int64_t age;
        bool allows;
        bool flagRemains;
    } cases[] = {
        {0, false, true},     {84599, false, true},
        {84600, false, true},                        // at most 84600 keeps the notice away
        {84601, true, false},                        // expired: deleted before the notice shows
        {86400, true, false}, {-3600, false, true},  // a flag from the future is not expired
    };
    for (const auto& c : cases) {
        // A new folder per case, so a flag deleted or kept by one case cannot reach the next.
        TempDir dir;
        auto flag = dir / "notice_chk.ini";
        MakeFlag(flag, c.age);
        EXPECT_EQ(DayRuleAllows(flag, kNow), c.allows) << "age " << c.age;
        EXPECT_EQ(std::filesystem::exists(flag), c.flagRemains) << "age " << c.age;
    }
    // With no flag file at all the rule allows the notice.
    TempDir dir;
    EXPECT_TRUE(DayRuleAllows(dir / "notice_chk.ini", kNow)) << "no flag file";
}

// The fraction of a second is not dropped. A time of kNow - 84601 plus 0.6 s is 84600.4 s old and
// counts as 84600, so it still blocks. Reading tv_sec alone would give 84601 and allow the notice.
TEST(NoticeDayRule, AgeRoundsFileTimeToWholeSeconds) {
    TempDir dir;
    auto flag = dir / "notice_chk.ini";
    WriteBytes(flag, "");
    struct timespec times[2];
    times[0].tv_sec = kNow - 84601;
    times[0].tv_nsec = 600'000'000;  // rounds up to 84600 seconds old
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, flag.c_str(), times, 0), 0);
    EXPECT_EQ(FlagAgeSeconds(flag, kNow), 84600);
    EXPECT_FALSE(DayRuleAllows(flag, kNow));
}

// Decide's order, as these cases fix it. Forced mode shows the notice and never touches the flag.
// Otherwise a blank description ends. The first character must be Y or y with nothing before it,
// and a page field must follow a '|', even if that field is empty. Only then is the day flag
// consulted, so a description that fails earlier leaves even an expired flag in place.
TEST(NoticeDecision, FirstRuleThatApplies) {
    enum Flag { None, Fresh, Expired };
    struct Case {
        const char* name;
        bool forced;
        std::string description;
        Flag flag;
        Decision want;
        bool flagAfter;
    } cases[] = {
        {"forced, failed fetch", true, "", None, Decision::Show, false},
        {"forced beats N", true, "N|notice.html|500|300", None, Decision::Show, false},
        {"forced beats a fresh flag", true, "Y|notice.html|500|300", Fresh, Decision::Show, true},
        {"forced keeps an expired flag", true, "Y|notice.html|500|300", Expired, Decision::Show, true},
        {"empty", false, "", None, Decision::End, false},
        {"only blanks and breaks", false, " \t\r\n", None, Decision::End, false},
        {"Y", false, "Y|notice.html|500|300", None, Decision::Show, false},
        {"lower-case y", false, "y|notice.html|500|300", None, Decision::Show, false},
        {"blank before Y", false, " Y|notice.html|500|300", None, Decision::End, false},
        {"N", false, "N|notice.html|500|300", None, Decision::End, false},
        {"only the first character counts", false, "Yes|notice.html|500|300", None, Decision::Show, false},
        {"other letter", false, "X|notice.html|500|300", None, Decision::End, false},
        {"Y with a fresh flag", false, "Y|notice.html|500|300", Fresh, Decision::End, true},
        {"Y with an expired flag", false, "Y|notice.html|500|300", Expired, Decision::Show, false},
        {"N with an expired flag", false, "N|notice.html|500|300", Expired, Decision::End, true},
        // An empty page field is the notice folder itself; a "Y" alone names nothing.
        {"Y without a page", false, "Y", None, Decision::End, false},
        {"Y without a page, expired flag", false, "Y", Expired, Decision::End, true},
        {"Y with an empty page", false, "Y||500|300", None, Decision::Show, false},
        {"Y with an empty page, expired flag", false, "Y||500|300", Expired, Decision::Show, false},
        {"Y with an empty page, fresh flag", false, "Y||500|300", Fresh, Decision::End, true},
        {"Y, page, no size", false, "Y|notice.html", None, Decision::Show, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto flag = dir / "notice_chk.ini";
        // Fresh is 100 s old and Expired 90000 s, on either side of the 84600 s limit.
        if (c.flag == Fresh) MakeFlag(flag, 100);
        if (c.flag == Expired) MakeFlag(flag, 90000);
        EXPECT_EQ(Decide(c.forced, c.description, flag, kNow), c.want) << c.name;
        // Among these cases, the flag is removed only by a non-forced Show over an expired flag.
        EXPECT_EQ(std::filesystem::exists(flag), c.flagAfter) << c.name;
    }
}

// Only argv[1] decides: any character other than spaces and tabs makes it forced. A blank first
// argument is not forced even when a second follows, and neither is a lone program name.
TEST(NoticeDecision, ForcedModeIsAnyNonBlankFirstArgument) {
    struct Case {
        std::vector<const char*> args;
        bool forced;
    } cases[] = {
        {{"Notice"}, false},     {{"Notice", ""}, false},   {{"Notice", "  \t "}, false},
        {{"Notice", "1"}, true}, {{"Notice", " x "}, true}, {{"Notice", "", "second"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsForcedMode(static_cast<int>(c.args.size()), c.args.data()), c.forced)
            << (c.args.size() > 1 ? c.args[1] : "(none)");
    }
}

// ParseDescription splits on '|'. The second field is the page, with a trailing CR/LF dropped,
// surrounding quotes removed and later fields ignored. Width and height count only together, as
// decimal integers with at most one sign: 0 passes, while -5, 10001 and a 20-digit number do not.
// Any failure gives kDefaultPageWidth/Height with sizeGiven false.
TEST(NoticeDescription, FieldsAndSize) {
    struct Case {
        std::string text;
        std::string page;
        int width, height;
        bool sizeGiven;
    } cases[] = {
        {"Y|notice.html|500|300", "notice.html", 500, 300, true},
        {"Y|notice.html|500|300\r\n", "notice.html", 500, 300, true},
        {"Y|notice.html|500|300\n", "notice.html", 500, 300, true},
        {"Y|notice.html|500|300|extra|fields", "notice.html", 500, 300, true},
        {"Y|\"page with blanks.html\"|640|480", "page with blanks.html", 640, 480, true},
        {"Y|2015/1016.html|10|20", "2015/1016.html", 10, 20, true},
        {"Y|" + K("공지.html") + "|500|300", K("공지.html"), 500, 300, true},
        // Not usable as a size: the designed size instead.
        {"Y|notice.html|500", "notice.html", kDefaultPageWidth, kDefaultPageHeight, false},
        {"Y|notice.html", "notice.html", kDefaultPageWidth, kDefaultPageHeight, false},
        {"Y", "", kDefaultPageWidth, kDefaultPageHeight, false},
        {"Y||500|300", "", 500, 300, true},
        {"", "", kDefaultPageWidth, kDefaultPageHeight, false},
        {"Y|notice.html|wide|300", "notice.html", kDefaultPageWidth, kDefaultPageHeight, false},
        {"Y|notice.html|500|30x", "notice.html", kDefaultPageWidth, kDefaultPageHeight, false},
        {"Y|notice.html|500|", "notice.html", kDefaultPageWidth, kDefaultPageHeight, false},
        {"Y|notice.html|-5|300", "notice.html", kDefaultPageWidth, kDefaultPageHeight, false},
        {"Y|notice.html|500|99999999999999999999", "notice.html", kDefaultPageWidth, kDefaultPageHeight,
         false},
        {"Y|notice.html|10001|300", "notice.html", kDefaultPageWidth, kDefaultPageHeight, false},
        {"Y|notice.html|+500|0", "notice.html", 500, 0, true},
        // One sign at most.
        {"Y|notice.html|--5|300", "notice.html", kDefaultPageWidth, kDefaultPageHeight, false},
        {"Y|notice.html|500|+-3", "notice.html", kDefaultPageWidth, kDefaultPageHeight, false},
    };
    for (const auto& c : cases) {
        NoticeLayout got = ParseDescription(c.text);
        EXPECT_EQ(got.page, c.page) << c.text;
        EXPECT_EQ(got.width, c.width) << c.text;
        EXPECT_EQ(got.height, c.height) << c.text;
        EXPECT_EQ(got.sizeGiven, c.sizeGiven) << c.text;
    }
}

// A 500 by 300 page gives a view 5 wider and 4 taller (505 by 304), and an outer window a further
// 70 taller (374). A default NoticeLayout carries the designed size, which gives a 569 by 409
// view.
TEST(NoticeDescription, WindowSizeFromPageSize) {
    NoticeLayout layout;
    layout.width = 500;
    layout.height = 300;
    WindowSize s = ComputeWindowSize(layout);
    EXPECT_EQ(s.viewWidth, 505);
    EXPECT_EQ(s.viewHeight, 304);
    EXPECT_EQ(s.outerWidth, 505);
    EXPECT_EQ(s.outerHeight, 374);

    WindowSize designed = ComputeWindowSize(NoticeLayout{});
    EXPECT_EQ(designed.viewWidth, 569);
    EXPECT_EQ(designed.viewHeight, 409);
}

TEST(NoticeDescription, BaseAddress) {
    EXPECT_EQ(BaseAddress("127.0.0.1:8080"), "http://127.0.0.1:8080/Download/LumoFAX/Notice/");
    EXPECT_EQ(BaseAddress("down.example"), "http://down.example/Download/LumoFAX/Notice/");
}

// WriteDayFlag leaves an empty file whose time is now. Old content is replaced and a
// 90000-second-old time renewed, so the day rule blocks again. The real clock is used here, hence
// the five-second allowance. It returns false when the folder does not exist.
TEST(NoticeDayFlag, WrittenEmptyAndFreshReplacingAnyFile) {
    TempDir dir;
    auto flag = dir / "notice_chk.ini";
    EXPECT_TRUE(WriteDayFlag(flag));
    EXPECT_EQ(orufax::test::ReadBytes(flag), "");

    WriteBytes(flag, "old content");
    SetFileTime(flag, NowSeconds() - 90000);
    EXPECT_TRUE(WriteDayFlag(flag));
    EXPECT_EQ(orufax::test::ReadBytes(flag), "");
    auto age = FlagAgeSeconds(flag, NowSeconds());
    ASSERT_TRUE(age);
    EXPECT_LE(*age, 5);
    EXPECT_FALSE(DayRuleAllows(flag, NowSeconds()));

    EXPECT_FALSE(WriteDayFlag(dir / "no such folder" / "notice_chk.ini"));
}

// ChooseProxy takes the settings key or nullptr. The result is Direct unless UseProxy is exactly
// the string "Y" and ProxyServer is present. With those two, a port that is missing, not digits,
// 0, 65536 or stored as a DWORD makes it Unusable, keeping the host with port 0.
TEST(NoticeProxy, ChoiceFromSettings) {
    using Kind = ProxyChoice::Kind;
    // S builds a string value; the cases use RegValue::Dword to show that a number in place of a
    // string does not count.
    auto S = RegValue::Str;
    struct Case {
        const char* name;
        std::optional<RegValues> key;
        Kind kind;
        std::string host;
        int port;
    } cases[] = {
        {"no key", std::nullopt, Kind::Direct, "", 0},
        {"empty key", RegValues{}, Kind::Direct, "", 0},
        {"Y",
         RegValues{{"UseProxy", S("Y")},
                   {"ProxyServer", S("127.0.0.1")},
                   {"ProxyPort", S("3128")},
                   {"ProxyUser", S("u")},
                   {"ProxyPwd", S("p")}},
         Kind::Proxy, "127.0.0.1", 3128},
        {"lower-case y",
         RegValues{{"UseProxy", S("y")}, {"ProxyServer", S("127.0.0.1")}, {"ProxyPort", S("3128")}},
         Kind::Direct, "", 0},
        {"Yes", RegValues{{"UseProxy", S("Yes")}, {"ProxyServer", S("127.0.0.1")}, {"ProxyPort", S("3128")}},
         Kind::Direct, "", 0},
        {"blank before Y",
         RegValues{{"UseProxy", S(" Y")}, {"ProxyServer", S("127.0.0.1")}, {"ProxyPort", S("3128")}},
         Kind::Direct, "", 0},
        {"N", RegValues{{"UseProxy", S("N")}, {"ProxyServer", S("127.0.0.1")}, {"ProxyPort", S("3128")}},
         Kind::Direct, "", 0},
        {"UseProxy a number",
         RegValues{
             {"UseProxy", RegValue::Dword(1)}, {"ProxyServer", S("127.0.0.1")}, {"ProxyPort", S("3128")}},
         Kind::Direct, "", 0},
        {"no server", RegValues{{"UseProxy", S("Y")}, {"ProxyPort", S("3128")}}, Kind::Direct, "", 0},
        {"port not a number",
         RegValues{{"UseProxy", S("Y")}, {"ProxyServer", S("127.0.0.1")}, {"ProxyPort", S("31a")}},
         Kind::Unusable, "127.0.0.1", 0},
        {"port missing", RegValues{{"UseProxy", S("Y")}, {"ProxyServer", S("127.0.0.1")}}, Kind::Unusable,
         "127.0.0.1", 0},
        {"port zero", RegValues{{"UseProxy", S("Y")}, {"ProxyServer", S("127.0.0.1")}, {"ProxyPort", S("0")}},
         Kind::Unusable, "127.0.0.1", 0},
        {"port too large",
         RegValues{{"UseProxy", S("Y")}, {"ProxyServer", S("127.0.0.1")}, {"ProxyPort", S("65536")}},
         Kind::Unusable, "127.0.0.1", 0},
        {"port stored as a number",
         RegValues{
             {"UseProxy", S("Y")}, {"ProxyServer", S("127.0.0.1")}, {"ProxyPort", RegValue::Dword(3128)}},
         Kind::Unusable, "127.0.0.1", 0},
    };
    for (const auto& c : cases) {
        // An absent key goes in as a null pointer and gives the same Direct result as an empty
        // key.
        ProxyChoice got = ChooseProxy(c.key ? &*c.key : nullptr);
        EXPECT_EQ(got.kind, c.kind) << c.name;
        EXPECT_EQ(got.host, c.host) << c.name;
        EXPECT_EQ(got.port, c.port) << c.name;
    }
    // Value names in lower case still match; user and password come through on the result.
    RegValues full{{"useproxy", S("Y")},
                   {"proxyserver", S("proxy.local")},
                   {"ProxyPort", S("8080")},
                   {"ProxyUser", S("user")},
                   {"ProxyPwd", S("secret")}};
    ProxyChoice got = ChooseProxy(&full);
    EXPECT_EQ(got.kind, Kind::Proxy) << "value names compare without case, as in the registry";
    EXPECT_EQ(got.user, "user");
    EXPECT_EQ(got.password, "secret");
}
