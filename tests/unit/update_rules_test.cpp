// The update's rules without a window: the server's version file, the caption's number,
// the offer, and the replacement check on real files in a temporary folder.
#include "client/update/update_rules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/update/replacement.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::update;
using orufax::test::ReadBytes;
using orufax::test::TempDir;
using orufax::test::WriteBytes;

namespace {

struct VersionCase {
    const char* name;
    std::string body;
    std::optional<std::int32_t> number;
};

TEST(UpdateRules, VersionFile) {
    const std::vector<VersionCase> cases = {
        {"plain", "2015101602", 2015101602},
        {"line break after", "2015101602\r\n", 2015101602},
        {"blanks and line breaks around", "  \t2015101602 \r\n\r\n", 2015101602},
        {"a CR LF pair inside is removed", "2015\r\n101602", 2015101602},
        {"a lone LF inside is not", "2015\n101602", std::nullopt},
        {"a lone CR inside is not", "2015\r101602", std::nullopt},
        {"a blank inside", "20151016 02", std::nullopt},
        {"highest usable", "2147483647", 2147483647},
        {"one above", "2147483648", std::nullopt},
        {"far above", "99999999999999999999", std::nullopt},
        {"negative", "-5\r\n", -5},
        {"lowest", "-2147483648", -2147483647 - 1},
        {"below the lowest", "-2147483649", std::nullopt},
        {"empty", "", std::nullopt},
        {"only a line break", "\r\n", std::nullopt},
        {"a sign alone", "-", std::nullopt},
        {"HTML error page", "<html><body><h1>404 Not Found</h1></body></html>\r\n", std::nullopt},
        {"hexadecimal", "$7FFFFFFF", std::nullopt},
        {"C hexadecimal", "0x10", std::nullopt},
        {"a decimal point", "2015101602.0", std::nullopt},
        {"two lines run together, out of range", "2015101602\r\n2015101603", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseVersionFile(c.body), c.number) << c.name;
}

TEST(UpdateRules, CaptionNumberAndOffer) {
    EXPECT_EQ(VersionFromCaption("OruFax 2015.10.16.01"), 2015101601);
    EXPECT_EQ(VersionFromCaption("OruFax"), std::nullopt);
    EXPECT_EQ(VersionFromCaption("OruFax 2147.48.36.48"), std::nullopt);

    EXPECT_TRUE(ShouldOffer(2015101601, 2015101602));
    EXPECT_FALSE(ShouldOffer(2015101601, 2015101601));
    EXPECT_FALSE(ShouldOffer(2015101601, 2015101600));
    EXPECT_FALSE(ShouldOffer(2015101601, -5));
    EXPECT_TRUE(ShouldOffer(2015101601, 2147483647));
}

TEST(UpdateRules, ReplacementDecision) {
    struct Case {
        const char* running;
        bool temporaryExists;
        Replacement expected;
    } cases[] = {
        {"OruFax_temp", false, Replacement::InstallSelf},
        {"OruFax_temp", true, Replacement::InstallSelf},
        {"ORUFAX_TEMP", true, Replacement::InstallSelf},
        {"orufax_Temp", true, Replacement::InstallSelf},
        {"OruFax", true, Replacement::RemoveTemporary},
        {"OruFax", false, Replacement::Nothing},
        {"OruFax_temp2", true, Replacement::RemoveTemporary},
        {"OruFax_temp.exe", false, Replacement::Nothing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideReplacement(c.running, c.temporaryExists), c.expected)
            << c.running << " " << c.temporaryExists;
    EXPECT_EQ(RegularProgramName(), "OruFax");
    EXPECT_EQ(TemporaryProgramName(), "OruFax_temp");
}

// What the replacement check did, in order.
struct Recorder {
    std::vector<std::string> calls;
    ReplacementHost Host(const std::filesystem::path& running, const std::filesystem::path& dir) {
        ReplacementHost host;
        host.runningProgram = running;
        host.currentDir = dir;
        host.wait = [this](std::chrono::milliseconds ms) {
            calls.push_back("wait " + std::to_string(ms.count()));
        };
        host.start = [this](const std::filesystem::path& program, const std::filesystem::path& folder) {
            calls.push_back("start " + program.string() + " in " + folder.string());
            return std::string();
        };
        host.requestEnd = [this] { calls.push_back("end"); };
        return host;
    }
};

unsigned Mode(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void WriteProgram(const std::filesystem::path& p, const std::string& bytes) {
    WriteBytes(p, bytes);
    std::filesystem::permissions(p, std::filesystem::perms(0755));
}

TEST(ReplacementCheck, UnderTheTemporaryNameInstallsItselfStartsTheRegularProgramAndEnds) {
    TempDir dir;
    WriteProgram(dir / "OruFax", "old program");
    WriteProgram(dir / "OruFax_temp", "new program");
    Recorder r;
    RunReplacementCheck(r.Host(dir / "OruFax_temp", dir.path()));
    EXPECT_EQ(r.calls,
              (std::vector<std::string>{
                  "wait 3000", "start " + (dir / "OruFax").string() + " in " + dir.path().string(), "end"}));
    EXPECT_EQ(ReadBytes(dir / "OruFax"), "new program");
    EXPECT_EQ(Mode(dir / "OruFax"), 0755u) << "the copy keeps the execute bit";
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"OruFax", "OruFax_temp"}))
        << "no temporary copy left";
}

TEST(ReplacementCheck, TheRunningFileIsMatchedInLowerCaseButTheNamesAreTheCurrentDirectorys) {
    TempDir dir;
    WriteProgram(dir / "OruFax_temp", "new program");
    Recorder r;
    // Started from elsewhere under the temporary name in capitals: the files of the current
    // directory are used, not the running file's folder.
    RunReplacementCheck(r.Host("/elsewhere/ORUFAX_TEMP", dir.path()));
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(ReadBytes(dir / "OruFax"), "new program");
}

TEST(ReplacementCheck, ARegularProgramThatCannotBeRemovedStaysAndIsStartedAgain) {
    TempDir dir;
    // A folder under the regular name cannot be removed as a file (it is not empty).
    std::filesystem::create_directories(dir / "OruFax" / "busy");
    WriteProgram(dir / "OruFax_temp", "new program");
    Recorder r;
    RunReplacementCheck(r.Host(dir / "OruFax_temp", dir.path()));
    EXPECT_EQ(r.calls,
              (std::vector<std::string>{
                  "wait 3000", "start " + (dir / "OruFax").string() + " in " + dir.path().string(), "end"}));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "OruFax" / "busy"));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"OruFax", "OruFax_temp"}));
}

TEST(ReplacementCheck, UnderTheRegularNameRemovesTheTemporaryFileAfterTheWait) {
    TempDir dir;
    WriteProgram(dir / "OruFax", "program");
    WriteProgram(dir / "OruFax_temp", "new program");
    Recorder r;
    RunReplacementCheck(r.Host(dir / "OruFax", dir.path()));
    EXPECT_EQ(r.calls, std::vector<std::string>{"wait 3000"});
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"OruFax"});
    EXPECT_EQ(ReadBytes(dir / "OruFax"), "program");

    Recorder again;
    RunReplacementCheck(again.Host(dir / "OruFax", dir.path()));
    EXPECT_TRUE(again.calls.empty()) << "no temporary file: no wait";
}

TEST(ReplacementCheck, TheCopyNeverReplacesAnExistingFile) {
    TempDir dir;
    WriteProgram(dir / "from", "new");
    WriteBytes(dir / "to", "old");
    EXPECT_NE(CopyProgramNoReplace(dir / "from", dir / "to"), "");
    EXPECT_EQ(ReadBytes(dir / "to"), "old");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"from", "to"}));

    const std::string missing = CopyProgramNoReplace(dir / "nothing", dir / "copy");
    EXPECT_NE(missing.find((dir / "nothing").string()), std::string::npos) << missing;
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"from", "to"}));

    std::filesystem::permissions(dir / "from", std::filesystem::perms(0750));
    EXPECT_EQ(CopyProgramNoReplace(dir / "from", dir / "copy"), "");
    EXPECT_EQ(ReadBytes(dir / "copy"), "new");
    EXPECT_EQ(Mode(dir / "copy"), 0750u);
}

}  // namespace
