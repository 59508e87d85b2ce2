#include "client/os/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>

namespace orufax::os {

namespace {

// A mapped file that another program shortens raises SIGBUS where its lost pages are
// read, which ends the process. The mappings in use are registered here; the handler puts
// a page of zeros where such a page was, notes it, and the read goes on. A fault anywhere
// else is left to what handled it before.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0}, end{0};
    std::atomic<bool> shortened{false};
};
constexpr int kSlots = 8;
Slot gSlots[kSlots];
struct sigaction gPrevious {};
std::uintptr_t gPageSize = 4096;

void OnBusError(int sig, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& s : gSlots) {
        if (at < s.begin.load() || at >= s.end.load()) continue;
        void* page = reinterpret_cast<void*>(at & ~(gPageSize - 1));
        const int interrupted = errno;  // the code that faulted may be about to read it
        const bool zeros =
            ::mmap(page, gPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
        errno = interrupted;
        if (zeros) {
            s.shortened.store(true);
            return;
        }
    }
    if ((gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_sigaction)
        return gPrevious.sa_sigaction(sig, info, context);
    if (!(gPrevious.sa_flags & SA_SIGINFO) && gPrevious.sa_handler != SIG_DFL &&
        gPrevious.sa_handler != SIG_IGN)
        return gPrevious.sa_handler(sig);
    // Ends the process as it would have ended: the signal, sent again, waits until this
    // handler returns (as does a fault, which happens again then).
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
}

// Puts the handler in place, again if another took its place since (a library loaded
// later, such as a web engine, may set up its own for crash reports); the one found there
// is the one a foreign fault goes to.
bool Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const long page = ::sysconf(_SC_PAGESIZE); page > 0)
            gPageSize = static_cast<std::uintptr_t>(page);
    });
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    struct sigaction now {};
    if (::sigaction(SIGBUS, nullptr, &now) != 0) return false;
    if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnBusError) return true;
    gPrevious = now;  // before ours is in place, so that it never reads half of it
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, nullptr) == 0;
}

int TakeSlot(std::uintptr_t begin, std::uintptr_t end) {
    for (int k = 0; k < kSlots; ++k) {
        bool free = false;
        if (!gSlots[k].taken.compare_exchange_strong(free, true)) continue;
        gSlots[k].shortened.store(false);
        gSlots[k].begin.store(begin);
        gSlots[k].end.store(end);
        return k;
    }
    return -1;
}

}  // namespace

MappedFile MappedFile::Map(const File& file, std::size_t size, std::error_code& ec) {
    ec.clear();
    MappedFile m;
    if (size == 0 || !Install()) return m;
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Native(), 0);
    if (p == MAP_FAILED) {
        ec = std::error_code(errno, std::generic_category());
        return m;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const int slot = TakeSlot(begin, begin + size);
    if (slot < 0) {  // more mappings at once than the handler knows of: read instead
        ::munmap(p, size);
        return m;
    }
    m.data_ = static_cast<const char*>(p);
    m.size_ = size;
    m.slot_ = slot;
    return m;
}

bool MappedFile::Shortened() const { return slot_ >= 0 && gSlots[slot_].shortened.load(); }

void MappedFile::Release() noexcept {
    if (!data_) return;
    // Off the register first: once unmapped, the addresses may be someone else's.
    Slot& s = gSlots[slot_];
    s.begin.store(0);
    s.end.store(0);
    ::munmap(const_cast<char*>(data_), size_);
    s.taken.store(false);
    data_ = nullptr;
    size_ = 0;
    slot_ = -1;
}

MappedFile::~MappedFile() { Release(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      slot_(std::exchange(other.slot_, -1)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

}  // namespace orufax::os
