// The delivery sheet of a day of 2,000 jobs and 40,000 destinations (a 40,000-line
// destination directory, 20 destinations a report) beside its baseline in the same run:
// the files the export cannot do without, read and written as it must read and write them
// (the register, the directory and the 2,000 reports read; the sheet's own bytes written
// to a new file beside it and renamed over the old one). Goal: the CSV sheet in at most
// 1.5x that. The earlier baseline (the register and the reports read, nothing written) is
// measured beside it, and so are the sheet's rows built (the path of the PDF and the
// print) and the PDF (about 900 A4 pages). bench/sheet_bench.sh prints the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/core/atomic_file.h"
#include "client/reports/delivery_sheet.h"
#include "client/reports/qt_sheet_paint.h"
#include "client/reports/report_detail.h"

using namespace orufax;

namespace {

namespace fs = std::filesystem;

// The fixture's files, written plainly (no flush to the disk for each of 2,000 files).
void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

constexpr int kJobs = 2000;
constexpr int kPerJob = 20;

fs::path Folder() {
    static fs::path dir = [] {
        auto d = fs::temp_directory_path() / ("orufax-sheet-bench-" + std::to_string(::getpid()));
        fs::create_directories(d / "Report");
        return d;
    }();
    return dir;
}

fs::path RegisterFile() { return Folder() / "Report" / "RPT_DEMO.ini"; }

std::string Job(int j) { return std::to_string(30000000 + j); }

void MakeFolder() {
    static bool made = false;
    if (made) return;
    made = true;
    static const char* codes[] = {"SENT", "SENT", "SENT", "BUSY", "SENT", "NOAN", "SENT", "NOFX"};
    std::string registerText, directory;
    for (int j = 0; j < kJobs; ++j) {
        std::string report =
            "SOLVANE LUMOFAX FAX TRANSMISSION REPORT\r\n\r\nUser's Filename: WP_261216100000.xip\r\n"
            "Sent 1,     Cancelled 1\r\nTotal 2\r\n\r\n"
            "  REFERENCE            FAX NUMBER      STAT  DATE  TIME     PGS  NAME\r\n";
        int sent = 0;
        for (int k = 0; k < kPerJob; ++k) {
            const int i = j * kPerJob + k;
            char fax[16], line[128];
            std::snprintf(fax, sizeof fax, "0%d%08d", 31 + i % 30, i);
            const char* code = codes[i % 8];
            sent += code[0] == 'S' && code[1] == 'E';
            std::snprintf(line, sizeof line, "  ORD-%06d           %-16s%s  12/16 10:%02d    1  \r\n", k, fax,
                          code, k % 60);
            report += line;
            directory +=
                "\xB4\xEB\xB9\xDA\xBB\xF3\xC8\xB8" + std::to_string(i) + "|" + fax + "\r\n";  // 대박상회N
        }
        Put(reports::ReportFilePath(Folder(), Job(j)), report);
        char reg[96];
        std::snprintf(reg, sizeof reg, "%s,2026/12/16_%02d:%02d,%d,%d,%d,,WP\r\n", Job(j).c_str(),
                      6 + j / 60 % 14, j % 60, kPerJob, sent, kPerJob - sent);
        registerText += reg;
    }
    Put(RegisterFile(), registerText);
    Put(Folder() / "Report" / "DestInfo.ini", directory);
}

reports::SheetQuery Day() {
    reports::SheetQuery q;
    q.date = "2026/12/16";
    return q;
}

void BM_ReadRegisterAndReports(benchmark::State& state) {
    MakeFolder();
    for (auto _ : state) {
        std::size_t bytes = ReadFileBytes(RegisterFile()).size();
        for (int j = 0; j < kJobs; ++j)
            bytes += ReadFileBytes(reports::ReportFilePath(Folder(), Job(j))).size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadRegisterAndReports)->Unit(benchmark::kMillisecond)->MinTime(2);

// Reads a whole file into `buffer` (kept between files, as a reader of many files keeps
// it) with plain system calls.
std::size_t ReadInto(int folder, const char* name, std::string& buffer) {
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    ::fstat(fd, &st);
    const auto need = static_cast<std::size_t>(st.st_size) + 1;
    if (buffer.size() < need) buffer.resize(std::max(need, 2 * buffer.size()));
    std::size_t have = 0;
    for (ssize_t got; (got = ::read(fd, buffer.data() + have, buffer.size() - have)) > 0;)
        have += static_cast<std::size_t>(got);
    ::close(fd);
    return have;
}

// The CSV sheet's bytes, as the export writes them.
const std::string& SheetCsvBytes() {
    static const std::string bytes = [] {
        const fs::path file = Folder() / "bytes.csv";
        reports::ExportSheetCsv(file, Folder(), RegisterFile(), Day());
        std::string b = ReadFileBytes(file);
        fs::remove(file);
        return b;
    }();
    return bytes;
}

// What the CSV export cannot do without: the register, the destination directory and
// every report read, and the sheet's bytes written as the export writes them, in parts of
// 256 KiB to a new file beside the old one (not waited for on the disk) and renamed over
// it. The page cache is warm for both alike: the fixture's files are read every round.
void BM_ReadAndWriteSheetFiles(benchmark::State& state) {
    MakeFolder();
    const std::string& csv = SheetCsvBytes();
    const fs::path out = Folder() / "baseline.csv";
    std::vector<std::string> names;
    for (int j = 0; j < kJobs; ++j) names.push_back(Job(j) + ".txt");
    std::string buffer;
    for (auto _ : state) {
        const int folder = ::open((Folder() / "Report").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::size_t bytes = ReadInto(folder, "RPT_DEMO.ini", buffer);
        bytes += ReadInto(folder, "DestInfo.ini", buffer);
        for (const std::string& name : names) bytes += ReadInto(folder, name.c_str(), buffer);
        ::close(folder);
        TemporaryFile file = TemporaryFile::Beside(out, {.mode = 0644, .flush = false});
        constexpr std::size_t kPart = 256 * 1024;
        for (std::size_t at = 0; at < csv.size(); at += kPart)
            file.Write(std::string_view(csv).substr(at, kPart));
        file.RenameTo(out);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadAndWriteSheetFiles)->Unit(benchmark::kMillisecond)->MinTime(2);

// The CSV as the window and orufax-cli write it: straight from the reports to its lines.
void BM_ExportSheetCsv(benchmark::State& state) {
    MakeFolder();
    const fs::path out = Folder() / "export.csv";
    std::size_t rows = 0;
    for (auto _ : state)
        rows = reports::ExportSheetCsv(out, Folder(), RegisterFile(), Day()).all.destinations;
    if (rows != kJobs * kPerJob) state.SkipWithError("the sheet did not list every destination");
}
BENCHMARK(BM_ExportSheetCsv)->Unit(benchmark::kMillisecond)->MinTime(2);

// The sheet read and its rows built, as the PDF and the print build them.
void BM_ReadSheet(benchmark::State& state) {
    MakeFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize(reports::ReadSheet(Folder(), RegisterFile(), Day()).all.destinations);
}
BENCHMARK(BM_ReadSheet)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_SheetPdf(benchmark::State& state) {
    MakeFolder();
    const fs::path out = Folder() / "sheet.pdf";
    reports::SheetHeading heading{"demo", "2026/12/16", "모든전송건", false};
    for (auto _ : state)
        reports::WriteSheetPdf(out, reports::ReadSheet(Folder(), RegisterFile(), Day()), heading);
}
BENCHMARK(BM_SheetPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);  // the PDF's fonts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
