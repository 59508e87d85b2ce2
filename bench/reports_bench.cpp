// The report window's work next to plain reads of the same files, in the same run:
//   - the destinations of a 2,000-destination report named from a 100,000-line
//     destination directory, beside reading both files once as line lists, the way the
//     program reads a line file (goal: at most 2x), and beside a bare read of their bytes;
//   - the job list of a 100,000-line register, beside reading the register once
//     (goal: at most 2x);
//   - with ORUFAX_ENDPOINTS naming a running sandbox (bench/reports_bench.sh): a fetch
//     of 500 mailbox reports merged into a 100,000-line register, beside the curl command
//     line downloading the same 500 files over one connection (goal: at most 1.5x).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/core/atomic_file.h"
#include "client/core/job_register.h"
#include "client/core/settings.h"
#include "client/core/textrules.h"
#include "client/reports/job_list.h"
#include "client/reports/report_detail.h"
#include "client/reports/report_fetch.h"
#include "platform/endpoints.h"
#include "platform/ftp_client.h"
#include "platform/ftp_list.h"
#include "platform/ftp_report_mailbox.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path Folder() {
    static fs::path dir = [] {
        auto d = fs::temp_directory_path() / ("orufax-reports-bench-" + std::to_string(::getpid()));
        fs::create_directories(d / "Report");
        return d;
    }();
    return dir;
}

std::string FaxNumber(int i) {
    char n[16];
    std::snprintf(n, sizeof n, "0%d%08d", 2 + i % 60, i);
    return n;
}

// A report in the service's layout with `count` destinations, a page header every 40.
std::string Report(int count) {
    std::string r =
        "SOLVANE LUMOFAX FAX TRANSMISSION REPORT\r\n\r\nUser's Filename: WP_261216100000.xip\r\n"
        "Sent 1,     Cancelled 1\r\nTotal 2\r\n\r\n";
    static const char* codes[] = {"SENT", "BUSY", "NOAN", "INVD", "NOFX", "SENT", "SENT"};
    for (int i = 0; i < count; ++i) {
        if (i % 40 == 0)
            r += "  JOB 20000001                                          PAGE 1 OF 1\r\n\r\n"
                 "  REFERENCE            FAX NUMBER      STAT  DATE  TIME   PGS  NAME\r\n";
        char line[128];
        std::snprintf(line, sizeof line, "  20000001-%04d        %-16s%s  12/16 10:36    1\r\n", i,
                      FaxNumber(i * 37).c_str(), codes[i % 7]);
        r += line;
    }
    return r + "\r\nEND OF REPORT\r\n";
}

// A directory of `count` names; the report's numbers are spread through it.
std::string Directory(int count) {
    std::string d;
    for (int i = 0; i < count; ++i)
        d += "\xBB\xF3\xC8\xB8 " + std::to_string(i) + "|" + FaxNumber(i) + "\r\n";
    return d;
}

// A register of `lines` submission and merged lines as the program writes them.
std::string Register(int lines) {
    std::string text;
    const char* codes[] = {"WP", "JH", "JS", "CH", "GR", "NO"};
    std::vector<orufax::RegisterLine> all;
    for (int i = 0; i < lines; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%02d%02d%02d%02d%02d%02d.csv", codes[i % 6], 10 + i % 16,
                      1 + i % 12, 1 + i % 28, i % 24, (i / 24) % 60, (i / 1440) % 60);
        orufax::RegisterLine l = orufax::SubmissionLine(name, 1 + i % 40);
        if (i % 2) l.JobKey = std::to_string(10000000 + i);
        text += l.ToText() + "\r\n";
    }
    return text;
}

void BM_DetailView(benchmark::State& state) {
    orufax::WriteFileAtomic(Folder() / "Report" / "20000001.txt", Report(2000));
    orufax::WriteFileAtomic(Folder() / "Report" / "DestInfo.ini", Directory(100000));
    std::size_t rows = 0;
    for (auto _ : state) {
        auto r = orufax::reports::ReportDetailView(Folder(), "20000001", orufax::reports::DetailView::All);
        rows = r.size();
        benchmark::DoNotOptimize(r);
    }
    if (rows != 2000) state.SkipWithError("wrong row count");
}

void BM_DetailView_ReadBothFiles(benchmark::State& state) {
    orufax::WriteFileAtomic(Folder() / "Report" / "20000001.txt", Report(2000));
    orufax::WriteFileAtomic(Folder() / "Report" / "DestInfo.ini", Directory(100000));
    for (auto _ : state) {
        auto a = orufax::ReadFileBytes(Folder() / "Report" / "20000001.txt");
        auto b = orufax::ReadFileBytes(Folder() / "Report" / "DestInfo.ini");
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}

// The files read the way every line file of the program is read: whole, as lines.
void BM_DetailView_ReadBothFilesAsLines(benchmark::State& state) {
    orufax::WriteFileAtomic(Folder() / "Report" / "20000001.txt", Report(2000));
    orufax::WriteFileAtomic(Folder() / "Report" / "DestInfo.ini", Directory(100000));
    for (auto _ : state) {
        auto a = orufax::ReadLineFile(Folder() / "Report" / "20000001.txt");
        auto b = orufax::ReadLineFile(Folder() / "Report" / "DestInfo.ini");
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}

void BM_JobList(benchmark::State& state) {
    const auto reg = Folder() / "Report" / "RPT_LIST.ini";
    orufax::WriteFileAtomic(reg, Register(100000));
    // The date filter a user picks most: one month of a busy office's register.
    for (auto _ : state) {
        auto rows = orufax::reports::JobListRows(orufax::ReadFileBytes(reg), "2020/01", "");
        benchmark::DoNotOptimize(rows);
    }
}

void BM_JobList_ReadRegister(benchmark::State& state) {
    const auto reg = Folder() / "Report" / "RPT_LIST.ini";
    orufax::WriteFileAtomic(reg, Register(100000));
    for (auto _ : state) {
        auto bytes = orufax::ReadFileBytes(reg);
        benchmark::DoNotOptimize(bytes);
    }
}

// ---- the fetch, against the sandbox ----

constexpr int kReports = 500;

struct Mailbox {
    orufax::net::Endpoints endpoints = orufax::net::ActiveEndpoints();
    orufax::Settings settings;
    std::vector<std::string> files;  // mailbox file names
    std::string registerText;
    fs::path work = Folder() / "fetch";

    Mailbox() {
        settings.ID = "demo";
        settings.PW = "demo1234";
        settings.PassiveReport = settings.PassiveSend = true;
        orufax::net::FtpOptions o;
        auto hp = endpoints.Host(orufax::net::Endpoint::FaxSubmitHost);
        o.host = hp.host;
        o.port = hp.port;
        o.user = settings.ID;
        o.password = settings.PW;
        o.passive = true;
        orufax::net::FtpClient submit(o);
        submit.Connect();
        fs::create_directories(work / "Report");
        std::vector<orufax::RegisterLine> pending;
        for (int i = 0; i < kReports; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "WP_2612161%d%02d%02d.csv", i / 3600, (i / 60) % 60, i % 60);
            const std::string body =
                "form_wonpyo," + FaxNumber(i) + "," + FaxNumber(i) + "\r\n\"x\"\r\n<nnnn>\r\n";
            orufax::WriteFileAtomic(work / "up.csv", body);
            submit.Store(work / "up.csv", name);
            pending.push_back(orufax::SubmissionLine(name, 1));
        }
        submit.Disconnect();
        // 100,000 lines, 500 of them the submissions whose reports wait in the mailbox.
        const auto reg = work / "Report" / "RPT_DEMO.ini";
        orufax::WriteFileAtomic(reg, Register(100000 - kReports));
        orufax::AddRegisterLines(reg, pending);
        registerText = orufax::ReadFileBytes(reg);

        auto rp = endpoints.Host(orufax::net::Endpoint::FaxReportHost);
        o.host = rp.host;
        o.port = rp.port;
        orufax::net::FtpClient mailbox(o);
        mailbox.Connect();
        for (const auto& e : mailbox.List("*")) files.push_back(e.name);
        mailbox.Disconnect();
        if (files.size() != kReports) throw std::runtime_error("the mailbox does not hold the 500 reports");
    }

    // Every iteration starts without local reports and with the unmerged register.
    void Reset() {
        for (auto& e : fs::directory_iterator(work / "Report"))
            if (e.path().extension() == ".txt") fs::remove(e.path());
        orufax::WriteFileAtomic(work / "Report" / "RPT_DEMO.ini", registerText);
        fs::remove_all(work / "curl");
        fs::create_directories(work / "curl");
    }
};

Mailbox* TheMailbox(benchmark::State& state) {
    if (!std::getenv("ORUFAX_ENDPOINTS")) {
        state.SkipWithError("needs the sandbox: run bench/reports_bench.sh");
        return nullptr;
    }
    static Mailbox m;
    return &m;
}

void BM_Fetch500(benchmark::State& state) {
    Mailbox* m = TheMailbox(state);
    if (!m) return;
    for (auto _ : state) {
        state.PauseTiming();
        m->Reset();
        state.ResumeTiming();
        const auto today = orufax::net::LocalToday();
        orufax::net::FtpReportMailbox mailbox(m->endpoints, m->settings, today);
        auto out =
            orufax::reports::ReportUpdate(mailbox, m->work, m->work / "Report" / "RPT_DEMO.ini", today);
        if (out.merged.size() != kReports)
            state.SkipWithError(("merged " + std::to_string(out.merged.size()) + ": " + out.failure).c_str());
    }
}

void BM_Fetch500_Curl(benchmark::State& state) {
    Mailbox* m = TheMailbox(state);
    if (!m) return;
    const auto rp = m->endpoints.Host(orufax::net::Endpoint::FaxReportHost);
    std::string list = "{";
    for (std::size_t i = 0; i < m->files.size(); ++i) list += (i ? "," : "") + m->files[i];
    list += "}";
    const std::string url = "ftp://" + rp.Authority() + "/" + list;
    const std::string out = (m->work / "curl").string() + "/#1";
    for (auto _ : state) {
        state.PauseTiming();
        m->Reset();
        state.ResumeTiming();
        std::vector<std::string> args = {"curl", "--silent",      "--show-error", "--fail", "--noproxy", "*",
                                         "-u",   "demo:demo1234", "-o",           out,      url};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
            state.SkipWithError("no curl");
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    }
}

BENCHMARK(BM_DetailView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailView_ReadBothFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailView_ReadBothFilesAsLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobList_ReadRegister)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fetch500)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Fetch500_Curl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
