// FTP upload and download throughput of FtpClient next to the curl command line, against
// the same server in the same run. Run through bench/ftp_bench.sh, which starts the
// sandbox and names its endpoints file in ORUFAX_ENDPOINTS.
//
// Cases: one 50 MB file, and 500 small files over one connection (one login, then 500
// transfers; curl gets the same with one invocation that reuses its connection). A
// download of ours flushes each file it wrote before it returns; the curl baseline of a
// download flushes the files curl wrote before its clock stops.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/endpoints.h"
#include "platform/ftp_client.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orufax::net::Endpoint;
using orufax::net::FtpClient;
using orufax::net::FtpOptions;

constexpr std::size_t kBigSize = 50u * 1024 * 1024;
constexpr int kSmallCount = 500;
constexpr std::size_t kSmallSize = 4096;

struct Setup {
    fs::path dir;
    FtpOptions ftp;
    std::string base_url;  // ftp://host:port/
    std::string credentials;

    Setup() {
        const auto host = orufax::net::ActiveEndpoints().Host(Endpoint::FaxSubmitHost);
        ftp.host = host.host;
        ftp.port = host.port;
        ftp.user = std::getenv("ORUFAX_BENCH_USER") ? std::getenv("ORUFAX_BENCH_USER") : "demo";
        ftp.password =
            std::getenv("ORUFAX_BENCH_PASSWORD") ? std::getenv("ORUFAX_BENCH_PASSWORD") : "demo1234";
        ftp.passive = true;
        base_url = "ftp://" + host.Authority() + "/";
        credentials = ftp.user + ":" + ftp.password;

        char tmpl[] = "/tmp/orufax-ftp-bench-XXXXXX";
        if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot create a temporary folder");
        dir = tmpl;
        std::mt19937 random(7);
        std::string big(kBigSize, '\0');
        for (auto& c : big) c = static_cast<char>(random());
        Write(dir / "big.bin", big);
        fs::create_directories(dir / "small");
        for (int i = 0; i < kSmallCount; ++i) {
            std::string bytes(kSmallSize, static_cast<char>('a' + i % 26));
            Write(dir / "small" / SmallName(i), bytes);
        }
        fs::create_directories(dir / "down");

        // The files the downloads fetch.
        FtpClient client(ftp);
        client.Connect();
        client.Store(dir / "big.bin", "big.bin");
        for (int i = 0; i < kSmallCount; ++i) client.Store(dir / "small" / SmallName(i), SmallName(i));
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static std::string SmallName(int i) {
        char name[32];
        std::snprintf(name, sizeof name, "s%03d.bin", i);
        return name;
    }
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void RunCurl(std::vector<std::string> args) {
    args.insert(args.begin(), {"curl", "--silent", "--show-error", "--fail", "--noproxy", "*"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start curl");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("curl failed with status " + std::to_string(WEXITSTATUS(status)));
}

// What a download of ours does before it counts as done: the file's bytes flushed to the
// disk. curl does not flush, so the baseline flushes what curl wrote before its clock
// stops, to compare like with like.
void Flush(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) throw std::runtime_error("cannot flush " + path.string());
}

void BM_UploadBig_Ours(benchmark::State& state) {
    auto& s = TheSetup();
    for (auto _ : state) {
        FtpClient client(s.ftp);
        client.Connect();
        client.Store(s.dir / "big.bin", "up-big.bin");
        client.Disconnect();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

void BM_UploadBig_Curl(benchmark::State& state) {
    auto& s = TheSetup();
    for (auto _ : state)
        RunCurl({"-u", s.credentials, "-T", (s.dir / "big.bin").string(), s.base_url + "up-big.bin"});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

void BM_DownloadBig_Ours(benchmark::State& state) {
    auto& s = TheSetup();
    for (auto _ : state) {
        FtpClient client(s.ftp);
        client.Connect();
        client.Retrieve("big.bin", s.dir / "down" / "big.bin");
        client.Disconnect();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

void BM_DownloadBig_Curl(benchmark::State& state) {
    auto& s = TheSetup();
    for (auto _ : state) {
        RunCurl({"-u", s.credentials, "-o", (s.dir / "down" / "big.bin").string(), s.base_url + "big.bin"});
        Flush(s.dir / "down" / "big.bin");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigSize));
}

void BM_UploadSmall_Ours(benchmark::State& state) {
    auto& s = TheSetup();
    for (auto _ : state) {
        FtpClient client(s.ftp);
        client.Connect();
        for (int i = 0; i < kSmallCount; ++i)
            client.Store(s.dir / "small" / Setup::SmallName(i), "up-" + Setup::SmallName(i));
        client.Disconnect();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSmallCount * kSmallSize));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSmallCount));
}

void BM_UploadSmall_Curl(benchmark::State& state) {
    auto& s = TheSetup();
    // One invocation, one connection: curl uploads each file of the brace list under its
    // own name into the URL's folder.
    std::string list = "{";
    for (int i = 0; i < kSmallCount; ++i) list += (i ? "," : "") + Setup::SmallName(i);
    list += "}";
    for (auto _ : state)
        RunCurl({"-u", s.credentials, "-T", (s.dir / "small").string() + "/" + list, s.base_url});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSmallCount * kSmallSize));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSmallCount));
}

void BM_DownloadSmall_Ours(benchmark::State& state) {
    auto& s = TheSetup();
    for (auto _ : state) {
        FtpClient client(s.ftp);
        client.Connect();
        for (int i = 0; i < kSmallCount; ++i)
            client.Retrieve(Setup::SmallName(i), s.dir / "down" / Setup::SmallName(i));
        client.Disconnect();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSmallCount * kSmallSize));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSmallCount));
}

void BM_DownloadSmall_Curl(benchmark::State& state) {
    auto& s = TheSetup();
    for (auto _ : state) {
        RunCurl({"-u", s.credentials, "-o", (s.dir / "down").string() + "/s#1.bin",
                 s.base_url + "s[000-" + std::to_string(kSmallCount - 1) + "].bin"});
        for (int i = 0; i < kSmallCount; ++i) Flush(s.dir / "down" / Setup::SmallName(i));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSmallCount * kSmallSize));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSmallCount));
}

// Wall time: most of the work happens in the server and in the curl child process.
BENCHMARK(BM_UploadBig_Ours)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_UploadBig_Curl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_DownloadBig_Ours)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_DownloadBig_Curl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_UploadSmall_Ours)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_UploadSmall_Curl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_DownloadSmall_Ours)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_DownloadSmall_Curl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

BENCHMARK_MAIN();
