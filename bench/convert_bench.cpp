// Document conversion throughput and peak memory, beside a plain read-and-write copy of the
// same bytes measured in the same run.
//
// At start it writes, into a temporary folder, a ~50 MB association-form document of type 1
// (sales slips), one of type 3 (settlement statements) and a ~20 MB text-form document, with
// Korean names, places, goods and negative amounts. Then Google Benchmark times, for each:
//   Copy/<doc>       read the whole file into memory, write it whole to another file, as
//                    the program reads and writes its files
//   StreamCopy/<doc> the same bytes through one reused 1 MiB buffer (the cheapest copy)
//   Convert/<doc>  ConvertFaxFile: read, check CP949, convert, write the submission file,
//                  load and rewrite the destination directory
// Each benchmark starts in a fresh working folder, and each conversion in it with an empty
// destination directory (emptied while the clock is stopped): no run inherits the
// directory that earlier runs, of this or another document, grew, so every run does the
// same work whatever ran before it. Copies and conversions alike write a new file into a
// quiet disk: the file of the previous iteration is removed and the disk synced while the
// clock is stopped (see SettleDisk).
// At the end it prints the ratios Convert / Copy and Convert / StreamCopy and the peak memory (VmHWM) of a
// fresh process that runs one conversion, against the goals: at most 3 x the streaming copy,
// and at most 2 x input + 30 MB.
//
//   convert_bench [--mb-association N] [--mb-text N] [benchmark options]
//   convert_bench [--mb-association N] [--mb-text N] --write-documents DIR
// ORUFAX_BENCH_KEEP=1 keeps the generated documents (their folder is printed).
// --write-documents only writes the three documents into DIR (slips.txt, settlements.txt,
// text.txt) and ends: scripts/compare-conversions converts them with two builds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "client/convert/converter.h"
#include "client/core/atomic_file.h"
#include "client/core/codec.h"
#include "client/core/working_folder.h"

namespace fs = std::filesystem;
using namespace orufax;
using namespace orufax::convert;

namespace {

// ---- generated documents ----------------------------------------------------------------

struct Pools {
    std::vector<std::string> names, places, goods, origins, grades, units, words;
    std::vector<std::string> faxes;  // with dashes, as the business program writes them
};

std::vector<std::string> Cp(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (auto s : utf8) out.push_back(Utf8ToCp949(s));
    return out;
}

Pools MakePools(std::mt19937& rng) {
    Pools p;
    auto surnames =
        Cp({"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임", "한", "오", "서", "신", "권"});
    auto given =
        Cp({"민준", "서연", "도윤", "하은", "영수", "순자", "철수", "미숙", "정호", "경희", "상철", "옥순"});
    auto kinds = Cp({" 상회", " 농원", " 청과", " 유통", " 영농조합", " 과수원", " 농장", ""});
    for (auto& s : surnames)
        for (auto& g : given) p.names.push_back(s + g + kinds[rng() % kinds.size()]);
    p.places =
        Cp({"서울 송파구 가락동", "경북 청송군 진보면", "전남 나주시 금천면", "충북 충주시 앙성면",
            "경기 이천시 장호원읍", "강원 평창군 대관령면", "제주 서귀포시 남원읍", "경남 밀양시 산내면"});
    p.goods = Cp({"사과(부사)", "배(신고)", "배추", "무", "양파", "대파", "감귤", "딸기(설향)", "참외",
                  "포도(캠벨)", "복숭아", "고구마"});
    p.origins = Cp({"경북 청송", "전남 나주", "강원 평창", "제주", "충북 충주", "경남 밀양", "전북 고창"});
    p.grades = Cp({"특", "상", "중", "하", "등외"});
    p.units = Cp({"10kg", "15kg", "5kg", "20kg", "1망", "1상자"});
    p.words = Cp({"경락", "대금", "정산", "내역", "수수료", "운송비", "하역비", "합계", "출하", "물량",
                  "단가", "금액", "비고", "확인"});
    char buf[32];
    for (int i = 0; i < 2000; ++i) {
        int area = (int[]){2, 31, 32, 33, 41, 42, 43, 51, 52, 53, 54, 55, 61, 62, 63, 64}[rng() % 16];
        std::snprintf(buf, sizeof buf, "0%d-%d-%04d", area, 200 + static_cast<int>(rng() % 800),
                      static_cast<int>(rng() % 10000));
        p.faxes.push_back(buf);
    }
    return p;
}

void Put(std::string& rec, std::size_t pos, const std::string& value, std::size_t width) {
    rec.replace(pos - 1, std::min(value.size(), width), value.substr(0, width));
}
void PutNum(std::string& rec, std::size_t pos, long long v, std::size_t width) {
    std::string s = std::to_string(v);
    Put(rec, pos + (width > s.size() ? width - s.size() : 0), s, width);  // right-aligned
}

class Writer {
public:
    explicit Writer(const fs::path& path) : out_(path, std::ios::binary | std::ios::trunc) {}
    void Line(const std::string& l) {
        out_.write(l.data(), static_cast<std::streamsize>(l.size()));
        out_.write("\r\n", 2);
        size_ += l.size() + 2;
    }
    std::size_t Size() const { return size_; }

private:
    std::ofstream out_;
    std::size_t size_ = 0;
};

void WriteAssociation(const fs::path& path, int type, std::size_t targetBytes, std::mt19937& rng,
                      const Pools& p) {
    Writer w(path);
    auto pick = [&](const std::vector<std::string>& v) -> const std::string& { return v[rng() % v.size()]; };
    std::string h1(type == 1 ? 85 : 210, ' ');
    Put(h1, 1, "###H1", 5);
    Put(h1, 14, "20151016", 8);
    Put(h1, 24, Utf8ToCp949("가락청과(주)"), 12);
    Put(h1, 36, Utf8ToCp949("서울 송파구 양재대로"), 20);
    Put(h1, 56, "02-400-1234", type == 1 ? 15 : 30);
    if (type != 1) Put(h1, 86, Utf8ToCp949("경매사 홍길동 / 담당 김철수"), 60);
    w.Line(h1);
    std::string lastFax;
    while (w.Size() < targetBytes) {
        const std::string fax = (type == 3 && !lastFax.empty() && rng() % 3 == 0) ? lastFax : pick(p.faxes);
        lastFax = fax;
        const std::string name = pick(p.names);
        const int details = 1 + static_cast<int>(rng() % (type == 1 ? 30 : 25));
        long long sumQty = 0, sumAmount = 0;
        if (type == 1) {
            std::string h2(294, ' ');
            Put(h2, 1, "H2", 2);
            Put(h2, 3, fax, 15);
            Put(h2, 18, "20151016", 8);
            Put(h2, 86, name, 34);
            Put(h2, 120, pick(p.places), 60);
            Put(h2, 180, "010-1234-5678", 15);
            PutNum(h2, 195, rng() % 100000, 10);
            PutNum(h2, 265, rng() % 5000000, 10);
            PutNum(h2, 275, -static_cast<long long>(rng() % 50000), 10);
            PutNum(h2, 285, rng() % 5000000, 10);
            w.Line(h2);
            for (int d = 0; d < details; ++d) {
                std::string r(200, ' ');
                Put(r, 1, "D1", 2);
                PutNum(r, 3, d + 1, 5);
                Put(r, 8, pick(p.goods), 50);
                Put(r, 58, pick(p.origins), 30);
                Put(r, 88, pick(p.units), 20);
                Put(r, 108, pick(p.grades), 20);
                Put(r, 128, Utf8ToCp949("상자"), 10);
                long long qty = 1 + rng() % 200, price = 1000 + rng() % 60000;
                if (rng() % 20 == 0) qty = -qty;  // returned goods
                PutNum(r, 138, qty, 10);
                PutNum(r, 148, price, 10);
                PutNum(r, 158, qty * price, 13);
                Put(r, 171, "kg", 3);
                Put(r, 181, pick(p.words), 20);
                sumQty += qty;
                sumAmount += qty * price;
                w.Line(r);
            }
            for (const char* code : {"T1", "T2"}) {
                std::string t(25, ' ');
                Put(t, 1, code, 2);
                PutNum(t, 3, sumQty, 10);
                PutNum(t, 13, sumAmount % 2000000000, 13);
                w.Line(t);
            }
        } else {
            std::string h2(470, ' ');
            Put(h2, 1, "H2", 2);
            Put(h2, 3, fax, 15);
            Put(h2, 18, "20151016", 8);
            Put(h2, 26, "12-345-67890", 12);
            Put(h2, 38, name, 40);
            Put(h2, 78, pick(p.places), 30);
            Put(h2, 108, pick(p.places) + " " + pick(p.words), 60);
            Put(h2, 168, "010-9876-5432", 15);
            Put(h2, 183, Utf8ToCp949("농협 301-0123-4567-89"), 30);
            Put(h2, 213, name, 30);
            for (std::size_t pos : {326u, 336u, 346u, 356u, 366u, 406u, 416u})
                PutNum(h2, pos, static_cast<long long>(rng() % 9000000) - 100000, 10);
            Put(h2, 426, pick(p.grades), 10);
            Put(h2, 436, "20151016", 10);
            Put(h2, 451, pick(p.words), 20);
            w.Line(h2);
            for (int d = 0; d < details; ++d) {
                std::string r(148, ' ');
                Put(r, 1, "D1", 2);
                Put(r, 32, pick(p.goods), 30);
                Put(r, 62, pick(p.origins), 20);
                Put(r, 82, pick(p.grades), 15);
                Put(r, 97, pick(p.units), 16);
                long long qty = 1 + rng() % 300, price = 500 + rng() % 80000;
                PutNum(r, 113, qty, 10);
                PutNum(r, 123, price, 10);
                PutNum(r, 133, qty * price, 13);
                Put(r, 146, Utf8ToCp949("개"), 3);
                sumQty += qty;
                sumAmount += qty * price;
                w.Line(r);
            }
            std::string t(24, ' ');
            Put(t, 1, "T0", 2);
            PutNum(t, 3, sumQty, 9);
            PutNum(t, 12, sumAmount % 2000000000, 13);
            w.Line(t);
        }
    }
}

void WriteText(const fs::path& path, std::size_t targetBytes, std::mt19937& rng, const Pools& p) {
    Writer w(path);
    auto pick = [&](const std::vector<std::string>& v) -> const std::string& { return v[rng() % v.size()]; };
    const std::string bar = Utf8ToCp949("│");
    const std::string subject = Utf8ToCp949("SUBJECT:\"수탁판매 정산서\"");
    const std::string date = Utf8ToCp949("일자 : 2015-10-16");
    const std::string address = Utf8ToCp949("주소 : ");
    while (w.Size() < targetBytes) {
        w.Line(".START");
        w.Line("SERVICE:FAX");
        const int dests = 1 + (rng() % 5 == 0);
        for (int d = 0; d < dests; ++d) {
            std::string fax = pick(p.faxes);
            w.Line("TO:FAX/82-" + fax.substr(1));
        }
        w.Line(subject);
        w.Line("TEXT:");
        const std::string name = pick(p.names);
        w.Line("      " + name);
        w.Line(date);
        w.Line(bar + address + pick(p.places) + bar + " " + name + " " + bar + " 010-1234-5678 " + bar);
        const int lines = 20 + static_cast<int>(rng() % 40);
        for (int i = 0; i < lines; ++i) {
            std::string l = bar + " " + pick(p.goods) + "  " + pick(p.origins) + "  " + pick(p.grades) + "  ";
            l += std::to_string(rng() % 1000) + "  " + std::to_string(rng() % 10000000) + " " + bar + " " +
                 pick(p.words);
            w.Line(l);
            if (i == 30) w.Line(".FF");
        }
        w.Line(".END");
    }
}

// ---- the measured operations ---------------------------------------------------------------

struct Doc {
    std::string label;
    fs::path path;
    DocumentForm form;
    int type;
    std::size_t bytes;
};

fs::path gRoot;
std::vector<Doc> gDocs;

void PlainCopy(const fs::path& from, const fs::path& to) {
    const std::string bytes = ReadFileBytes(from);
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + to.string());
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + to.string() + ": " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(put);
    }
    ::close(fd);
}

void StreamCopy(const fs::path& from, const fs::path& to) {
    static std::vector<char> buffer(1 << 20);
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) throw std::runtime_error("cannot copy " + from.string());
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got <= 0) break;
        ssize_t off = 0;
        while (off < got) {
            ssize_t put = ::write(out, buffer.data() + off, static_cast<std::size_t>(got - off));
            if (put < 0) break;
            off += put;
        }
    }
    ::close(in);
    ::close(out);
}

// Removes what an earlier run left in the working folder and lays it out afresh, as
// start-up does: "Temp", "Report" and an empty "Report/DestInfo.ini".
fs::path FreshWorkDir() {
    const fs::path work = gRoot / "work";
    fs::remove_all(work);
    fs::create_directories(work / "Temp");
    fs::create_directories(work / "Report");
    WriteFileAtomic(work / "Report" / "DestInfo.ini", "");
    return work;
}

ConvertResult ConvertOnce(const Doc& d) {
    ConvertRequest r;
    r.source = d.path;
    r.workDir = gRoot / "work";
    r.documentForm = d.form;
    r.documentType = d.type;
    r.folderTab = 0;
    r.clock = [] { return LocalDateTime{2015, 10, 16, 14, 30, 25}; };
    return ConvertFaxFile(r);
}

// Every run writes a new file into a quiet disk, as a user's conversion does (its file
// name holds the time to the second, and the copy a user makes goes to a new file):
// before each run, with the clock stopped, the previous run's file is removed and the
// disk is given time to take what is still on its way. Back to back, the flushed save
// of the directory would otherwise wait for the tens of megabytes that the run before
// it wrote, and replacing a file makes the file system start writing it at once (ext4).
// Copies and conversions are treated alike.
void SettleDisk(benchmark::State& state, const fs::path& folder) {
    state.PauseTiming();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove(entry.path(), ec);
    ::sync();
    state.ResumeTiming();
}

void BM_Copy(benchmark::State& state, const Doc* d) {
    const fs::path target = FreshWorkDir() / "Temp" / "copy.csv";
    for (auto _ : state) {
        SettleDisk(state, target.parent_path());
        PlainCopy(d->path, target);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d->bytes));
}

void BM_StreamCopy(benchmark::State& state, const Doc* d) {
    const fs::path target = FreshWorkDir() / "Temp" / "copy.csv";
    for (auto _ : state) {
        SettleDisk(state, target.parent_path());
        StreamCopy(d->path, target);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d->bytes));
}

void BM_Convert(benchmark::State& state, const Doc* d) {
    const fs::path work = FreshWorkDir();
    const fs::path directory = DestInfoPath(work);
    for (auto _ : state) {
        state.PauseTiming();
        WriteFileAtomic(directory, "");
        state.ResumeTiming();
        SettleDisk(state, work / "Temp");
        auto r = ConvertOnce(*d);
        if (!r.completed) state.SkipWithError("not completed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d->bytes));
}

// Keeps the real time per iteration of every run, by name.
class Keeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                seconds[r.benchmark_name()] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

long VmHwmKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Runs this program again as "--peak FORM TYPE FILE WORKDIR" (or "--peak-idle") and reads
// the VmHWM in kB that the child prints.
long PeakOfChild(const std::vector<std::string>& args) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipefd[1], 1);
        ::close(pipefd[0]);
        std::vector<char*> argv;
        std::string self = "/proc/self/exe";
        argv.push_back(self.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        std::_Exit(127);
    }
    ::close(pipefd[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::strtol(out.c_str(), nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
    // Child modes for the peak-memory figures.
    if (argc >= 2 && std::strcmp(argv[1], "--peak-idle") == 0) {
        std::printf("%ld\n", VmHwmKb());
        return 0;
    }
    if (argc >= 6 && std::strcmp(argv[1], "--peak") == 0) {
        gRoot = fs::path(argv[5]).parent_path();
        Doc d{"", argv[4], FormOfSetting(std::atoi(argv[2])), std::atoi(argv[3]), 0};
        try {
            ConvertOnce(d);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        std::printf("%ld\n", VmHwmKb());
        return 0;
    }

    std::size_t mbAssociation = 50, mbText = 20;
    std::vector<char*> rest = {argv[0]};
    const char* writeOnly = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mb-association") == 0 && i + 1 < argc)
            mbAssociation = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--mb-text") == 0 && i + 1 < argc)
            mbText = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--write-documents") == 0 && i + 1 < argc)
            writeOnly = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    if (writeOnly) {
        const fs::path to = writeOnly;
        fs::create_directories(to);
        std::mt19937 rng(20151016);
        const Pools pools = MakePools(rng);
        WriteAssociation(to / "slips.txt", 1, mbAssociation << 20, rng, pools);
        WriteAssociation(to / "settlements.txt", 3, mbAssociation << 20, rng, pools);
        WriteText(to / "text.txt", mbText << 20, rng, pools);
        return 0;
    }

    std::string tmpl = (fs::temp_directory_path() / "orufax-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    gRoot = tmpl;
    FreshWorkDir();

    std::mt19937 rng(20151016);
    const Pools pools = MakePools(rng);
    std::fprintf(stderr, "writing the documents into %s ...\n", gRoot.c_str());
    WriteAssociation(gRoot / "slips.txt", 1, mbAssociation << 20, rng, pools);
    WriteAssociation(gRoot / "settlements.txt", 3, mbAssociation << 20, rng, pools);
    WriteText(gRoot / "text.txt", mbText << 20, rng, pools);
    gDocs = {{"association_type1", gRoot / "slips.txt", DocumentForm::Association, 1, 0},
             {"association_type3", gRoot / "settlements.txt", DocumentForm::Association, 3, 0},
             {"text", gRoot / "text.txt", DocumentForm::Text, 1, 0}};
    for (auto& d : gDocs) d.bytes = fs::file_size(d.path);

    for (const auto& d : gDocs) {
        benchmark::RegisterBenchmark(("Copy/" + d.label).c_str(), BM_Copy, &d)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("StreamCopy/" + d.label).c_str(), BM_StreamCopy, &d)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Convert/" + d.label).c_str(), BM_Convert, &d)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    int rargc = static_cast<int>(rest.size());
    benchmark::Initialize(&rargc, rest.data());
    Keeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);

    const long idle = PeakOfChild({"--peak-idle"});
    std::printf("\n%-18s %7s %8s %9s %9s %7s %7s %8s %8s %8s\n", "document", "size MB", "copy ms",
                "stream ms", "conv ms", "/copy", "/stream", "peak MB", "limit MB", "peak/in");
    bool ok = true;
    for (const auto& d : gDocs) {
        auto get = [&](const std::string& what) {
            auto it = keeper.seconds.find(what + "/" + d.label + "/real_time");
            return it == keeper.seconds.end() ? -1.0 : it->second;
        };
        const double copy = get("Copy"), stream = get("StreamCopy"), conv = get("Convert");
        if (copy <= 0 || stream <= 0 || conv <= 0) {
            std::printf("%-18s not measured\n", d.label.c_str());
            ok = false;
            continue;
        }
        const double mb = static_cast<double>(d.bytes) / (1 << 20);
        FreshWorkDir();
        const long peakKb = PeakOfChild({"--peak", std::to_string(static_cast<int>(d.form)),
                                         std::to_string(d.type), d.path.string(), (gRoot / "work").string()});
        const double peakMb = peakKb / 1024.0;
        const double limitMb = 2 * mb + 30;
        std::printf("%-18s %7.1f %8.1f %9.1f %9.1f %6.2fx %6.2fx %8.1f %8.1f %7.2fx\n", d.label.c_str(), mb,
                    copy * 1e3, stream * 1e3, conv * 1e3, conv / copy, conv / stream, peakMb, limitMb,
                    peakMb / mb);
        ok = ok && conv / stream <= 3.0 && peakKb > 0 && peakMb <= limitMb;
    }
    std::printf(
        "(peak = VmHWM of a fresh process that runs one conversion; the same process idle: %.1f MB)\n",
        idle / 1024.0);
    std::printf("goal: convert <= 3 x stream (streaming copy, 1 MiB buffer), peak <= 2 x input + 30 MB: %s\n",
                ok ? "met" : "NOT met");
    benchmark::Shutdown();
    if (!std::getenv("ORUFAX_BENCH_KEEP")) {
        std::error_code ec;
        fs::remove_all(gRoot, ec);
    } else {
        std::printf("documents kept in %s\n", gRoot.c_str());
    }
    return 0;
}
