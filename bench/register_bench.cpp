// Adding one line to a job register of 100,000 lines, beside a plain read and write of the
// same file in the same run (goal: at most 3 times the plain read and write). The plain
// write is measured with and without flushing to the disk, because every register save
// is flushed before it replaces the old file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/core/atomic_file.h"
#include "client/core/job_register.h"

namespace {

std::filesystem::path Folder() {
    static std::filesystem::path dir = [] {
        auto d =
            std::filesystem::temp_directory_path() / ("orufax-register-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d / "Report");
        return d;
    }();
    return dir;
}

// A register of `lines` submission lines as the program writes them.
std::filesystem::path MakeRegister(int lines) {
    auto path = Folder() / "Report" / "RPT_BENCH.ini";
    std::string text;
    const char* codes[] = {"WP", "JH", "JS", "CH", "GR", "NO"};
    for (int i = 0; i < lines; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%02d%02d%02d%02d%02d%02d.csv", codes[i % 6], 10 + i % 16,
                      1 + i % 12, 1 + i % 28, i % 24, (i / 24) % 60, (i / 1440) % 60);
        orufax::RegisterLine l = orufax::SubmissionLine(name, 1 + i % 40);
        text += l.ToText() + "\r\n";
    }
    orufax::WriteFileAtomic(path, text);
    // The register as the program keeps it: sorted and free of duplicates.
    orufax::AddRegisterLines(path, {});
    return path;
}

void BM_PlainReadWrite(benchmark::State& state) {
    auto path = MakeRegister(100000);
    auto copy = Folder() / "Report" / "plain.ini";
    bool flush = state.range(0) != 0;
    for (auto _ : state) {
        std::string bytes = orufax::ReadFileBytes(path);
        int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("write");
        if (flush) ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_PlainReadWrite)->Arg(0)->Arg(1)->ArgName("flushed")->Unit(benchmark::kMillisecond);

void BM_AddRegisterLine(benchmark::State& state) {
    auto path = MakeRegister(100000);
    int i = 0;
    for (auto _ : state) {
        char name[64];
        std::snprintf(name, sizeof name, "WP_2612%08d.csv", i++);
        orufax::AddRegisterLine(path, orufax::SubmissionLine(name, 3));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_AddRegisterLine)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(Folder());
    return 0;
}
