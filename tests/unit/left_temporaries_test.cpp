// What a killed writer leaves beside the files it replaces is cleared by the next writer,
// and only that: the files themselves, their locks, other names and a download still in
// progress stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/core/atomic_file.h"
#include "client/core/job_register.h"
#include "client/os/file.h"
#include "client/reports/report_detail.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::test;
namespace fs = std::filesystem;

namespace {

struct Case {
    const char* name;
    bool removed;
};

// A partial file open and locked as a living writer holds it (TemporaryFile with `hold`).
os::File Held(const fs::path& file) {
    std::error_code ec;
    os::File held = os::File::Open(file, {.access = os::OpenOptions::Access::ReadWrite}, ec);
    EXPECT_FALSE(ec) << ec.message();
    held.Lock(os::File::LockKind::Exclusive, ec);
    EXPECT_FALSE(ec) << ec.message();
    return held;
}

TEST(LeftTemporaries, OnlyTheNamesAWriterOfTheFileMakes) {
    const Case cases[] = {
        {".RPT_DEMO.ini.a9Zq0B", true},  // a register write killed before its rename
        {".RPT_DEMO.ini.AAAAAA", true},  {"RPT_DEMO.ini", false},  // the register itself
        {"RPT_DEMO.ini.lock", false},                              // its lock
        {".RPT_DEMO.ini.lock", false},                             // not six letters
        {".RPT_DEMO.ini.a9Zq0", false},  {".RPT_DEMO.ini.a9Zq0Bx", false},
        {".RPT_DEMO.ini.a9-q0B", false},  // not mkstemp's letters
        {".DestInfo.ini.a9Zq0B", false},  // another file's
        {"RPT_DEMO.ini.a9Zq0B", false},  {".RPT_DEMO2.ini.a9Zq0B", false},
    };
    TempDir dir;
    for (const auto& c : cases) WriteBytes(dir / c.name, "x");
    RemoveLeftTemporaries(dir / "RPT_DEMO.ini");
    for (const auto& c : cases) EXPECT_EQ(!fs::exists(dir / c.name), c.removed) << c.name;
}

TEST(LeftTemporaries, ConversionsByPrefix) {
    TempDir dir;
    for (const char* n :
         {".conversion.Xy12ab", "WP_261216174539.csv", ".conversion.Xy12a", "conversion.Xy12ab"})
        WriteBytes(dir / n, "x");
    RemoveLeftTemporaries(dir.path(), ".conversion.");
    EXPECT_FALSE(fs::exists(dir / ".conversion.Xy12ab"));
    for (const char* n : {"WP_261216174539.csv", ".conversion.Xy12a", "conversion.Xy12ab"})
        EXPECT_TRUE(fs::exists(dir / n)) << n;
}

TEST(LeftTemporaries, ADownloadInProgressStays) {
    TempDir dir;
    const fs::path living = dir / ".20000001.txt.part-Ab12Cd";
    const fs::path dead = dir / ".20000002.txt.part-Ab12Cd";
    for (const fs::path& p : {living, dead, dir / "20000003.txt", dir / ".20000003.txt.part-Ab1"})
        WriteBytes(p, "x");
    // The downloader's own open file, locked as FtpClient::Retrieve locks it.
    os::File held = Held(living);
    RemoveLeftDownloads(dir.path());
    EXPECT_TRUE(fs::exists(living));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(dir / "20000003.txt"));
    EXPECT_TRUE(fs::exists(dir / ".20000003.txt.part-Ab1"));
    held.Close();
    RemoveLeftDownloads(dir.path());
    EXPECT_FALSE(fs::exists(living));
}

TEST(LeftTemporaries, APartialFileIsHeldWhileItsWriterHasIt) {
    TempDir dir;
    std::string name;
    {
        TemporaryFile file = TemporaryFile::Beside(dir / "20000001.txt", {.hold = true}, ".part-");
        name = file.Path();
        EXPECT_EQ(fs::path(name).parent_path(), dir.path());
        EXPECT_EQ(fs::path(name).filename().string().substr(0, 19), ".20000001.txt.part-");
        RemoveLeftDownloads(dir.path());
        EXPECT_TRUE(fs::exists(name));
        file.Write("SOLVANE");
        // Still held up to its rename: the clean-up of another run cannot take it then.
        RemoveLeftDownloads(dir.path());
        file.RenameTo(dir / "20000001.txt");
    }
    EXPECT_EQ(ReadBytes(dir / "20000001.txt"), "SOLVANE");
    // A partial file whose writer is gone (dropped without its rename) is removed.
    const fs::path left = dir / ".20000002.txt.part-Ab12Cd";
    WriteBytes(left, "SOLVANE");
    RemoveLeftDownloads(dir.path());
    EXPECT_FALSE(fs::exists(left));
}

// A live report killed before its rename, or a fetch killed in a download, left partial
// report files; the next live report clears those nobody holds and writes its own whole.
TEST(LeftTemporaries, TheNextLiveReportClearsThem) {
    TempDir dir;
    const fs::path report = dir / "Report";
    fs::create_directories(report);
    const fs::path deadLive = report / ".20000001.txt.part-Qw12Er";
    const fs::path deadFetch = report / ".20000007.txt.part-Zx34Cv";
    const fs::path living = report / ".20000001.txt.part-Ab12Cd";
    for (const fs::path& p : {deadLive, deadFetch, living}) WriteBytes(p, "SOLVANE LUMOFAX");
    WriteBytes(report / "20000001.txt", "old\r\n");
    os::File held = Held(living);

    reports::StoreReportText(dir.path(), "20000001", "Job Number     : 20000001\nTotal 2\r\n");

    EXPECT_EQ(ReadBytes(report / "20000001.txt"), "Job Number     : 20000001\r\nTotal 2\r\n");
    EXPECT_FALSE(fs::exists(deadLive));
    EXPECT_FALSE(fs::exists(deadFetch));
    EXPECT_TRUE(fs::exists(living));
    held.Close();
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(report)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".20000001.txt.part-Ab12Cd", "20000001.txt"}));
}

TEST(LeftTemporaries, TheNextRegisterWriteClearsThem) {
    TempDir dir;
    const fs::path reg = dir / "RPT_DEMO.ini";
    WriteBytes(reg, "WP_261216174539.csv,2026/12/16_17:45,3,0,0,,WP\r\n");
    WriteBytes(dir / ".RPT_DEMO.ini.k1Ll3d", "WP_261216174539.csv,2026/12/16_17:45,3,0,0,,W");
    RegisterLine line = RegisterLine::Parse("WP_261216174540.csv,2026/12/16_17:45,1,0,0,,WP");
    AddRegisterLines(reg, {line});
    EXPECT_FALSE(fs::exists(dir / ".RPT_DEMO.ini.k1Ll3d"));
    EXPECT_EQ(ReadBytes(reg),
              "WP_261216174539.csv,2026/12/16_17:45,3,0,0,,WP\r\nWP_261216174540.csv,2026/12/"
              "16_17:45,1,0,0,,WP\r\n");
}

}  // namespace
