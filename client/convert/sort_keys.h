#pragma once
// Sort keys: the order of sorted line lists (CompareLines) as plain bytes, so that the
// many lines a conversion sorts (the text form's entries, the destination directory's new
// entries) are sorted by byte comparisons, most of them settled by the first sixteen
// bytes taken as two numbers.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orufax::convert {

// Appends to `out` bytes whose plain byte order (unsigned, a prefix first) is the order
// of CompareLines, equal exactly when the lines compare equal.
void AppendSortKey(std::string& out, std::string_view line);
// The same key written to `to`: exactly line.size() bytes.
void WriteSortKey(char* to, std::string_view line);

// `order` (a vector of unsigned indexes) becomes the indexes 0..n-1 ordered by their
// sort keys, `key(i)` (equal keys by index), with only the first of equal keys kept: the
// order and survivors of a sorted line list.
template <class Order, class Key>
void SortUniqueByKeys(Order& order, std::size_t n, Key&& key) {
    struct Keyed {
        std::uint64_t head[2];
        typename Order::value_type index;
    };
    std::vector<Keyed> keyed(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view k = key(i);
        Keyed& e = keyed[i];
        e.index = static_cast<typename Order::value_type>(i);
        for (std::size_t h = 0; h < 2; ++h) {
            std::uint64_t v = 0;
            for (std::size_t b = 8 * h; b < 8 * h + 8; ++b)
                v = v << 8 | (b < k.size() ? static_cast<unsigned char>(k[b]) : 0u);
            e.head[h] = v;
        }
    }
    // A head that differs decides as the whole key would (a missing byte counts as 0,
    // and where that ties with a real 0 byte the whole keys decide).
    auto sameHead = [](const Keyed& a, const Keyed& b) {
        return a.head[0] == b.head[0] && a.head[1] == b.head[1];
    };
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        const int c = key(a.index).compare(key(b.index));
        return c < 0 || (c == 0 && a.index < b.index);
    });
    order.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (i == 0 || !sameHead(keyed[i], keyed[i - 1]) || key(keyed[i].index) != key(keyed[i - 1].index))
            order.push_back(keyed[i].index);
}

}  // namespace orufax::convert
