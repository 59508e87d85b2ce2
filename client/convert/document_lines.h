#pragma once
// A document's lines, read in the same walk over its bytes that checks them for CP949.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/convert/large_buffer.h"
#include "client/convert/tuning.h"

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
// A document of `tuning.readInHalvesFrom` bytes or more is read in two halves at once
// where two threads may be used.
DocumentLines ReadDocumentLines(std::string_view bytes, std::string_view markBytes = {},
                                const ConversionTuning& tuning = {});

}  // namespace orufax::convert
