#include "client/os/file_mask.h"

#include <cstddef>

namespace orufax::os {

namespace {

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the UTF-8 character at `at` (1 for a byte that does not start one).
std::size_t CharLength(const std::string& s, std::size_t at) {
    const auto c = static_cast<unsigned char>(s[at]);
    const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return at + n <= s.size() ? n : 1;
}

}  // namespace

bool MatchesFileMask(const std::string& mask, const std::string& name) {
    // The usual walk with one point to come back to: the last "*" and where in the name
    // its run would end next.
    std::size_t m = 0, n = 0;
    std::size_t star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = ++m;
            resume = n;
        } else if (m < mask.size() && mask[m] == '?') {
            ++m;
            n += CharLength(name, n);
        } else if (m < mask.size() && Folded(mask[m]) == Folded(name[n])) {
            ++m;
            ++n;
        } else if (star != std::string::npos) {
            m = star;
            resume += CharLength(name, resume);
            n = resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

}  // namespace orufax::os
