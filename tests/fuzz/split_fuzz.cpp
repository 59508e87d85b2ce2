// The shared text rules on any bytes, each compared with its plain form: Split (the first
// byte chooses the delimiter), Trim, DigitsOnly, the line rule, and the order of sorted
// line lists with the sort keys that stand for it.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/convert/sort_keys.h"
#include "client/core/textrules.h"
#include "tests/fuzz/fuzz_body.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

void CheckOrder(std::string_view a, std::string_view b) {
    using orufax::fuzz::Check;
    const int want = orufax::fuzz::ref::Compare(a, b);
    Check(Sign(orufax::CompareLines(a, b)) == want, "CompareLines agrees with the plain order");
    Check(Sign(orufax::CompareLines(b, a)) == -want,
          "CompareLines agrees with the plain order, turned round");
    std::string ka, kb;
    orufax::convert::AppendSortKey(ka, a);
    orufax::convert::AppendSortKey(kb, b);
    Check(Sign(ka.compare(kb)) == want, "sort keys agree with the plain order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using orufax::fuzz::Check;
    namespace ref = orufax::fuzz::ref;
    if (size == 0) return 0;
    // The delimiters in use are single ASCII characters other than blanks and the quote.
    char delimiter = static_cast<char>(data[0]);
    if (data[0] <= 32 || data[0] >= 127 || delimiter == '"') delimiter = ',';
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    Check(orufax::Split(text, delimiter) == ref::Split(text, delimiter), "Split agrees with the plain rule");
    Check(orufax::Trim(text) == ref::Trim(text), "Trim agrees with the plain rule");
    Check(orufax::DigitsOnly(text) == ref::Digits(text), "DigitsOnly agrees with the plain rule");
    Check(orufax::SplitLines(text) == ref::Lines(text), "SplitLines agrees with the plain rule");

    // Two halves; the text against itself less one byte (long shared stretches); the text
    // against itself with its letters in the other case (equal under the fold).
    CheckOrder(text.substr(0, text.size() / 2), text.substr(text.size() / 2));
    if (!text.empty()) {
        std::string shorter(text);
        shorter.erase(shorter.size() * 2 / 3, 1);
        CheckOrder(text, shorter);
    }
    std::string other(text);
    for (std::size_t i = 0; i < other.size(); i += ref::Step(other, i))
        if ((other[i] >= 'a' && other[i] <= 'z') || (other[i] >= 'A' && other[i] <= 'Z')) other[i] ^= 0x20;
    CheckOrder(text, other);
    return 0;
}
