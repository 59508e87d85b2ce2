#pragma once
// Large blocks of memory straight from the system, for the buffers of a conversion
// (client/convert/large_buffer.h says why).
#include <cstddef>

namespace orufax::os {

// The size of a huge page, and the boundary a block starts on where the system backs
// blocks with huge pages.
inline constexpr std::size_t kHugePage = std::size_t(2) << 20;

// A block of `bytes` (a multiple of kHugePage) from the system, starting on a kHugePage
// boundary where that is what makes huge pages possible, and marked for them where the
// system takes such a hint; nullptr when the system has no memory to give. Its content
// is undefined.
void* TakePages(std::size_t bytes);
// Gives a block of TakePages back to the system.
void ReturnPages(void* p, std::size_t bytes) noexcept;
// Lets the system take the pages of a kept block when it runs short: their content is
// then lost (cleared at the next use), until then they stay as they are.
void OfferPages(void* p, std::size_t bytes) noexcept;

}  // namespace orufax::os
