/*
 * Compares registry names with ASCII letters folded and finds a value by name in a key's value
 * list.
 */
#include "client/core/registry.h"

namespace orufax {

bool SameRegistryName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Only A to Z are folded; CP949 bytes compare as they are.
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

const RegValue* FindValue(const RegValues& values, std::string_view name) {
    // When two names differ only in case, the first in stored order wins.
    for (const auto& [n, v] : values)
        if (SameRegistryName(n, name)) return &v;
    return nullptr;
}

}  // namespace orufax
