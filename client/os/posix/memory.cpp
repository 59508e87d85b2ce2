#include "client/os/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace orufax::os {

void* TakePages(std::size_t size) {
    // Mapped with a huge page to spare, then trimmed to the boundary.
    void* p = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (at + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > at) ::munmap(p, aligned - at);
    if (const std::size_t tail = (at + size + kHugePage) - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
#if defined(MADV_HUGEPAGE)
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint: the block works without it
#endif
    return reinterpret_cast<void*>(aligned);
}

void ReturnPages(void* p, std::size_t bytes) noexcept { ::munmap(p, bytes); }

void OfferPages(void* p, std::size_t bytes) noexcept {
#if defined(MADV_FREE)
    ::madvise(p, bytes, MADV_FREE);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace orufax::os
