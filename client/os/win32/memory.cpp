#include "client/os/memory.h"

#include <windows.h>

#include <cstdint>

namespace orufax::os {

void* TakePages(std::size_t size) {
    // Windows gives blocks on 64 KiB boundaries: a range a huge page larger is reserved to
    // find a boundary in it, given back, and the block taken at that boundary. Another
    // thread may take the place in between; then it is tried again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        void* range = ::VirtualAlloc(nullptr, size + kHugePage, MEM_RESERVE, PAGE_NOACCESS);
        if (!range) return nullptr;
        const auto at = reinterpret_cast<std::uintptr_t>(range);
        const std::uintptr_t aligned = (at + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
        ::VirtualFree(range, 0, MEM_RELEASE);
        if (void* p = ::VirtualAlloc(reinterpret_cast<void*>(aligned), size, MEM_RESERVE | MEM_COMMIT,
                                     PAGE_READWRITE))
            return p;
    }
    return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReturnPages(void* p, std::size_t) noexcept { ::VirtualFree(p, 0, MEM_RELEASE); }

void OfferPages(void* p, std::size_t bytes) noexcept { ::VirtualAlloc(p, bytes, MEM_RESET, PAGE_READWRITE); }

}  // namespace orufax::os
