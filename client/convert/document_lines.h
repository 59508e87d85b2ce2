#pragma once
// A document's lines, read in the same walk over its bytes that checks them for CP949.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/convert/large_buffer.h"

namespace orufax::convert {

struct DocumentLines {
    // The lines of the shared line rule (as SplitLineViews gives them), as views into
    // the bytes, whether or not the bytes are CP949.
    LargeVector<std::string_view> lines;
    // Per line, when mark bytes were asked for: 1 when the line holds one of them.
    LargeVector<std::uint8_t> marked;
    // The offset FindInvalidCp949 gives; npos when every byte is CP949.
    std::size_t invalidAt = std::string_view::npos;
};

// `markBytes`: at most four bytes, each below 'A' (so never a trail byte), or none.
// From `splitFrom` bytes on, the document is read in two halves at once where the
// machine has two processors.
inline constexpr std::size_t kReadInHalvesFrom = std::size_t(4) << 20;
DocumentLines ReadDocumentLines(std::string_view bytes, std::string_view markBytes = {},
                                std::size_t splitFrom = kReadInHalvesFrom);

}  // namespace orufax::convert
