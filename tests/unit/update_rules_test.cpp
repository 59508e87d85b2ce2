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

// A number of nullopt marks a body that must be refused.
struct VersionCase {
    const char* name;
    std::string body;
    std::optional<std::int32_t> number;
};

// Blanks and line breaks are trimmed at both ends and CR LF pairs inside are removed. What remains
// must be a signed decimal that fits 32 bits. A lone CR or LF inside is kept, which makes the body
// invalid.
TEST(UpdateRules, VersionFile) {
    // In the last case removing the inner CR LF joins 20 digits, so the number is refused for its
    // range and not for the break.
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
    // The case name is printed so the failing body can be found.
    for (const auto& c : cases) EXPECT_EQ(ParseVersionFile(c.body), c.number) << c.name;
}

TEST(UpdateRules, CaptionNumberAndOffer) {
    // The four dot-separated groups after the name are read as one number, so "2015.10.16.01"
    // gives 2015101601.
    EXPECT_EQ(VersionFromCaption("OruFax 2015.10.16.01"), 2015101601);
    EXPECT_EQ(VersionFromCaption("OruFax"), std::nullopt);
    // "2147.48.36.48" would be 2147483648, one above INT32_MAX, so there is no number.
    EXPECT_EQ(VersionFromCaption("OruFax 2147.48.36.48"), std::nullopt);

    // An offer needs the server's number to be strictly greater than the running one. Equal, lower
    // and negative numbers give none, and INT32_MAX is still offered.
    EXPECT_TRUE(ShouldOffer(2015101601, 2015101602));
    EXPECT_FALSE(ShouldOffer(2015101601, 2015101601));
    EXPECT_FALSE(ShouldOffer(2015101601, 2015101600));
    EXPECT_FALSE(ShouldOffer(2015101601, -5));
    EXPECT_TRUE(ShouldOffer(2015101601, 2147483647));
}

// The signed manifest's form, as the README gives it; what does not hold it exactly is no
// manifest, so no offer.
TEST(UpdateRules, Manifest) {
    // 64 hex digits with both letter cases. Bytes are read in order, so index 9 is 0x99 and index
    // 31 comes from the upper-case "FF".
    const std::string hash = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
    // Builds the four lines in the required order, each ended by eol.
    auto text = [&](std::string version, std::string size, std::string sha, std::string eol = "\r\n") {
        return "OruFaxUpdateManifest=1" + eol + "Version=" + version + eol + "InstallerSize=" + size + eol +
               "InstallerSHA256=" + sha + eol;
    };
    const auto good = ParseManifest(text("2015101602", "1234567", hash));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->version, 2015101602);
    EXPECT_EQ(good->installerSize, 1234567u);
    EXPECT_EQ(good->installerSha256[0], 0x00);
    EXPECT_EQ(good->installerSha256[9], 0x99);
    EXPECT_EQ(good->installerSha256[31], 0xff);
    // LF line ends give the same manifest as CR LF.
    EXPECT_EQ(ParseManifest(text("2015101602", "1234567", hash, "\n")), good) << "LF line ends";

    // The format line is 22 bytes. substr(24) drops it together with its CR LF, and substr(22)
    // keeps the rest from that CR LF on so another format line can be put in front.
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"empty", ""},
        {"no format line", text("2015101602", "1", hash).substr(24)},
        {"another format", "OruFaxUpdateManifest=2" + text("2015101602", "1", hash).substr(22)},
        {"last line without its end",
         text("2015101602", "1", hash).substr(0, text("2015101602", "1", hash).size() - 2)},
        {"a fifth line", text("2015101602", "1", hash) + "Extra=1\r\n"},
        {"lines in another order",
         "OruFaxUpdateManifest=1\r\nInstallerSize=1\r\nVersion=2015101602\r\nInstallerSHA256=" + hash +
             "\r\n"},
        {"a version that is no number", text("2015.10.16.02", "1", hash)},
        {"a version above 32 bits", text("2147483648", "1", hash)},
        {"version zero", text("0", "1", hash)},
        {"a signed version", text("+2015101602", "1", hash)},
        {"a blank around the version", text(" 2015101602", "1", hash)},
        {"size zero", text("2015101602", "0", hash)},
        {"size above the limit", text("2015101602", std::to_string(kMaxInstallerSize + 1), hash)},
        {"size far above", text("2015101602", "99999999999999999999", hash)},
        {"a short hash", text("2015101602", "1", hash.substr(2))},
        {"a hash with a letter that is no hex digit", text("2015101602", "1", "g" + hash.substr(1))},
    };
    // Every body breaks exactly one rule, so each refusal shows that this rule alone is checked.
    for (const auto& [name, body] : bad) EXPECT_EQ(ParseManifest(body), std::nullopt) << name;
    // The size limit is inclusive.
    EXPECT_TRUE(ParseManifest(text("2015101602", std::to_string(kMaxInstallerSize), hash)));
}

// An offer needs the manifest's version to equal the version file's number, and that number must
// be above the running version.
TEST(UpdateRules, OfferOnlyTheReleaseBothFilesName) {
    UpdateManifest m;
    m.version = 2015101602;
    EXPECT_TRUE(ShouldOfferRelease(2015101601, 2015101602, m));
    EXPECT_FALSE(ShouldOfferRelease(2015101601, 2015101603, m)) << "a manifest for another version";
    EXPECT_FALSE(ShouldOfferRelease(2015101602, 2015101602, m)) << "the running version";
    m.version = 2015101600;
    EXPECT_FALSE(ShouldOfferRelease(2015101601, 2015101600, m)) << "an old release replayed";
}

// The running name must equal the temporary name apart from letter case; a suffix such as "2" or
// ".exe" does not match. Under the temporary name the result is always InstallSelf. Under any
// other name it is RemoveTemporary when the temporary file exists and Nothing when it does not.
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
    // Both names carry no extension.
    EXPECT_EQ(RegularProgramName(), "OruFax");
    EXPECT_EQ(TemporaryProgramName(), "OruFax_temp");
}

// What the replacement check did, in order.
struct Recorder {
    // Each callback adds one entry, so the tests see the order of calls and the exact delay.
    std::vector<std::string> calls;
    // The host holds the paths as given. Its callbacks only record, and start returns an empty
    // string.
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

// The mask keeps the permission bits together with setuid, setgid and sticky. A failing stat is
// reported under the path.
unsigned Mode(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The names are sorted so comparisons do not depend on the order the directory lists them in.
std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Mode 0755 lets the tests check that an installed copy keeps the execute bits.
void WriteProgram(const std::filesystem::path& p, const std::string& bytes) {
    WriteBytes(p, bytes);
    std::filesystem::permissions(p, std::filesystem::perms(0755));
}

// Under the temporary name the order is: wait 3000 ms, install, start the regular program in the
// current directory, then ask to end. The temporary file that runs is not removed.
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
    // The regular file did not exist before, and the install creates it in the current directory.
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(ReadBytes(dir / "OruFax"), "new program");
}

// The install fails on a non-empty folder under the regular name. The regular name is still
// started and the end still requested, and no temporary copy is left.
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

// Under the regular name, a temporary file is removed after the wait, and nothing is started or
// ended.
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
    // The wait happens only when a temporary file exists.
    EXPECT_TRUE(again.calls.empty()) << "no temporary file: no wait";
}

// The running program under the temporary name in other letter case, on a file system
// that tells the cases apart: the file that runs is installed, and the old program stays
// until the new one is complete. With nothing to install the old one is started again.
TEST(ReplacementCheck, TheTemporaryNameInOtherLetterCaseIsFoundAndTheOldProgramKeptUntilReplaced) {
    struct Case {
        const char* name;
        std::vector<std::string> temporaries;  // files "new program" in the current directory
        std::string running;                   // the running file (a path)
        std::string expectedRegular;           // OruFax afterwards
        std::vector<std::string> expectedNames;
    };
    // The temporary file is found in the current directory by a case-insensitive name match. When
    // there is none, the old program is left as it is but is still started.
    const std::vector<Case> cases = {
        {"capitals, running from the current directory",
         {"ORUFAX_TEMP"},
         "ORUFAX_TEMP",
         "new program",
         {"ORUFAX_TEMP", "OruFax"}},
        {"mixed case, found in the folder though started from elsewhere",
         {"orufax_TEMP"},
         "/elsewhere/ORUFAX_TEMP",
         "new program",
         {"OruFax", "orufax_TEMP"}},
        {"nothing to install: the old program stays",
         {},
         "/elsewhere/ORUFAX_TEMP",
         "old program",
         {"OruFax"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteProgram(dir / "OruFax", "old program");
        for (const auto& t : c.temporaries) WriteProgram(dir / t, "new program");
        Recorder r;
        // Relative names are placed in the temporary folder, and names beginning with '/' are used
        // as given.
        const std::filesystem::path running =
            c.running.front() == '/' ? std::filesystem::path(c.running) : dir / c.running;
        RunReplacementCheck(r.Host(running, dir.path()));
        EXPECT_EQ(r.calls, (std::vector<std::string>{
                               "wait 3000",
                               "start " + (dir / "OruFax").string() + " in " + dir.path().string(), "end"}));
        EXPECT_EQ(ReadBytes(dir / "OruFax"), c.expectedRegular);
        EXPECT_EQ(Mode(dir / "OruFax"), 0755u);
        // The sorting is byte-wise, so "ORUFAX_TEMP" comes before the regular name and
        // "orufax_TEMP" after it.
        EXPECT_EQ(Names(dir.path()), c.expectedNames);
    }
}

TEST(ReplacementCheck, UnderTheRegularNameATemporaryFileInOtherLetterCaseIsRemoved) {
    TempDir dir;
    WriteProgram(dir / "OruFax", "program");
    WriteProgram(dir / "ORUFAX_TEMP", "new program");
    Recorder r;
    RunReplacementCheck(r.Host(dir / "OruFax", dir.path()));
    // The temporary file is matched case-insensitively here as well, and is removed.
    EXPECT_EQ(r.calls, std::vector<std::string>{"wait 3000"});
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"OruFax"});
}

// The copy takes the old file's place in one step, and only once it is complete.
TEST(ReplacementCheck, TheCopyReplacesOnlyWithACompleteFile) {
    TempDir dir;
    WriteProgram(dir / "from", "new");
    WriteBytes(dir / "to", "old");
    std::filesystem::permissions(dir / "from", std::filesystem::perms(0750));
    // An empty string means success. The copy brings both the bytes and the 0750 mode, and leaves
    // no temporary file.
    EXPECT_EQ(InstallProgramCopy(dir / "from", dir / "to"), "");
    EXPECT_EQ(ReadBytes(dir / "to"), "new");
    EXPECT_EQ(Mode(dir / "to"), 0750u);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"from", "to"}));

    const std::string missing = InstallProgramCopy(dir / "nothing", dir / "to");
    // On failure the message names the source path, and the target keeps its old content.
    EXPECT_NE(missing.find((dir / "nothing").string()), std::string::npos) << missing;
    EXPECT_EQ(ReadBytes(dir / "to"), "new");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"from", "to"}));

    // A source that cannot be read through (a folder) leaves the target and no temporary.
    std::filesystem::create_directories(dir / "folder");
    // A folder as the source fails too, and the target is unchanged.
    EXPECT_NE(InstallProgramCopy(dir / "folder", dir / "to"), "");
    EXPECT_EQ(ReadBytes(dir / "to"), "new");

    // A target that did not exist is created. The folder from the earlier step is still there.
    EXPECT_EQ(InstallProgramCopy(dir / "from", dir / "copy"), "");
    EXPECT_EQ(ReadBytes(dir / "copy"), "new");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"copy", "folder", "from", "to"}));
}

}  // namespace
