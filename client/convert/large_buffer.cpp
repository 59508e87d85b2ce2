#include "client/convert/large_buffer.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "client/os/memory.h"

namespace orufax::convert {

namespace {

constexpr std::size_t kHuge = os::kHugePage;
// Enough for every block of a conversion of a document of some 30 MB; beyond that the
// blocks go back to the system.
constexpr std::size_t kKeptAtMost = std::size_t(160) << 20;

std::size_t Rounded(std::size_t bytes) { return (bytes + kHuge - 1) & ~(kHuge - 1); }

class KeptBlocks {
public:
    // The smallest kept block of `size` bytes or more, but not more than twice `size`.
    void* Take(std::size_t size) {
        std::lock_guard lock(mutex_);
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->size >= size && it->size <= 2 * size && (best == kept_.end() || it->size < best->size))
                best = it;
        if (best == kept_.end()) return nullptr;
        void* p = best->at;
        lent_[p] = best->size;
        keptBytes_ -= best->size;
        kept_.erase(best);
        return p;
    }
    void Lent(void* p, std::size_t size) {
        std::lock_guard lock(mutex_);
        lent_[p] = size;
    }
    // Keeps the block; beyond the limit, the blocks given back longest ago go back to the
    // system, so that what is kept follows the documents of late.
    void Return(void* p) {
        std::vector<Block> released;
        {
            std::lock_guard lock(mutex_);
            auto it = lent_.find(p);
            const std::size_t size = it->second;
            lent_.erase(it);
            kept_.push_back({p, size, std::chrono::steady_clock::now(), false});
            keptBytes_ += size;
            while (keptBytes_ > kKeptAtMost) {
                released.push_back(kept_.front());
                keptBytes_ -= kept_.front().size;
                kept_.erase(kept_.begin());
            }
            if (!sweeping_) {
                sweeping_ = true;
                std::thread([this] { Sweep(); }).detach();
            }
        }
        for (const Block& b : released) os::ReturnPages(b.at, b.size);
    }

private:
    struct Block {
        void* at;
        std::size_t size;
        std::chrono::steady_clock::time_point back;  // when it was given back
        bool offered;                                // the system may take its pages
    };

    // Blocks unused for a while are offered to the system, which takes their pages back
    // when it runs short (a later use then finds them cleared); until then they stay as
    // they are. Offered at once, they were often taken between two conversions of a batch.
    void Sweep() {
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            bool waiting = false;
            for (Block& b : kept_) {
                if (b.offered) continue;
                if (now - b.back >= kIdle) {
                    os::OfferPages(b.at, b.size);
                    b.offered = true;
                } else {
                    waiting = true;
                }
            }
            if (!waiting) break;
            lock.unlock();
            std::this_thread::sleep_for(kIdle);
            lock.lock();
        }
        sweeping_ = false;
    }

    static constexpr std::chrono::seconds kIdle{10};
    std::mutex mutex_;
    std::vector<Block> kept_;  // in the order they came back
    std::unordered_map<void*, std::size_t> lent_;
    std::size_t keptBytes_ = 0;
    bool sweeping_ = false;  // a thread is offering idle blocks
};

KeptBlocks& Kept() {
    static KeptBlocks* blocks = new KeptBlocks;  // never destroyed: blocks may come back at exit
    return *blocks;
}

}  // namespace

void* MapLarge(std::size_t bytes) {
    const std::size_t size = Rounded(bytes == 0 ? 1 : bytes);
    if (void* p = Kept().Take(size)) return p;
    void* p = os::TakePages(size);
    if (p) Kept().Lent(p, size);
    return p;
}

void UnmapLarge(void* p, std::size_t bytes) noexcept {
    (void)bytes;
    Kept().Return(p);
}

}  // namespace orufax::convert
