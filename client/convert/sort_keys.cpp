#include "client/convert/sort_keys.h"

#include "client/core/textrules.h"

namespace orufax::convert {

namespace {

// A single byte below 0x80 as one key byte, in the order of its rank (equal for the two
// cases of a letter). Every such key byte is below 0x80, so below every byte that starts
// a double-byte character or is a high byte of its own, which the key keeps as it is.
struct AsciiKeyTable {
    unsigned char key[128];
    constexpr AsciiKeyTable() : key{} {
        bool used[0x400] = {};
        for (unsigned c = 0; c < 128; ++c) used[LineCharRank(static_cast<unsigned char>(c))] = true;
        unsigned dense[0x400] = {};
        unsigned next = 0;
        for (unsigned r = 0; r < 0x400; ++r)
            if (used[r]) dense[r] = next++;
        for (unsigned c = 0; c < 128; ++c)
            key[c] = static_cast<unsigned char>(dense[LineCharRank(static_cast<unsigned char>(c))]);
    }
};

}  // namespace

// A character's key: an ASCII byte its ranked key byte; a lead byte with its trail byte
// both as they are (two leads decide by byte, equal leads by the trail, unfolded); a lone
// lead at the end of the line alone, so that the line sorts before one that goes on; 0x80
// and 0xFF as they are.
void AppendSortKey(std::string& out, std::string_view line) {
    const std::size_t at = out.size();
    out.resize(at + line.size());
    WriteSortKey(out.data() + at, line);
}

void WriteSortKey(char* key, std::string_view line) {
    static constexpr AsciiKeyTable kKeys;
    auto* to = reinterpret_cast<unsigned char*>(key);
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            to[i] = kKeys.key[c];
        } else {
            to[i] = c;
            if (IsLeadByte(c) && i + 1 < n) {
                to[i + 1] = p[i + 1];
                ++i;
            }
        }
    }
}

}  // namespace orufax::convert
