// The files of one folder read one after another into one buffer (the reports of a
// sheet): each gives exactly its own bytes whatever was read before it, a missing file or
// folder is no file, and a folder where a file is looked for is an error naming it.
#include <gtest/gtest.h>

#include <string>

#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "tests/support/test_support.h"

using namespace orufax;
using namespace orufax::test;
namespace fs = std::filesystem;

TEST(FolderFileReader, EachFileGivesItsOwnBytes) {
    TempDir dir;
    std::string large;
    for (int i = 0; large.size() < 150000; ++i) large += "line " + std::to_string(i) + "\r\n";
    WriteBytes(dir / "large.txt", large);
    WriteBytes(dir / "short.txt", "ab\r\n");
    WriteBytes(dir / "empty.txt", "");
    FolderFileReader reader(dir.path());
    struct Step {
        const char* name;
        bool present;
        std::string bytes;
    } steps[] = {
        {"short.txt", true, "ab\r\n"}, {"large.txt", true, large}, {"short.txt", true, "ab\r\n"},
        {"missing.txt", false, ""},    {"empty.txt", true, ""},    {"large.txt", true, large},
        {"empty.txt", true, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const auto got = reader.ReadIfPresent(step.name);
        ASSERT_EQ(got.has_value(), step.present);
        // Compared whole, told briefly: the large file is too long to print.
        if (got)
            EXPECT_TRUE(*got == step.bytes) << got->size() << " bytes, " << step.bytes.size() << " expected";
    }
}

TEST(FolderFileReader, AMissingFolderHoldsNoFile) {
    TempDir dir;
    WriteBytes(dir / "plain", "not a folder");
    for (const fs::path& folder : {dir / "missing", dir / "plain"}) {
        FolderFileReader reader(folder);
        EXPECT_FALSE(reader.ReadIfPresent("12345678.txt").has_value()) << folder;
    }
}

TEST(FolderFileReader, AFolderWhereAFileIsLookedForIsAnErrorNamingIt) {
    TempDir dir;
    fs::create_directories(dir / "12345678.txt");
    FolderFileReader reader(dir.path());
    try {
        reader.ReadIfPresent("12345678.txt");
        FAIL() << "a folder was read as a file";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "cannot read " + (dir / "12345678.txt").string() + ": it is a folder");
    }
}
