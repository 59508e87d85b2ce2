// Large blocks: on huge-page boundaries, kept for the next conversion when given back
// (a later request of about the same size gets the same block), and given back to the
// system, those kept longest first, beyond the limit of what is kept.
#include "client/convert/large_buffer.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>

using namespace orufax::convert;

namespace {
constexpr std::size_t kMiB = std::size_t(1) << 20;

// Whether the range is still mapped in this process.
#ifdef _WIN32
bool Mapped(void* p, std::size_t) {
    MEMORY_BASIC_INFORMATION info{};
    return ::VirtualQuery(p, &info, sizeof info) != 0 && info.State == MEM_COMMIT;
}
#else
bool Mapped(void* p, std::size_t size) { return ::msync(p, size, MS_ASYNC) == 0 || errno != ENOMEM; }
#endif
}  // namespace

TEST(LargeBuffer, BlocksAreAlignedWritableAndKeptForTheNextRequest) {
    // Sizes no other test asks for, so that the blocks kept are this test's own.
    char* a = static_cast<char*>(MapLarge(45 * kMiB + 7));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % (2 * kMiB), 0u);
    std::memset(a, 'x', 45 * kMiB + 7);
    UnmapLarge(a, 45 * kMiB + 7);
    EXPECT_TRUE(Mapped(a, 46 * kMiB));

    char* again = static_cast<char*>(MapLarge(44 * kMiB));  // within the same rounded size
    EXPECT_EQ(again, a);
    again[0] = 'y';                                         // writable as before
    char* other = static_cast<char*>(MapLarge(46 * kMiB));  // taken: a new block
    EXPECT_NE(other, a);
    UnmapLarge(other, 46 * kMiB);
    UnmapLarge(again, 44 * kMiB);

    // Far smaller than any kept block: a block of its own, not one twice its size or more.
    char* small = static_cast<char*>(MapLarge(3 * kMiB));
    EXPECT_NE(small, a);
    EXPECT_NE(small, other);
    UnmapLarge(small, 3 * kMiB);
}

TEST(LargeBuffer, BeyondTheLimitBlocksGoBackToTheSystem) {
    // Three blocks larger than half the limit: only one of them can be kept.
    void* blocks[3];
    for (auto& b : blocks) {
        b = MapLarge(90 * kMiB);  // never touched: costs no memory
        ASSERT_NE(b, nullptr);
    }
    for (auto* b : blocks) UnmapLarge(b, 90 * kMiB);
    // The blocks given back longest ago went first.
    EXPECT_FALSE(Mapped(blocks[0], 90 * kMiB));
    EXPECT_FALSE(Mapped(blocks[1], 90 * kMiB));
    EXPECT_TRUE(Mapped(blocks[2], 90 * kMiB));
    EXPECT_EQ(MapLarge(90 * kMiB), blocks[2]);
    UnmapLarge(blocks[2], 90 * kMiB);
}
