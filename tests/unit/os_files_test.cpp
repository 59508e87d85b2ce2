// The operating system's side of the program's files, on every system the logic is built
// for (Linux, and Windows under Wine): bytes written as they are, paths as the system
// writes them, file names beyond the user's code page, a lock that dies with its holder,
// and a replacement while another program reads the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "client/convert/converter.h"
#include "client/core/atomic_file.h"
#include "client/core/errors.h"
#include "client/core/file_lock.h"
#include "client/os/file.h"
#include "client/os/file_mask.h"
#include "client/os/mapped_file.h"
#include "client/os/path_text.h"
#include "client/shell/startup.h"
#include "client/sms/sms_rules.h"
#include "client/submit/submit_rules.h"
#include "tests/support/child_process.h"
#include "tests/unit/convert_fixtures.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

using namespace orufax;
using orufax::test::K;
using orufax::test::ReadBytes;
using orufax::test::Rec;
using orufax::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

fs::path U(const std::string& utf8) { return os::PathFromUtf8(utf8); }

std::string SalesSlip() {
    return test::Doc({Rec(85, {{1, "###H1"}, {14, "20151016"}, {24, "가락청과"}}),
                      Rec(294, {{1, "H2"},
                                {3, "02-1234-5678"},
                                {18, "20151016"},
                                {86, "홍길동 상회"},
                                {265, "1"},
                                {275, "2"},
                                {285, "3"}}),
                      Rec(200, {{1, "D1"}, {3, "1"}, {8, "사과"}, {138, "1"}, {148, "2"}, {158, "3"}}),
                      Rec(25, {{1, "T1"}, {3, "1"}, {13, "3"}}), Rec(25, {{1, "T2"}, {3, "1"}, {13, "3"}})});
}

convert::ConvertResult ConvertIn(const fs::path& work, const fs::path& document) {
    fs::create_directories(work);
    PrepareWorkingFolder(work);
    convert::ConvertRequest r;
    r.source = document;
    r.workDir = work;
    r.documentForm = convert::DocumentForm::Association;
    r.documentType = 1;
    r.clock = [] { return convert::LocalDateTime{2015, 10, 16, 14, 30, 25}; };
    return convert::ConvertFaxFile(r);
}

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(os::Utf8FromPath(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(OsFiles, BytesAreWrittenAndReadAsTheyAre) {
    // Line ends of every kind, a lone CR, a NUL and the end-of-file byte of old DOS text
    // files: no text mode anywhere turns one into another.
    const std::string bytes =
        std::string("a\r\nb\nc\rd\r\r\n", 12) + std::string("\0\x1A", 2) + K("한글\r\n");
    test::TempDir dir;
    struct Case {
        const char* name;
        void (*write)(const fs::path&, const std::string&);
    };
    const Case cases[] = {
        {"WriteFileAtomic", [](const fs::path& p, const std::string& b) { WriteFileAtomic(p, b); }},
        {"WriteFileAsDownload", [](const fs::path& p, const std::string& b) { WriteFileAsDownload(p, b); }},
        {"TemporaryFile",
         [](const fs::path& p, const std::string& b) {
             TemporaryFile f = TemporaryFile::Beside(p, {});
             f.Write(b.substr(0, 3));
             f.Write(b.substr(3));
             f.RenameTo(p);
         }},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / c.name;
        c.write(file, bytes);
        EXPECT_EQ(ReadBytes(file), bytes) << c.name;
        EXPECT_EQ(ReadFileBytes(file), bytes) << c.name;
        EXPECT_EQ(fs::file_size(file), bytes.size()) << c.name;
    }
    // An appended log entry ends in CR LF, nothing more.
    sms::WriteLog(dir.path(), "sms", "entry", std::chrono::local_days{std::chrono::year{2015} / 10 / 16});
    const std::string log = ReadBytes(dir / "Logs" / "sms_20151016.txt");
    EXPECT_EQ(log, "2015-10-16 00:00:00 : entry\r\n");
}

TEST(OsFiles, PathsAsTheSystemWritesThem) {
#ifndef _WIN32
    GTEST_SKIP() << "drive letters and backslashes are Windows paths";
#else
    // The temporary folder comes as "C:\users\...\Temp\...": a drive letter and
    // backslashes, also in the texts the logic builds paths from.
    test::TempDir dir;
    const std::string root = os::Utf8FromPath(dir.path());
    ASSERT_EQ(root[1], ':') << root;
    const fs::path work = U(root + "\\work");
    const fs::path document = U(root + "/documents\\slip.txt");  // both separators in one path
    WriteBytes(dir / "documents" / "slip.txt", SalesSlip());
    const convert::ConvertResult result = ConvertIn(work, document);
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(fs::canonical(result.path), fs::canonical(dir / "work" / "Temp" / "WP_151016143025.csv"));
    EXPECT_EQ(NamesIn(dir / "work" / "Temp"), std::vector<std::string>{"WP_151016143025.csv"});
    EXPECT_EQ(ReadFileBytes(U(root + "\\work\\Report\\DestInfo.ini")), K("홍길동 상회|02-1234-5678\r\n"));
    // A lock beside a file named with backslashes is beside it, and excludes a second one.
    const fs::path locked = U(root + "\\work\\Report\\RPT_demo.ini");
    FileLock first(FileLock::Beside(locked), "test", std::chrono::seconds(1));
    EXPECT_TRUE(fs::exists(dir / "work" / "Report" / "RPT_demo.ini.lock"));
    EXPECT_THROW(FileLock(FileLock::Beside(U(root + "/work/Report/RPT_demo.ini")), "test",
                          std::chrono::milliseconds(100)),
                 LockError);
#endif
}

TEST(OsFiles, FileNamesOutsideTheUsersCodePage) {
    // Korean names and signs that the user's code page (CP949) holds, and letters it does
    // not hold ("ü", "é"): every name reaches the file system as it is, and comes back from
    // a listing as it went in.
    test::TempDir dir;
    const std::string folder = "자료 Müller ½";
    const std::vector<std::string> names = {"판매원표.txt", "café €.txt", "정산서 №1.txt"};
    fs::create_directories(dir.path() / U(folder));
    for (const std::string& name : names) WriteBytes(dir.path() / U(folder) / U(name), SalesSlip());
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(NamesIn(dir.path() / U(folder)), sorted);
#ifdef _WIN32
    // The name itself, in the system's UTF-16: not the bytes of its UTF-8 taken as
    // characters of some code page.
    EXPECT_TRUE(fs::exists(dir.path() / fs::path(L"자료 Müller ½") / fs::path(L"판매원표.txt")));
#endif
    // The folder page's listing and the conversion of such a file, into a working folder
    // with such a name.
    const auto listed = submit::ListFolder(dir.path() / U(folder), K("*.txt"));
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, (std::vector<std::string>{"café €.txt", "정산서 №1.txt", "판매원표.txt"}));
    const convert::ConvertResult result =
        ConvertIn(dir.path() / U("작업 폴더"), dir.path() / U(folder) / U(names[0]));
    ASSERT_TRUE(result.completed);
    EXPECT_EQ(os::Utf8FromPath(result.path.parent_path().parent_path().filename()), "작업 폴더");
    // The folder a setting names in CP949, with the tab's Korean sub-folder.
    const fs::path tab = submit::TabFolder(K(os::Utf8FromPath(dir.path() / U("자료 ½"))), 1);
    fs::create_directories(tab);
    EXPECT_TRUE(fs::is_directory(dir.path() / U("자료 ½") / U("판매원표")));
}

TEST(OsFiles, FileMasksMatchWithoutRegardToCase) {
    const struct {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.txt", "a.txt", true},           {"*.txt", "A.TXT", true},
        {"*.TXT", "b.Txt", true},           {"*.txt", "a.txt.bak", false},
        {"*.txt", "atxt", false},           {"FAX_??.dat", "fax_01.DAT", true},
        {"FAX_??.dat", "fax_1.dat", false}, {"*", "판매원표.txt", true},
        {"*원표*", "판매원표.txt", true},   {"판매*.txt", "판매원표.TXT", true},
        {"*.csv", "판매원표.txt", false},   {"a*b*c", "aXbYbZc", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::MatchesFileMask(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST(OsFiles, ALockHeldByAKilledProgramIsReleased) {
    test::TempDir dir;
    const fs::path file = dir / "Temp.lock";
    test::ChildProcess holder(test::ProgramBeside("os_test_helper"),
                              {"lock", os::Utf8FromPath(file), os::Utf8FromPath(dir / "ready")});
    ASSERT_TRUE(test::WaitForFile(dir / "ready"));
    try {
        FileLock held(file, "전송", std::chrono::milliseconds(200));
        ADD_FAILURE() << "the lock was had while another program held it";
    } catch (const LockError& e) {
        EXPECT_TRUE(e.TimedOut()) << e.what();
    }
    holder.Kill();  // as a crash or the task manager ends it: nothing of its own runs
    // The system releases the lock with the program; the next taker gets it within its wait.
    FileLock after(file, "전송", std::chrono::seconds(10));
    SUCCEED();
}

TEST(OsFiles, AFileAnotherProgramReadsIsReplacedOnceItLetsGo) {
    test::TempDir dir;
    const fs::path file = dir / "RPT_demo.ini";
    WriteBytes(file, "old\r\n");
    // A reader that lets go within the replacement's retry: replaced on every system.
    test::ChildProcess reader(test::ProgramBeside("os_test_helper"),
                              {"read", os::Utf8FromPath(file), os::Utf8FromPath(dir / "ready"), "700"});
    ASSERT_TRUE(test::WaitForFile(dir / "ready"));
    WriteFileAtomic(file, "new\r\n");
    EXPECT_EQ(ReadBytes(file), "new\r\n");
    EXPECT_EQ(reader.Wait(), 0);
}

TEST(OsFiles, AFileAnotherProgramKeepsOpenIsNotReplacedOnWindows) {
    test::TempDir dir;
    const fs::path file = dir / "RPT_demo.ini";
    WriteBytes(file, "old\r\n");
    test::ChildProcess reader(test::ProgramBeside("os_test_helper"),
                              {"read", os::Utf8FromPath(file), os::Utf8FromPath(dir / "ready"), "60000"});
    ASSERT_TRUE(test::WaitForFile(dir / "ready"));
    fs::remove(dir / "ready");
#ifdef _WIN32
    // Windows refuses while the reader holds it: tried again for a while, then a message
    // that says what to do, the old file as it was and no temporary file left.
    const auto start = std::chrono::steady_clock::now();
    try {
        WriteFileAtomic(file, "new\r\n");
        ADD_FAILURE() << "replaced a file another program held open";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot replace " + file.string() +
                                             ": another program has the file open (close it and try again)");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, os::kReplaceRetry);
    EXPECT_EQ(ReadBytes(file), "old\r\n");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"RPT_demo.ini"});
#else
    // POSIX lets the reader keep the old file and gives the name to the new one at once.
    WriteFileAtomic(file, "new\r\n");
    EXPECT_EQ(ReadBytes(file), "new\r\n");
#endif
}

// A document seen in place that another program shortens meanwhile: what lay past its new
// end reads as zeros instead of the program being killed, and the mapping says so. On
// Windows nothing is mapped: the document is read.
TEST(OsFiles, AMappedFileShortenedMeanwhileReadsAsZerosAndSaysSo) {
    test::TempDir dir;
    const fs::path path = dir / "doc.txt";
    std::string bytes(3 * 4096 + 100, ' ');
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>('a' + k % 26);
    WriteBytes(path, bytes);
    std::error_code ec;
    os::File file = os::File::Open(path, {}, ec);
    ASSERT_FALSE(ec) << ec.message();
    os::MappedFile map = os::MappedFile::Map(file, bytes.size(), ec);
    ASSERT_FALSE(ec) << ec.message();
#ifdef _WIN32
    EXPECT_FALSE(map.IsMapped());
#else
    ASSERT_TRUE(map.IsMapped());
    EXPECT_TRUE(map.Bytes() == bytes);
    EXPECT_FALSE(map.Shortened());
    // A second file mapped at the same time is a mapping of its own.
    WriteBytes(dir / "other.txt", "other");
    os::File otherFile = os::File::Open(dir / "other.txt", {}, ec);
    const os::MappedFile other = os::MappedFile::Map(otherFile, 5, ec);
    ASSERT_TRUE(other.IsMapped());

    fs::resize_file(path, 4096 + 10);
    const std::string seen(map.Bytes());  // every page read, those past the end as well
    EXPECT_EQ(seen.substr(0, 4096 + 10), bytes.substr(0, 4096 + 10));
    EXPECT_EQ(seen.substr(4096 + 10), std::string(bytes.size() - 4096 - 10, '\0'));
    EXPECT_TRUE(map.Shortened());
    EXPECT_EQ(other.Bytes(), "other");
    EXPECT_FALSE(other.Shortened());
#endif
}

#ifndef _WIN32
// A file of two pages, open for reading.
struct TwoPages {
    test::TempDir dir;
    const fs::path path = dir / "doc.txt";
    os::File file;
    TwoPages() {
        WriteBytes(path, std::string(2 * 4096, 'a'));
        std::error_code ec;
        file = os::File::Open(path, {}, ec);
    }
    os::MappedFile Map() {
        std::error_code ec;
        return os::MappedFile::Map(file, 2 * 4096, ec);
    }
};

// The same fault in memory that no MappedFile holds still ends the program, as it did
// before any file was mapped (killed by the signal, or, under a sanitizer, ended by its
// report); so does the signal sent by another program.
TEST(OsFilesDeathTest, AFaultOutsideTheMappedFilesStillEndsTheProgram) {
    TwoPages f;
    const os::MappedFile map = f.Map();  // the handler is in place
    ASSERT_TRUE(map.IsMapped());
    EXPECT_DEATH(
        {
            // The file's pages once more through a mapping of the test's own, then lost.
            void* mine = ::mmap(nullptr, 2 * 4096, PROT_READ, MAP_PRIVATE, f.file.Native(), 0);
            if (mine != MAP_FAILED) {
                fs::resize_file(f.path, 10);
                const char seen = static_cast<const volatile char*>(mine)[4096];
                (void)seen;
            }
            std::_Exit(0);  // survived
        },
        "");
    EXPECT_DEATH(
        {
            std::raise(SIGBUS);
            std::_Exit(0);
        },
        "");
}

// A handler that another library puts in place later (a web engine's, for its crash
// reports) does not leave the next mapped file unguarded; a foreign fault goes to it.
volatile std::sig_atomic_t gReadingTheMapping = 0;
TEST(OsFilesDeathTest, AHandlerPutInPlaceLaterDoesNotLeaveTheNextMappingUnguarded) {
    TwoPages f;
    ASSERT_TRUE(f.Map().IsMapped());  // ours in place
    EXPECT_EXIT(
        {
            struct sigaction theirs {};
            theirs.sa_handler = [](int) { std::_Exit(gReadingTheMapping ? 8 : 7); };
            sigemptyset(&theirs.sa_mask);
            ::sigaction(SIGBUS, &theirs, nullptr);
            const os::MappedFile map = f.Map();
            fs::resize_file(f.path, 10);
            gReadingTheMapping = 1;
            const std::string seen(map.Bytes());
            gReadingTheMapping = 0;
            if (!map.Shortened() || seen[4096] != '\0') std::_Exit(1);
            std::raise(SIGBUS);  // foreign: theirs
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(7), "");
}
#endif
