// The SMS page's file check next to a plain read of the same file, in the same run:
// checking a 50 MB SMS data file (about 500,000 lines) and building its preview text,
// beside reading the file once (goal: at most 2x). The ratio is printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/sms/sms_rules.h"

namespace {

namespace fs = std::filesystem;

// Builds the 50 MiB fixture once per process through the static local; the directory carries the
// process id so parallel runs keep apart, and main removes that directory at the end.
const fs::path& DataFile() {
    static const fs::path file = [] {
        const auto dir = fs::temp_directory_path() / ("orufax-sms-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const auto path = dir / "sms.txt";
        // The names and the message are converted to CP949 first, so every byte written is in that
        // encoding.
        const std::string names[] = {orufax::Utf8ToCp949("홍길동"), orufax::Utf8ToCp949("방학동 청과")};
        const std::string message = orufax::Utf8ToCp949(
            "안녕하세요. 오늘 경락 결과를 알려드립니다. 사과 10kg 상품 32,000원, 배 15kg 41,000원");
        std::string bytes;
        // The loop stops once the size reaches 50 MiB, and its last line carries it a little past,
        // so 52 MiB covers the file in one allocation.
        bytes.reserve(52u << 20);
        char number[24];
        for (int i = 0; bytes.size() < (50u << 20); ++i) {
            // Every tenth number has no dashes: i = 9 gives "010000009", and i = 1 gives
            // "010-0001-0000".
            std::snprintf(number, sizeof number, i % 10 == 9 ? "010%06d" : "010-%04d-%04d", i % 10000,
                          i / 10000);
            bytes += names[i % 2];
            bytes += i % 7 == 0 ? "\t\t" : "\t";
            bytes += number;
            bytes += '\t';
            bytes += message;
            bytes += "\r\n";
        }
        orufax::WriteFileAtomic(path, bytes);
        return path;
    }();
    return file;
}

void BM_ReadOnce(benchmark::State& state) {
    const auto& file = DataFile();
    for (auto _ : state) {
        std::string bytes = orufax::ReadFileBytes(file);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}

void BM_CheckAndPreview(benchmark::State& state) {
    const auto& file = DataFile();
    std::size_t lines = 0;
    for (auto _ : state) {
        // The read is inside the timed call, so the ratio compares the read plus the check against
        // the read alone.
        const auto check = orufax::sms::CheckSmsFileInPlace(orufax::ReadFileBytes(file));
        if (!check.fit) state.SkipWithError("the generated file is not fit");
        lines = check.previewLines;
        benchmark::DoNotOptimize(check.preview.data());
    }
    state.counters["preview_lines"] = static_cast<double>(lines);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file)));
}

BENCHMARK(BM_ReadOnce)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CheckAndPreview)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// Keeps each benchmark's time per iteration, for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Run names carry the registration options, such as "/min_time:2.000/real_time", and main
    // looks them up by those names.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These keys must match the registrations above: with another MinTime or without UseRealTime,
    // the ratio is quietly not printed.
    const auto read = reporter.times.find("BM_ReadOnce/min_time:2.000/real_time");
    const auto check = reporter.times.find("BM_CheckAndPreview/min_time:2.000/real_time");
    if (read != reporter.times.end() && check != reporter.times.end() && read->second > 0)
        std::printf("check and preview / read once = %.2f (goal: at most 2)\n", check->second / read->second);
    std::error_code ec;
    // The error_code form of remove_all keeps a failed cleanup from throwing.
    fs::remove_all(DataFile().parent_path(), ec);
    benchmark::Shutdown();
    return 0;
}
