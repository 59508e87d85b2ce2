#pragma once
// Storage for the large blocks of a conversion: the text form's document, the blocks
// read and written, working memory. Memory that a process touches for the first time
// costs a page fault per 4 KiB, and on virtual machines such a fault can cost more than
// reading the bytes that fill the page. Blocks of 2 MiB and more are
// therefore taken with transparent huge pages (one fault per 2 MiB) where the system
// offers them, and kept for the next conversion when given back.
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <vector>

namespace orufax::convert {

// A block of at least `bytes` that starts on a 2 MiB boundary, so that all of it can be
// backed by huge pages; nullptr when the system has no memory to give. Its content is
// undefined. Give it back with UnmapLarge. Blocks given back are kept for the next
// conversions, up to a limit: taking fresh memory means having it cleared page by page,
// and a conversion that follows another (a folder of documents sent in one go) needs
// blocks of the same sizes again.
void* MapLarge(std::size_t bytes);
void UnmapLarge(void* p, std::size_t bytes) noexcept;

template <class T>
struct LargeAllocator {
    using value_type = T;
    static constexpr std::size_t kLarge = std::size_t(2) << 20;

    LargeAllocator() noexcept = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kLarge) {
            void* p = MapLarge(bytes);
            if (!p) throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kLarge) return UnmapLarge(p, bytes);
        ::operator delete(p, std::align_val_t(alignof(T)));
    }

    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// Working memory for the many middle-sized vectors and strings of one conversion: taken
// from huge pages in a few large blocks and given back all at once at the end. Freed and
// taken again one by one, such memory goes back to the system between conversions and
// costs a page fault per 4 KiB every time.
class ConversionMemory {
public:
    explicit ConversionMemory(std::size_t firstBlock = std::size_t(4) << 20) : pool_(firstBlock, &blocks_) {}
    std::pmr::memory_resource* Resource() { return &pool_; }

private:
    class HugeBlocks : public std::pmr::memory_resource {
        void* do_allocate(std::size_t bytes, std::size_t) override {
            void* p = MapLarge(bytes);
            if (!p) throw std::bad_alloc();
            return p;
        }
        void do_deallocate(void* p, std::size_t bytes, std::size_t) override { UnmapLarge(p, bytes); }
        bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
            return this == &other;
        }
    };
    HugeBlocks blocks_;
    std::pmr::monotonic_buffer_resource pool_;
};

}  // namespace orufax::convert
